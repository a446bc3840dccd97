#pragma once

#include <filesystem>

#include "engine/value.h"

// The name rules every export built-in shares, whatever its family.

namespace orv {

// The text of a file name argument with its backslashes turned into "/" and its double quotes
// removed, as the export and multi-FEC rules first take it.
Text slashed_unquoted(const Value& name);

// Backslashes become "/", the double quotes go, a bare name goes into "Exports", and ".TXT" is
// added unless the name already ends so (in any case).
std::filesystem::path export_path(const Value& name);

// ".TXT" added unless the name already ends in ".txt", in any case.
Text with_txt_extension(Text name);

} // namespace orv
