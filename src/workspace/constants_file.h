#pragma once

#include <array>
#include <string_view>
#include <vector>

#include "base/frontend.h"
#include "base/workspace.h"
#include "engine/value.h"

// The user's constants-and-functions file: creating it, and editing it in the text editor.
namespace orv {

// What a new constants-and-functions file holds, so that the user sees the syntax at once.
inline constexpr std::array<std::u32string_view, 6> default_constants_lines = {
    U"' Ce fichier contient les constantes et fonctions",
    U"TxTVA_TN=20%",
    U"TxTVA_TR=TxTVA_TN/2",
    U"Calcul_TTC[Base;Taux]=Base*(1+Taux)",
    U"FonctionA[x]=x^2",
    U"FonctionB[y]=FonctionA[y]+10",
};

// The list "Fonctions": the heads of the file's function lines, then every signature of the
// built-in catalogue.
std::vector<Text> load_functions_from_file(const Workspace& ws, const std::vector<Text>& catalogue);

// The list "Constantes": the names of the file's constants, then RMn for each register in use.
std::vector<Text> load_variables_from_file(const Workspace& ws);

// "Éditer les constantes et fonctions personnalisées": creates the file when missing, then opens
// it in the text editor and waits. The window refreshes both lists afterwards.
void edit_variables(const Workspace& ws, Frontend& frontend);

} // namespace orv
