/*
 * Opens the workspace's journal types file in the frontend's plain text editor, or does nothing
 * when it is absent.
 */
#include "fec/journal_types_editor.h"

#include <filesystem>

#include "base/workspace_paths.h"

namespace orv {

void edit_FEC_jx(const Workspace& ws, Frontend& frontend) {
    const std::filesystem::path file = ws.at(data_file(NomFichier_FEC_JOURNAUX));
    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) return;
    frontend.run_text_editor(file, EditorUse::plain);
}

} // namespace orv
