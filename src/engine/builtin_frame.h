#pragma once

#include <exception>
#include <initializer_list>
#include <new>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/dispatcher.h"
#include "engine/eval_state.h"
#include "engine/ordered_map.h"
#include "engine/value.h"

// The frame every built-in shares, so that each one reads as its own algorithm: argument-count
// check, evaluation of its arguments with the caller's maps, the two ways of reporting a failed
// argument, and the Info message of a built-in whose purpose is an effect.

namespace orv {

// Which text goes into "Erreur résolution argument {…} de la fonction {name}": families differ.
enum class ArgumentReport {
    as_written,         // the argument's text as the user typed it
    evaluation_message, // the message the failed evaluation returned
};

// An evaluated argument, or the call pair the built-in must return at once.
struct Argument {
    Value value;
    std::optional<CallResult> failure;

    explicit operator bool() const { return !failure; }
};

struct BuiltinCall {
    Context& ctx;
    const Text& name;
    // Views into the caller's text, trimmed.
    const std::vector<std::u32string_view>& args;
    const FunctionMap& functions;
    VariableMap& variables;

    bool has_args(size_t count) const { return args.size() == count; }

    // The pattern with "{name}" replaced by the called name and every other "{field}" by its
    // value, in one pass: a value holding braces is never expanded again.
    Text message(std::u32string_view pattern,
                 std::initializer_list<std::pair<std::u32string_view, Text>> fields = {}) const;
    CallResult fail(std::u32string_view pattern,
                    std::initializer_list<std::pair<std::u32string_view, Text>> fields = {}) const {
        return {message(pattern, fields), true};
    }
    // The failure of a nested evaluation, wrapped: when the cause was a limit (depth, length of
    // a text), the message ends with it, since the wrapping alone would never say why.
    CallResult
    fail_within(std::u32string_view pattern,
                std::initializer_list<std::pair<std::u32string_view, Text>> fields = {}) const;
    // An argument's text (or a nested message) as echoed in a message: cut after a few dozen
    // characters, since a deep nest would otherwise echo the whole expression at every level.
    static Text echo(std::u32string_view written);

    // Positions that come back refer to the argument's own text; callers ignore them.
    EvalResult evaluate(std::u32string_view text) const;
    EvalResult evaluate(size_t k) const { return evaluate(args[k]); }
    Argument argument(size_t k, ArgumentReport report) const;

    // A file or folder name whose text holds a control character: the file layer's refusal, to
    // return before anything is opened. Nothing for any other name.
    std::optional<CallResult> refuse_control_characters(const Value& file_name) const;

    // Shows the Info message on the result line, then lets the rest of the expression go on.
    CallResult info(std::u32string_view pattern) const;
    // The same for a message already filled in: it must not be expanded a second time.
    CallResult done(const Text& message) const;
};

// Runs a built-in's work so that no library exception ends the evaluation, memory exhaustion
// included: each becomes a French message. A built-in with effects says in its own memory message
// what was left undone.
template <class Work>
CallResult guarded(const BuiltinCall& call, Work&& work,
                   std::u32string_view out_of_memory = U"Erreur : {name} : mémoire insuffisante.") {
    try {
        return work();
    } catch (const std::bad_alloc&) {
        return call.fail(out_of_memory);
    } catch (const std::exception&) {
        return call.fail(U"Erreur : {name} : erreur interne inattendue.");
    }
}

// A family's built-in, bound to the state part it works on.
template <class Part>
BuiltinFunction bound(Part& part, CallResult (*f)(Part&, const BuiltinCall&)) {
    return [&part, f](const BuiltinCall& call) { return f(part, call); };
}

// The value as the comparison test leaves it: a quoted text loses its double quotes, a comparison
// the evaluator decides becomes its truth value, anything else is unchanged.
Value unquoted(const Value& v);

// The value's text form once `unquoted` has taken its quotes off.
Text unquoted_text(const Value& v);

// Whether the message of a failed argument is echoed with its double quotes or without.
enum class EchoedQuotes { kept, removed };

// Evaluates the first texts.size() arguments in order, each checked at once, into their text
// forms with every double quote removed. At the first failure: the call pair to return, with the
// failed evaluation's message.
std::optional<CallResult> evaluate_quote_free(const BuiltinCall& c, std::span<Text> texts,
                                              EchoedQuotes echo);

// A number written the way the short and exact number forms write it (1.23457e+06, -0.5, inf),
// read back as a double.
std::optional<double> read_number_text(std::u32string_view text);

} // namespace orv
