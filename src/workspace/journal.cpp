#include "workspace/journal.h"

#include "engine/text_form.h"
#include "engine/trace.h"
#include "engine/unicode.h"
#include "workspace/file_io.h"
#include "workspace/paths.h"
#include "workspace/platform_text.h"

namespace orv {

std::filesystem::path journal_file() {
    return data_file(std::string(Préfixe_JOURNALISATION) + std::string(Extension_ORV));
}

std::filesystem::path sortie_txt_file() {
    return Dossier_Export / std::filesystem::path(NomFichier_SORTIE_TXT);
}

std::optional<Text> log_calculation(const Session& session, const Text& expression,
                                    const Value& result) {
    if (!session.options.enable_logging) return std::nullopt;
    Text entry = expression + U" = " + replace_all(text_form(result), U".", U",");
    std::string bytes = encode_platform_lossy(with_platform_line_ends(entry));
    bytes += platform_line_end;
    return append_to_file(journal_file(), bytes);
}

std::optional<Text> clear_log() { return write_file_atomically(journal_file(), ""); }

namespace {

// The editor's exit status tells nothing useful; only an editor that never started is said.
void view_file(Frontend& frontend, const std::filesystem::path& file) {
    EditorRun run = frontend.run_text_editor(file, EditorUse::plain);
    if (!run.started)
        frontend.show_message(MessageKind::error, U"Erreur",
                              U"Une erreur s'est produite : " + run.failure);
}

} // namespace

void view_log(Frontend& frontend) { view_file(frontend, journal_file()); }

void view_SORTIE_TXT(Frontend& frontend) { view_file(frontend, sortie_txt_file()); }

std::optional<Text> append_text_output(const Text& line) {
    return append_to_file(sortie_txt_file(), to_utf8(line) + std::string(platform_line_end));
}

} // namespace orv
