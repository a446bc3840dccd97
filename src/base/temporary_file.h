#pragma once

#include <filesystem>
#include <variant>

#include "base/text.h"

// Files of the system's temporary folder that no other program can be handed by mistake.
namespace orv {

// A new, uniquely named, empty ".txt" file of the system's temporary folder; or why none could be
// made.
std::variant<std::filesystem::path, Text> temporary_text_file();

} // namespace orv
