#pragma once

#include <cstddef>
#include <string>

#include "base/text.h"
#include "base/unicode.h"

// The cap on the length of every text the language builds.
namespace orv {

// The longest text any operation may build (a juxtaposition, a "+" of texts, a user function's
// formula once its parameters are replaced, REPCAR): a doubling typed by mistake must end with a
// message, not exhaust the machine's memory.
inline constexpr size_t max_text_length = 10'000'000;

inline bool exceeds_text_cap(size_t length) { return length > max_text_length; }
// For a length computed before the text is built (a count times a length).
inline bool exceeds_text_cap(double length) {
    return length > static_cast<double>(max_text_length);
}

inline Text text_cap_cause() {
    return U"le texte construit dépasserait " + from_ascii(std::to_string(max_text_length)) +
           U" caractères.";
}
inline Text text_cap_message() { return U"Erreur : " + text_cap_cause(); }

} // namespace orv
