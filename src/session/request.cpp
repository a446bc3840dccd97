#include <new>
#include <optional>
#include <vector>

#include "base/trace.h"
#include "base/unicode.h"
#include "engine/display.h"
#include "engine/request_steps.h"
#include "engine/sequence.h"
#include "engine/text_form.h"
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

// Passes everything on to the window and remembers the last line the request showed, for the
// history: a request whose value is the empty text leaves a built-in's message on the line.
class LineWatcher : public Frontend {
  public:
    explicit LineWatcher(Frontend& shown) : shown_(shown) {}
    const Text& line() const { return line_; }

    void show_result(const DisplayUpdate& update) override {
        line_ = update.line;
        shown_.show_result(update);
    }
    void set_result_buttons_enabled(bool enabled) override {
        shown_.set_result_buttons_enabled(enabled);
    }
    void set_store_buttons_enabled(bool enabled) override {
        shown_.set_store_buttons_enabled(enabled);
    }
    void set_insert_button_enabled(bool enabled) override {
        shown_.set_insert_button_enabled(enabled);
    }
    Text input_text() override { return shown_.input_text(); }
    void set_input_text(const Text& text) override { shown_.set_input_text(text); }
    std::optional<Text> ask_text(const Text& title, const Text& prompt,
                                 const Text& initial) override {
        return shown_.ask_text(title, prompt, initial);
    }
    std::optional<std::filesystem::path>
    choose_open_file(const Text& title, const std::filesystem::path& initial_dir,
                     const std::vector<FileFilter>& filters) override {
        return shown_.choose_open_file(title, initial_dir, filters);
    }
    std::optional<std::filesystem::path>
    choose_save_file(const Text& title, const std::filesystem::path& initial_dir,
                     const std::vector<FileFilter>& filters) override {
        return shown_.choose_save_file(title, initial_dir, filters);
    }
    void show_message(MessageKind kind, const Text& title, const Text& text) override {
        shown_.show_message(kind, title, text);
    }
    SaveChoice ask_save_choice(const Text& title, const Text& question) override {
        return shown_.ask_save_choice(title, question);
    }
    EditorRun run_text_editor(const std::filesystem::path& file, EditorUse use) override {
        return shown_.run_text_editor(file, use);
    }
    bool report_progress(const ProgressReport& report) override {
        return shown_.report_progress(report);
    }
    void end_progress() override { shown_.end_progress(); }

  private:
    Frontend& shown_;
    Text line_;
};

// A register takes a result only, never an error or an Info message.
bool storable(const EvalResult& outcome) { return !outcome.error && !is_no_value(outcome.value); }

struct RequestOutcome {
    EvalResult outcome;
    Positions positions;
};

// The constants resolved and the expression evaluated. Memory may run out anywhere in a request
// (a huge text, a library): the outermost request ends with a message and the language's state
// as it was before it; a nested one hands the failure to the request around it. The progress is
// the running request's own, not state.
RequestOutcome evaluated_request(Session& session, Frontend& frontend, const Workspace& ws,
                                 const Text& expression, bool outermost) {
    RequestOutcome out;
    std::optional<EvalState> before;
    if (outermost) before = session.eval;
    try {
        LoadedMaps maps = load_variables_and_functions(ws, session.eval.variables_temporaires);
        Resolution resolution = resolve_variables(maps.variables);
        trace_loaded(!resolution.ok, maps.variables);
        if (resolution.ok) {
            maj_affichage_resultat(session.options, frontend, Text(U"CALCULS EN COURS"), 0, true);
            Context ctx{session.eval, session.options, frontend, session.builtins(), ws};
            out.outcome = evaluate_expression(ctx, expression, resolution.resolved, maps.functions);
            out.positions = std::vector<long>{out.outcome.position};
        } else {
            out.outcome = {resolution.message, 0, true};
            out.positions = std::vector<long>{};
        }
    } catch (const std::bad_alloc&) {
        if (!outermost) throw;
        Progress running = session.eval.progress;
        session.eval = std::move(*before);
        session.eval.progress = running;
        out.outcome = {Text(out_of_memory_message), 0, true};
        out.positions = std::vector<long>{};
    }
    // Whatever the interrupted step returned, and whatever caught it, the person asked for the
    // calculation to stop.
    if (session.eval.progress.interrupted()) {
        out.outcome = {Text(interruption_message), 0, true};
        out.positions = std::vector<long>{};
    }
    return out;
}

// The request written to the journal (when journaling is on) and kept as the current expression;
// what could not be kept, for the message, or nothing.
Text journal_and_save(const Session& session, const Workspace& ws, const Text& expression,
                      const Value& value, RequestRecord& record) {
    Text unsaved;
    if (session.options.enable_logging)
        if (auto failure = log_calculation(ws, expression, value)) {
            trace("journal : " + to_utf8(*failure));
            record.journaled = false;
            unsaved = U"Le calcul n'a pas pu être inscrit au journal : " + *failure + U".";
        }
    if (auto failure = sauvegarder_expression(ws, expression, {}))
        unsaved += Text(unsaved.empty() ? U"" : U"\n") +
                   U"L'expression en cours n'a pas pu être enregistrée : " + *failure + U".";
    return unsaved;
}

} // namespace

void bouton_evaluer(Session& session, Frontend& shown) {
    LineWatcher frontend(shown);
    const Text box_before = shown.input_text();
    const Workspace ws = session.begin_operation();
    if (session.nested_requests_ == 0) session.runaway_ = false;
    const Text expression = trim(box_before);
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

    auto [outcome, positions] = evaluated_request(session, frontend, ws, expression, outermost);
    maj_affichage_resultat(session.options, frontend, outcome.value, positions, outcome.error);
    session.eval.result_stored = outcome.value;
    session.eval.result_storable = storable(outcome);
    RequestRecord record{expression,
                         {},
                         replace_all(text_form(outcome.value), U".", U","),
                         session.options.enable_logging,
                         std::chrono::system_clock::now()};
    // The result is already on the line: a journal or save failure comes in a box of its own,
    // since the user would otherwise believe both were kept.
    if (Text unsaved = journal_and_save(session, ws, expression, outcome.value, record);
        !unsaved.empty())
        frontend.show_message(MessageKind::error, U"Erreur", unsaved);
    // A request that replaced the box's text (EXP_CHARGER) leaves a line that is not the box's
    // result: nothing of it is offered for copying or storing.
    const bool same_box = shown.input_text() == box_before;
    frontend.set_result_buttons_enabled(same_box);
    frontend.set_store_buttons_enabled(same_box && session.eval.result_storable);
    record.line = frontend.line();
    session.history.add(std::move(record));
    finish();
}

} // namespace orv
