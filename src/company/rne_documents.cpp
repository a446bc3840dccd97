/*
 * Downloads the documents filed for one SIREN number and keeps a text journal of the run. Control
 * goes from a credentials file to a login, whose token then authorises the list request and one
 * request per document. Parsing the list turns each entry into an id for the download address and
 * a file name for the disk, so the download step needs no JSON of the list. Errors travel as
 * values up to the entry point; the one exception type used here is caught inside the list parser.
 * The SIREN folder has to be made before the journal's first line, and the journal head precedes
 * the list request.
 */
#include "company/detail/rne_documents.h"

#include <ctime>

#include "base/file_io.h"
#include "base/platform_text.h"
#include "base/product.h"
#include "base/settings.h"
#include "base/unicode.h"
#include "company/detail/https_client.h"
#include "company/detail/json_text_form.h"
#include "company/detail/sirene.h"

namespace orv {

namespace {

const std::string hyphens(85, '-');

// A field of the list answer inside a file name: a separator or a control character sent by the
// server must not move the file out of the SIREN folder.
std::string name_part(const ordered_json& value) {
    std::string text = json_text_form(value);
    // The cast matters where char is signed: bytes of accented UTF-8 letters would be negative,
    // hence below 0x20, and would be replaced too. With it, "a/b" becomes "a_b" and "é" stays
    // whole.
    for (char& c : text)
        if (c == '/' || c == '\\' || (static_cast<unsigned char>(c) < 0x20)) c = '_';
    return text;
}

// A missing field is reported by its name in single quotes.
struct MissingField {
    std::string name;
};

// Returns a reference into entry, so the entry must outlive its use. The type test comes first so
// that a list entry which is a number or a string is reported like one that lacks the field.
const ordered_json& field(const ordered_json& entry, const char* name) {
    if (!entry.is_object()) throw MissingField{name};
    auto it = entry.find(name);
    if (it == entry.end()) throw MissingField{name};
    return *it;
}

// Builds type_siren_middle_date_id.extension, the middle depending on the type. For "bilans",
// SIREN 123, closing date 2022-12-31, typeBilan C, deposit date 2023-06-30 and id 7, the name is
// bilans_123_2022-12-31_C_2023-06-30_7.pdf. Throws MissingField at the first required field that
// is absent; read_document_list catches it.
RneDocument name_document(const std::string& type, const ordered_json& entry,
                          const std::string& siren) {
    std::string prefix = type + "_" + siren + "_";
    std::string middle;
    if (type == "bilans") {
        middle = name_part(field(entry, "dateCloture")) + "_" +
                 name_part(field(entry, "typeBilan")) + "_";
    } else if (type == "bilansSaisis") {
        middle = name_part(field(entry, "date_cloture")) + "_";
        // Each nested call checks its own level, so the error names the exact level that is
        // absent: "bilanSaisi", "bilan" or "codeTypeBilan".
        const ordered_json& code =
            field(field(field(entry, "bilanSaisi"), "bilan"), "codeTypeBilan");
        middle += name_part(code) + "_";
    } else {
        // This default stays when typeRdd is absent, is not an array or is empty. Once the array
        // has a first element, that element must carry typeActe, or the entry counts as
        // incomplete. Further elements are ignored.
        std::string kind = "type acte inconnu";
        auto rdd = entry.is_object() ? entry.find("typeRdd") : entry.end();
        if (entry.is_object() && rdd != entry.end() && rdd->is_array() && !rdd->empty())
            kind = name_part(field((*rdd)[0], "typeActe"));
        middle = kind + "_";
    }
    std::string date = name_part(field(entry, "dateDepot"));
    const ordered_json& id = field(entry, "id");
    std::string extension = type == "bilansSaisis" ? ".json" : ".pdf";
    // The id is kept twice: unchanged in the record, because the download address needs the real
    // one, and cleaned by name_part in the file name.
    return {type, json_text_form(id), prefix + middle + date + "_" + name_part(id) + extension};
}

// Local time, such as 2024-03-05 14:07:09: 19 characters and the terminating null, well within the
// buffer of 32.
std::string now_text() {
    std::time_t t = std::time(nullptr);
    std::tm local{};
    localtime_r(&t, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

std::string status_text(long status) { return std::to_string(status); }

} // namespace

// The first line of the file is the user name and the second the password; further lines are
// ignored. On failure the credentials are empty and the second member holds the reason.
CredentialsRead API_INPI_lecture_des_identifiants(const std::filesystem::path& file) {
    const Text prefix = U"Erreur lors de la lecture du fichier d'identifiants : ";
    FileContent content = read_whole_file(file);
    if (!content.ok)
        return {std::nullopt, prefix + from_utf8(std::string(NomFichier_Identifiants_INPI)) +
                                  U" : " + content.error};
    // A byte-order mark would otherwise be sent in front of the user name.
    std::optional<Text> text = decode_platform(without_byte_order_mark(content.bytes));
    if (!text) return {std::nullopt, prefix + U"caractères illisibles dans l'encodage du système"};
    std::vector<Text> lines;
    Text current;
    for (char32_t c : *text) {
        current.push_back(c);
        // The line end stays in the stored line and is left for trim to remove below. A blank line
        // counts as a line, so an empty first line gives an empty user name.
        if (c == U'\n') {
            lines.push_back(std::move(current));
            current.clear();
        }
    }
    // Keeps a last line that has no line end: "user\npass" gives two lines, whereas "user\n" gives
    // one and is refused.
    if (!current.empty()) lines.push_back(std::move(current));
    if (lines.size() < 2)
        return {std::nullopt,
                prefix +
                    U"Le fichier ne contient pas les informations d'identification nécessaires."};
    return {InpiCredentials{to_utf8(trim(lines[0])), to_utf8(trim(lines[1]))}, {}};
}

// Failure and documents are not exclusive: entries named before a bad one stay in the list, and
// the caller downloads them before it reports the failure.
DocumentList read_document_list(std::string_view body, const std::string& siren) {
    DocumentList list;
    std::string why;
    std::optional<ordered_json> doc = parse_json(body, &why);
    if (!doc || !doc->is_object()) {
        list.failure = doc ? "la liste des documents n'est pas un objet JSON" : why;
        return list;
    }
    try {
        for (const char* type : {"bilans", "bilansSaisis", "actes"}) {
            auto entries = doc->find(type);
            // An absent or null list means no documents of that type, which is not an error; a
            // value of another kind is.
            if (entries == doc->end() || entries->is_null()) continue;
            if (!entries->is_array()) {
                list.failure = std::string("la liste ") + type + " n'est pas un tableau";
                return list;
            }
            for (const ordered_json& entry : *entries)
                list.documents.push_back(name_document(type, entry, siren));
        }
    } catch (const MissingField& missing) {
        // The throw leaves both loops, so the entries after the bad one and the types still to
        // come are not listed. A bad entry in "bilans" therefore also leaves out "bilansSaisis"
        // and "actes".
        list.failure = "'" + missing.name + "'";
    }
    return list;
}

// Parses the body and writes it out again in the form of json_document_text; gives nothing when
// the body does not parse, so the caller stores no file.
std::optional<std::string> rewrite_bilan_saisi(std::string_view body) {
    std::optional<ordered_json> doc = parse_json(body);
    if (!doc) return std::nullopt;
    return json_document_text(*doc);
}

// An empty folder means Exports. Backslashes become slashes before the ending is tested, so "a\b"
// and "a/b/" with SIREN 123 both give a/b/123. Callers join the result to root; by the rules of
// std::filesystem, an absolute folder then takes the place of root.
std::filesystem::path siren_folder_path(std::u32string_view folder, std::u32string_view siren) {
    Text dir = folder.empty() ? Text(U"Exports") : Text(folder);
    dir = replace_all(dir, U"\\", U"/");
    if (!dir.ends_with(U'/')) dir += U"/";
    return path_from_text(dir + Text(siren));
}

namespace {

// Holds only the path; each line is appended by a call of its own, so lines already written remain
// if a later step fails.
struct Journal {
    std::filesystem::path path;
    // Lines that could not be written end the call: a journal with holes would mislead.
    std::optional<std::string> write(const std::string& line) const {
        std::string bytes = line;
        bytes += platform_line_end;
        if (std::optional<Text> failure = append_to_file(path, bytes))
            return "le journal " + to_utf8(path_text(path.filename())) +
                   " n'a pas pu être écrit : " + to_utf8(*failure);
        return std::nullopt;
    }
};

// Returns the sentence to journal, for success and failure alike, so one document that fails does
// not stop the others.
std::string API_INPI_telecharge_document(const RneDocument& document, const std::string& token,
                                         const std::filesystem::path& siren_folder,
                                         const Settings& settings) {
    const std::filesystem::path target =
        siren_folder / path_from_text(from_utf8(document.file_name));
    std::error_code ec;
    // A file already there is not requested again, so a repeated run fetches just what is missing.
    // With the error code passed, a failed test yields false instead of throwing, and the download
    // goes ahead.
    if (std::filesystem::exists(target, ec))
        return "Le document existe déjà. Téléchargement abandonné...";
    const std::string exception =
        "Une exception s'est produite lors du téléchargement du document : ";
    HttpsRequest request;
    // The type is one of the three literals of read_document_list and goes in as it is; the id
    // comes from the server and is encoded as a path segment.
    request.url = base_address(settings.Base_API_RNE) + "/api/" + document.type + "/" +
                  url_path_segment(document.id) + "/download";
    request.headers = {{"Authorization", "Bearer " + token}};
    HttpsResponse response = https_request(request, https_options(settings));
    if (!response.answered) return exception + to_utf8(response.failure);
    if (response.status == 404) return "Le document n'a pas été trouvé.";
    if (response.status != 200) {
        std::string failed =
            "Échec du téléchargement du document. Code d'erreur : " + status_text(response.status);
        return failed + exception + failed;
    }
    std::string content = std::move(response.body);
    if (document.type == "bilansSaisis") {
        std::optional<std::string> rewritten = rewrite_bilan_saisi(content);
        if (!rewritten) return exception + "le document n'est pas un document JSON valide";
        content = std::move(*rewritten);
    }
    // The existence test above takes a file at this path as done, so a partly written one would be
    // skipped on later runs; hence the atomic write.
    if (std::optional<Text> failure = write_file_atomically(target, content))
        return exception + "le fichier n'a pas pu être écrit : " + to_utf8(*failure);
    return "Le document est téléchargé.";
}

// The access token of a login with the user's identifiers, or the reason it was not given.
struct Login {
    std::string token;
    // Empty exactly when the login succeeded; the token is left empty on the failure paths.
    std::optional<std::string> failure;
};

Login inpi_login(const InpiCredentials& credentials, const Settings& settings,
                 const HttpsOptions& options) {
    // The password travels in this body only, and the body is never traced.
    HttpsRequest login;
    login.method = "POST";
    login.url = base_address(settings.Base_API_RNE) + "/api/sso/login";
    login.headers = {{"Content-Type", "application/json"}};
    ordered_json login_body;
    login_body["username"] = credentials.user;
    login_body["password"] = credentials.password;
    // The replace handler substitutes invalid UTF-8 bytes, where the default one would throw out
    // of this function.
    login.body = login_body.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
    HttpsResponse logged = https_request(login, options);
    // Done once the request has returned and before any exit below, so the serialised password is
    // overwritten on failure paths too.
    login.body.assign(login.body.size(), '\0');
    if (!logged.answered) return {{}, to_utf8(logged.failure)};
    if (logged.status != 200)
        return {{}, "Échec de l'authentification. Code d'erreur : " + status_text(logged.status)};
    std::string why;
    std::optional<ordered_json> answer = parse_json(logged.body, &why);
    if (!answer) return {{}, why};
    // Tested before the indexing below, which on a non-const object would insert a null "token"
    // instead of reporting its absence.
    if (!answer->is_object() || !answer->contains("token")) return {{}, "'token'"};
    Login out{json_text_form((*answer)["token"]), std::nullopt};
    // The token is put into the Authorization header of later requests, where a line end would
    // split the header in two.
    for (char c : out.token)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            return {{}, "le jeton d'accès reçu contient un caractère de contrôle"};
    return out;
}

// The SIREN's folder, made when missing; the reason when it cannot be.
std::optional<std::string> make_siren_folder(const std::filesystem::path& root,
                                             std::u32string_view folder,
                                             std::u32string_view siren) {
    const std::filesystem::path siren_folder = root / siren_folder_path(folder, siren);
    std::error_code ec;
    std::filesystem::create_directories(siren_folder, ec);
    // The error code is tested rather than the return value, since create_directories also returns
    // false when the folder already exists.
    if (ec || !std::filesystem::is_directory(siren_folder))
        return "le dossier " + to_utf8(path_text(siren_folder_path(folder, siren))) +
               " n'a pas pu être créé : " + to_utf8(system_error_text(ec.value()));
    return std::nullopt;
}

// Since the journal is appended to, each run on the same SIREN adds a new head below the earlier
// lines. Stops at the first line that cannot be written.
std::optional<std::string> write_journal_head(const Journal& journal, const Settings& settings,
                                              const std::string& siren_text) {
    for (const std::string& line :
         {hyphens, std::string(Appli), std::string(Version), settings.Mention_droits,
          settings.Adresse_page_infos, hyphens,
          "Fichier journalisation SIREN " + siren_text + " mis à jour le : " + now_text()})
        if (std::optional<std::string> lost = journal.write(line)) return lost;
    return std::nullopt;
}

} // namespace

// Each step returns on failure, so the order decides what is left behind: a refused SIREN,
// unreadable credentials or a refused login leave no folder and no journal.
RneOutcome API_INPI_DOCUMENTS_telecharger(std::u32string_view siren, std::u32string_view folder,
                                          const Settings& settings,
                                          const std::filesystem::path& root) {
    const std::string error = "Une erreur s'est produite : ";
    auto failed = [&](const std::string& reason) {
        return RneOutcome{false, from_utf8(error + reason)};
    };
    // The SIREN becomes a folder name and part of file names, so it is checked before anything is
    // read or sent. Its length and digits are not checked here.
    for (char32_t c : siren)
        if (c == U'/' || c == U'\\' || c < 0x20)
            return failed("le SIREN ne peut contenir ni séparateur de dossier ni caractère de "
                          "contrôle");
    const std::string siren_text = to_utf8(siren);

    CredentialsRead credentials =
        API_INPI_lecture_des_identifiants(root / NomFichier_Identifiants_INPI);
    if (!credentials.credentials) return failed(to_utf8(credentials.failure));
    const HttpsOptions options = https_options(settings);
    const Login login = inpi_login(*credentials.credentials, settings, options);
    if (login.failure) return failed(*login.failure);
    if (auto failure = make_siren_folder(root, folder, siren)) return failed(*failure);

    const std::filesystem::path siren_folder = root / siren_folder_path(folder, siren);
    const Journal journal{
        siren_folder / path_from_text(from_utf8("Journalisation_API_INPI_" + siren_text + ".txt"))};
    // From here on the journal exists, and a failure is written into it as well.
    auto failed_journaled = [&](const std::string& reason) {
        // When the journal refuses the line, the outcome carries both reasons, so the first
        // failure is not hidden by the second.
        if (std::optional<std::string> lost = journal.write(error + reason))
            return failed(reason + " ; " + *lost);
        return failed(reason);
    };
    if (auto lost = write_journal_head(journal, settings, siren_text)) return failed(*lost);

    HttpsRequest list;
    list.url = base_address(settings.Base_API_RNE) + "/api/companies/" +
               url_path_segment(siren_text) + "/attachments";
    list.headers = {{"Authorization", "Bearer " + login.token}};
    HttpsResponse listed = https_request(list, options);
    if (!listed.answered) return failed_journaled(to_utf8(listed.failure));
    if (listed.status != 200)
        return failed_journaled("Échec de la récupération des documents. Code d'erreur : " +
                                status_text(listed.status));
    DocumentList documents = read_document_list(listed.body, siren_text);
    // Runs even when the list has a failure, over the documents named before it. A download that
    // fails is only journaled; a journal line that is lost ends the call.
    for (const RneDocument& document : documents.documents) {
        std::string outcome =
            API_INPI_telecharge_document(document, login.token, siren_folder, settings);
        if (std::optional<std::string> lost =
                journal.write("\tDocument " + document.file_name + " : " + outcome))
            return failed(*lost);
    }
    if (documents.failure) return failed_journaled(*documents.failure);

    // Reached when the list was read whole and the journal took each line; single documents may
    // still have failed, which only their own journal lines tell.
    const std::string done =
        "Téléchargement des documents du SIREN " + siren_text + " terminé avec succès.";
    if (std::optional<std::string> lost = journal.write(done)) return failed(*lost);
    return {true, from_utf8(done)};
}

} // namespace orv
