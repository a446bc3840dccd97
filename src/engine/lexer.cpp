/*
 * Cuts a formula into pieces in a single pass from left to right. Each turn of lex looks at one
 * character, lets a helper find where its piece ends, records the piece and moves there. Blanks,
 * operators and ";" are stepped over without a record.
 */
#include "engine/lexer.h"

namespace orv {

// Each comma or point is judged by the next character alone, so "1.2.3" is one number, while "12,"
// ends at 2 and leaves the comma out.
size_t number_end(std::u32string_view text, size_t start) {
    const size_t n = text.size();
    size_t end = start + 1;
    while (end < n && (is_digit(text[end]) || ((text[end] == U',' || text[end] == U'.') &&
                                               end + 1 < n && is_digit(text[end + 1]))))
        ++end;
    return end;
}

Lexemes lex(std::u32string_view text, bool in_text) {
    Lexemes out;
    const size_t n = text.size();
    auto add = [&](size_t start, size_t end, LexemeKind kind) {
        // Empty pieces are dropped: "§:" gives two separators and no comment between them.
        if (end > start) out.lexemes.push_back({start, end - start, kind});
    };
    // A text opened before this one reads as if its quote stood just before the start.
    size_t i = 0;
    // With `quoted` set the loop runs even on an empty text, so a line inside an open text still
    // reports open_text.
    bool quoted = in_text;
    while (i < n || quoted) {
        if (quoted || text[i] == U'"') {
            // A text carried over from before has no opening quote here, so the search for the
            // closing one starts at i itself.
            const size_t open = quoted ? i : i + 1;
            const size_t close = text.find(U'"', open);
            quoted = false;
            if (close == std::u32string_view::npos) {
                add(i, n, LexemeKind::text);
                out.open_text = true;
                return out;
            }
            add(i, close + 1, LexemeKind::text);
            i = close + 1;
            continue;
        }
        const char32_t c = text[i];
        size_t end = i + 1;
        // "1§note:2" gives a number, a separator, the comment "note", a separator and a number.
        // Quotes inside a comment open no text, since comment_end passes over them.
        if (c == section_sign) {
            add(i, end, LexemeKind::separator);
            end = comment_end(text, end);
            add(i + 1, end, LexemeKind::comment);
            // The character that ends a comment is skipped with it: a "§" there closes this
            // comment and opens none.
            if (end < n && (text[end] == U':' || text[end] == section_sign)) {
                add(end, end + 1, LexemeKind::separator);
                ++end;
            }
        } else if (c == U':') {
            add(i, end, LexemeKind::separator);
        } else if (is_bracket(c)) {
            add(i, end, LexemeKind::bracket);
        } else if (is_ascii_letter(c)) {
            end = word_end(text, i);
            add(i, end, LexemeKind::name);
        } else if (is_digit(c)) {
            end = number_end(text, i);
            add(i, end, LexemeKind::number);
        } else if (is_letter(c)) {
            // Reached only by letters that failed the ASCII test above, so the order of these
            // branches is what separates a word from a name.
            end = word_end(text, i);
            add(i, end, LexemeKind::word);
        }
        i = end;
    }
    return out;
}

} // namespace orv
