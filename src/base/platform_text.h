#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/text.h"

// Reading and writing text files in the platform's own encoding and line ends.
namespace orv {

// Text files "in the platform's default encoding" (the journal, the files of the FTXT built-ins):
// UTF-8 with LF line ends on Linux, the ANSI code page with CR LF on Windows.
#ifdef _WIN32
inline constexpr std::string_view platform_line_end = "\r\n";
#else
inline constexpr std::string_view platform_line_end = "\n";
#endif

// Nothing when a character has no byte form in the platform's encoding.
std::optional<std::string> encode_platform(std::u32string_view text);
// Characters without a byte form become "?": for the journal, where losing one character is
// better than losing the entry.
std::string encode_platform_lossy(std::u32string_view text);
// Nothing when the bytes are not valid in the platform's encoding.
std::optional<Text> decode_platform(std::string_view bytes);

// Line breaks inside a text, written with the platform's line end.
Text with_platform_line_ends(std::u32string_view text);

// A system error number as a short French description for the messages of the built-ins.
Text system_error_text(int errnum);

} // namespace orv
