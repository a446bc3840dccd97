/*
 * Turns a value into the text of the result line, and that line back into clipboard text.
 * format_result applies the two number options. plan_display decides what a request must show
 * without touching the window, and maj_affichage_resultat hands that plan to the frontend.
 * update_display rebuilds the line from a stored value when an option changes, using the same
 * number formatting so both paths read alike.
 */
#include "engine/display.h"

#include <mpfr.h>

#include <charconv>
#include <cmath>
#include <cstdlib>

#include "base/unicode.h"
#include "engine/text_form.h"

namespace orv {

namespace {

// The largest double has 309 digits before the point, so with sign, point and two decimals it
// takes 313 characters at most and fits the buffer. Infinities and NaN have no fixed form and go
// to double_text_form.
std::string fixed_two_decimals(double d) {
    if (!std::isfinite(d)) return double_text_form(d);
    char buf[400];
    auto res = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::fixed, 2);
    return std::string(buf, res.ptr);
}

// Shortest exponent form of a whole number beyond the range of doubles (1e+400): such a number
// has no double to read back, but it must not show as "inf".
std::string huge_whole_exponent_form(const BigInt& z) {
    // Rounds the number to 53 bits, the precision of a double but with MPFR's far wider exponent
    // range, then tries 1, 2, 3... digits until the text reads back as the same 53-bit value.
    mpfr_t x, back;
    mpfr_init2(x, 53);
    mpfr_init2(back, 53);
    mpfr_set_z(x, z.get_mpz_t(), MPFR_RNDN);
    std::string out;
    for (size_t n = 1; n <= 17; ++n) {
        mpfr_exp_t exp = 0;
        char* s = mpfr_get_str(nullptr, &exp, 10, n, x, MPFR_RNDN);
        std::string digits = s;
        mpfr_free_str(s);
        bool negative = digits[0] == '-';
        if (negative) digits.erase(0, 1);
        // mpfr_get_str returns bare digits with the point implied before the first one, hence the
        // "0." prefix. For 10^400 it gives "1" with exp 401, so the candidate is "0.1e401".
        std::string candidate = (negative ? "-0." : "0.") + digits + "e" + std::to_string(exp);
        mpfr_set_str(back, candidate.c_str(), 10, MPFR_RNDN);
        // The test on 17 makes the last turn write its digits whatever the comparison says, so the
        // result is never left empty.
        if (mpfr_equal_p(back, x) || n == 17) {
            while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
            out = negative ? "-" : "";
            out.push_back(digits[0]);
            if (digits.size() > 1) out += "." + digits.substr(1);
            // The point moves from before the first digit to after it, which lowers the exponent
            // by one: exp 401 becomes 400 and the output "1e+400".
            long e = static_cast<long>(exp) - 1;
            out += e < 0 ? "e-" : "e+";
            std::string ae = std::to_string(std::labs(e));
            if (ae.size() < 2) ae = "0" + ae;
            out += ae;
            break;
        }
    }
    mpfr_clear(x);
    mpfr_clear(back);
    return out;
}

// Groups the digits before the point by three, with a space between groups.
std::string group_thousands(const std::string& text) {
    // The sign is set aside so that it never counts as a digit. "-1234567.5" yields the digits
    // "1234567", with spaces put before positions 1 and 4, giving "-1 234 567.5".
    size_t start = (!text.empty() && text[0] == '-') ? 1 : 0;
    size_t point = text.find('.');
    if (point == std::string::npos) point = text.size();
    std::string digits = text.substr(start, point - start);
    std::string grouped;
    for (size_t k = 0; k < digits.size(); ++k) {
        if (k > 0 && (digits.size() - k) % 3 == 0) grouped.push_back(' ');
        grouped.push_back(digits[k]);
    }
    return text.substr(0, start) + grouped + text.substr(point);
}

} // namespace

