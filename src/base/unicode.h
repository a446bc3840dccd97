#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/text.h"

// Conversions between texts and bytes, and the Unicode classes the language reads (digits of every
// script, letters, white space).
namespace orv {

// Invalid UTF-8 bytes decode to U+FFFD so that no input can stop a conversion.
Text from_utf8(std::string_view s);
// Overlong forms, surrogates and stray bytes are refused rather than replaced.
std::optional<Text> decode_utf8_strict(std::string_view bytes);
std::string to_utf8(std::u32string_view s);
Text from_ascii(std::string_view s);

// Character classes, as the formula language sees them.
bool is_digit(char32_t c);   // any digit, superscripts included
bool is_decimal(char32_t c); // a decimal digit of any script
int decimal_value(char32_t c);
bool is_letter(char32_t c);
bool is_space(char32_t c);
bool is_word_char(char32_t c); // letter, digit or underscore
bool is_ascii_letter(char32_t c);
char32_t to_lower(char32_t c);

std::optional<char32_t> char_from_name(std::string_view name);

Text trim(std::u32string_view s);
// The same stretch of `s`, without a copy.
std::u32string_view trimmed(std::u32string_view s);
bool contains(std::u32string_view s, char32_t c);
Text remove_char(std::u32string_view s, char32_t c);
// Replaces every occurrence of `from` by `to`.
Text replace_all(std::u32string_view s, std::u32string_view from, std::u32string_view to);

// The bytes without the UTF-8 byte-order mark a Windows editor may put in front of a file.
std::string_view without_byte_order_mark(std::string_view bytes);

// A text echoed in a message (a name the user typed, a server's reason, a driver's text): its line
// ends and other control characters become spaces, so that the message stays one line. A CR LF
// pair gives one space.
Text one_line(std::u32string_view s);
std::string one_line(std::string_view utf8);

} // namespace orv

namespace orv {

// Replaces every occurrence of `word` that is neither preceded nor followed by a letter, a digit
// or an underscore. The replacement is inserted as it stands and is not searched again.
Text replace_whole_word(std::u32string_view text, std::u32string_view word,
                        std::u32string_view replacement);

} // namespace orv
