/*
 * Computes the built-ins on texts and numbers. The usual path is to check the argument count,
 * evaluate the arguments in order through c.argument, return the first failure met, check kind and
 * range, then give a value or a message through c.fail. The two cuts share one helper, and
 * rounding writes its steps as text for the arithmetic evaluator. A quoted text carries its quotes
 * as ordinary characters, which the cuts and the character code rely on. No state is kept between
 * calls.
 */
#include "engine/detail/builtins_text.h"

#include <cmath>
#include <string>

#include "base/unicode.h"
#include "engine/detail/arithmetic.h"
#include "engine/text_cap.h"
#include "engine/text_form.h"

namespace orv {

namespace {

constexpr std::u32string_view one_argument = U"Erreur : La fonction {name} ne nécessite qu'un "
                                             U"seul argument";
constexpr std::u32string_view syntax_error = U"Erreur syntaxe argument fonction {name}";
constexpr std::u32string_view not_valid = U"Erreur : {name} : Le nombre {value} n'est pas valide";
constexpr std::u32string_view not_positive =
    U"Erreur : {name} : Le nombre doit être positif, reçu : {value}";

// Counts, lengths and codes go through the short number form first: 2,9999999 counts as 3.
std::optional<double> short_form_number(const Value& v) {
    // A value without a short number form gives no number, so callers test the result before using
    // it.
    std::optional<Text> form = short_number_form(v);
    return form ? read_number_text(*form) : std::nullopt;
}

// Goes through BigInt to write every digit without an exponent. The argument must be finite:
// infinity and nan have no whole number to convert to, so callers check first.
Text whole_digits(double whole) { return from_ascii(BigInt(whole).get_str()); }

// A whole number is judged by its exact sign, however large, without passing through a double. nan
// compares false here and is left to the finite check that follows in REPCAR.
bool at_most_zero(const Value& number) {
    if (auto z = std::get_if<BigInt>(&number)) return sgn(*z) <= 0;
    std::optional<double> d = number_to_double(number);
    return d && *d <= 0;
}

bool below_zero(const Value& number) {
    if (auto z = std::get_if<BigInt>(&number)) return sgn(*z) < 0;
    std::optional<double> d = number_to_double(number);
    return d && *d < 0;
}

// Both arguments are evaluated before either is checked, so a bad length is reported ahead of a
// first argument that is not a text.
CallResult cut(const BuiltinCall& c, bool from_left) {
    if (!c.has_args(2))
        return c.fail(U"Erreur : La fonction {name} nécessite deux arguments : chaîne et longueur");
    Argument chaine = c.argument(0, ArgumentReport::as_written);
    if (!chaine) return *chaine.failure;
    Argument longueur = c.argument(1, ArgumentReport::as_written);
    if (!longueur) return *longueur.failure;

    std::optional<double> d =
        is_number(longueur.value) ? short_form_number(longueur.value) : std::nullopt;
    if (!d || !std::isfinite(*d)) return c.fail(not_valid, {{U"value", text_form(longueur.value)}});
    // Truncation comes before the range check: a length of 0.4 becomes 0 and is refused.
    const double length = std::trunc(*d);
    if (length <= 0) return c.fail(not_positive, {{U"value", whole_digits(length)}});
    const Text* text = std::get_if<Text>(&chaine.value);
    if (!text)
        return c.fail(U"Erreur : {name} : {value} n'est pas un texte entre guillemets",
                      {{U"value", text_form(chaine.value)}});

    // One more character than asked for: the quote at that end is kept, so that the result is a
    // text again once placed into a sequence.
    const size_t keep = length + 1 >= static_cast<double>(text->size())
                            ? text->size()
                            : static_cast<size_t>(length) + 1;
    // With "abcdef" in quotes (8 characters) and length 2, keep is 3: the left cut gives the
    // opening quote and ab, the right cut gives ef and the closing quote. The comparison above is
    // made in doubles, so a length beyond the text gives the whole text and is never converted to
    // size_t.
    return {from_left ? text->substr(0, keep) : text->substr(text->size() - keep), false};
}

// The evaluator's English detail is dropped: the caller has its own message for a failure.
std::optional<Value> arithmetic(std::u32string_view text) {
    ArithOutcome outcome = evaluate_arithmetic(text);
    if (!outcome.ok) return std::nullopt;
    return std::move(outcome.value);
}

// The brackets keep a leading minus attached to its number once the operand sits beside another
// operator.
Text operand(const Value& v) { return U"(" + text_form(v) + U")"; }

// Half away from zero at the scaled value, with the evaluator's own arithmetic so that kinds,
// exact quotients and overflows follow the usual rules: 10 ** nb_décimales is whole for a whole
// nb_décimales of 0 or more, and the final "/" always gives a fractional number.
std::optional<Value> round_half_away(const Value& nombre, const Value& decimales) {
    // Texts are refused here because the steps below are built by pasting written values into an
    // expression. Example: 12.346 to 2 places gives f = 100, a = 1234.6, shifted 1235.1, whole
    // 1235, result 12.35.
    if (!is_number(nombre) || !is_number(decimales)) return std::nullopt;
    std::optional<Value> f = arithmetic(U"10**" + operand(decimales));
    if (!f) return std::nullopt;
    std::optional<Value> a = arithmetic(operand(nombre) + U"*" + operand(*f));
    if (!a) return std::nullopt;
    // The shift and the rounding direction must follow the same sign: -2.5 to 0 places shifts to
    // -3.0 and ceil keeps -3, where floor after +0.5 would give -2.
    const bool non_negative = !below_zero(nombre);
    std::optional<Value> shifted = arithmetic(operand(*a) + (non_negative ? U"+0.5" : U"-0.5"));
    std::optional<double> s = shifted ? number_to_double(*shifted) : std::nullopt;
    // Must stay ahead of the BigInt conversion, which needs a finite double.
    if (!s || !std::isfinite(*s)) return std::nullopt;
    const BigInt whole(non_negative ? std::floor(*s) : std::ceil(*s));
    return arithmetic(operand(whole) + U"/" + operand(*f));
}

} // namespace

CallResult builtin_nbcar(const BuiltinCall& c) {
    if (!c.has_args(1))
        return c.fail(U"Erreur : La fonction {name} ne nécessite qu'un seul argument : chaîne");
    Argument chaine = c.argument(0, ArgumentReport::as_written);
    if (!chaine) return *chaine.failure;
    // Characters are counted on the written form: a value with a short number form is counted by
    // that form, anything else by its text form.
    const Text counted = short_number_form(chaine.value).value_or(text_form(chaine.value));
    return {BigInt(static_cast<unsigned long>(counted.size())), false};
}

CallResult builtin_repcar(const BuiltinCall& c) {
    if (!c.has_args(2))
        return c.fail(U"Erreur : La fonction {name} nécessite deux arguments : chaîne et nombre");
    Argument chaine = c.argument(0, ArgumentReport::as_written);
    if (!chaine) return *chaine.failure;
    Argument nombre = c.argument(1, ArgumentReport::as_written);
    if (!nombre) return *nombre.failure;

    if (!is_number(nombre.value)) return c.fail(not_valid, {{U"value", text_form(nombre.value)}});
    if (at_most_zero(nombre.value))
        return c.fail(not_positive, {{U"value", text_form(nombre.value)}});
    std::optional<Text> form = short_number_form(nombre.value);
    std::optional<double> d = form ? read_number_text(*form) : std::nullopt;
    if (!d || !std::isfinite(*d))
        return c.fail(not_valid, {{U"value", form ? *form : text_form(nombre.value)}});
    // The fraction is dropped only after the short form has absorbed a near miss: 3.7 repeats 3
    // times, while 2.9999999 counts as 3.
    const double count = std::trunc(*d);

    if (auto text = std::get_if<Text>(&chaine.value)) {
        // The resulting length is worked out as a double, where the product cannot wrap round as a
        // size_t could, and is compared with the cap before any memory is reserved.
        if (exceeds_text_cap(static_cast<double>(text->size()) * count))
            return c.fail(U"Erreur : {name} : Le texte répété dépasserait {max} caractères",
                          {{U"max", from_ascii(std::to_string(max_text_length))}});
        Text repeated;
        repeated.reserve(text->size() * static_cast<size_t>(count));
        for (size_t k = 0; k < static_cast<size_t>(count); ++k) repeated += *text;
        return {std::move(repeated), false};
    }
    // A number is multiplied, not written out several times: 5 repeated 3 times gives 15. Whole
    // numbers stay exact, and a truth value counts as 1 or 0.
    if (auto z = std::get_if<BigInt>(&chaine.value)) return {BigInt(*z * BigInt(count)), false};
    if (auto b = std::get_if<bool>(&chaine.value)) return {BigInt(*b ? BigInt(count) : 0), false};
    if (auto x = std::get_if<double>(&chaine.value)) return {*x * count, false};
    return c.fail(U"Erreur : {name} : aucune valeur à répéter");
}

CallResult builtin_gauche(const BuiltinCall& c) { return cut(c, true); }

CallResult builtin_droite(const BuiltinCall& c) { return cut(c, false); }

CallResult builtin_car(const BuiltinCall& c) {
    if (!c.has_args(1))
        return c.fail(U"Erreur : La fonction {name} ne nécessite qu'un seul argument : code_ASCII");
    Argument code = c.argument(0, ArgumentReport::evaluation_message);
    if (!code) return *code.failure;
    std::optional<double> d = number_to_double(code.value);
    if (!d || !std::isfinite(*d)) return c.fail(not_valid, {{U"value", text_form(code.value)}});
    // The fraction is dropped before the range check: 65.9 gives code 65, the letter A. The check
    // must precede the conversion to char32_t, which cannot hold a negative value.
    const double whole = std::trunc(*d);
    if (whole < 0 || whole > 255)
        return c.fail(
            U"Erreur : {name} : code_ASCII doit être compris entre 0 et 255, reçu : {code}",
            {{U"code", whole_digits(whole)}});
    // The code is taken as a Unicode code point, so 233 gives é. The result is the bare character,
    // without quotes around it.
    return {Text(1, static_cast<char32_t>(whole)), false};
}

CallResult builtin_asc(const BuiltinCall& c) {
    if (!c.has_args(1))
        return c.fail(U"Erreur : La fonction {name} ne nécessite qu'un seul argument : chaîne");
    Argument chaine = c.argument(0, ArgumentReport::evaluation_message);
    if (!chaine) return *chaine.failure;
    // The second character: for a quoted text, the first one inside the quotes.
    const Text* text = std::get_if<Text>(&chaine.value);
    // The size check keeps index 1 within the text. The result is a full code point and may exceed
    // the 255 that CAR accepts: € gives 8364.
    if (!text || text->size() < 2)
        return c.fail(U"Erreur : {name} : {value} n'est pas valide",
                      {{U"value", text_form(chaine.value)}});
    return {BigInt(static_cast<unsigned long>((*text)[1])), false};
}

CallResult builtin_abs(const BuiltinCall& c) {
    if (!c.has_args(1)) return c.fail(one_argument);
    Argument nombre = c.argument(0, ArgumentReport::as_written);
    if (!nombre) return *nombre.failure;
    // Each kind has its own branch so that a whole number stays exact and a truth value becomes 1
    // or 0. A text or no value falls through to the syntax message.
    if (auto z = std::get_if<BigInt>(&nombre.value)) return {BigInt(abs(*z)), false};
    if (auto x = std::get_if<double>(&nombre.value)) return {std::fabs(*x), false};
    if (auto b = std::get_if<bool>(&nombre.value)) return {BigInt(*b ? 1 : 0), false};
    return c.fail(syntax_error);
}

CallResult builtin_rc(const BuiltinCall& c) {
    if (!c.has_args(1)) return c.fail(one_argument);
    Argument nombre = c.argument(0, ArgumentReport::as_written);
    if (!nombre) return *nombre.failure;
    if (!is_number(nombre.value)) return c.fail(syntax_error);
    // Refused before the root is taken, since std::sqrt would turn a negative number into nan
    // instead of a message.
    if (below_zero(nombre.value))
        return c.fail(
            U"Erreur : L'argument {argument} de la fonction {name} ne peut pas être négatif",
            {{U"argument", BuiltinCall::echo(c.args[0])}});
    std::optional<double> d = number_to_double(nombre.value);
    if (!d) return c.fail(syntax_error);
    // The root is a fractional number even for a perfect square: 9 gives 3.0.
    return {std::sqrt(*d), false};
}

CallResult builtin_arrondi(const BuiltinCall& c) {
    if (!c.has_args(2)) return c.fail(U"Erreur : La fonction {name} requiert deux arguments");
    Argument nombre = c.argument(0, ArgumentReport::as_written);
    if (!nombre) return *nombre.failure;
    Argument decimales = c.argument(1, ArgumentReport::as_written);
    if (!decimales) return *decimales.failure;
    std::optional<Value> rounded = round_half_away(nombre.value, decimales.value);
    // One message covers every way rounding can fail: an argument that is not a number, a step the
    // evaluator refuses, or a scaled value that is not finite.
    if (!rounded) return c.fail(syntax_error);
    return {std::move(*rounded), false};
}

} // namespace orv
