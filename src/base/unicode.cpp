/*
 * Turns UTF-8 bytes into code points and back, classifies characters and rewrites texts. Both
 * decoding entry points share one decoder and differ only in what a bad sequence does, and the
 * byte form of one_line decodes, calls the code point form and encodes again. The class tests
 * settle ASCII by hand and ask ICU only beyond it. Trimming and whole-word replacement rest on
 * these tests, so a change to a class also moves the edges they find.
 */
#include "base/unicode.h"

#include <unicode/uchar.h>

namespace orv {

namespace {

// One decoder for both policies: a strict reader refuses what a lenient one replaces by U+FFFD.
std::optional<Text> decode_utf8(std::string_view s, bool strict) {
    Text out;
    // There are never more code points than bytes, so this one reservation is enough.
    out.reserve(s.size());
    size_t i = 0;
    const size_t n = s.size();
    while (i < n) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            out.push_back(c);
            ++i;
            continue;
        }
        size_t extra = 0;
        char32_t cp = 0;
        // The smallest code point that needs this many bytes. C0 80 decodes to 0, below the
        // minimum 0x80 of a two-byte form, and is refused as overlong.
        char32_t minimum = 0;
        if ((c & 0xE0) == 0xC0)
            extra = 1, cp = c & 0x1F, minimum = 0x80;
        else if ((c & 0xF0) == 0xE0)
            extra = 2, cp = c & 0x0F, minimum = 0x800;
        else if ((c & 0xF8) == 0xF0)
            extra = 3, cp = c & 0x07, minimum = 0x10000;
        // A stray continuation byte or an impossible lead leaves extra at 0 and fails here. The
        // second test keeps the last continuation byte, at i + extra, inside the input.
        bool ok = extra > 0 && i + extra < n;
        for (size_t k = 1; ok && k <= extra; ++k) {
            unsigned char cc = static_cast<unsigned char>(s[i + k]);
            ok = (cc & 0xC0) == 0x80;
            cp = (cp << 6) | (cc & 0x3F);
        }
        ok = ok && cp >= minimum && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
        if (!ok) {
            if (strict) return std::nullopt;
            out.push_back(0xFFFD);
            // Moves on by one byte only, so that a valid character right after a broken lead is
            // still read. A three-byte sequence cut after E2 82 gives two U+FFFD.
            ++i;
            continue;
        }
        out.push_back(cp);
        i += extra + 1;
    }
    return out;
}

} // namespace

// The lenient policy never returns an empty optional, so the dereference always has a value.
Text from_utf8(std::string_view s) { return *decode_utf8(s, false); }

std::optional<Text> decode_utf8_strict(std::string_view bytes) { return decode_utf8(bytes, true); }

std::string to_utf8(std::u32string_view s) {
    std::string out;
    out.reserve(s.size());
    for (char32_t c : s) {
        // Surrogates have no UTF-8 form; replacing them first keeps the output decodable by the
        // strict reader.
        if (c >= 0xD800 && c <= 0xDFFF) c = 0xFFFD;
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            // U+00E9 gives C3 (0xC0 with the top bits, 3) and then A9 (0x80 with the low six bits,
            // 0x29).
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c <= 0x10FFFF) {
            out.push_back(static_cast<char>(0xF0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out += "\xEF\xBF\xBD";
        }
    }
    return out;
}

// Widens each byte to one code point without decoding, so the input must be pure ASCII.
Text from_ascii(std::string_view s) { return Text(s.begin(), s.end()); }

bool is_digit(char32_t c) {
    if (c >= '0' && c <= '9') return true;
    if (c < 0x80) return false;
    int t = u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_NUMERIC_TYPE);
    // U_NT_DIGIT is what lets in digits such as a superscript two, which is_decimal refuses.
    return t == U_NT_DECIMAL || t == U_NT_DIGIT;
}

bool is_decimal(char32_t c) {
    if (c >= '0' && c <= '9') return true;
    if (c < 0x80) return false;
    return u_charType(static_cast<UChar32>(c)) == U_DECIMAL_DIGIT_NUMBER;
}

// Gives -1 for a character that is not a decimal digit, so test with is_decimal first.
int decimal_value(char32_t c) { return u_charDigitValue(static_cast<UChar32>(c)); }

