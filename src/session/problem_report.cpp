/*
 * Carries a problem report from the settings check to the mail, and turns its outcome into the
 * single notice the window shows. The steps run in a fixed order, capture, comment, system and
 * memory details, sending, and a failed check returns at once so that the later steps do not run.
 * The comment travels in and out through `unsent_comment`, which lets a failed sending offer it
 * again next time.
 */
#include "session/problem_report.h"

#include <exception>
#include <filesystem>

#include "base/file_io.h"
#include "base/settings.h"
#include "base/unicode.h"
#include "mail/support_report.h"
#include "session/operations.h"
#include "session/support_info.h"

namespace orv {

namespace {

ReportNotice information(Text text) { return {false, U"Signalement", std::move(text)}; }
ReportNotice error(Text text) { return {true, U"Erreur", std::move(text)}; }

const Text unexpected = U"Une erreur inattendue s'est produite : ";

// Written whole through the file layer, so that an earlier capture is replaced, never cut short.
std::optional<Text> save_capture(const std::string& jpeg, const std::filesystem::path& target) {
    // Refused before the write, so an empty capture does not replace an earlier file.
    if (jpeg.empty()) return U"la capture d'écran n'a pas pu être enregistrée";
    if (auto failure = write_file_atomically(target, jpeg))
        return U"la capture d'écran n'a pas pu être enregistrée (" + *failure + U")";
    return std::nullopt;
}

} // namespace

ReportNotice signalement_probleme(const Session& session, const Text& expression,
                                  ReportWindow& window, Text& unsent_comment) {
    const Workspace ws = session.begin_operation();
    // Checked first, so that nobody describes a problem in a report that cannot be sent.
    if (auto missing = support_settings_missing(ws.settings, settings_path()))
        return information(*missing);
    try {
        const std::filesystem::path capture = ws.root / NomFichier_capture;
        // Taken before any box opens, so that it shows the window as the person left it.
        if (auto failure = save_capture(window.capture_jpeg(), capture))
            return error(unexpected + *failure);
        std::error_code ec;
        // With an error code the test returns false instead of throwing, so a file that cannot be
        // examined ends here like a missing one.
        if (!std::filesystem::is_regular_file(capture, ec))
            return error(U"Erreur : Le fichier n'a pas été trouvé ; mél non envoyé.");
        const std::optional<Text> comment =
            window.ask_comment(U"Bogue ou suggestion",
                               U"Veuillez décrire le problème ou la suggestion :", unsent_comment);
        ProblemReport report;
        // Cancelling the box and leaving it empty both give the default sentence, and the report
        // still goes out.
        report.comment =
            comment && !comment->empty() ? to_utf8(*comment) : "Aucun commentaire fourni.";
        report.expression = to_utf8(expression);
        report.system_description = infos_sed();
        const auto [available, fec] = mesure_memoire(session);
        report.memory = memory_lines(available, fec);
        Text outcome = transmettre_signalement(ws.root, ws.settings, report);
        // Compared before the next line moves `outcome` away.
        unsent_comment = outcome == report_sent_text ? Text() : comment.value_or(Text());
        return information(std::move(outcome));
    } catch (const std::exception& e) {
        return error(unexpected + from_utf8(e.what()));
    }
}

} // namespace orv
