/*
 * Connects the window's actions to the functions that carry them out, handing each one the parts
 * of the session it works on. An action that depends on the settings file goes through
 * begin_operation, which rereads it and remembers the result; the others use files_only or state
 * already in memory. Many functions share their name with the one they call, and the overload is
 * chosen by the first argument, a Session here and a Workspace or a plain value there. An empty
 * optional tells the window that there is nothing to show or change.
 */
#include "session/operations.h"

#include "base/trace.h"
#include "base/unicode.h"
#include "base/workspace_paths.h"
#include "engine/display.h"
#include "engine/text_form.h"
#include "fec/journal_types_editor.h"
#include "workspace/constants_file.h"
#include "workspace/journal.h"
#include "workspace/text_editor.h"

namespace orv {

void start_session(Session& session) {
    // Both steps below work from this one reading of the settings.
    const Workspace ws = session.begin_operation();
    ensure_data_folder(ws);
    charger_nom_exp(ws, session.workspace);
}

ExpressionRow expression_row(Session& session, Frontend& frontend) {
    return expression_row(session.begin_operation(), session.workspace, frontend);
}

ExpressionRow expression_typed(Session& session, Frontend& frontend) {
    // Runs while the person types, so it avoids a read of the settings file at each key press.
    return expression_typed(session.files_only(), session.workspace, frontend);
}

ExpressionRow raz_exp(Session& session, Frontend& frontend) {
    return raz_exp(session.begin_operation(), session.workspace, frontend);
}

ExpressionRow charger_exp(Session& session, Frontend& frontend) {
    return charger_exp(session.begin_operation(), session.workspace, frontend);
}

ExpressionRow lancer_exp(Session& session, Frontend& frontend) {
    // Loading must come first, because bouton_evaluer takes its expression from the input box. The
    // row returned here is dropped and computed again at the end, once the evaluation is over.
    charger_exp(session, frontend);
    bouton_evaluer(session, frontend);
    return expression_row(session, frontend);
}

ExpressionRow editer_exp(Session& session, Frontend& frontend) {
    return editer_exp(session.begin_operation(), session.workspace, frontend);
}

ExpressionRow sauver_exp(Session& session, Frontend& frontend) {
    return sauver_exp(session.begin_operation(), session.workspace, frontend);
}

ExpressionRow sauversous_exp(Session& session, Frontend& frontend) {
    return sauversous_exp(session.begin_operation(), session.workspace, frontend);
}

std::optional<Text> update_display(const Session& session) {
    // After a failed request result_stored holds the error text, so that text is what gets
    // displayed again.
    return update_display(session.eval.result_stored, session.options);
}

std::optional<Text> clear_log(const Session& session) {
    return clear_log(session.begin_operation());
}

void view_log(const Session& session, Frontend& frontend) {
    view_log(session.begin_operation(), frontend);
}

void view_SORTIE_TXT(const Session& session, Frontend& frontend) {
    view_SORTIE_TXT(session.begin_operation(), frontend);
}

void edit_variables(const Session& session, Frontend& frontend) {
    edit_variables(session.begin_operation(), frontend);
}

void edit_FEC_jx(const Session& session, Frontend& frontend) {
    edit_FEC_jx(session.begin_operation(), frontend);
}

std::vector<Text> load_functions_from_file(const Session& session) {
    // The catalogue supplies the built-in names, fixed when the session was built; the workspace
    // is read anew at each call.
    return load_functions_from_file(session.begin_operation(), session.catalogue());
}

std::vector<Text> load_variables_from_file(const Session& session) {
    return load_variables_from_file(session.begin_operation());
}

RegisterStates initialize_memory_buttons(const Session& session) {
    return initialize_memory_buttons(session.begin_operation());
}

std::optional<RegisterState> save_to_memory(const Session& session, Frontend& frontend, int n) {
    // An error message or an empty outcome is also kept in result_stored, and without this test it
    // could be written to a register.
    if (!session.eval.result_storable) return std::nullopt;
    return save_to_memory(session.begin_operation(), session.eval.result_stored, frontend, n);
}

std::optional<Text> recall_from_memory(const Session& session, int n) {
    return recall_from_memory(session.begin_operation(), n);
}

std::optional<RegisterStates> clear_memory(const Session& session, Frontend& frontend) {
    return clear_memory(session.begin_operation(), frontend);
}

std::optional<Text> last_result_text(const Session& session) {
    // bouton_evaluer enables the insert button on this same condition, so the button and the text
    // agree. result_stored would not do here, as it may hold an error message.
    if (is_no_value(session.eval.last_valid_result)) return std::nullopt;
    return text_form(session.eval.last_valid_result);
}

void charger_expression_en_cours(Session& session, Frontend& frontend) {
    // A missing or unreadable current expression leaves the box empty, without a word.
    charger_expression(session.begin_operation(), frontend, Text());
}

std::optional<std::vector<std::string>> loaded_fec_labels(const Session& session) {
    const auto& table = session.fec.multifec;
    // A table that was never created and one that holds no FEC both count as nothing loaded.
    if (!table || table->empty()) return std::nullopt;
    std::vector<std::string> labels;
    for (const FecListEntry& entry : liste_FEC(*table)) labels.push_back(entry.label);
    return labels;
}

EditorRun open_in_text_editor(const Session& session, const std::filesystem::path& file,
                              EditorUse use) {
    // Calling begin_operation here would reread the settings in the middle of the operation that
    // opens the editor.
    return open_in_text_editor(file, use, session.operation_settings());
}

std::pair<double, double> mesure_memoire(const Session& session) {
    // The pair is the available memory in GiB, then the FEC memory in MiB, the order memory_lines
    // expects.
    return mesure_memoire(session.fec);
}

} // namespace orv
