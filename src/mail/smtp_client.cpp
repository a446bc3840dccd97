/*
 * Sends one finished MIME message over SMTPS with libcurl and turns the result into an outcome
 * whose failure text is in French. send_smtps checks host and port before it touches libcurl, then
 * sets up one handle for one transfer. While curl_easy_perform runs, libcurl calls read_upload to
 * pull the message and watch_recipients to report the dialogue; both keep their state in locals of
 * send_smtps. After a failure, a recorded recipient refusal takes precedence over french_reason,
 * which works from libcurl's code and the last server code.
 */
#include "mail/detail/smtp_client.h"

#include <cmath>
#include <cstring>
#include <curl/curl.h>
#include <memory>
#include <mutex>

#include "base/tls_trust.h"
#include "base/trace.h"
#include "base/unicode.h"

namespace orv {

namespace {

std::string trimmed_reply(std::string_view line) {
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n' || line.back() == ' '))
        line.remove_suffix(1);
    return std::string(line);
}

// Concurrent first sends wait here until a single curl_global_init has finished; it must come
// before the first curl_easy_init.
void ensure_curl() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Holds a reference, not a copy, so the message must outlive the transfer.
struct Upload {
    const std::string& data;
    size_t offset = 0;
};

// libcurl calls this repeatedly until it returns 0, which ends the message. With room for 16384
// bytes, a message of 20000 goes out as 16384, then 3616, then 0.
size_t read_upload(char* buffer, size_t size, size_t count, void* user) {
    auto* up = static_cast<Upload*>(user);
    size_t room = size * count;
    size_t left = up->data.size() - up->offset;
    size_t n = left < room ? left : room;
    std::memcpy(buffer, up->data.data() + up->offset, n);
    up->offset += n;
    return n;
}

// The server's answers to the recipients, seen through libcurl's protocol trace: only the RCPT
// commands are looked at (the others include the login), and only their replies are kept.
struct RecipientReplies {
    bool in_rcpt = false;
    bool accepted = false;
    std::string last_refusal; // "550 5.1.1 …", one line
};

int watch_recipients(CURL*, curl_infotype type, char* data, size_t size, void* user) {
    auto* r = static_cast<RecipientReplies*>(user);
    std::string_view line(data, size);
    if (type == CURLINFO_HEADER_OUT) {
        // Each outgoing command sets the flag afresh, so the answers to the login before RCPT or
        // to DATA after it are not taken for recipient answers.
        r->in_rcpt = line.starts_with("RCPT");
    } else if (type == CURLINFO_HEADER_IN && r->in_rcpt && !line.empty()) {
        // The first digit gives the class of an SMTP reply: 2 accepts, 4 and 5 refuse for now or
        // for good. One acceptance is enough to set the flag for the whole transfer, while a later
        // refusal replaces the earlier one.
        if (line.front() == '2') {
            r->accepted = true;
        } else if (line.front() == '4' || line.front() == '5') {
            constexpr size_t kept = 200;
            // The cut comes before the trimming, so a long line loses its end and a short one only
            // its line ending and trailing spaces.
            r->last_refusal = one_line(trimmed_reply(line.substr(0, kept)));
        }
    }
    return 0;
}

// Library texts are English; the user reads French, with the server's code when there is one.
std::string french_reason(CURLcode code, long server_code, const SmtpServer& s) {
    std::string where = s.host + ":" + std::to_string(s.port);
    std::string text;
    switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
        text = "serveur " + s.host + " introuvable";
        break;
    case CURLE_COULDNT_CONNECT:
        text = "connexion impossible à " + where;
        break;
    case CURLE_OPERATION_TIMEDOUT:
        text = "pas de réponse de " + where + " dans le délai imparti";
        break;
    case CURLE_PEER_FAILED_VERIFICATION:
        text = "le certificat du serveur " + where + " n'est pas reconnu";
        break;
    case CURLE_SSL_CONNECT_ERROR:
        text = "échec de la négociation TLS avec " + where;
        break;
    case CURLE_SSL_CACERT_BADFILE:
        text = "fichier de certificats supplémentaires illisible";
        break;
    case CURLE_LOGIN_DENIED:
        text = "identifiant ou mot de passe refusé par le serveur";
        break;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
        text = "échange interrompu avec " + where;
        break;
    case CURLE_UPLOAD_FAILED:
        text = "message refusé par le serveur";
        break;
    case CURLE_OUT_OF_MEMORY:
        text = "mémoire insuffisante";
        break;
    default:
        text = "échec de l'envoi (code " + std::to_string(static_cast<int>(code)) + ")";
    }
    // The code is 0 when the server never answered, and below 400 it reports no refusal; both
    // leave the text as it is. A 535 adds " (réponse du serveur : 535)".
    if (server_code >= 400) text += " (réponse du serveur : " + std::to_string(server_code) + ")";
    return text;
}

// The pointer type picks the overload. Both are needed: where CURL is declared as void, a list
// would otherwise convert silently and be freed as a handle.
struct CurlFree {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

} // namespace

// The host is pasted into the URL unescaped, so characters with a meaning there, such as ":", "/"
// or "@", must be refused first. This also rules out IPv6 literals.
bool is_plain_host(std::string_view host) {
    if (host.empty() || host.size() > 253) return false;
    for (char c : host) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                  c == '.' || c == '-';
        if (!ok) return false;
    }
    return true;
}

