/*
 * Turns doubles and day counts into the text of table cells, written through a bare pointer with
 * no terminating zero. A number first goes to put_cents; put_any_number takes what that refuses,
 * splits it into its shortest digits and a decimal exponent, then lays them out in positional or
 * exponent form. The functions keep no state and check no room, so the caller must supply the 32
 * bytes for a number or 16 for a date.
 */
#include "fec/export/table_text.h"
#include "fec/export/table_text_cells.h"
#include "fec/fec_table.h"

#include <charconv>
#include <cmath>
#include <cstring>

// Numbers and dates in the table text form.

namespace orv {

namespace {

// "nan", "inf" or "-inf": the end of what was written.
char* write_not_finite(double d, char* o) {
    const char* text = std::isnan(d) ? "nan" : d < 0 ? "-inf" : "inf";
    const size_t length = std::strlen(text);
    std::memcpy(o, text, length);
    return o + length;
}

// The shortest round-trip digits of a finite double, without sign or point, and the exponent of
// the first one.
struct ShortestDigits {
    char digits[24];
    int count = 0;
    int exponent = 0;
    bool negative = false;
};

// Prints in scientific form, then takes the text apart: -0.00123 gives "-1.23e-03", hence digits
// "123", exponent -3 and the negative flag.
ShortestDigits shortest_digits(double d) {
    char sci[40];
    auto res = std::to_chars(sci, sci + sizeof sci, d, std::chars_format::scientific);
    const char* p = sci;
    const char* end = res.ptr;
    ShortestDigits out;
    if (*p == '-') {
        out.negative = true;
        ++p;
    }
    while (p < end && *p != 'e') {
        if (*p != '.') out.digits[out.count++] = *p;
        ++p;
    }
    // from_chars accepts a minus but not a plus, so a plus is stepped over first.
    std::from_chars(p + 1 + (p[1] == '+'), end, out.exponent);
    return out;
}

// d.ddde+XX, the exponent with two digits at least.
char* write_exponent_form(const ShortestDigits& s, char* o) {
    *o++ = s.digits[0];
    if (s.count > 1) {
        *o++ = '.';
        std::memcpy(o, s.digits + 1, static_cast<size_t>(s.count - 1));
        o += s.count - 1;
    }
    const int x = s.exponent;
    *o++ = 'e';
    *o++ = x < 0 ? '-' : '+';
    const int ax = x < 0 ? -x : x;
    if (ax < 10) *o++ = '0';
    return std::to_chars(o, o + 4, ax).ptr;
}

// ddd.ddd, with ".0" after a whole number and "0.000" before a small one.
char* write_positional_form(const ShortestDigits& s, char* o) {
    const int n = s.count, x = s.exponent;
    if (x < 0) {
        *o++ = '0';
        *o++ = '.';
        // The exponent counts the first digit's place: "123" with exponent -3 gets two zeros,
        // giving 0.00123.
        for (int k = 0; k < -x - 1; ++k) *o++ = '0';
        std::memcpy(o, s.digits, static_cast<size_t>(n));
        return o + n;
    }
    // No digit falls after the point: "15" with exponent 3 is padded with two zeros to 1500.0.
    if (n <= x + 1) {
        std::memcpy(o, s.digits, static_cast<size_t>(n));
        o += n;
        for (int k = 0; k < x + 1 - n; ++k) *o++ = '0';
        *o++ = '.';
        *o++ = '0';
        return o;
    }
    std::memcpy(o, s.digits, static_cast<size_t>(x + 1));
    o += x + 1;
    *o++ = '.';
    std::memcpy(o, s.digits + x + 1, static_cast<size_t>(n - x - 1));
    return o + (n - x - 1);
}

} // namespace

char* put_any_number(double d, char mark, char* out) {
    if (!std::isfinite(d)) return write_not_finite(d, out);
    const ShortestDigits s = shortest_digits(d);
    char* o = out;
    if (s.negative) *o++ = '-';
    o = s.exponent < -4 || s.exponent >= 16 ? write_exponent_form(s, o)
                                            : write_positional_form(s, o);
    // Both forms write a point, so the mark is swapped afterwards; 1e-05 has none and stays as it
    // is.
    if (mark != '.')
        for (char* p = out; p < o; ++p)
            if (*p == '.') *p = mark;
    return o;
}

size_t format_number(double d, char* out) {
    return static_cast<size_t>(put_number(d, '.', out) - out);
}

char* put_date(int32_t days, char* o) {
    int y;
    unsigned m, d;
    civil_from_days(days, y, m, d);
    if (y < 0) {
        *o++ = '-';
        y = -y;
    }
    const auto year = static_cast<unsigned>(y);
    if (year < 1000) *o++ = '0';
    if (year < 100) *o++ = '0';
    if (year < 10) *o++ = '0';
    // put_unsigned may write 8 bytes whatever the year's length; the month and day then overwrite
    // the excess. Year 45 comes out as 0045.
    o = put_unsigned(year, o);
    auto two = [&](unsigned v) {
        *o++ = '-';
        *o++ = static_cast<char>('0' + v / 10);
        *o++ = static_cast<char>('0' + v % 10);
    };
    two(m);
    two(d);
    return o;
}

} // namespace orv
