/*
 * Turns the values of the language into text, and texts or wholes into doubles. text_form returns
 * a text unchanged and sends other values through text_form_utf8, which chooses a form by the
 * alternative the variant holds. Two other routes start from a double: short_number_form rounds to
 * six significant digits after parsing or converting its input, and exact_number_form writes the
 * full expansion. Input that cannot become a double gives an empty optional instead of an
 * exception.
 */
#include "engine/text_form.h"

#include <mpfr.h>

#include <charconv>
#include <cmath>
#include <cstdlib>

#include "base/unicode.h"

namespace orv {

namespace {

// A whole that fits a long is written by to_chars on the stack; a 64-bit one needs at most 20
// characters, sign included, so 24 suffice. Larger ones go through GMP's own conversion.
std::string whole_text_form(const BigInt& z) {
    if (!mpz_fits_slong_p(z.get_mpz_t())) return z.get_str();
    char buf[24];
    auto res = std::to_chars(buf, buf + sizeof buf, mpz_get_si(z.get_mpz_t()));
    return std::string(buf, res.ptr);
}

// The sign of a NaN is dropped, while infinities keep theirs.
std::string nonfinite_text(double d) {
    if (std::isnan(d)) return "nan";
    return d < 0 ? "-inf" : "inf";
}

} // namespace

// Takes the shortest round-trip digits in scientific notation, separates them from the exponent x,
// then places the point itself. For 1234.5, to_chars gives 1.2345e+03: digits 12345 and x = 3, so
// the point goes after x + 1 = 4 digits.
std::string double_text_form(double d) {
    if (!std::isfinite(d)) return nonfinite_text(d);
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
    std::string_view sci(buf, static_cast<size_t>(res.ptr - buf));
    std::string out;
    if (sci.front() == '-') {
        out.push_back('-');
        sci.remove_prefix(1);
    }
    size_t epos = sci.find('e');
    std::string digits;
    for (char c : sci.substr(0, epos))
        if (c != '.') digits.push_back(c);
    int x = std::atoi(std::string(sci.substr(epos + 1)).c_str());
    const int n = static_cast<int>(digits.size());
    // Exponents from -4 to 15 are written without an exponent part: 0.0001 stays 0.0001, while
    // 1e-05 and 1e+16 take one.
    if (x < -4 || x >= 16) {
        out.push_back(digits[0]);
        if (n > 1) {
            out.push_back('.');
            out.append(digits, 1);
        }
        out.push_back('e');
        out.push_back(x < 0 ? '-' : '+');
        int ax = std::abs(x);
        // The exponent has at least two digits: 5 becomes 05, while 100 stays as it is.
        if (ax < 10) out.push_back('0');
        out += std::to_string(ax);
    } else if (x >= 0) {
        // With no digit left after the point, zeros fill up to the units and ".0" marks the value
        // as fractional: 1500 has digits 15 and x = 3, so two zeros are added, giving 1500.0. Zero
        // has digit 0 and x = 0, giving 0.0.
        if (n <= x + 1) {
            out += digits;
            out.append(static_cast<size_t>(x + 1 - n), '0');
            out += ".0";
        } else {
            out.append(digits, 0, static_cast<size_t>(x + 1));
            out.push_back('.');
            out.append(digits, static_cast<size_t>(x + 1));
        }
    } else {
        out += "0.";
        // 0.00012 has digits 12 and x = -4, so three zeros precede them.
        out.append(static_cast<size_t>(-x - 1), '0');
        out += digits;
    }
    return out;
}

std::optional<double> whole_to_double(const BigInt& z) {
    // Up to 53 bits a double holds the whole exactly. Beyond that mpz_get_d would truncate, so
    // MPFR rounds to nearest: 9007199254740995 becomes 9007199254740996, not 9007199254740994.
    if (mpz_sizeinbase(z.get_mpz_t(), 2) <= 53) return mpz_get_d(z.get_mpz_t());
    mpfr_t x;
    mpfr_init2(x, 53);
    mpfr_set_z(x, z.get_mpz_t(), MPFR_RNDN);
    double d = mpfr_get_d(x, MPFR_RNDN);
    mpfr_clear(x);
    if (std::isinf(d)) return std::nullopt;
    return d;
}

std::optional<double> number_to_double(const Value& v) {
    if (auto b = std::get_if<bool>(&v)) return *b ? 1.0 : 0.0;
    if (auto z = std::get_if<BigInt>(&v)) return whole_to_double(*z);
    if (auto d = std::get_if<double>(&v)) return *d;
    return std::nullopt;
}

Text text_form(const Value& v) {
    if (auto t = std::get_if<Text>(&v)) return *t;
    // Numbers, truth values and None have pure ASCII forms, so no decoding of UTF-8 is needed
    // here.
    return from_ascii(text_form_utf8(v));
}

std::string text_form_utf8(const Value& v) {
    return std::visit(
        [](const auto& x) -> std::string {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, NoValue>)
                return "None";
            else if constexpr (std::is_same_v<T, bool>)
                return x ? "True" : "False";
            else if constexpr (std::is_same_v<T, BigInt>)
                return whole_text_form(x);
            else if constexpr (std::is_same_v<T, double>)
                return double_text_form(x);
            else
                return to_utf8(x);
        },
        v);
}

