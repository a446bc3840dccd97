#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/frontend.h"
#include "fec/fec_store.h"
#include "session/session.h"
#include "workspace/expression_files.h"
#include "workspace/memory_registers.h"

// The operations behind the window's buttons, each on the whole session: the window calls one of
// them per handler and reflects what it returns. Each reads the settings once, as it starts.

namespace orv {

// Start-up: the data folder, the current expression's name and state.
void start_session(Session& session);

// The expression row.
ExpressionRow expression_row(Session& session, Frontend& frontend);
ExpressionRow expression_typed(Session& session, Frontend& frontend);
ExpressionRow raz_exp(Session& session, Frontend& frontend);
ExpressionRow charger_exp(Session& session, Frontend& frontend);
// "Lancer EXP": "Charger EXP", then "EVALUER".
ExpressionRow lancer_exp(Session& session, Frontend& frontend);
ExpressionRow editer_exp(Session& session, Frontend& frontend);
ExpressionRow sauver_exp(Session& session, Frontend& frontend);
ExpressionRow sauversous_exp(Session& session, Frontend& frontend);

// The result line after a display option changed.
std::optional<Text> update_display(const Session& session);

// The journal, the text output and the user's data files.
std::optional<Text> clear_log(const Session& session);
void view_log(const Session& session, Frontend& frontend);
void view_SORTIE_TXT(const Session& session, Frontend& frontend);
void edit_variables(const Session& session, Frontend& frontend);
void edit_FEC_jx(const Session& session, Frontend& frontend);

// The two lists.
std::vector<Text> load_functions_from_file(const Session& session);
std::vector<Text> load_variables_from_file(const Session& session);

// The memory area.
RegisterStates initialize_memory_buttons(const Session& session);
std::optional<RegisterState> save_to_memory(const Session& session, Frontend& frontend, int n);
std::optional<Text> recall_from_memory(const Session& session, int n);
std::optional<RegisterStates> clear_memory(const Session& session, Frontend& frontend);

// "Insérer le résultat": the last valid result's text form; nothing before the first one.
std::optional<Text> last_result_text(const Session& session);

// The current expression's text into the input box, at start-up.
void charger_expression_en_cours(Session& session, Frontend& frontend);

// "Liste des FEC avec statistiques": one line per loaded FEC and version; nothing when no FEC is
// loaded.
std::optional<std::vector<std::string>> loaded_fec_labels(const Session& session);

// The text editor named by the running operation's settings, started on `file` and waited for;
// what the window's Frontend runs beside its event loop.
EditorRun open_in_text_editor(const Session& session, const std::filesystem::path& file,
                              EditorUse use);

// The memory figures of the About window.
std::pair<double, double> mesure_memoire(const Session& session);

} // namespace orv
