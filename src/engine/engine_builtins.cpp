/*
 * Supplies the language's own functions in two forms: table rows that pair a name and a signature
 * with C++ code, and functions written as formulas. RSP_FS appears in both: its row carries the
 * signature with an empty `run`, and its formula sits in the map of fonctions_de_base2.
 */
#include "engine/engine_builtins.h"

#include "engine/builtin_frame.h"
#include "engine/detail/builtins_logic.h"
#include "engine/detail/builtins_text.h"

namespace orv {

namespace {

// The function is a template argument, so each row wraps a plain function pointer and binds no
// state. Name and signature are kept as views, so they must outlive the table, as string literals
// do.
template <CallResult (*F)(const BuiltinCall&)>
BuiltinEntry entry(std::u32string_view name, std::u32string_view signature) {
    return {name, signature, F};
}

} // namespace

// Row order matters once these rows are in a BuiltinTable, where the first entry of a name wins.
// The signatures are display text: changing one does not change how the built-in reads its
// arguments.
std::vector<BuiltinEntry> engine_builtins() {
    return {
        entry<builtin_si>(U"SI", U"SI[condition;action1;action2]"),
        entry<builtin_ou>(U"OU", U"OU[condtion1;condition2;...]"),
        entry<builtin_et>(U"ET", U"ET[condtion1;condition2;...]"),
        entry<builtin_oux>(U"OUX", U"OUX[condtion1;condition2]"),
        entry<builtin_drc>(U"DRC", U"DRC[variable]"),
        entry<builtin_entvar>(U"ENTVAR", U"ENTVAR[libellé;variable]"),
        entry<builtin_boucle_compteur>(U"BOUCLE_COMPTEUR",
                                       U"BOUCLE_COMPTEUR[variable;début;fin;pas;expression]"),
        entry<builtin_nbcar>(U"NBCAR", U"NBCAR[chaîne]"),
        entry<builtin_repcar>(U"REPCAR", U"REPCAR[chaîne;Nombre]"),
        entry<builtin_gauche>(U"GAUCHE", U"GAUCHE[chaîne;longueur]"),
        entry<builtin_droite>(U"DROITE", U"DROITE[chaîne;longueur]"),
        entry<builtin_car>(U"CAR", U"CAR[code_ASCII]"),
        entry<builtin_asc>(U"ASC", U"ASC[chaine]"),
        entry<builtin_abs>(U"ABS", U"ABS[nombre]"),
        entry<builtin_rc>(U"RC", U"RC[nombre]"),
        entry<builtin_arrondi>(U"ARRONDI", U"ARRONDI[nombre;nb_décimales]"),
        // A formula function: offered in the list, run as if the user had defined it.
        {U"RSP_FS", U"RSP_FS[B;Rému;C;S;VA;Taux_ForfSoc;Taux_IS]", {}},
    };
}

// The map is built on the first call and lives until the program ends, so the returned reference
// stays valid.
const FunctionMap& fonctions_de_base2() {
    // The parameters must keep the names and order of the RSP_FS signature in engine_builtins.
    // With B=1000, Rému=2000, C=0.05, S=400, VA=800, Taux_ForfSoc=0.2 and Taux_IS=0.25, the
    // formula gives 225/1.0375, about 216.87. VA is a divisor in both halves, so it must not be
    // zero.
    static const FunctionMap functions = [] {
        FunctionMap m;
        // Employee profit-sharing reserve, net of the social levy on it.
        m.set(U"RSP_FS",
              UserFunction{{U"B", U"Rému", U"C", U"S", U"VA", U"Taux_ForfSoc", U"Taux_IS"},
                           U"((B-Rému*C)*0.5*S/VA)/(1+Taux_ForfSoc*((1-Taux_IS)/2)*S/VA)"});
        return m;
    }();
    return functions;
}

} // namespace orv
