/*
 * Appends finished calculations to a journal and lines to a text output, empties the journal, and
 * opens either file in the text editor. The two path functions give names that are resolved with
 * ws.at before use. The append functions hand the writer's outcome straight back, so telling the
 * user about a failure is left to the caller.
 */
#include "workspace/journal.h"

#include "base/file_io.h"
#include "base/platform_text.h"
#include "base/trace.h"
#include "base/unicode.h"
#include "base/workspace_paths.h"
#include "engine/text_form.h"

namespace orv {

std::filesystem::path journal_file() {
    return data_file(std::string(Préfixe_JOURNALISATION) + std::string(Extension_ORV));
}

std::filesystem::path sortie_txt_file() {
    return Dossier_Export / std::filesystem::path(NomFichier_SORTIE_TXT);
}

std::optional<Text> log_calculation(const Workspace& ws, const Text& expression,
                                    const Value& result) {
    // Only the result has its points turned into commas: the expression 1.5*2 stays as typed,
    // while a result form of 0.25 is logged as 0,25.
    Text entry = expression + U" = " + replace_all(text_form(result), U".", U",");
    std::string bytes = encode_platform_lossy(with_platform_line_ends(entry));
    bytes += platform_line_end;
    return append_to_file(ws.at(journal_file()), bytes);
}

std::optional<Text> clear_log(const Workspace& ws) {
    return write_file_atomically(ws.at(journal_file()), "");
}

namespace {

// The editor's exit status tells nothing useful; only an editor that never started is said.
void view_file(Frontend& frontend, const std::filesystem::path& file) {
    EditorRun run = frontend.run_text_editor(file, EditorUse::plain);
    if (!run.started)
        frontend.show_message(MessageKind::error, U"Erreur",
                              U"Une erreur s'est produite : " + run.failure);
}

} // namespace

void view_log(const Workspace& ws, Frontend& frontend) {
    view_file(frontend, ws.at(journal_file()));
}

void view_SORTIE_TXT(const Workspace& ws, Frontend& frontend) {
    view_file(frontend, ws.at(sortie_txt_file()));
}

std::optional<Text> append_text_output(const Workspace& ws, const Text& line) {
    // Written as UTF-8, unlike the journal, which goes through the platform's encoding.
    return append_to_file(ws.at(sortie_txt_file()), to_utf8(line) + std::string(platform_line_end));
}

} // namespace orv
