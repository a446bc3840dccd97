#include "engine/request_steps.h"

#include <optional>
#include <vector>

#include "base/trace.h"
#include "base/unicode.h"
#include "engine/detail/arithmetic.h"
#include "engine/detail/rewriting.h"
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

namespace {

bool is_whole_word(std::u32string_view name) {
    if (name.empty()) return false;
    for (char32_t c : name)
        if (!is_word_char(c)) return false;
    return true;
}

// One scan of the text: each word that names a constant is replaced by its value's text form, and
// that form is scanned in turn for the names after it in the map only. This gives what replacing
// each name in the map's order over the whole text gives, without one pass per name.
Text replace_in_one_scan(std::u32string_view text, const VariableMap& map) {
    struct Pending {
        Text form; // the text form being scanned; unused for the original text
        bool original;
        size_t position;
        size_t first_name; // names before this index no longer apply
    };
    std::vector<Pending> stack;
    stack.push_back({Text(), true, 0, 0});
    Text out;
    out.reserve(text.size());
    while (!stack.empty()) {
        Pending& top = stack.back();
        const std::u32string_view s =
            std::u32string_view(top.original ? text : top.form).substr(top.position);
        if (s.empty()) {
            stack.pop_back();
            continue;
        }
        const bool word = is_word_char(s[0]);
        size_t n = 1;
        while (n < s.size() && is_word_char(s[n]) == word) ++n;
        top.position += n;
        std::optional<size_t> index = word ? map.index_of(Text(s.substr(0, n))) : std::nullopt;
        if (!index || *index < top.first_name) {
            out.append(s.substr(0, n));
            continue;
        }
        stack.push_back({text_form(map.entries()[*index].second), false, 0, *index + 1});
    }
    return out;
}

// Every name the map holds is a word: a name with other characters cannot be found by scanning
// words, and the map is then replaced name by name.
Text substitute(std::u32string_view text, const VariableMap& map, bool names_are_words) {
    if (names_are_words) return replace_in_one_scan(text, map);
    Text out(text);
    for (const auto& [name, value] : map) out = replace_whole_word(out, name, text_form(value));
    return out;
}

} // namespace

Text replace_variables(std::u32string_view text, const VariableMap& map) {
    bool words = true;
    for (const auto& entry : map) words = words && is_whole_word(entry.first);
    return substitute(text, map, words);
}

namespace {

// Resolves one constant from those already resolved; nothing else is known to it.
std::optional<Text> resolve(const Text& name, const Text& value_text, VariableMap& resolved,
                            bool& names_are_words) {
    if (resolved.contains(name)) return std::nullopt;
    RewriteResult rewritten = conversion_expression(value_text);
    if (!rewritten.ok) return U"Erreur dans la variable " + name + U": " + rewritten.text;
    ArithOutcome outcome =
        evaluate_arithmetic(substitute(rewritten.text, resolved, names_are_words));
    if (!outcome.ok) return U"Erreur dans la variable " + name + U": " + from_utf8(outcome.detail);
    resolved.set(name, std::move(outcome.value));
    names_are_words = names_are_words && is_whole_word(name);
    return std::nullopt;
}

} // namespace

Resolution resolve_variables(const VariableTexts& loaded) {
    Resolution r;
    bool names_are_words = true;
    for (const auto& [name, text] : loaded) {
        if (auto failure = resolve(name, text, r.resolved, names_are_words)) {
            trace("errvar:" + to_utf8(name) + "=" + to_utf8(*failure));
            return {false, {}, *failure};
        }
    }
    return r;
}

} // namespace orv
