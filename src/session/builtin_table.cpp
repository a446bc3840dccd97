/*
 * Puts the built-in functions supplied by several families into two fixed orders, one for dispatch
 * and one for display. Both assemble_builtins and catalogue walk their own name list and look each
 * name up with find_entry, so the order of the families does not affect the order of the result.
 * The lists are independent: a name such as CALCUL_SIRET, present only in dispatch_order, gets a
 * table entry but is not displayed. An entry whose name is in neither list is ignored, so a new
 * function must be added here too.
 */
#include "session/detail/builtin_table.h"

#include "engine/engine_builtins.h"

namespace orv {

namespace {

// The order in which the dispatcher tries the names.
constexpr std::u32string_view dispatch_order[] = {
    U"SI",
    U"OU",
    U"ET",
    U"OUX",
    U"DRC",
    U"ENTVAR",
    U"BOUCLE_COMPTEUR",
    U"NBCAR",
    U"REPCAR",
    U"GAUCHE",
    U"DROITE",
    U"CAR",
    U"ASC",
    U"ABS",
    U"RC",
    U"VERIF_CLEF_SIREN",
    U"VERIF_CLEF_SIRET",
    U"CALCUL_CLEF_SIRET",
    U"CALCUL_SIRET",
    U"ENVOI_MEL",
    U"EXP_CHARGER",
    U"EXP_LANCER",
    U"EXP_SELECT",
    U"ARRONDI",
    U"SORTIE_TXT",
    U"FEC_SELECT",
    U"FEC_CHARGER",
    U"FEC_EXPORT",
    U"FEC_EXPORT_LIGNES_NON_COMMUNES",
    U"FEC_SQL_EXPORT",
    U"FEC_LIBERER",
    U"FEC_LIBERERTOUT",
    U"FEC_RENUMECR",
    U"FEC_EXPORT_E258_CAISSE_SLDQUOTID",
    U"MULTIFEC_CHARGER",
    U"FEC_CONTROLER",
    U"FTXT_OUVRE",
    U"FTXT_FERME",
    U"FTXT_CREE",
    U"FTXT_NBENREG",
    U"FTXT_LIT",
    U"FTXT_ECRIT",
    U"FTXT_PASSE",
    U"FTXT_VA",
    U"ACCDB_SQL_EXPORT",
    U"ACCDB_DOSSIER_SQL_EXPORT",
    U"API_INSEE_AVIS_SIRENE",
    U"API_INPI_DOCUMENTS",
    U"API_INSEE_DONNEES",
    U"CALC_POURCINT",
};

// The order of the "Fonctions" list. Not strictly alphabetical (CALC_POURCINT before
// CALCUL_CLEF_SIRET, RC before OU): users know the list in this order.
constexpr std::u32string_view catalogue_order[] = {
    U"ABS",
    U"ACCDB_SQL_EXPORT",
    U"API_INPI_DOCUMENTS",
    U"API_INSEE_AVIS_SIRENE",
    U"ARRONDI",
    U"ASC",
    U"BOUCLE_COMPTEUR",
    U"CALC_POURCINT",
    U"CALCUL_CLEF_SIRET",
    U"CAR",
    U"DRC",
    U"DROITE",
    U"ENTVAR",
    U"ENVOI_MEL",
    U"ET",
    U"EXP_CHARGER",
    U"EXP_LANCER",
    U"EXP_SELECT",
    U"FEC_CHARGER",
    U"FEC_CONTROLER",
    U"FEC_EXPORT",
    U"FEC_EXPORT_E258_CAISSE_SLDQUOTID",
    U"FEC_EXPORT_LIGNES_NON_COMMUNES",
    U"FEC_LIBERER",
    U"FEC_LIBERERTOUT",
    U"FEC_RENUMECR",
    U"FEC_SELECT",
    U"FEC_SQL_EXPORT",
    U"FTXT_CREE",
    U"FTXT_ECRIT",
    U"FTXT_FERME",
    U"FTXT_LIT",
    U"FTXT_NBENREG",
    U"FTXT_OUVRE",
    U"FTXT_PASSE",
    U"FTXT_VA",
    U"GAUCHE",
    U"MULTIFEC_CHARGER",
    U"NBCAR",
    U"RC",
    U"OU",
    U"OUX",
    U"REPCAR",
    U"RSP_FS",
    U"SI",
    U"SORTIE_TXT",
    U"VERIF_CLEF_SIREN",
    U"VERIF_CLEF_SIRET",
};

// If two families supply the same name, the earlier family wins. The pointer refers into
// `families` and is valid only while those vectors stay unchanged.
const BuiltinEntry* find_entry(const std::vector<std::vector<BuiltinEntry>>& families,
                               std::u32string_view name) {
    for (const auto& family : families)
        for (const BuiltinEntry& entry : family)
            if (entry.name == name) return &entry;
    return nullptr;
}

} // namespace

BuiltinTable assemble_builtins(const std::vector<std::vector<BuiltinEntry>>& families) {
    std::vector<BuiltinEntry> table;
    for (std::u32string_view name : dispatch_order) {
        const BuiltinEntry* entry = find_entry(families, name);
        // The entry is copied, so the table does not depend on `families` afterwards. A name
        // without an entry gets an empty one, which keeps the table the same length and order as
        // dispatch_order.
        table.push_back(entry ? *entry : BuiltinEntry{name, {}, {}});
    }
    return BuiltinTable(std::move(table));
}

std::vector<Text> catalogue(const std::vector<std::vector<BuiltinEntry>>& families) {
    std::vector<Text> signatures;
    for (std::u32string_view name : catalogue_order) {
        const BuiltinEntry* entry = find_entry(families, name);
        // A reserved name is not offered: choosing it would only give an error.
        if (!entry || entry->signature.empty()) continue;
        // A name counts as callable if its entry has a function or if fonctions_de_base2 lists it.
        // The second test keeps names whose entry has a signature but no function of its own.
        if (entry->run || fonctions_de_base2().contains(Text(name)))
            signatures.emplace_back(entry->signature);
    }
    return signatures;
}

} // namespace orv
