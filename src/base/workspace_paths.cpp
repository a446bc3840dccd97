/*
 * Builds the data folder's paths relative to the workspace root; only the folder creation applies
 * the root.
 */
#include "base/workspace_paths.h"

#include <string>

namespace orv {

std::filesystem::path data_file(std::string_view name) {
    // Going through char8_t has the name read as UTF-8 on every platform, whatever the system's
    // code page.
    return Dossier_Données_ORV / std::filesystem::path(std::u8string(name.begin(), name.end()));
}

std::filesystem::path constants_file() {
    return data_file(std::string(Préfixe_CONST_FONC) + std::string(Extension_ORV));
}

std::filesystem::path memory_file() {
    return data_file(std::string(Préfixe_MEMOIRES) + std::string(Extension_ORV));
}

bool ensure_data_folder(const Workspace& ws) {
    std::error_code ec;
    std::filesystem::create_directories(ws.at(Dossier_Données_ORV), ec);
    // A folder that already exists is a success.
    return !ec;
}

} // namespace orv