bool is_letter(char32_t c) {
    if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    return u_isalpha(static_cast<UChar32>(c));
}

bool is_ascii_letter(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool is_space(char32_t c) {
    if (c == ' ' || (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x1F)) return true;
    if (c < 0x80) return false;
    if (u_charType(static_cast<UChar32>(c)) == U_SPACE_SEPARATOR) return true;
    auto dir = u_charDirection(static_cast<UChar32>(c));
    // The direction brings in line breaks that are not space separators, such as U+0085 and
    // U+2028.
    return dir == U_WHITE_SPACE_NEUTRAL || dir == U_BLOCK_SEPARATOR || dir == U_SEGMENT_SEPARATOR;
}

bool is_word_char(char32_t c) { return c == '_' || is_letter(c) || is_digit(c); }

char32_t to_lower(char32_t c) { return static_cast<char32_t>(u_tolower(static_cast<UChar32>(c))); }

std::optional<char32_t> char_from_name(std::string_view name) {
    std::string n(name);
    for (auto choice : {U_UNICODE_CHAR_NAME, U_CHAR_NAME_ALIAS}) {
        // Reset for each kind of name: ICU functions return at once when handed a status that
        // already holds a failure.
        UErrorCode status = U_ZERO_ERROR;
        UChar32 c = u_charFromName(choice, n.c_str(), &status);
        if (U_SUCCESS(status) && c >= 0) return static_cast<char32_t>(c);
    }
    return std::nullopt;
}

std::u32string_view trimmed(std::u32string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && is_space(s[b])) ++b;
    while (e > b && is_space(s[e - 1])) --e;
    // A view into the caller's text, valid only as long as that text; trim makes the copy.
    return s.substr(b, e - b);
}

Text trim(std::u32string_view s) { return Text(trimmed(s)); }

bool contains(std::u32string_view s, char32_t c) { return s.find(c) != std::u32string_view::npos; }

Text remove_char(std::u32string_view s, char32_t c) {
    Text out;
    out.reserve(s.size());
    for (char32_t x : s)
        if (x != c) out.push_back(x);
    return out;
}

std::string_view without_byte_order_mark(std::string_view bytes) {
    if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
    return bytes;
}

Text one_line(std::u32string_view s) {
    Text out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        const char32_t c = s[i];
        const bool control = c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029;
        // The CR of a CR LF pair is dropped and its LF gives the space; a CR alone gives its own.
        if (!control) {
            out.push_back(c);
        } else if (!(c == U'\r' && i + 1 < s.size() && s[i + 1] == U'\n')) {
            out.push_back(U' ');
        }
    }
    return out;
}

std::string one_line(std::string_view utf8) { return to_utf8(one_line(from_utf8(utf8))); }

Text replace_all(std::u32string_view s, std::u32string_view from, std::u32string_view to) {
    // An empty pattern would be found at the same position forever.
    if (from.empty()) return Text(s);
    Text out;
    size_t i = 0;
    while (true) {
        size_t j = s.find(from, i);
        if (j == std::u32string_view::npos) break;
        out.append(s.substr(i, j - i));
        out.append(to);
        // Goes on after the match in the source, so inserted text is not searched: "aaa" with "aa"
        // replaced by "b" gives "ba".
        i = j + from.size();
    }
    out.append(s.substr(i));
    return out;
}

} // namespace orv

namespace orv {

Text replace_whole_word(std::u32string_view text, std::u32string_view word,
                        std::u32string_view replacement) {
    if (word.empty()) return Text(text);
    Text out;
    size_t i = 0;
    while (true) {
        size_t j = text.find(word, i);
        if (j == std::u32string_view::npos) break;
        size_t after = j + word.size();
        // Both edges are judged on the original text, not on what has been written to out.
        bool free_before = j == 0 || !is_word_char(text[j - 1]);
        bool free_after = after >= text.size() || !is_word_char(text[after]);
        if (free_before && free_after) {
            out.append(text.substr(i, j - i));
            out.append(replacement);
            i = after;
        } else {
            out.append(text.substr(i, j + 1 - i));
            // A rejected match advances by one character, not by the whole word, because a valid
            // occurrence may overlap it.
            i = j + 1;
        }
    }
    out.append(text.substr(i));
    return out;
}

} // namespace orv
