#pragma once

#include <filesystem>

#include "base/settings.h"

// The root and settings every operation is handed, so that no code below the window reads the
// working directory or the settings file itself.
namespace orv {

// Where one operation runs: the workspace root every data-folder, export and user path is taken
// from, and the settings as they were read when the operation started (so an edit of the settings
// file applies from the next operation on).
struct Workspace {
    // The program sets it to its working directory; empty means the process's working directory.
    std::filesystem::path root;
    Settings settings;

    // The file the system means by `path`: relative paths, as messages show them, are read from
    // the root.
    std::filesystem::path at(const std::filesystem::path& path) const {
        return root.empty() ? path : root / path;
    }
};

} // namespace orv
