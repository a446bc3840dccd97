/*
 * Splits the argument text of a call and runs the function it names. The built-in table is asked
 * first, and only a name absent from it is looked up among the user's functions. A built-in
 * receives its arguments unevaluated, while a user function has them evaluated and written into
 * its formula, which is then evaluated as an expression. Both routes share the caller's variables
 * and context.
 */
#include "engine/dispatcher.h"

#include <string>

#include "base/unicode.h"
#include "engine/builtin_frame.h"
#include "engine/sequence.h"
#include "engine/text_cap.h"
#include "engine/text_form.h"

namespace orv {

// Splits at each ";" outside quotes and brackets: a;b[c;d] gives a and b[c;d]. The parts are views
// into text, which must outlive them. An empty text gives no arguments.
std::vector<std::u32string_view> split_arguments(std::u32string_view text,
                                                 const BracketIndex* index) {
    std::vector<std::u32string_view> args;
    size_t start = 0;
    bool inside = false;
    int depth = 0;
    // An index made for another text would give wrong positions; without it, brackets are counted
    // by depth.
    if (index && !index->covers(text)) index = nullptr;
    for (size_t i = 0; i < text.size(); ++i) {
        const char32_t c = text[i];
        if (c == U'"') {
            inside = !inside;
        } else if (!inside) {
            if (c == U'[' && depth == 0 && index) {
                // Quotes between a bracket and its match are even: the state after it is ours.
                if (auto close = index->match(text, i)) {
                    // The loop's own increment then steps past the closing bracket, and depth
                    // stays 0.
                    i = *close;
                    continue;
                }
                ++depth;
            } else if (c == U'[') {
                ++depth;
            } else if (c == U']') {
                --depth;
            } else if (c == U';' && depth == 0) {
                args.push_back(trimmed(text.substr(start, i - start)));
                start = i + 1;
            }
        }
    }
    // Nothing is added after a final ";", so "a;" gives one argument, while "a;;b" gives three
    // with an empty one in the middle.
    if (start < text.size()) args.push_back(trimmed(text.substr(start)));
    return args;
}

BuiltinTable::BuiltinTable(std::vector<BuiltinEntry> entries) : entries_(std::move(entries)) {
    // emplace keeps an existing key, so the first entry wins when a name occurs twice.
    for (size_t k = 0; k < entries_.size(); ++k) first_of_name_.emplace(entries_[k].name, k);
}

const BuiltinEntry* BuiltinTable::find(std::u32string_view name) const {
    auto it = first_of_name_.find(name);
    return it == first_of_name_.end() ? nullptr : &entries_[it->second];
}

namespace {

CallResult call_user_function(Context& ctx, const Text& name,
                              const std::vector<std::u32string_view>& args,
                              const FunctionMap& functions, VariableMap& variables) {
    const UserFunction* f = functions.find(name);
    if (!f) return {U"Erreur : Fonction non définie : " + name, true};
    if (args.size() != f->params.size())
        return {U"Erreur : Nombre d'arguments incorrect pour la fonction " + name +
                    U", attendus : " + from_ascii(std::to_string(f->params.size())),
                true};
    // Tested before the arguments are evaluated, so a refused call has none of their effects. The
    // cause is recorded in the shared state beside the error returned.
    if (ctx.state.calls.depth >= max_call_depth) {
        ctx.state.calls.limit_cause = depth_limit_cause();
        return {U"Erreur dans la fonction " + name + U": plus de " +
                    from_ascii(std::to_string(max_call_depth)) +
                    U" appels imbriqués (la fonction s'appelle-t-elle elle-même sans fin ?)",
                true};
    }
    // Each argument is evaluated once, left to right, however often its parameter occurs in the
    // formula.
    std::vector<Text> forms;
    forms.reserve(args.size());
    for (std::u32string_view arg : args) {
        EvalResult r = evaluate_expression(ctx, arg, variables, functions);
        if (r.error) return {std::move(r.value), true};
        forms.push_back(text_form(r.value));
    }
    // Works on a copy, leaving the stored formula intact. With x*(x+y) and arguments 1+1 and 3,
    // the text becomes 2*(2+3).
    Text formula = f->formula;
    for (size_t k = 0; k < f->params.size(); ++k)
        formula = replace_whole_word(formula, f->params[k], forms[k]);
    if (exceeds_text_cap(formula.size())) {
        ctx.state.calls.limit_cause = text_cap_cause();
        return {text_cap_message(), true};
    }
    EvalResult r = evaluate_expression(ctx, formula, variables, functions);
    return {std::move(r.value), r.error};
}

} // namespace

CallResult evaluate_function(Context& ctx, const Text& name,
                             const std::vector<std::u32string_view>& args,
                             const FunctionMap& functions, VariableMap& variables) {
    const BuiltinEntry* builtin = ctx.builtins.find(name);
    if (!builtin) return call_user_function(ctx, name, args, functions, variables);
    // A reserved name never reaches the user's functions: a user function of that name would
    // stop working the day the built-in arrives.
    if (!builtin->run)
        return {U"Erreur : La fonction " + name + U" n'est pas disponible dans cette version.",
                true};
    // Arguments are passed as written, which lets SI evaluate one branch only and DRC read its
    // argument as a variable name.
    return builtin->run(BuiltinCall{ctx, name, args, functions, variables});
}

} // namespace orv
