/*
 * Hands the journal types file to the frontend's editor; a failed existence check counts as a
 * missing file.
 */
#include "fec/journal_types_editor.h"

#include <filesystem>

#include "workspace/paths.h"

namespace orv {

void edit_FEC_jx(Frontend& frontend) {
    const std::filesystem::path file = data_file(NomFichier_FEC_JOURNAUX);
    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) return;
    frontend.run_text_editor(file, EditorUse::plain);
}

} // namespace orv
