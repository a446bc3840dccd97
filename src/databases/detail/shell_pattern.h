#pragma once

#include <string_view>

namespace orv {

// Shell wildcards: "*" any run, "?" one character, "[abc]", "[a-z]", "[!abc]" one of a set or
// not; letter case ignored. Runs in time proportional to text × pattern at worst.
bool shell_match_nocase(std::u32string_view pattern, std::u32string_view text);

} // namespace orv
