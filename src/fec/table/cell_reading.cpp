/*
 * Turns the text of single cells into day counts, amounts and whole numbers, and a day count back
 * into text. The readers share no state and refuse text they cannot use with an empty result or
 * false, so a refusal is not mistaken for zero. An amount is first tried as a short plain decimal;
 * what that quick reading refuses goes to a slower one that also takes exponents and longer
 * figures.
 */
#include "fec/table/cell_reading.h"

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "fec/fec_table.h"

namespace orv {

std::string text_date(int32_t days) {
    int y;
    unsigned m, d;
    civil_from_days(days, y, m, d);
    // Room for a signed seven-digit year: 6 + 8 characters and the final zero make 15.
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02u/%02u/%04d", d, m, y);
    return buf;
}

std::optional<int32_t> read_yyyymmdd(std::string_view s) {
    if (s.size() != 8) return std::nullopt;
    int v[8];
    for (size_t i = 0; i < 8; ++i) {
        if (s[i] < '0' || s[i] > '9') return std::nullopt;
        v[i] = s[i] - '0';
    }
    int y = v[0] * 1000 + v[1] * 100 + v[2] * 10 + v[3];
    unsigned m = static_cast<unsigned>(v[4] * 10 + v[5]);
    unsigned d = static_cast<unsigned>(v[6] * 10 + v[7]);
    // The month must be known to lie in 1 to 12 before it indexes month_days. Year 0 is refused as
    // well.
    if (y < 1 || m < 1 || m > 12 || d < 1) return std::nullopt;
    static constexpr unsigned month_days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // 2000 is a leap year and 1900 is not, so 20000229 passes and 19000229 is refused.
    bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    unsigned last = month_days[m - 1] + (m == 2 && leap);
    if (d > last) return std::nullopt;
    return days_from_civil(y, m, d);
}

namespace {

// Digits, a comma or a point, digits: nearly every amount of a FEC. With at most 15 digits the
// figure is a whole number below 2^53 and the divisor a power of ten a double holds exactly, so
// the one rounded division gives the very double a full decimal reading gives.
std::optional<double> plain_amount(std::string_view s) {
    static constexpr double tens[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                      1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    size_t i = 0;
    const bool negative = !s.empty() && s[0] == '-';
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) ++i;
    uint64_t whole = 0;
    size_t digits = 0, before = 0;
    bool point = false;
    for (; i < s.size(); ++i) {
        const char c = s[i];
        if (c >= '0' && c <= '9') {
            whole = whole * 10 + static_cast<uint64_t>(c - '0');
            ++digits;
        } else if ((c == ',' || c == '.') && !point && digits > 0) {
            point = true;
            before = digits;
        } else {
            return std::nullopt;
        }
    }
    // A long run of digits may have wrapped `whole`, but it is refused here before the value is
    // used. "12," is refused too, as no digit follows the comma, and is left to the slower
    // reading.
    if (digits == 0 || digits > 15 || (point && digits == before)) return std::nullopt;
    // "1234,56" gives whole = 123456 with 6 digits, 4 of them before the comma, so it is divided
    // by tens[2] = 100.
    const double d = static_cast<double>(whole) / tens[point ? digits - before : 0];
    return negative ? -d : d;
}

} // namespace

std::optional<double> read_amount(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    if (auto d = plain_amount(s)) return d;
    // Each character adds at most one to buf, so 64 of them fit in its 65 bytes.
    if (s.empty() || s.size() > 64) return std::nullopt;
    char buf[65];
    size_t n = 0;
    size_t i = 0;
    bool negative = false;
    if (s[0] == '+' || s[0] == '-') {
        negative = s[0] == '-';
        ++i;
    }
    size_t digits = 0, points = 0;
    for (; i < s.size(); ++i) {
        char c = s[i];
        if (c >= '0' && c <= '9') {
            ++digits;
            buf[n++] = c;
        } else if (c == ',' || c == '.') {
            // A second separator refuses the text: "1.234,56" is not read with the point as a
            // thousands mark.
            if (++points > 1) return std::nullopt;
            buf[n++] = '.';
        } else {
            break;
        }
    }
    if (digits == 0) return std::nullopt;
    // The exports write very small and very large amounts with an exponent (1e-05, 1e+17): a
    // file the program wrote must read back with the same figures.
    if (i < s.size()) {
        if (s[i] != 'e' && s[i] != 'E') return std::nullopt;
        buf[n++] = 'e';
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
            if (s[i] == '-') buf[n++] = '-';
            ++i;
        }
        size_t exponent_digits = 0;
        for (; i < s.size(); ++i) {
            if (s[i] < '0' || s[i] > '9') return std::nullopt;
            ++exponent_digits;
            buf[n++] = s[i];
        }
        if (exponent_digits == 0) return std::nullopt;
    }
    double d = 0;
    auto [p, ec] = std::from_chars(buf, buf + n, d);
    // A figure beyond the range of a double, such as 1e999, sets ec and is refused instead of
    // becoming infinity.
    if (ec != std::errc() || p != buf + n) return std::nullopt;
    return negative ? -d : d;
}

std::optional<int64_t> read_whole_prefix(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    bool negative = false;
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
        negative = s[0] == '-';
        s.remove_prefix(1);
    }
    // The sign is already gone, so a lone "-" is refused like a blank text.
    if (s.empty()) return std::nullopt;
    int64_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + (c - '0');
    }
    return negative ? -v : v;
}

// Sets `value` only when it returns true.
bool sql_number_text(std::string_view s, double& value) {
    auto blank = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    size_t b = 0, e = s.size();
    while (b < e && blank(s[b])) ++b;
    while (e > b && blank(s[e - 1])) --e;
    size_t i = b;
    if (i < e && (s[i] == '+' || s[i] == '-')) ++i;
    size_t digits = 0;
    while (i < e && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
    if (i < e && s[i] == '.') {
        ++i;
        while (i < e && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
    }
    // Digits on either side of the point count alike: "5." and ".5" pass, "." does not.
    if (digits == 0) return false;
    if (i < e && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < e && (s[i] == '+' || s[i] == '-')) ++i;
        size_t exp = 0;
        while (i < e && s[i] >= '0' && s[i] <= '9') ++i, ++exp;
        if (exp == 0) return false;
    }
    if (i != e) return false;
    // strtod needs a final zero, which a view does not promise. It would also take hexadecimal,
    // "inf" and "nan", but the scan above has already refused them.
    std::string plain(s.substr(b, e - b));
    value = std::strtod(plain.c_str(), nullptr);
    return true;
}

} // namespace orv
