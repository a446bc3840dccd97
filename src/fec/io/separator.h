#pragma once

#include <filesystem>
#include <string_view>

#include "engine/value.h"

// What a FEC's first line says of its fields: which separator, and the blanks around a field that
// neither the loader, the checker nor the renumbering count as part of it.

namespace orv {

inline bool blank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

inline std::string_view trim_bytes(std::string_view s) {
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

// The separator as a text ("\t" or "|"), the text "E" when the file is not a readable FEC, or no
// value when the path names no ".txt" file.
Value recherche_separateur(const std::filesystem::path& path);

} // namespace orv
