/*
 * Holds two fixed tables, each built on the first call and then shared by reference for the rest
 * of the program. One lists signatures as display text, the other maps a name to parameters and a
 * formula. They meet in RSP_FS, present in both: its parameters must keep the same names and order
 * in each.
 */
#include "engine/catalogue.h"

namespace orv {

// The views point at string literals, so they stay valid without anyone owning the text.
const std::vector<std::u32string_view>& fonctions_de_base() {
    // Not strictly alphabetical (CALC_POURCINT before CALCUL_CLEF_SIRET, RC before OU): users
    // know the list in this order.
    static const std::vector<std::u32string_view> entries = {
        U"ABS[nombre]",
        U"ACCDB_SQL_EXPORT[bdd_access;requete_sql;nom_fichier_export]",
        U"API_INPI_DOCUMENTS[SIREN;chemin_dossier]",
        U"API_INSEE_AVIS_SIRENE[SIRET;chemin_dossier]",
        U"ARRONDI[nombre;nb_décimales]",
        U"ASC[chaine]",
        U"BOUCLE_COMPTEUR[variable;début;fin;pas;expression]",
        U"CALC_POURCINT[nom_fichier_portefeuille;EntMère;nom_fichier_pourcint]",
        U"CALCUL_CLEF_SIRET[siret]",
        U"CAR[code_ASCII]",
        U"DRC[variable]",
        U"DROITE[chaîne;longueur]",
        U"ENTVAR[libellé;variable]",
        U"ENVOI_MEL[fichier_identifiants_mel; mel_dest;CC;CCI;objet;corps_message;pj]",
        U"ET[condtion1;condition2;...]",
        U"EXP_CHARGER[chemin_fichier]",
        U"EXP_LANCER[chemin_fichier]",
        U"EXP_SELECT[chemin_par_défaut]",
        U"FEC_CHARGER[chemin_fichier;version]",
        U"FEC_EXPORT[nom_fichier]",
        U"FEC_EXPORT_E258_CAISSE_SLDQUOTID[nom_fichier_export]",
        U"FEC_EXPORT_LIGNES_NON_COMMUNES[nom_fichier]",
        U"FEC_LIBERER[SIREN;AAAAMM]",
        U"FEC_LIBERERTOUT[]",
        U"FEC_RENUMECR[nom_fec]",
        U"FEC_SELECT[chemin_par_défaut]",
        U"FEC_SQL_EXPORT[requête;nom_fichier]",
        U"FTXT_CREE[ id_fichier;chemin_fichier]",
        U"FTXT_ECRIT[id_fichier;chaîne]",
        U"FTXT_FERME[id_fichier]",
        U"FTXT_LIT[id_fichier]",
        U"FTXT_NBENREG[id_fichier]",
        U"FTXT_OUVRE[id_fichier;chemin_fichier]",
        U"FTXT_PASSE[id_fichier]",
        U"FTXT_VA[id_fichier;num_enreg]",
        U"GAUCHE[chaîne;longueur]",
        U"MULTIFEC_CHARGER[chemin_fichier]",
        U"NBCAR[chaîne]",
        U"RC[nombre]",
        U"OU[condtion1;condition2;...]",
        U"OUX[condtion1;condition2]",
        U"REPCAR[chaîne;Nombre]",
        U"RSP_FS[B;Rému;C;S;VA;Taux_ForfSoc;Taux_IS]",
        U"SI[condition;action1;action2]",
        U"SORTIE_TXT[ligne]",
        U"VERIF_CLEF_SIREN[siren]",
        U"VERIF_CLEF_SIRET[siret]",
    };
    return entries;
}

// Parameters are matched to arguments by position, so their order is part of the function's
// meaning. For B 1000, Rému 100, C 2, S 50, VA 100 and rates 0.2 and 0.25, the upper part is
// 800*0.5*50/100 = 200, the lower 1+0.2*0.375*0.5 = 1.0375, and the result about 192.77. VA
// divides in both parts, so it cannot be 0.
const FunctionMap& fonctions_de_base2() {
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
