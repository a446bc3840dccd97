/*
 * Composes a problem report as a mail and sends it to the support mailbox, answering with text
 * ready for display. transmettre_signalement joins the body and the attachment paths and hands
 * them to envoi_mel_orv, which checks settings, reads the files, builds the MIME text and passes
 * it to send_smtps. Success and failure both come back as plain text, failures with a fixed
 * prefix. support_settings_missing is a separate check that the sending path does not call.
 */
#include "mail/support_report.h"

#include "base/file_io.h"
#include "base/product.h"
#include "base/unicode.h"
#include "base/workspace_paths.h"
#include "mail/detail/mail_message.h"
#include "mail/detail/smtp_client.h"

namespace orv {

namespace {

const std::string eight_spaces(8, ' ');

// Goes through Text because trim works on code points, while the report holds UTF-8.
std::string trimmed(const std::string& s) { return to_utf8(trim(from_utf8(s))); }

} // namespace

std::string corps_signalement(const ProblemReport& r) {
    std::string body;
    body += "\n";
    body += "Application : " + std::string(Appli) + " " + std::string(Version) + "\n";
    body += "\n";
    body += "Informations système :\n";
    // This text and the memory lines bring their own line ends, so the "\n" after each makes a
    // blank line. The comment has none and gets one added.
    body += r.system_description;
    body += "\n";
    body += eight_spaces + "\n";
    body += r.memory;
    body += "\n";
    body += "Commentaire :\n";
    body += r.comment + "\n";
    body += "\n";
    body += "Expression en cours :\n";
    body += trimmed(r.expression) + "\n";
    body += "\n";
    body += "Ci-joint : capture d'écran et fichier de journalisation.\n";
    body += eight_spaces;
    return body;
}

// Only builds the paths; files that do not exist are dropped later, in envoi_mel_orv.
std::vector<std::filesystem::path> pieces_signalement(const std::filesystem::path& root) {
    std::string journal = std::string(Préfixe_JOURNALISATION) + std::string(Extension_ORV);
    return {root / NomFichier_capture, root / data_file(journal)};
}

// Looks only at the four values that must not be empty; the port and the delays are checked in
// envoi_mel_orv.
std::optional<Text> support_settings_missing(const Settings& s,
                                             const std::filesystem::path& settings_file) {
    std::vector<std::string> missing;
    if (s.Serveur_mel_assistance.empty()) missing.push_back("Serveur_mel_assistance");
    if (s.Compte_mel_assistance.empty()) missing.push_back("Compte_mel_assistance");
    if (s.Mdp_mel_assistance.empty()) missing.push_back("Mdp_mel_assistance");
    if (s.Destinataires_mel_assistance.empty()) missing.push_back("Destinataires_mel_assistance");
    if (missing.empty()) return std::nullopt;
    std::string keys;
    // Joins the keys as a French list: one gives "A", two "A et B", three "A, B et C". The first
    // position is tested first, so a single key gets no "et".
    for (size_t i = 0; i < missing.size(); ++i)
        keys += (i == 0 ? "" : i + 1 == missing.size() ? " et " : ", ") + missing[i];
    std::string where = settings_file.empty()
                            ? std::string("le fichier de réglages")
                            : "le fichier de réglages " + to_utf8(path_text(settings_file));
    return from_utf8("Signalement non envoyé : la messagerie d'assistance n'est pas configurée. "
                     "Renseignez " +
                     keys + " dans " + where + ".");
}

Text envoi_mel_orv(const Settings& settings, const std::string& subject, const std::string& body,
                   const std::vector<std::filesystem::path>& attachments) {
    const Text failed = U"Erreur lors de la transmission : ";
    // Comes first, so a bad port or delay stops the send before a file is read.
    if (auto refused = refused_setting(
            settings, {"Port_mel_assistance", "Delai_connexion_mel", "Delai_total_mel"}))
        return failed + from_utf8(*refused);
    MailMessage message;
    message.from = settings.Compte_mel_assistance;
    message.subject = std::string(Appli) + " " + std::string(Version) + " / " + subject;
    message.to = settings.Destinataires_mel_assistance;
    message.recipient_separator = ",";
    message.body = body;
    for (const std::filesystem::path& file : attachments) {
        std::error_code ec;
        // The error_code overload keeps a missing or unreachable path from throwing. A file that
        // exists but cannot be read is treated differently: it stops the whole send.
        if (!std::filesystem::is_regular_file(file, ec)) continue;
        FileContent content = read_whole_file(file);
        if (!content.ok) return failed + content.error;
        // Only the file name goes into the mail, not the folder it came from.
        message.attachments.push_back({to_utf8(path_text(file.filename())), content.bytes});
    }
    // A line break inside an address could start a new mail header or SMTP command, so addresses
    // are checked before they enter either.
    for (const std::string& to : message.to)
        if (has_control_character(to)) return failed + U"adresse de destinataire invalide";
    if (has_control_character(message.from)) return failed + U"adresse d'expéditeur invalide";
    MimeText mime = build_mime_message(message);
    if (mime.error) return failed + from_utf8(*mime.error);

    SmtpServer server;
    server.host = settings.Serveur_mel_assistance;
    server.port = settings.Port_mel_assistance;
    // The support account serves both as sender and as login.
    server.login = settings.Compte_mel_assistance;
    server.password = settings.Mdp_mel_assistance;
    server.extra_ca_file = settings.Certificats_CA_supplementaires;
    server.connect_timeout_seconds = settings.Delai_connexion_mel;
    server.total_timeout_seconds = settings.Delai_total_mel;
    std::vector<std::string> envelope;
    // The envelope is derived from the same list as the header, so the two name the same
    // recipients in the same order.
    for (const std::string& to : message.to) envelope.push_back(envelope_address(to));
    SmtpOutcome sent = send_smtps(server, envelope_address(message.from), envelope, mime.text);
    // The reason can quote the server, so it is brought to one line for display.
    if (!sent.sent) return failed + one_line(sent.reason);
    return Text(report_sent_text);
}

Text transmettre_signalement(const std::filesystem::path& root, const Settings& settings,
                             const ProblemReport& report) {
    return envoi_mel_orv(settings, "Signalement de problème", corps_signalement(report),
                         pieces_signalement(root));
}

} // namespace orv
