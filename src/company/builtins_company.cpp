#include "company/builtins_company.h"

#include <string>

#include "engine/text_form.h"
#include "base/unicode.h"
#include "company/siren_keys.h"

namespace orv {

namespace {

constexpr std::u32string_view syntax_error = U"Erreur syntaxe argument fonction {name}";

struct Identifier {
    Text text;
    std::optional<CallResult> failure;
};

// The identifier as a text without its quotes. A number is refused: 012345678 typed without
// quotes would arrive as 12345678 and be judged on the wrong digits.
Identifier identifier(const BuiltinCall& c, size_t k, std::u32string_view kind) {
    Argument a = c.argument(k, ArgumentReport::evaluation_message);
    if (!a) return {Text(), a.failure};
    if (is_number(a.value))
        return {Text(), c.fail(U"Erreur : {name} : le {kind} doit être écrit entre guillemets, un "
                               U"nombre perd ses zéros de tête (reçu : {value})",
                               {{U"kind", Text(kind)}, {U"value", text_form(a.value)}})};
    return {text_form(unquoted(a.value)), std::nullopt};
}

Text length_of(const Text& text) { return from_ascii(std::to_string(text.size())); }

CallResult wrong_length(const BuiltinCall& c, std::u32string_view pattern, const Text& value) {
    return c.fail(pattern, {{U"value", value}, {U"length", length_of(value)}});
}

constexpr std::u32string_view siren_length =
    U"Erreur : {name} : longueur SIREN {value} doit être de 9 caractères et non de {length}.";

} // namespace

CallResult builtin_verif_clef_siren(const BuiltinCall& c) {
    if (!c.has_args(1))
        return c.fail(U"Erreur : La fonction {name} ne nécessite qu'un seul argument : SIREN");
    Identifier siren = identifier(c, 0, U"SIREN");
    if (siren.failure) return *siren.failure;
    if (siren.text.size() != 9) return wrong_length(c, siren_length, siren.text);
    std::optional<bool> valid = verif_clef_luhn_siren(siren.text);
    if (!valid) return c.fail(syntax_error);
    return {*valid, false};
}

CallResult builtin_verif_clef_siret(const BuiltinCall& c) {
    if (!c.has_args(1))
        return c.fail(U"Erreur : La fonction {name} ne nécessite qu'un seul argument : SIRET");
    Identifier siret = identifier(c, 0, U"SIRET");
    if (siret.failure) return *siret.failure;
    if (siret.text.size() != 14)
        return wrong_length(c,
                            U"Erreur : {name} : longueur SIRET {value} doit être de 14 caractères "
                            U"et non de {length}.",
                            siret.text);
    std::optional<bool> valid = verif_clef_luhn_siret(siret.text);
    if (!valid) return c.fail(syntax_error);
    return {*valid, false};
}

CallResult builtin_calcul_clef_siret(const BuiltinCall& c) {
    if (!c.has_args(1))
        return c.fail(U"Erreur : La fonction {name} ne nécessite qu'un seul argument : SIRET");
    Identifier siret = identifier(c, 0, U"SIRET");
    if (siret.failure) return *siret.failure;
    if (siret.text.size() != 13 && siret.text.size() != 14)
        return wrong_length(c,
                            U"Erreur : {name} : longueur SIRET {value} doit être de 13 (sans clef) "
                            U"ou 14 caractères et non de {length}.",
                            siret.text);
    // With a key already there, it is ignored whatever it is: the key is computed afresh.
    std::optional<int> key = calcul_clef_luhn_siret(std::u32string_view(siret.text).substr(0, 13));
    if (!key) return c.fail(syntax_error);
    return {BigInt(*key), false};
}

CallResult builtin_calcul_siret(const BuiltinCall& c) {
    if (!c.has_args(2))
        return c.fail(
            U"Erreur : La fonction {name} nécessite deux arguments : SIREN et établissement");
    Identifier siren = identifier(c, 0, U"SIREN");
    if (siren.failure) return *siren.failure;
    // Checked before the establishment is evaluated: a wrong SIREN ends the call there.
    if (siren.text.size() != 9) return wrong_length(c, siren_length, siren.text);
    Argument etablissement = c.argument(1, ArgumentReport::evaluation_message);
    if (!etablissement) return *etablissement.failure;
    // A whole number gives its digits (12 becomes 0012); a text is taken without its quotes.
    std::optional<Text> siret = calcul_siret(siren.text, text_form(unquoted(etablissement.value)));
    if (!siret) return c.fail(syntax_error);
    return {U"\"" + *siret + U"\"", false};
}

std::vector<BuiltinEntry> company_builtins() {
    return {
        {U"VERIF_CLEF_SIREN", U"VERIF_CLEF_SIREN[siren]", builtin_verif_clef_siren},
        {U"VERIF_CLEF_SIRET", U"VERIF_CLEF_SIRET[siret]", builtin_verif_clef_siret},
        {U"CALCUL_CLEF_SIRET", U"CALCUL_CLEF_SIRET[siret]", builtin_calcul_clef_siret},
        {U"CALCUL_SIRET", {}, builtin_calcul_siret},
        {U"API_INSEE_AVIS_SIRENE", U"API_INSEE_AVIS_SIRENE[SIRET;chemin_dossier]", {}},
        {U"API_INPI_DOCUMENTS", U"API_INPI_DOCUMENTS[SIREN;chemin_dossier]", {}},
        {U"API_INSEE_DONNEES", {}, {}},
        {U"CALC_POURCINT", U"CALC_POURCINT[nom_fichier_portefeuille;EntMère;nom_fichier_pourcint]",
         {}},
    };
}

} // namespace orv
