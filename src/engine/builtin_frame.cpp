/*
 * Carries out the steps built-in functions share: evaluating arguments, wording their failures in
 * French, stripping quotes and reading numbers back. Failures are returned as a CallResult whose
 * flag is true, with a text that message fills in from a pattern. Argument failures go through
 * fail_within, which can add the limit that caused them.
 */
#include "engine/builtin_frame.h"

#include <charconv>

#include "base/file_io.h"
#include "base/unicode.h"
#include "engine/detail/rewriting.h"
#include "engine/display.h"
#include "engine/sequence.h"
#include "engine/text_form.h"

namespace orv {

Text BuiltinCall::message(
    std::u32string_view pattern,
    std::initializer_list<std::pair<std::u32string_view, Text>> fields) const {
    Text out;
    size_t i = 0;
    while (i < pattern.size()) {
        size_t open = pattern.find(U'{', i);
        size_t close = open == std::u32string_view::npos ? open : pattern.find(U'}', open);
        // An opening brace that is never closed is ordinary text, so the rest is copied unchanged.
        if (close == std::u32string_view::npos) {
            out.append(pattern.substr(i));
            break;
        }
        out.append(pattern.substr(i, open - i));
        std::u32string_view key = pattern.substr(open + 1, close - open - 1);
        // The called name takes precedence over a field also called "name", and among equal keys
        // the first one counts. An unknown key stays in the text with its braces.
        const Text* value = key == U"name" ? &name : nullptr;
        for (const auto& [field, text] : fields)
            if (!value && field == key) value = &text;
        // A field echoes what the user or a file wrote: shown on one line.
        if (value)
            out += one_line(*value);
        else
            out.append(pattern.substr(open, close + 1 - open));
        i = close + 1;
    }
    return out;
}

CallResult
BuiltinCall::fail_within(std::u32string_view pattern,
                         std::initializer_list<std::pair<std::u32string_view, Text>> fields) const {
    Text wrapped = message(pattern, fields);
    if (!ctx.state.calls.limit_cause.empty())
        wrapped += U". Cause : " + ctx.state.calls.limit_cause;
    return {std::move(wrapped), true};
}

Text BuiltinCall::echo(std::u32string_view written) {
    // Counted in code points; a longer text keeps its first 80 and gains an ellipsis.
    constexpr size_t kept = 80;
    if (written.size() <= kept) return Text(written);
    return Text(written.substr(0, kept)) + U"…";
}

EvalResult BuiltinCall::evaluate(std::u32string_view text) const {
    return evaluate_expression(ctx, text, variables, functions);
}

Argument BuiltinCall::argument(size_t k, ArgumentReport report) const {
    EvalResult r = evaluate(k);
    if (!r.error) return {std::move(r.value), std::nullopt};
    // After an error r.value holds the failure's message rather than a result, which is what
    // evaluation_message echoes.
    Text shown = echo(report == ArgumentReport::as_written ? args[k] : text_form(r.value));
    return {NoValue{}, fail_within(U"Erreur résolution argument {argument} de la fonction {name}",
                                   {{U"argument", shown}})};
}

std::optional<CallResult> BuiltinCall::refuse_control_characters(const Value& file_name) const {
    if (!has_control_character(text_form(file_name))) return std::nullopt;
    return CallResult{control_character_refusal(name), true};
}

CallResult BuiltinCall::info(std::u32string_view pattern) const { return done(message(pattern)); }

CallResult BuiltinCall::done(const Text& message) const {
    show_info(ctx, message);
    return {Text(), false};
}

Value unquoted(const Value& v) { return is_string_operateur_comp_executable(v).second; }

Text unquoted_text(const Value& v) { return text_form(unquoted(v)); }

std::optional<CallResult> evaluate_quote_free(const BuiltinCall& c, std::span<Text> texts,
                                              EchoedQuotes echo) {
    // The caller must have checked that there are at least texts.size() arguments, since args is
    // indexed unchecked. After a failure, the texts before position k are already overwritten.
    for (size_t k = 0; k < texts.size(); ++k) {
        EvalResult r = c.evaluate(k);
        Text text = text_form(r.value);
        if (r.error)
            return c.fail_within(
                U"Erreur résolution argument {value} de la fonction {name}",
                {{U"value", BuiltinCall::echo(
                                echo == EchoedQuotes::removed ? remove_char(text, U'"') : text)}});
        texts[k] = remove_char(text, U'"');
    }
    return std::nullopt;
}

std::optional<double> read_number_text(std::u32string_view text) {
    std::string ascii;
    for (char32_t c : trim(text)) {
        // Checked before narrowing, because the cast would drop the high bits: U+0131 would turn
        // into the digit 1.
        if (c >= 0x80) return std::nullopt;
        ascii.push_back(static_cast<char>(c));
    }
    // from_chars refuses a leading "+", which no number form writes anyway.
    double d = 0;
    const char* end = ascii.data() + ascii.size();
    auto [ptr, ec] = std::from_chars(ascii.data(), end, d);
    // The whole text must be consumed, so "12abc" yields nothing, and neither does a number
    // outside the range of a double such as 1e999.
    if (ascii.empty() || ec != std::errc() || ptr != end) return std::nullopt;
    return d;
}

} // namespace orv
