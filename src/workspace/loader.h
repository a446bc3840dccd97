#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "base/workspace.h"
#include "engine/ordered_map.h"

// Reading the user's constants and functions from the data folder, before every request.
namespace orv {

struct LoadedMaps {
    VariableTexts variables;
    FunctionMap functions;
};

// Read afresh at every evaluation request: the file's constants, then the registers, then the
// temporary variables, each replacing the previous source's names; the file's functions, then
// the built-in formula functions the user does not redefine.
LoadedMaps load_variables_and_functions(const Workspace& ws,
                                        const VariableTexts& variables_temporaires);

// The lines of a UTF-8 text file without their line ends; nothing when it cannot be read.
std::optional<std::vector<std::string>> read_lines(const std::filesystem::path& path);

} // namespace orv
