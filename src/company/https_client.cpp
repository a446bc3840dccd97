/*
 * Runs one HTTPS exchange through libcurl and turns its outcome into either a status with a body
 * or a French failure message. https_request creates a fresh handle, lets libcurl's callbacks
 * write straight into the response, performs the transfer, then reads the status or chooses a
 * message. append_body enforces the size limit and read_header keeps the reason phrase; both run
 * inside curl_easy_perform, so the objects they point to must stay in place until it returns. The
 * process-wide libcurl set-up is the one state shared between calls.
 */
#include "company/detail/https_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <mutex>
#include <sstream>

#include "base/settings.h"
#include "base/tls_trust.h"
#include "base/trace.h"
#include "base/unicode.h"

namespace orv {

namespace {

// Called at the start of every request, from whichever thread; call_once makes concurrent first
// callers wait until the set-up has finished, so no handle is created before it.
void global_init_once() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The answer as it arrives, cut off past the size limit. A length the server announces is
// reserved at once, so the body is held in memory only once; without one, the string grows.
struct Download {
    // Needed inside the callback to ask for the announced length, which libcurl knows by the time
    // body data arrives.
    CURL* curl = nullptr;
    std::string* body = nullptr;
    // In bytes, not megabytes.
    curl_off_t limit = 0;
    // Tells a refusal for size apart from other write errors, since libcurl reports both with the
    // same code.
    bool too_large = false;
};

// Returns the number of bytes taken; any other number than the one offered makes libcurl abort the
// transfer.
size_t append_body(char* data, size_t size, size_t count, void* user) {
    auto* d = static_cast<Download*>(user);
    const size_t n = size * count;
    // The length is looked up while nothing is stored yet, so the reservation precedes the first
    // append.
    if (d->body->empty()) {
        // Stays at -1 when the server announces no length, and then neither the refusal nor the
        // reservation below applies.
        curl_off_t announced = -1;
        curl_easy_getinfo(d->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
        if (announced > d->limit) {
            d->too_large = true;
            return 0;
        }
        if (announced > 0) d->body->reserve(static_cast<size_t>(announced));
    }
    // Checked before appending, so the body never grows past the limit; an answer of exactly the
    // limit is accepted. This also covers answers without an announced length.
    if (static_cast<curl_off_t>(d->body->size() + n) > d->limit) {
        d->too_large = true;
        return 0; // libcurl ends the transfer
    }
    d->body->append(data, n);
    return n;
}

Text too_large_text(long megabytes) {
    return U"la réponse dépasse " + from_ascii(std::to_string(megabytes)) + U" Mo.";
}

// Every status line seen; the last one is the server's (a proxy's "200 Connection established"
// and "100 Continue" come first).
size_t read_header(char* data, size_t size, size_t count, void* user) {
    std::string_view line(data, size * count);
    // libcurl passes header lines one at a time, and those that are not status lines leave the
    // reason untouched.
    if (line.starts_with("HTTP/")) {
        std::string& reason = *static_cast<std::string*>(user);
        // Cleared even when no phrase follows, so that an earlier status line's phrase cannot be
        // paired with the final status.
        reason.clear();
        // The phrase starts after the second space: in "HTTP/1.1 404 Not Found" the spaces are at
        // 8 and 12, which leaves "Not Found". An HTTP/2 line has no phrase, so the reason stays
        // empty and https_request fills in the usual one.
        size_t code = line.find(' ');
        size_t after = code == std::string_view::npos ? code : line.find(' ', code + 1);
        if (after != std::string_view::npos) {
            std::string_view phrase = line.substr(after + 1);
            while (!phrase.empty() && (phrase.back() == '\r' || phrase.back() == '\n'))
                phrase.remove_suffix(1);
            reason = phrase;
        }
    }
    // The whole line is reported as consumed even when ignored; a smaller count would abort the
    // transfer.
    return size * count;
}

// Takes what lies between "://" and the next "/", "?" or "#", so a port stays in the name shown.
// Without "://" the search starts at the beginning of the text.
std::string host_of(const std::string& url) {
    size_t start = url.find("://");
    start = start == std::string::npos ? 0 : start + 3;
    size_t end = url.find_first_of("/?#", start);
    return url.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// Stream formatting drops useless zeros: 30 gives "30" and 2.5 gives "2.5", where std::to_string
// would give "30.000000".
Text seconds_text(double seconds) {
    std::ostringstream s;
    s << seconds;
    return from_utf8(s.str());
}

// French words for what went wrong; libcurl's own English never reaches the user.
Text failure_text(CURLcode code, const std::string& url, const HttpsOptions& options,
                  bool connected) {
    // Messages name the host rather than the full address, except for a refused address, where the
    // address itself is the explanation.
    const Text host = from_utf8(host_of(url));
    switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
        // Before the connection is made, either time limit may run out first, so the shorter one
        // is quoted: with 30 and 300 seconds the message says 30.
        if (!connected)
            return U"délai d'attente dépassé : le serveur " + host +
                   U" n'a pas établi la connexion en " +
                   seconds_text(
                       std::min(options.connect_timeout_seconds, options.total_timeout_seconds)) +
                   U" secondes";
        return U"délai d'attente dépassé : pas de réponse complète de " + host + U" en " +
               seconds_text(options.total_timeout_seconds) + U" secondes";
    case CURLE_PEER_FAILED_VERIFICATION:
        return U"le certificat du serveur " + host +
               U" n'est pas reconnu ; connexion refusée (vérification TLS)";
    case CURLE_SSL_CACERT_BADFILE:
        return U"le fichier de certificats d'autorité n'a pas pu être chargé";
    case CURLE_SSL_CONNECT_ERROR:
        return U"échec de l'établissement de la connexion sécurisée avec " + host;
    case CURLE_COULDNT_RESOLVE_HOST:
        return U"serveur " + host + U" introuvable";
    case CURLE_COULDNT_RESOLVE_PROXY:
        return U"serveur mandataire (proxy) introuvable";
    case CURLE_COULDNT_CONNECT:
        return U"connexion impossible au serveur " + host;
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
        return U"adresse " + from_utf8(url) +
               U" refusée : seules les adresses https:// sont admises";
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
        return U"connexion interrompue par le serveur " + host;
    case CURLE_OUT_OF_MEMORY:
        return U"mémoire insuffisante pour la réponse de " + host;
    default:
        return U"échec de l'échange avec le serveur " + host + U" (code " +
               from_ascii(std::to_string(static_cast<int>(code))) + U")";
    }
}

bool read_file_bytes(const std::string& path, std::string& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream s;
    s << in.rdbuf();
    bytes = s.str();
    return !in.bad();
}

// The cap of 1e6 seconds gives at most 1,000,000,000 ms, which still fits a 32-bit long, the size
// of long on Windows.
long milliseconds(double seconds) {
    return static_cast<long>(std::llround(std::min(seconds, 1e6) * 1000.0));
}

} // namespace

// default_ca_file is not taken from the settings; it stays empty, which keeps libcurl's own
// authorities.
HttpsOptions https_options(const Settings& settings) {
    HttpsOptions options;
    options.extra_ca_file = settings.Certificats_CA_supplementaires;
    options.connect_timeout_seconds = settings.Delai_connexion_secondes;
    options.total_timeout_seconds = settings.Delai_total_secondes;
    options.max_answer_megabytes = settings.Taille_max_reponse_Mo;
    return options;
}

// Works byte by byte, so a UTF-8 character becomes several escapes: "é" is C3 A9 and gives
// "%C3%A9". A "/" becomes "%2F" and cannot split the segment in two.
std::string url_path_segment(std::string_view text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    for (char byte : text) {
        // Unsigned, because a byte above 7F could otherwise be negative and index outside the hex
        // table.
        const auto c = static_cast<unsigned char>(byte);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
            c == '-' || c == '_' || c == '.' || c == '~') {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        }
    }
    // "." and ".." would still climb the path once the server normalises it.
    if (out == "." || out == "..") out = out == "." ? "%2E" : "%2E%2E";
    return out;
}

std::string standard_reason_phrase(long status) {
    switch (status) {
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 204:
        return "No Content";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 304:
        return "Not Modified";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 406:
        return "Not Acceptable";
    case 409:
        return "Conflict";
    case 429:
        return "Too Many Requests";
    case 500:
        return "Internal Server Error";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    case 504:
        return "Gateway Timeout";
    default:
        return "";
    }
}

HttpsResponse https_request(const HttpsRequest& request, const HttpsOptions& options) {
    global_init_once();
    HttpsResponse response;
    std::string extra_ca;
    // Read here only to say in French that it is missing; the TLS layer loads it itself.
    if (!options.extra_ca_file.empty() && !read_file_bytes(options.extra_ca_file, extra_ca)) {
        response.failure = U"le fichier de certificats d'autorité supplémentaires " +
                           from_utf8(options.extra_ca_file) + U" n'a pas pu être lu";
        return response;
    }
    CURL* curl = curl_easy_init();
    if (!curl) {
        response.failure = U"le client web n'a pas pu démarrer";
        return response;
    }
    curl_slist* headers = nullptr;
    // curl_slist_append copies the text, so the temporary string may go away, but the list itself
    // must live until the transfer is over.
    for (const auto& [name, value] : request.headers)
        headers = curl_slist_append(headers, (name + ": " + value).c_str());
    // Without an explicit empty value, libcurl would add its own Accept header.
    headers = curl_slist_append(headers, "Accept:");

    curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
    // Any other scheme fails with CURLE_UNSUPPORTED_PROTOCOL before a connection is made, and
    // failure_text words that refusal.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
    // A 3xx status therefore comes back as an ordinary answer, and the headers are not sent on to
    // another address.
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    // The value 2 requires the certificate to match the host name, in addition to the chain check
    // above.
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    // Keeps libcurl from using signals for its time-outs, which would be unsafe in a program with
    // several threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS,
                     milliseconds(options.connect_timeout_seconds));
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, milliseconds(options.total_timeout_seconds));
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    // A setting of zero or less counts as 1 MB. The shift by 20 turns megabytes into bytes: 200
    // becomes 209,715,200.
    const long megabytes = std::max(options.max_answer_megabytes, 1L);
    Download download{curl, &response.body, static_cast<curl_off_t>(megabytes) << 20};
    // Lets libcurl refuse an oversized announced length itself; that ends with
    // CURLE_FILESIZE_EXCEEDED, not with the too_large flag.
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, download.limit);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, append_body);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &download);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, read_header);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &response.reason);
    if (!options.default_ca_file.empty())
        curl_easy_setopt(curl, CURLOPT_CAINFO, options.default_ca_file.c_str());
    if (!options.extra_ca_file.empty()) add_extra_authorities(curl, &options.extra_ca_file);
    if (request.method == "POST") {
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        // libcurl keeps this pointer without copying, so the request's body must not change during
        // the transfer. The explicit size below lets the body hold zero bytes.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.data());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(request.body.size()));
    }

    // The address only: headers and bodies may hold a token or a password.
    trace("https: " + request.method + " " + request.url);
    CURLcode code = curl_easy_perform(curl);
    // An HTTP error such as 404 or 500 is still CURLE_OK here: the caller gets answered = true and
    // must look at status.
    if (code == CURLE_OK) {
        response.answered = true;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &response.status);
        if (response.reason.empty()) response.reason = standard_reason_phrase(response.status);
        trace("https: statut " + std::to_string(response.status));
    } else {
        // Swapping with an empty string frees the reserved memory, which clear() would keep.
        std::string().swap(response.body); // what came before the failure is let go at once
        response.reason.clear();
        // The secure connection is counted as made once its handshake is over.
        curl_off_t handshake_done = 0;
        curl_easy_getinfo(curl, CURLINFO_APPCONNECT_TIME_T, &handshake_done);
        // Size is tested first because a stop by append_body arrives as a general write error,
        // which failure_text would show as a bare code.
        response.failure = download.too_large || code == CURLE_FILESIZE_EXCEEDED
                               ? too_large_text(megabytes)
                               : failure_text(code, request.url, options, handshake_done > 0);
        trace("https: échec, code curl " + std::to_string(static_cast<int>(code)));
    }
    // Freed only now, since libcurl reads the list during the transfer.
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    return response;
}

} // namespace orv
