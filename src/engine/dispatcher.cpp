#include "engine/dispatcher.h"

#include <string>

#include "base/unicode.h"
#include "engine/builtin_frame.h"
#include "engine/sequence.h"
#include "engine/text_form.h"

namespace orv {

std::vector<Text> split_arguments(std::u32string_view text) {
    std::vector<Text> args;
    Text current;
    bool inside = false;
    int depth = 0;
    for (char32_t c : text) {
        if (c == U'"') {
            inside = !inside;
        } else if (!inside) {
            if (c == U'[') {
                ++depth;
            } else if (c == U']') {
                --depth;
            } else if (c == U';' && depth == 0) {
                args.push_back(trim(current));
                current.clear();
                continue;
            }
        }
        current.push_back(c);
    }
    if (!current.empty()) args.push_back(trim(current));
    return args;
}

const BuiltinEntry* BuiltinTable::find(std::u32string_view name) const {
    for (const BuiltinEntry& entry : entries_)
        if (entry.name == name) return &entry;
    return nullptr;
}

namespace {

CallResult call_user_function(Context& ctx, const Text& name, const std::vector<Text>& args,
                              const FunctionMap& functions, VariableMap& variables) {
    const UserFunction* f = functions.find(name);
    if (!f) return {U"Erreur : Fonction non définie : " + name, true};
    if (args.size() != f->params.size())
        return {U"Erreur : Nombre d'arguments incorrect pour la fonction " + name +
                    U", attendus : " + from_ascii(std::to_string(f->params.size())),
                true};
    if (ctx.depth >= max_call_depth)
        return {U"Erreur dans la fonction " + name + U": plus de " +
                    from_ascii(std::to_string(max_call_depth)) +
                    U" appels imbriqués (la fonction s'appelle-t-elle elle-même sans fin ?)",
                true};
    std::vector<Text> forms;
    forms.reserve(args.size());
    for (const Text& arg : args) {
        EvalResult r = evaluate_expression(ctx, arg, variables, functions);
        if (r.error) return {std::move(r.value), true};
        forms.push_back(text_form(r.value));
    }
    Text formula = f->formula;
    for (size_t k = 0; k < f->params.size(); ++k)
        formula = replace_whole_word(formula, f->params[k], forms[k]);
    EvalResult r = evaluate_expression(ctx, formula, variables, functions);
    return {std::move(r.value), r.error};
}

} // namespace

CallResult evaluate_function(Context& ctx, const Text& name, const std::vector<Text>& args,
                             const FunctionMap& functions, VariableMap& variables) {
    const BuiltinEntry* builtin = ctx.builtins.find(name);
    if (!builtin) return call_user_function(ctx, name, args, functions, variables);
    // A reserved name never reaches the user's functions: a user function of that name would
    // stop working the day the built-in arrives.
    if (!builtin->run)
        return {U"Erreur : La fonction " + name + U" n'est pas disponible dans cette version.",
                true};
    return builtin->run(BuiltinCall{ctx, name, args, functions, variables});
}

} // namespace orv
