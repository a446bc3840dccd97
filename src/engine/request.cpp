/*
 * Handles one press of the evaluate button, from the input box's text to the displayed, stored and
 * logged result. The text must first pass a balance check, then the loaded constants are resolved
 * in order, and only if all of them resolve does the expression reach the evaluator. A constant
 * that fails gives an error outcome that takes the same path as a computed one: it is displayed,
 * kept in the session and sent to the journal. An empty or unbalanced input stops earlier and
 * leaves the stored result and the journal alone.
 */
#include "engine/request.h"

#include <vector>

#include "engine/arithmetic.h"
#include "engine/display.h"
#include "engine/rewriting.h"
#include "engine/sequence.h"
#include "engine/text_form.h"
#include "engine/trace.h"
#include "engine/unicode.h"
#include "workspace/expression_files.h"
#include "workspace/journal.h"
#include "workspace/loader.h"

namespace orv {

PreCheck verif_guillemets_crochets_parentheses(std::u32string_view expression) {
    // Parity comes first because the scan below flips its state at each quote and relies on the
    // quotes pairing up. Position 0 is reported since an odd count does not tell which quote is
    // the stray one.
    size_t quotes = 0;
    for (char32_t c : expression) quotes += c == U'"';
    if (quotes % 2 != 0) return {U"Erreur : Guillemet ouvert non fermé.", 0};

    // Openers still waiting for their partner, innermost last, each with its index so that an
    // error can point at it.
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
            // Only the innermost opener may be closed, so crossed pairs fail even when the counts
            // agree: "(a[b)]" stops at index 4, where ")" meets the "[" from index 2.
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
    // The innermost leftover is the one reported: "((a" gives position 1, not 0.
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
    // Each pass reads the output of the one before, so a name brought in by a value is replaced in
    // turn if it comes later in the map, and stays if it comes earlier.
    for (const auto& [name, value] : map) out = replace_whole_word(out, name, text_form(value));
    return out;
}

namespace {

// Resolves one constant from those already resolved; nothing else is known to it.
std::optional<Text> resolve(const Text& name, const Text& value_text, VariableMap& resolved) {
    // The first value of a name wins; a later text for the same name is not even read.
    if (resolved.contains(name)) return std::nullopt;
    // Rewriting comes before substitution, so it touches the constant's own text and not the text
    // forms of the values put into it.
    RewriteResult rewritten = conversion_expression(value_text);
    if (!rewritten.ok) return U"Erreur dans la variable " + name + U": " + rewritten.text;
    ArithOutcome outcome = evaluate_arithmetic(replace_variables(rewritten.text, resolved));
    if (!outcome.ok) return U"Erreur dans la variable " + name + U": " + from_utf8(outcome.detail);
    resolved.set(name, std::move(outcome.value));
    return std::nullopt;
}

// Writes one line such as "var:False {a=1, b=2}", where the word tells whether resolution failed.
// The texts are those loaded, not the resolved values.
void trace_loaded(bool failed, const VariableTexts& loaded) {
    if (!trace_enabled()) return;
    std::string line = std::string("var:") + (failed ? "True" : "False") + " {";
    bool first = true;
    for (const auto& [name, text] : loaded) {
        line += (first ? "" : ", ") + to_utf8(name) + "=" + to_utf8(text);
        first = false;
    }
    trace(line + "}");
}

} // namespace

Resolution resolve_variables(const VariableTexts& loaded) {
    Resolution r;
    for (const auto& [name, text] : loaded) {
        if (auto failure = resolve(name, text, r.resolved)) {
            trace("errvar:" + to_utf8(name) + "=" + to_utf8(*failure));
            // The first failure ends the loop, and the constants resolved so far are dropped so
            // that the caller never gets a partial map.
            return {false, {}, *failure};
        }
    }
    return r;
}

void bouton_evaluer(Session& session, Frontend& frontend) {
    const Text expression = trim(frontend.input_text());
    trace("aff:" + to_utf8(expression));
    // Each way out goes through here, so the insert button agrees with the session's last valid
    // result after early errors too.
    auto finish = [&] {
        frontend.set_insert_button_enabled(!is_no_value(session.last_valid_result));
    };

    if (expression.empty()) {
        maj_affichage_resultat(session, frontend, Text(U"Formule non renseignée"), 0, true);
        return finish();
    }
    PreCheck check = verif_guillemets_crochets_parentheses(expression);
    // The message is the failure signal; the position cannot be, as 0 is also a valid index.
    if (!check.message.empty()) {
        maj_affichage_resultat(session, frontend, check.message, check.position, true);
        return finish();
    }

    LoadedMaps maps = load_variables_and_functions(session);
    Resolution resolution = resolve_variables(maps.variables);
    trace_loaded(!resolution.ok, maps.variables);

    EvalResult outcome;
    Positions positions;
    if (resolution.ok) {
        maj_affichage_resultat(session, frontend, Text(U"CALCULS EN COURS"), 0, true);
        Context ctx{session, frontend};
        outcome = evaluate_expression(ctx, expression, resolution.resolved, maps.functions);
        positions = std::vector<long>{outcome.position};
    } else {
        outcome = {resolution.message, 0, true};
        // The failure lies in a constant's text, not in the input, so there is no position to
        // give.
        positions = std::vector<long>{};
    }
    maj_affichage_resultat(session, frontend, outcome.value, positions, outcome.error);
    session.result_stored = outcome.value;
    // The result is already on the line: a journal or save failure is only traced.
    if (auto failure = log_calculation(session, expression, outcome.value))
        trace("journal : " + to_utf8(*failure));
    sauvegarder_expression(expression, {});
    frontend.set_result_buttons_enabled(true);
    finish();
}

} // namespace orv