std::string format_result(const Value& v, const Options& options) {
    if (auto b = std::get_if<bool>(&v)) return *b ? "True" : "False";
    if (auto t = std::get_if<Text>(&v)) return to_utf8(*t);
    if (is_no_value(v)) return "None";

    const BigInt* whole = std::get_if<BigInt>(&v);
    // From here on, a value without a double is taken to be a BigInt too large for one: `whole` is
    // dereferenced on that ground alone. A new number kind that can lack a double would need its
    // own branch.
    std::optional<double> as_double = number_to_double(v);
    std::string text;
    if (options.use_two_decimals)
        text = as_double ? fixed_two_decimals(*as_double) : whole->get_str() + ".00";
    else
        text = text_form_utf8(v);
    if (!options.use_thousand_separator) return text;

    if (!as_double) return huge_whole_exponent_form(*whole);
    // Reading the text back keeps the rounding already done: with both options on, 1234.567
    // becomes "1234.57", then the double 1234.57, and is shown as "1 234.57".
    double back = std::strtod(text.c_str(), nullptr);
    std::string shortest = double_text_form(back);
    // Exponent forms must not reach the grouping, which treats everything before the point as
    // digits: "1e+20" would come out as "1e +20".
    if (!std::isfinite(back) || shortest.find('e') != std::string::npos) return shortest;
    return group_thousands(shortest);
}

// An empty optional means the line stays as it is. With `error` set, the text alone decides
// between Error and Info; `positions` matters only for an Error.
std::optional<DisplayUpdate> plan_display(const Value& v, const Positions& positions, bool error,
                                          const Options& options) {
    if (is_no_value(v) || is_empty_text(v)) return std::nullopt;
    DisplayUpdate update;
    Text form = text_form(v);
    if (error) {
        // The length test comes first so that form[k] stays within the text. The comparison
        // ignores case, so "ERREUR : x" is an error as well, while any other message gets the
        // "Info : " prefix.
        bool is_error = form.size() >= 6;
        for (size_t k = 0; is_error && k < 6; ++k) is_error = to_lower(form[k]) == U"erreur"[k];
        if (is_error) {
            update.kind = DisplayUpdate::Kind::Error;
            update.line = form;
            // Without positions the old highlight stays. An empty list is different: it removes
            // the old highlight and tags nothing.
            if (positions) {
                update.reset_highlight = true;
                update.highlight = *positions;
            }
        } else {
            update.kind = DisplayUpdate::Kind::Info;
            update.line = U"Info : " + form;
        }
        return update;
    }
    // `highlight` stays empty here, so a result clears the marks of an earlier error.
    update.kind = DisplayUpdate::Kind::Result;
    update.reset_highlight = true;
    // A double quote in the form marks a text result. All quotes are removed before one pair is
    // put around the whole, so inner quotes vanish too.
    if (contains(form, U'"'))
        update.line = U"Résultat (texte) : \"" + remove_char(form, U'"') + U"\"";
    else
        update.line = U"Résultat : " + from_utf8(format_result(v, options));
    return update;
}

// Only an Error changes the buttons, by disabling them. Info and Result leave their state alone,
// so enabling them again is up to the caller.
void maj_affichage_resultat(const Options& options, Frontend& frontend, const Value& v,
                            const Positions& positions, bool error) {
    auto update = plan_display(v, positions, error, options);
    if (!update) return;
    frontend.show_result(*update);
    if (update->kind == DisplayUpdate::Kind::Error) frontend.set_result_buttons_enabled(false);
}

// The number options do not alter a text, so with either one on the line is left untouched; with
// both off the stored text is put back unchanged.
std::optional<Text> update_display(const Value& v, const Options& options) {
    if (is_no_value(v)) return std::nullopt;
    if (auto t = std::get_if<Text>(&v)) {
        if (options.use_two_decimals || options.use_thousand_separator) return std::nullopt;
        return U"Résultat : " + *t;
    }
    return U"Résultat : " + from_utf8(format_result(v, options));
}

// In "Résultat : 1 234.57" the separator is found at 9, the piece starts at 11 and the output is
// "1234,57". A later ": " cuts the piece short, so "Info : a: b" gives "a".
std::optional<Text> clipboard_text(std::u32string_view result_line) {
    constexpr std::u32string_view separator = U": ";
    size_t first = result_line.find(separator);
    if (first == std::u32string_view::npos) return std::nullopt;
    size_t start = first + separator.size();
    size_t second = result_line.find(separator, start);
    std::u32string_view piece = result_line.substr(
        start, second == std::u32string_view::npos ? std::u32string_view::npos : second - start);
    Text out;
    for (char32_t c : piece) {
        if (c == U' ') continue;
        out.push_back(c == U'.' ? U',' : c);
    }
    return out;
}

} // namespace orv
