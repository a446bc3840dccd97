#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "base/unicode.h"

// How a formula is cut into pieces: the one reading of names, numbers, texts, separators,
// comments and brackets that the evaluator and the formula box share, so that a rule of the
// language changed here reaches both.

namespace orv {

// Ends a sequence like ":", and opens a comment that the evaluator skips.
inline constexpr char32_t section_sign = U'\u00A7';

enum class LexemeKind {
    name,      // an ASCII letter, then letters, digits and "_"
    word,      // the same begun by a letter outside the Latin alphabet: no name is read there
    number,    // digits, with a decimal comma or point when a digit follows it
    text,      // between double quotes, the quotes included
    separator, // ":" and "§"
    comment,   // after "§", up to the next ":", "§" or line end
    bracket,   // [ ] ( )
};

// Offsets and lengths count code points of the text read.
struct Lexeme {
    size_t start = 0;
    size_t length = 0;
    LexemeKind kind = LexemeKind::name;
    bool operator==(const Lexeme&) const = default;
};

struct Lexemes {
    std::vector<Lexeme> lexemes;
    // The text ends inside a double-quoted text.
    bool open_text = false;
};

// The pieces of a text, left to right; blanks, operators and ";" belong to no piece. `in_text`
// when the text starts inside a double-quoted text opened before it.
Lexemes lex(std::u32string_view text, bool in_text = false);

inline bool is_bracket(char32_t c) { return c == U'[' || c == U']' || c == U'(' || c == U')'; }

inline bool ends_comment(char32_t c) {
    return c == U':' || c == section_sign || c == U'\n' || c == U'\r';
}

// Where the comment that starts at `start` ends: the next ":", "§" or line end, quotes or not,
// or the end of the text.
inline size_t comment_end(std::u32string_view text, size_t start) {
    while (start < text.size() && !ends_comment(text[start])) ++start;
    return start;
}

// The index after the letters, digits and "_" that follow the letter at `start`.
inline size_t word_end(std::u32string_view text, size_t start) {
    size_t end = start + 1;
    while (end < text.size() && is_word_char(text[end])) ++end;
    return end;
}

// The index after the number whose first digit is at `start`. A decimal comma or point belongs
// to the number when a digit follows it: "1,5" is one number, the "," between arguments is not.
size_t number_end(std::u32string_view text, size_t start);

// The index of the quote that closes the text whose opening quote is at `open`, or npos.
inline size_t closing_quote(std::u32string_view text, size_t open) {
    return text.find(U'"', open + 1);
}

} // namespace orv
