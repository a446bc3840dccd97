#include "engine/request_steps.h"

#include <vector>

#include "base/trace.h"
#include "base/unicode.h"
#include "engine/arithmetic.h"
#include "engine/rewriting.h"
#include "engine/sequence.h"
#include "engine/text_form.h"

namespace orv {

PreCheck verif_guillemets_crochets_parentheses(std::u32string_view expression) {
    size_t quotes = 0;
    for (char32_t c : expression) quotes += c == U'"';
    if (quotes % 2 != 0) return {U"Erreur : Guillemet ouvert non fermé.", 0};

    std::vector<std::pair<char32_t, long>> open;
    bool inside = false;
    for (size_t i = 0; i < expression.size(); ++i) {
        char32_t c = expression[i];
        long pos = static_cast<long>(i);
        if (c == U'"') {
            inside = !inside;
        } else if (inside) {
            continue;
        } else if (c == U'(' || c == U'[') {
            open.emplace_back(c, pos);
        } else if (c == U')') {
            if (open.empty())
                return {U"Erreur : Parenthèse fermante sans parenthèse ouvrante correspondante.",
                        pos};
            if (open.back().first == U'[')
                return {U"Erreur : Parenthèse fermante alors qu'un crochet ouvrant non fermé est "
                        U"présent.",
                        pos};
            open.pop_back();
        } else if (c == U']') {
            if (open.empty())
                return {U"Erreur : Crochet fermant sans crochet ouvrant correspondant.", pos};
            if (open.back().first == U'(')
                return {U"Erreur : Crochet fermant alors qu'une parenthèse ouvrante non fermée est "
                        U"présente.",
                        pos};
            open.pop_back();
        }
    }
    if (!open.empty()) {
        auto [c, pos] = open.back();
        if (c == U'(')
            return {U"Erreur : Parenthèse ouvrante sans parenthèse fermante correspondante.", pos};
        return {U"Erreur : Crochet ouvrant sans crochet fermant correspondant.", pos};
    }
    return {};
}

Text replace_variables(std::u32string_view text, const VariableMap& map) {
    Text out(text);
    for (const auto& [name, value] : map) out = replace_whole_word(out, name, text_form(value));
    return out;
}

namespace {

// Resolves one constant from those already resolved; nothing else is known to it.
std::optional<Text> resolve(const Text& name, const Text& value_text, VariableMap& resolved) {
    if (resolved.contains(name)) return std::nullopt;
    RewriteResult rewritten = conversion_expression(value_text);
    if (!rewritten.ok) return U"Erreur dans la variable " + name + U": " + rewritten.text;
    ArithOutcome outcome = evaluate_arithmetic(replace_variables(rewritten.text, resolved));
    if (!outcome.ok) return U"Erreur dans la variable " + name + U": " + from_utf8(outcome.detail);
    resolved.set(name, std::move(outcome.value));
    return std::nullopt;
}

} // namespace

Resolution resolve_variables(const VariableTexts& loaded) {
    Resolution r;
    for (const auto& [name, text] : loaded) {
        if (auto failure = resolve(name, text, r.resolved)) {
            trace("errvar:" + to_utf8(name) + "=" + to_utf8(*failure));
            return {false, {}, *failure};
        }
    }
    return r;
}

} // namespace orv
