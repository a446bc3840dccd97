/*
 * Turns the evaluated texts of the call into one mail: the identifiers and settings describe the
 * server, the address lists and subject are checked, the attachments are loaded into memory, and
 * the message is built and sent. Each step that fails returns at once with the complete French
 * message, and sending comes last, so an earlier failure leaves nothing sent. The same address
 * lists serve twice, for the header and for the envelope, except that blind copies go to the
 * envelope alone.
 */
#include "mail/detail/envoi_mel.h"

#include <charconv>

#include "base/file_io.h"
#include "base/unicode.h"
#include "mail/detail/mail_identifiers.h"
#include "mail/detail/mail_message.h"
#include "mail/detail/smtp_client.h"

namespace orv {

namespace {

std::filesystem::path from_root(const std::filesystem::path& root, std::u32string_view text) {
    std::filesystem::path p = path_from_text(text);
    return p.is_absolute() ? p : root / p;
}

MailCallOutcome failure(Text message) { return {false, std::move(message)}; }

// The whole text must be consumed: "465x" stops the reading before the end and gives nothing, as
// do an empty text, a leading "+" and a number too large for a long.
std::optional<long> whole_port(const std::string& text) {
    long port = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), port);
    if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return {};
    return port;
}

std::vector<std::string> utf8_entries(const std::vector<Text>& entries) {
    std::vector<std::string> out;
    for (const Text& e : entries) out.push_back(to_utf8(e));
    return out;
}

// The base name as the recipient will see it, whatever folder held the file.
std::string base_name(std::u32string_view path) {
    // Only "/" is looked for, so the caller must already have turned "\" into "/":
    // "factures/mai.pdf" gives "mai.pdf".
    size_t slash = path.rfind(U'/');
    return to_utf8(slash == std::u32string_view::npos ? path : path.substr(slash + 1));
}

} // namespace

// There is always one more entry than there are ";": "a;b;" gives "a", "b" and an empty one, and
// an empty text gives a single empty entry.
std::vector<Text> cut_entries(std::u32string_view text) {
    std::vector<Text> entries;
    for (;;) {
        size_t cut = text.find(U';');
        entries.emplace_back(text.substr(0, cut));
        if (cut == std::u32string_view::npos) return entries;
        text.remove_prefix(cut + 1);
    }
}

MailCallOutcome envoi_mel(const Text& name, const EnvoiMelTexts& t,
                          const std::filesystem::path& root, const Settings& settings) {
    const Text prefix = U"Erreur : " + name + U" : ";
    MailIdentifiers ids =
        lecture_identifiants_mel(from_root(root, t.identifiers_file), one_line(t.identifiers_file));
    if (ids.error) return failure(prefix + *ids.error);
    // Presence alone is tested, so that the lookups below find their keys instead of inserting
    // empty ones; "port=" passes here and is refused by whole_port.
    for (const char* key : {"adresse_mél", "mdp", "serveur", "port"})
        if (!ids.settings.count(key))
            return failure(prefix + U"la clé " + from_utf8(key) + U" manque dans le fichier " +
                           one_line(t.identifiers_file));
    SmtpServer server;
    server.host = ids.settings["serveur"];
    server.login = ids.settings["adresse_mél"];
    server.password = ids.settings["mdp"];
    std::optional<long> port = whole_port(ids.settings["port"]);
    if (!port)
        return failure(prefix + U"le port " + from_utf8(one_line(ids.settings["port"])) +
                       U" n'est pas un nombre entier");
    server.port = *port;
    if (auto refused = refused_setting(settings, {"Delai_connexion_mel", "Delai_total_mel"}))
        return failure(prefix + from_utf8(*refused) + U" ; mél non envoyé.");
    server.extra_ca_file = settings.Certificats_CA_supplementaires;
    server.connect_timeout_seconds = settings.Delai_connexion_mel;
    server.total_timeout_seconds = settings.Delai_total_mel;

    std::vector<Text> to = cut_entries(t.recipients);
    // An empty text must give no entry at all: cut_entries would return an empty one, and the
    // message would then carry a "Cc" field.
    std::vector<Text> cc = t.copies.empty() ? std::vector<Text>{} : cut_entries(t.copies);
    std::vector<Text> bcc =
        t.blind_copies.empty() ? std::vector<Text>{} : cut_entries(t.blind_copies);
    // A line end inside a header text would let it write header lines of its own.
    auto refused = [&](const Text& what, const std::string& fault) {
        return failure(prefix + what + U" contient " + from_utf8(fault) + U" ; mél non envoyé.");
    };
    // Blind copies never reach the header but are checked too, since they go into the envelope.
    // Tabs are refused here and accepted in the subject.
    for (const auto* list : {&to, &cc, &bcc})
        for (const Text& entry : *list)
            if (auto fault = header_text_fault(to_utf8(entry), false))
                return refused(U"l'adresse " + one_line(entry), *fault);
    if (auto fault = header_text_fault(to_utf8(t.subject), true))
        return refused(U"l'objet", *fault);
    // The login comes from the identifiers file, not from the checked texts, and serves both as
    // From and as envelope sender.
    if (has_control_character(server.login))
        return failure(prefix + U"l'adresse de l'expéditeur est invalide ; mél non envoyé.");

    // The blind copies are left out of the message on purpose: whatever is put in it can be read
    // by every recipient.
    MailMessage message;
    message.from = server.login;
    message.subject = to_utf8(t.subject);
    message.to = utf8_entries(to);
    message.cc = utf8_entries(cc);
    message.body = to_utf8(t.body);

    Text attachments = replace_all(trim(t.attachments), U"\\", U"/");
    // A blank text means no attachment; cut into entries, it would give an empty one and fail as a
    // file not found.
    if (!attachments.empty()) {
        for (const Text& raw : cut_entries(attachments)) {
            Text entry = replace_all(trim(raw), U"\\", U"/");
            std::filesystem::path file = from_root(root, entry);
            std::error_code ec;
            // An empty entry, as after the last ";" of "a.pdf;", is tested by itself because
            // joined to the root it would name the root folder, which exists. With `ec`, a failing
            // lookup counts as not found instead of throwing.
            if (entry.empty() || !std::filesystem::exists(file, ec))
                return failure(U"Erreur : Le fichier " + one_line(entry) +
                               U" n'a pas été trouvé ; mél non envoyé.");
            std::string shown_name = base_name(entry);
            if (auto fault = header_text_fault(shown_name, false))
                return refused(U"le nom de la pièce jointe " + one_line(from_utf8(shown_name)),
                               *fault);
            FileContent content;
            // A folder passes the existence test but is not read; the refusal below then rests on
            // a fresh FileContent not being ok.
            if (std::filesystem::is_regular_file(file, ec)) content = read_whole_file(file);
            if (!content.ok)
                return failure(U"Erreur : Le fichier " + one_line(entry) +
                               U" n'a pas pu être lu ; mél non envoyé.");
            message.attachments.push_back({std::move(shown_name), std::move(content.bytes)});
        }
    }

    MimeText mime = build_mime_message(message);
    if (mime.error) return failure(U"Erreur lors de l'envoi : " + from_utf8(*mime.error));
    // The server delivers by this list and not by the header, which is how blind copies receive
    // the mail.
    std::vector<std::string> envelope;
    for (const auto* list : {&to, &cc, &bcc})
        for (const Text& entry : *list) envelope.push_back(envelope_address(to_utf8(entry)));
    SmtpOutcome sent = send_smtps(server, server.login, envelope, mime.text);
    if (!sent.sent) return failure(U"Erreur lors de l'envoi : " + sent.reason);
    return {true, {}};
}

} // namespace orv
