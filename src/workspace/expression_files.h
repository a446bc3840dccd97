#pragma once

#include <filesystem>
#include <optional>

#include "base/frontend.h"
#include "base/workspace.h"
#include "engine/value.h"
#include "workspace/workspace_state.h"

// Expression files and the current expression, saved whole with their name and modified flag.
namespace orv {

// "Données ORV/EXPRESSION_EN_COURS.EXP" (the text) and "Données ORV/EXPRESSION_EN_COURS.ORV"
// (its name and modified flag, as JSON).
std::filesystem::path current_expression_file();
std::filesystem::path expression_state_file();

// Writes the text to the file (the current expression text file when `path` is empty; a bare
// name goes to "Expressions"), replacing it whole. The failure's description, or nothing.
std::optional<Text> sauvegarder_expression(const Workspace& ws, const Text& expression,
                                           const Text& path);

struct ExpressionLoad {
    Text message;
    bool error = false;
};
// Replaces the input box by the whole file (the current expression text file when `path` is
// empty); the box is left alone when the file cannot be read.
ExpressionLoad charger_expression(const Workspace& ws, Frontend& frontend, const Text& path);

// The state file, written whole; read at start-up (missing or broken: "EXP_SANS_NOM", false).
std::optional<Text> sauvegarder_nom_exp(const Workspace& ws, const WorkspaceState& state);
void charger_nom_exp(const Workspace& ws, WorkspaceState& state);

// What the window shows of the current expression: its label and the two save buttons.
struct ExpressionRow {
    Text label;
    bool save_enabled = false;    // "Sauver EXP"
    bool save_as_enabled = false; // "Sauver EXP sous..."
};

// "Expression / Formule de calcul (NAME) :", NAME followed by "*" when modified; also writes the
// state file.
Text mettre_a_jour_nom_expression(const Workspace& ws, const WorkspaceState& state);
ExpressionRow modif_etat_btn_sauver(const WorkspaceState& state, const Text& box_text);
// Both of the above, from the input box: what every operation below returns.
ExpressionRow expression_row(const Workspace& ws, const WorkspaceState& state, Frontend& frontend);

// A key press that changes the input box (the window's key handler).
ExpressionRow expression_typed(const Workspace& ws, WorkspaceState& state, Frontend& frontend);

// The buttons of the expression row. "RAZ EXP" empties the input box; the window also empties
// the result line and disables "Copier le résultat".
ExpressionRow raz_exp(const Workspace& ws, WorkspaceState& state, Frontend& frontend);
ExpressionRow charger_exp(const Workspace& ws, WorkspaceState& state, Frontend& frontend);
ExpressionRow editer_exp(const Workspace& ws, WorkspaceState& state, Frontend& frontend);
ExpressionRow sauver_exp(const Workspace& ws, WorkspaceState& state, Frontend& frontend);
ExpressionRow sauversous_exp(const Workspace& ws, WorkspaceState& state, Frontend& frontend);
// The question asked by "RAZ EXP" before a modified expression is cleared.
void fenetre_enregistrer(const Workspace& ws, WorkspaceState& state, Frontend& frontend);

} // namespace orv
