#include "engine/dispatcher.h"

#include <string>

#include "engine/builtin_frame.h"
#include "engine/builtins_logic.h"
#include "engine/builtins_text.h"
#include "engine/sequence.h"
#include "engine/text_form.h"
#include "engine/unicode.h"
#include "fec/builtins_fec.h"
#include "fec/builtins_fec_sql.h"
#include "registers/builtins_siren.h"
#include "workspace/builtins_expression.h"
#include "workspace/builtins_text_files.h"
#include "workspace/builtins_text_output.h"

namespace orv {

std::vector<Text> split_arguments(std::u32string_view text) {
    std::vector<Text> args;
    Text current;
    bool inside = false;
    int depth = 0;
    for (char32_t c : text) {
        if (c == U'"') {
            inside = !inside;
        } else if (!inside) {
            if (c == U'[') {
                ++depth;
            } else if (c == U']') {
                --depth;
            } else if (c == U';' && depth == 0) {
                args.push_back(trim(current));
                current.clear();
                continue;
            }
        }
        current.push_back(c);
    }
    if (!current.empty()) args.push_back(trim(current));
    return args;
}

std::span<const Builtin> builtins() {
    // Every built-in name, in dispatch order. A name whose family is not built yet has no
    // function: it is skipped, and the name falls through to the user's functions.
    static const std::vector<Builtin> table = {
        {U"SI", framed<builtin_si>},
        {U"OU", framed<builtin_ou>},
        {U"ET", framed<builtin_et>},
        {U"OUX", framed<builtin_oux>},
        {U"DRC", framed<builtin_drc>},
        {U"ENTVAR", framed<builtin_entvar>},
        {U"BOUCLE_COMPTEUR", framed<builtin_boucle_compteur>},
        {U"NBCAR", framed<builtin_nbcar>},
        {U"REPCAR", framed<builtin_repcar>},
        {U"GAUCHE", framed<builtin_gauche>},
        {U"DROITE", framed<builtin_droite>},
        {U"CAR", framed<builtin_car>},
        {U"ASC", framed<builtin_asc>},
        {U"ABS", framed<builtin_abs>},
        {U"RC", framed<builtin_rc>},
        {U"VERIF_CLEF_SIREN", framed<builtin_verif_clef_siren>},
        {U"VERIF_CLEF_SIRET", framed<builtin_verif_clef_siret>},
        {U"CALCUL_CLEF_SIRET", framed<builtin_calcul_clef_siret>},
        {U"CALCUL_SIRET", framed<builtin_calcul_siret>},
        {U"ENVOI_MEL", nullptr},
        {U"EXP_CHARGER", framed<exp_charger>},
        {U"EXP_LANCER", framed<exp_lancer>},
        {U"EXP_SELECT", framed<exp_select>},
        {U"ARRONDI", framed<builtin_arrondi>},
        {U"SORTIE_TXT", framed<sortie_txt>},
        {U"FEC_SELECT", framed<builtin_fec_select>},
        {U"FEC_CHARGER", framed<builtin_fec_charger>},
        {U"FEC_EXPORT", framed<builtin_fec_export>},
        {U"FEC_EXPORT_LIGNES_NON_COMMUNES", framed<builtin_fec_export_lignes_non_communes>},
        {U"FEC_SQL_EXPORT", framed<builtin_fec_sql_export>},
        {U"FEC_LIBERER", framed<builtin_fec_liberer>},
        {U"FEC_LIBERERTOUT", framed<builtin_fec_liberertout>},
        {U"FEC_RENUMECR", framed<builtin_fec_renumecr>},
        {U"FEC_EXPORT_E258_CAISSE_SLDQUOTID",
         framed<builtin_fec_export_e258_caisse_sldquotid>},
        {U"MULTIFEC_CHARGER", framed<builtin_multifec_charger>},
        {U"FTXT_OUVRE", framed<ftxt_ouvre>},
        {U"FTXT_FERME", framed<ftxt_ferme>},
        {U"FTXT_CREE", framed<ftxt_cree>},
        {U"FTXT_NBENREG", framed<ftxt_nbenreg>},
        {U"FTXT_LIT", framed<ftxt_lit>},
        {U"FTXT_ECRIT", framed<ftxt_ecrit>},
        {U"FTXT_PASSE", framed<ftxt_passe>},
        {U"FTXT_VA", framed<ftxt_va>},
        {U"ACCDB_SQL_EXPORT", nullptr},
        {U"ACCDB_DOSSIER_SQL_EXPORT", nullptr},
        {U"API_INSEE_AVIS_SIRENE", nullptr},
        {U"API_INPI_DOCUMENTS", nullptr},
        {U"API_INSEE_DONNEES", nullptr},
        {U"CALC_POURCINT", nullptr},
    };
    return table;
}

namespace {

CallResult call_user_function(Context& ctx, const Text& name, const std::vector<Text>& args,
                              const FunctionMap& functions, VariableMap& variables) {
    const UserFunction* f = functions.find(name);
    if (!f) return {U"Erreur : Fonction non définie : " + name, true};
    if (args.size() != f->params.size())
        return {U"Erreur : Nombre d'arguments incorrect pour la fonction " + name +
                    U", attendus : " + from_ascii(std::to_string(f->params.size())),
                true};
    if (ctx.depth >= max_call_depth)
        return {U"Erreur dans la fonction " + name + U": plus de " +
                    from_ascii(std::to_string(max_call_depth)) +
                    U" appels imbriqués (la fonction s'appelle-t-elle elle-même sans fin ?)",
                true};
    std::vector<Text> forms;
    forms.reserve(args.size());
    for (const Text& arg : args) {
        EvalResult r = evaluate_expression(ctx, arg, variables, functions);
        if (r.error) return {std::move(r.value), true};
        forms.push_back(text_form(r.value));
    }
    Text formula = f->formula;
    for (size_t k = 0; k < f->params.size(); ++k)
        formula = replace_whole_word(formula, f->params[k], forms[k]);
    EvalResult r = evaluate_expression(ctx, formula, variables, functions);
    return {std::move(r.value), r.error};
}

} // namespace

CallResult evaluate_function(Context& ctx, const Text& name, const std::vector<Text>& args,
                             const FunctionMap& functions, VariableMap& variables) {
    for (const Builtin& b : builtins())
        if (b.name == name && b.run) return b.run(ctx, name, args, functions, variables);
    return call_user_function(ctx, name, args, functions, variables);
}

} // namespace orv
