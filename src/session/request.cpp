#include <new>
#include <optional>
#include <vector>

#include "base/trace.h"
#include "base/unicode.h"
#include "engine/display.h"
#include "engine/request_steps.h"
#include "engine/sequence.h"
#include "session/session.h"
#include "workspace/expression_files.h"
#include "workspace/journal.h"
#include "workspace/loader.h"

namespace orv {

namespace {

constexpr std::u32string_view out_of_memory_message =
    U"Erreur : mémoire insuffisante pour terminer le calcul ; il a été arrêté et les variables "
    U"sont restées comme avant. Fermez d'autres programmes ou simplifiez l'expression, puis "
    U"relancez le calcul.";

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

void bouton_evaluer(Session& session, Frontend& frontend) {
    const Workspace ws = session.begin_operation();
    if (session.nested_requests_ == 0) session.runaway_ = false;
    const Text expression = trim(frontend.input_text());
    trace("aff:" + to_utf8(expression));
    // Nested requests (EXP_LANCER) share the outermost one's progress and its stop.
    Progress& progress = session.eval.progress;
    const bool outermost = !progress.running();
    if (outermost) progress.begin(frontend);
    auto finish = [&] {
        if (outermost) progress.end();
        frontend.set_insert_button_enabled(!is_no_value(session.eval.last_valid_result));
    };

    if (expression.empty()) {
        maj_affichage_resultat(session.options, frontend, Text(U"Formule non renseignée"), 0, true);
        return finish();
    }
    PreCheck check = verif_guillemets_crochets_parentheses(expression);
    if (!check.message.empty()) {
        maj_affichage_resultat(session.options, frontend, check.message, check.position, true);
        return finish();
    }

    EvalResult outcome;
    Positions positions;
    // Memory may run out anywhere in a request (a huge text, a library): the outermost request
    // ends with a message and the language's state as it was before it; a nested one hands the
    // failure to the request around it. The progress is the running request's own, not state.
    std::optional<EvalState> before;
    if (outermost) before = session.eval;
    try {
        LoadedMaps maps = load_variables_and_functions(ws, session.eval.variables_temporaires);
        Resolution resolution = resolve_variables(maps.variables);
        trace_loaded(!resolution.ok, maps.variables);
        if (resolution.ok) {
            maj_affichage_resultat(session.options, frontend, Text(U"CALCULS EN COURS"), 0, true);
            Context ctx{session.eval, session.options, frontend, session.builtins(), ws};
            outcome = evaluate_expression(ctx, expression, resolution.resolved, maps.functions);
            positions = std::vector<long>{outcome.position};
        } else {
            outcome = {resolution.message, 0, true};
            positions = std::vector<long>{};
        }
    } catch (const std::bad_alloc&) {
        if (!outermost) throw;
        Progress running = session.eval.progress;
        session.eval = std::move(*before);
        session.eval.progress = running;
        outcome = {Text(out_of_memory_message), 0, true};
        positions = std::vector<long>{};
    }
    // Whatever the interrupted step returned, and whatever caught it, the person asked for the
    // calculation to stop.
    if (progress.interrupted()) {
        outcome = {Text(interruption_message), 0, true};
        positions = std::vector<long>{};
    }
    maj_affichage_resultat(session.options, frontend, outcome.value, positions, outcome.error);
    session.eval.result_stored = outcome.value;
    // The result is already on the line: a journal or save failure comes in a box of its own,
    // since the user would otherwise believe both were kept.
    Text unsaved;
    if (session.options.enable_logging)
        if (auto failure = log_calculation(ws, expression, outcome.value)) {
            trace("journal : " + to_utf8(*failure));
            unsaved = U"Le calcul n'a pas pu être inscrit au journal : " + *failure + U".";
        }
    if (auto failure = sauvegarder_expression(ws, expression, {}))
        unsaved += Text(unsaved.empty() ? U"" : U"\n") +
                   U"L'expression en cours n'a pas pu être enregistrée : " + *failure + U".";
    if (!unsaved.empty()) frontend.show_message(MessageKind::error, U"Erreur", unsaved);
    frontend.set_result_buttons_enabled(true);
    finish();
}

} // namespace orv