namespace {

// A text written as a decimal number (optional sign, digits, point, exponent), inf or nan.
std::optional<double> parse_number_text(const Text& raw) {
    Text t = trim(raw);
    if (t.empty()) return std::nullopt;
    std::string a;
    for (char32_t c : t) {
        // Decimal digits of other scripts are folded to 0-9, so that the ASCII scan and strtod
        // below can read them; another non-ASCII character refuses the text.
        if (c < 0x80)
            a.push_back(static_cast<char>(c));
        else if (is_decimal(c))
            a.push_back(static_cast<char>('0' + decimal_value(c)));
        else
            return std::nullopt;
    }
    size_t i = 0;
    bool neg = false;
    if (a[i] == '+' || a[i] == '-') neg = a[i++] == '-';
    std::string rest = a.substr(i);
    std::string lower;
    for (char c : rest)
        lower.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    if (lower == "inf" || lower == "infinity") return neg ? -HUGE_VAL : HUGE_VAL;
    if (lower == "nan") return std::nan("");
    size_t j = 0, int_digits = 0, frac_digits = 0;
    while (j < rest.size() && std::isdigit(static_cast<unsigned char>(rest[j]))) ++j, ++int_digits;
    if (j < rest.size() && rest[j] == '.') {
        ++j;
        while (j < rest.size() && std::isdigit(static_cast<unsigned char>(rest[j])))
            ++j, ++frac_digits;
    }
    // A digit on either side of the point is enough: "5." and ".5" pass, "." alone does not.
    if (int_digits + frac_digits == 0) return std::nullopt;
    if (j < rest.size() && (rest[j] == 'e' || rest[j] == 'E')) {
        ++j;
        if (j < rest.size() && (rest[j] == '+' || rest[j] == '-')) ++j;
        size_t exp_digits = 0;
        while (j < rest.size() && std::isdigit(static_cast<unsigned char>(rest[j])))
            ++j, ++exp_digits;
        if (exp_digits == 0) return std::nullopt;
    }
    // The scan must reach the end before strtod runs, because strtod alone would accept a prefix
    // such as the 12 of "12abc", or hexadecimal.
    if (j != rest.size()) return std::nullopt;
    return std::strtod(a.c_str(), nullptr);
}

std::string general_form(double d, int precision) {
    if (!std::isfinite(d)) return nonfinite_text(d);
    char buf[512];
    auto res = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::general, precision);
    return std::string(buf, res.ptr);
}

} // namespace

std::optional<Text> short_number_form(const Value& v) {
    std::optional<double> d;
    if (auto t = std::get_if<Text>(&v)) {
        // A text that still holds a double quote is never read as a number.
        if (contains(*t, U'"')) return std::nullopt;
        d = parse_number_text(*t);
    } else {
        d = number_to_double(v);
    }
    if (!d) return std::nullopt;
    // 1234567 becomes 1.23457e+06, and the text "0012.50" becomes 12.5.
    return from_ascii(general_form(*d, 6));
}

std::string exact_number_form(double d) {
    // Whole values, a loop counter's usual case, are their digits; the general form at 100
    // digits gives the same text far more slowly. Minus zero keeps its sign that way.
    if (d == std::trunc(d) && std::fabs(d) < 0x1p62 && !(d == 0 && std::signbit(d))) {
        char buf[24];
        // Below 2^62 in magnitude, the cast to long long cannot overflow.
        auto res = std::to_chars(buf, buf + sizeof buf, static_cast<long long>(d));
        return std::string(buf, res.ptr);
    }
    return general_form(d, 100);
}

} // namespace orv