SmtpOutcome send_smtps(const SmtpServer& server, const std::string& envelope_from,
                       const std::vector<std::string>& envelope_to, const std::string& mime) {
    if (!is_plain_host(server.host))
        return {false, from_utf8("nom de serveur invalide : " + server.host)};
    if (server.port < 1 || server.port > 65535)
        return {false, from_utf8("port invalide : " + std::to_string(server.port))};
    ensure_curl();
    std::unique_ptr<CURL, CurlFree> curl(curl_easy_init());
    if (!curl) return {false, U"initialisation du client de messagerie impossible"};
    CURL* h = curl.get();

    std::string url = "smtps://" + server.host + ":" + std::to_string(server.port);
    std::unique_ptr<curl_slist, CurlFree> recipients;
    for (const std::string& r : envelope_to) {
        // Angle brackets are added here, so the addresses must come in bare. On failure
        // curl_slist_append returns null and leaves the old list to its owner, which frees it on
        // return.
        curl_slist* next = curl_slist_append(recipients.get(), ("<" + r + ">").c_str());
        if (!next) return {false, U"mémoire insuffisante"};
        (void)recipients.release();
        // From the second address on, the returned head is the pointer already held. Without the
        // release before it, reset would free the list it has just been given.
        recipients.reset(next);
    }
    std::string from = "<" + envelope_from + ">";
    Upload upload{mime};

    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    // Limits the handle to TLS from the first byte; no plain SMTP connection can be opened through
    // it.
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "smtps");
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    // 2 requires the certificate to match the host name, on top of the chain check that VERIFYPEER
    // asks for.
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!server.extra_ca_file.empty()) add_extra_authorities(h, &server.extra_ca_file);
    curl_easy_setopt(h, CURLOPT_USERNAME, server.login.c_str());
    curl_easy_setopt(h, CURLOPT_PASSWORD, server.password.c_str());
    curl_easy_setopt(h, CURLOPT_MAIL_FROM, from.c_str());
    // libcurl keeps this pointer without copying the list, unlike the string options, so the list
    // must live until the transfer is over.
    curl_easy_setopt(h, CURLOPT_MAIL_RCPT, recipients.get());
    // Lets the mail go to the accepted recipients when others are refused; by default libcurl
    // stops at the first refusal. With replies 250, 550, 250 the message still goes to two
    // addresses.
    curl_easy_setopt(h, CURLOPT_MAIL_RCPT_ALLLOWFAILS, 1L);
    curl_easy_setopt(h, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(h, CURLOPT_READFUNCTION, read_upload);
    curl_easy_setopt(h, CURLOPT_READDATA, &upload);
    curl_easy_setopt(h, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(mime.size()));
    // Settings are in seconds and may have fractions: 2.5 becomes 2500 ms. For libcurl, 0 means
    // its default for the connection and no limit for the total.
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(std::llround(server.connect_timeout_seconds * 1000)));
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS,
                     static_cast<long>(std::llround(server.total_timeout_seconds * 1000)));

    RecipientReplies replies;
    curl_easy_setopt(h, CURLOPT_DEBUGFUNCTION, watch_recipients);
    curl_easy_setopt(h, CURLOPT_DEBUGDATA, &replies);
    // libcurl calls the debug function only in verbose mode, so the recipient replies depend on
    // this option. With the function set, the trace goes there and not to stderr.
    curl_easy_setopt(h, CURLOPT_VERBOSE, 1L);

    CURLcode code = curl_easy_perform(h);
    if (code == CURLE_OK) return {true, {}};
    // The refusal is quoted only if no recipient was accepted. Once one was, the failure came from
    // another step and an old refusal would mislead.
    if (!replies.accepted && !replies.last_refusal.empty())
        return {false,
                from_utf8("destinataires refusés par le serveur (" + replies.last_refusal + ")")};
    long server_code = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &server_code);
    trace("smtps : code " + std::to_string(static_cast<int>(code)) + ", réponse " +
          std::to_string(server_code));
    return {false, from_utf8(french_reason(code, server_code, server))};
}

} // namespace orv
