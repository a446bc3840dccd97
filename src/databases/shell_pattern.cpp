/*
 * Tests a text against a shell wildcard pattern in a single loop, without recursion. Characters
 * are compared in lower case, with match_set deciding bracketed sets. On a mismatch the loop
 * returns to the latest star and lets it take one more character; with no star to return to, the
 * match fails.
 */
#include "databases/detail/shell_pattern.h"

#include "base/unicode.h"

namespace orv {

namespace {

// Matches one character against the set starting at pattern[p] == '['; gives the position after
// the set, or npos when the bracket is not closed (it is then an ordinary character).
size_t match_set(std::u32string_view pattern, size_t p, char32_t c, bool& matched) {
    // Expects c already in lower case, as the caller passes it; the set's own characters are
    // lowered here.
    size_t i = p + 1;
    bool negate = false;
    if (i < pattern.size() && pattern[i] == U'!') {
        negate = true;
        ++i;
    }
    bool found = false;
    bool first = true;
    // A ']' in first place is a member and does not close the set, so "[]a]" accepts ']' and 'a'.
    while (i < pattern.size() && (first || pattern[i] != U']')) {
        first = false;
        char32_t low = to_lower(pattern[i]);
        char32_t high = low;
        // A '-' just before the closing bracket is an ordinary member: "[a-]" accepts 'a' and '-'.
        if (i + 2 < pattern.size() && pattern[i + 1] == U'-' && pattern[i + 2] != U']') {
            high = to_lower(pattern[i + 2]);
            i += 2;
        }
        if (low <= c && c <= high) found = true;
        ++i;
    }
    if (i >= pattern.size()) return std::u32string_view::npos;
    matched = found != negate;
    return i + 1;
}

} // namespace

bool shell_match_nocase(std::u32string_view pattern, std::u32string_view text) {
    size_t p = 0, t = 0;
    size_t star = std::u32string_view::npos, star_text = 0;
    while (t < text.size()) {
        char32_t c = to_lower(text[t]);
        if (p < pattern.size()) {
            if (pattern[p] == U'*') {
                // Remembers where to resume. For "*ab" on "aab" the star first takes nothing, 'b'
                // then fails against the second 'a', and the retry from position 1 succeeds.
                star = ++p;
                star_text = t;
                continue;
            }
            if (pattern[p] == U'[') {
                bool matched = false;
                size_t next = match_set(pattern, p, c, matched);
                if (next != std::u32string_view::npos) {
                    if (matched) {
                        p = next;
                        ++t;
                        continue;
                    }
                } else if (c == U'[') {
                    ++p;
                    ++t;
                    continue;
                }
            } else if (pattern[p] == U'?' || to_lower(pattern[p]) == c) {
                ++p;
                ++t;
                continue;
            }
        }
        if (star == std::u32string_view::npos) return false;
        p = star;
        t = ++star_text;
    }
    while (p < pattern.size() && pattern[p] == U'*') ++p;
    // Once the text is used up, whatever remains of the pattern after trailing stars must be
    // empty.
    return p == pattern.size();
}

} // namespace orv
