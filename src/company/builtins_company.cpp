/*
 * Implements the formula functions that check and compute SIREN and SIRET keys, query the company
 * registers and work out interest percentages in a group. A call tests its argument count,
 * evaluates and checks its arguments, then does the work, and the first failure ends it with a
 * message. The web functions also test their settings just before the request. Text arguments are
 * unquoted before use, and a text result such as a SIRET is given quotes again. The table at the
 * end ties each name to its function.
 */
#include "company/builtins_company.h"

#include <new>
#include <string>

#include "base/file_io.h"
#include "base/unicode.h"
#include "company/detail/ownership.h"
#include "company/detail/rne_documents.h"
#include "company/detail/siren_keys.h"
#include "company/detail/sirene.h"
#include "engine/display.h"
#include "engine/export_names.h"
#include "engine/text_form.h"

namespace orv {

namespace {

// For calls that passed the length checks but whose key function returned nothing.
constexpr std::u32string_view syntax_error = U"Erreur syntaxe argument fonction {name}";

// Either the text or a failure: callers must test failure first, since the text is then empty.
struct Identifier {
    Text text;
    std::optional<CallResult> failure;
};

// The identifier as a text without its quotes. A number is refused: 012345678 typed without
// quotes would arrive as 12345678 and be judged on the wrong digits.
Identifier identifier(const BuiltinCall& c, size_t k, std::u32string_view kind) {
    Argument a = c.argument(k, ArgumentReport::evaluation_message);
    // An evaluation failure is passed on unchanged and comes before the test for a number, which
    // needs a value.
    if (!a) return {Text(), a.failure};
    if (is_number(a.value))
        return {Text(), c.fail(U"Erreur : {name} : le {kind} doit être écrit entre guillemets, un "
                               U"nombre perd ses zéros de tête (reçu : {value})",
                               {{U"kind", Text(kind)}, {U"value", text_form(a.value)}})};
    return {unquoted_text(a.value), std::nullopt};
}

// Counts code points, not bytes, so an accented letter counts as one in the message.
Text length_of(const Text& text) { return from_ascii(std::to_string(text.size())); }

// Supplies both the value and its length, the two placeholders that the length messages share.
CallResult wrong_length(const BuiltinCall& c, std::u32string_view pattern, const Text& value) {
    return c.fail(pattern, {{U"value", value}, {U"length", length_of(value)}});
}

constexpr std::u32string_view siren_length =
    U"Erreur : {name} : longueur SIREN {value} doit être de 9 caractères et non de {length}.";

} // namespace

// The length is tested before the key, so that a wrong length gets its own message instead of the
// general syntax error.
CallResult builtin_verif_clef_siren(const BuiltinCall& c) {
    if (!c.has_args(1))
        return c.fail(U"Erreur : La fonction {name} ne nécessite qu'un seul argument : SIREN");
    Identifier siren = identifier(c, 0, U"SIREN");
    if (siren.failure) return *siren.failure;
    if (siren.text.size() != 9) return wrong_length(c, siren_length, siren.text);
    std::optional<bool> valid = verif_clef_luhn_siren(siren.text);
    // An empty optional means that the key could not be judged, which is an error. A wrong key is
    // an ordinary result, false, and must not be confused with it.
    if (!valid) return c.fail(syntax_error);
    return {*valid, false};
}

// Same path as for a SIREN, but on 14 characters, the last one being the key.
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
    // Thirteen characters are a SIRET without its key; both accepted lengths are cut to the same
    // 13 before the computation.
    if (siret.text.size() != 13 && siret.text.size() != 14)
        return wrong_length(c,
                            U"Erreur : {name} : longueur SIRET {value} doit être de 13 (sans clef) "
                            U"ou 14 caractères et non de {length}.",
                            siret.text);
    // With a key already there, it is ignored whatever it is: the key is computed afresh.
    std::optional<int> key = calcul_clef_luhn_siret(std::u32string_view(siret.text).substr(0, 13));
    // Tests whether there is a key, not its value: a computed key of 0 is a valid answer.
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
    // Evaluated directly and not through identifier, which would refuse a number; here a number is
    // allowed.
    Argument etablissement = c.argument(1, ArgumentReport::evaluation_message);
    if (!etablissement) return *etablissement.failure;
    // A whole number gives its digits (12 becomes 0012); a text is taken without its quotes.
    std::optional<Text> siret = calcul_siret(siren.text, unquoted_text(etablissement.value));
    if (!siret) return c.fail(syntax_error);
    // The quotes make the result a text of the language, so its leading zeros survive when it is
    // passed to another function.
    return {U"\"" + *siret + U"\"", false};
}

// ---- The register services and the group structure ---------------------------------------

namespace {

// What the services and the files answered is echoed on one line.
CallResult failed(const BuiltinCall& call, const Text& message) {
    // The message is joined as it stands, not used as a pattern, so braces in a server's answer
    // are not taken for placeholders here. The true marks the result as an error, where direct
    // successes carry false.
    return {U"Erreur : " + call.name + U" : " + one_line(message), true};
}

// A web call refuses to start with a setting it cannot use, naming it.
std::optional<CallResult> refused_web_setting(const BuiltinCall& call) {
    // Only the first refused key is reported; a user with two bad settings meets the second one
    // after correcting the first. A new numeric setting read by the web calls has to be added to
    // this list.
    if (auto refused = refused_setting(
            call.ctx.workspace.settings,
            {"Delai_connexion_secondes", "Delai_total_secondes", "Taille_max_reponse_Mo"}))
        return failed(call, from_utf8(*refused));
    return std::nullopt;
}

} // namespace

// Takes a SIREN or a SIRET and leaves the check of its form to the lookup. A number is not refused
// here, unlike in the key functions.
CallResult builtin_api_insee_donnees(const BuiltinCall& call) {
    if (!call.has_args(1))
        return call.fail(U"Erreur : La fonction {name} nécessite un seul argument : N° SIREN ou N° "
                         U"SIRET.");
    Argument number = call.argument(0, ArgumentReport::evaluation_message);
    if (!number) return *number.failure;
    if (auto refused = refused_web_setting(call)) return *refused;
    return guarded(call, [&]() -> CallResult {
        SireneLookup lookup = API_INSEE_DONNEES_interroger_api_sirene(
            unquoted_text(number.value), call.ctx.workspace.settings, call.ctx.workspace.root);
        // Placed before the ok test, so a lookup that fails after finding this value still leaves
        // it behind. It goes, in quotes, to both the call's variables and the temporary ones of
        // the state; a change to one must be made to the other.
        if (lookup.siren) {
            const Text variable = U"API_INSEE_DONNEES_denominationUniteLegale";
            const Text quoted = U"\"" + *lookup.siren + U"\"";
            call.variables.set(variable, quoted);
            call.ctx.state.variables_temporaires.set(variable, quoted);
        }
        if (!lookup.ok) return failed(call, lookup.message);
        return {U"\"" + lookup.value + U"\"", false};
    });
}

namespace {

// The identifier and the folder of the two download built-ins: both evaluated before anything
// is tested, then the identifier's length (its key is not verified).
struct NumberAndFolder {
    Text number;
    Text folder;
    // To be tested before the other two members are used. A length failure leaves them filled, the
    // earlier failures leave them empty.
    std::optional<CallResult> failure;
};

// Serves both downloads, with kind and length as the only differences. The order decides which
// message wins: argument count, number, folder, control characters in the folder, and length last.
NumberAndFolder number_and_folder(const BuiltinCall& call, std::u32string_view kind,
                                  size_t length) {
    if (!call.has_args(2))
        return {{},
                {},
                call.fail(U"Erreur : La fonction {name} nécessite deux arguments : N° {kind} "
                          U"et chemin dossier.",
                          {{U"kind", Text(kind)}})};
    Argument number = call.argument(0, ArgumentReport::evaluation_message);
    if (!number) return {{}, {}, number.failure};
    Argument folder = call.argument(1, ArgumentReport::evaluation_message);
    if (!folder) return {{}, {}, folder.failure};
    if (auto refused = call.refuse_control_characters(folder.value)) return {{}, {}, refused};
    // An identifier typed without quotes is accepted here. Where it had a leading zero, the length
    // catches it: 012345678 arrives as 12345678, 8 characters instead of 9.
    NumberAndFolder out{unquoted_text(number.value), unquoted_text(folder.value), std::nullopt};
    if (out.number.size() != length)
        out.failure =
            call.fail(U"Erreur : {name} : longueur {kind} {number} doit être de {expected} "
                      U"caractères et non de {length}.",
                      {{U"kind", Text(kind)},
                       {U"number", out.number},
                       {U"expected", from_ascii(std::to_string(length))},
                       {U"length", length_of(out.number)}});
    return out;
}

} // namespace

CallResult builtin_api_insee_avis_sirene(const BuiltinCall& call) {
    NumberAndFolder args = number_and_folder(call, U"SIRET", 14);
    if (args.failure) return *args.failure;
    // Comes after the arguments, so a mistake in the call is reported before a mistake in the
    // settings file.
    if (auto refused = refused_web_setting(call)) return *refused;
    return guarded(call, [&]() -> CallResult {
        std::optional<Text> failure = API_INSEE_AVIS_SIRENE_telecharger(
            args.number, args.folder, call.ctx.workspace.settings, call.ctx.workspace.root);
        // The download returns a reason only when it fails; an empty optional is the success. The
        // message names the requested number, which is why it is built here and not by failed.
        if (failure)
            return {U"Erreur lors de la requête " + call.name + U" " + one_line(args.number) +
                        U" : " + one_line(*failure),
                    true};
        return call.done(call.name + U" : téléchargement avis SIRENE " + args.number +
                         U" effectué.");
    });
}

CallResult builtin_api_inpi_documents(const BuiltinCall& call) {
    NumberAndFolder args = number_and_folder(call, U"SIREN", 9);
    if (args.failure) return *args.failure;
    if (auto refused = refused_web_setting(call)) return *refused;
    return guarded(call, [&]() -> CallResult {
        RneOutcome outcome = API_INPI_DOCUMENTS_telecharger(
            args.number, args.folder, call.ctx.workspace.settings, call.ctx.workspace.root);
        // The outcome's message serves both ways, as the error text here and as the report of what
        // was done below.
        if (!outcome.ok) return failed(call, outcome.message);
        return call.done(call.name + U" : " + outcome.message);
    });
}

// All three arguments are evaluated before any is examined, so an evaluation error in the third
// wins over a bad character in the first.
CallResult builtin_calc_pourcint(const BuiltinCall& call) {
    if (!call.has_args(3))
        return call.fail(U"Erreur : La fonction {name} nécessite trois arguments : "
                         U"nom_fichier_portefeuille, EntMère et nom_fichier_pourcint");
    Argument holdings = call.argument(0, ArgumentReport::evaluation_message);
    if (!holdings) return *holdings.failure;
    Argument mother = call.argument(1, ArgumentReport::evaluation_message);
    if (!mother) return *mother.failure;
    Argument output = call.argument(2, ArgumentReport::evaluation_message);
    if (!output) return *output.failure;
    // Only the two file names are tested; the parent company is a name to look up, not a path.
    for (const Argument* named : {&holdings, &output})
        if (auto refused = call.refuse_control_characters(named->value)) return *refused;
    const Text holdings_name = unquoted_text(holdings.value);
    const Text holdings_txt = with_txt_extension(holdings_name);
    // The last argument is the number of characters the extension added: 4 if "parts" became
    // "parts.txt", 0 if the name was left as it was. The subtraction is unsigned, so the completed
    // name must never be shorter than the given one.
    const std::filesystem::path holdings_file =
        with_extension_case_on_disk(call.ctx.workspace.root, path_from_text(holdings_txt),
                                    holdings_txt.size() - holdings_name.size());
    // Receives the value as evaluated, quotes included, whereas the holdings name is unquoted
    // first.
    const std::filesystem::path output_file = export_path(output.value);
    return guarded(call, [&]() -> CallResult {
        // Both paths are handed over with the workspace root beside them, and the message below
        // shows the output path without that root.
        std::optional<Text> failure = calc_pourcint(holdings_file, unquoted_text(mother.value),
                                                    output_file, call.ctx.workspace.root);
        if (failure) return failed(call, *failure);
        return call.done(call.name + U" : Pourcentages d'intérêt enregistrés dans '" +
                         path_text(output_file) + U"'.");
    });
}

// Each entry holds a name, the form of the call with its arguments in the order the function reads
// them, and the function. Two entries leave the form empty. The functions count their arguments
// themselves, so a new argument means changing the form here, the count test and its message
// together.
std::vector<BuiltinEntry> company_builtins() {
    return {
        {U"VERIF_CLEF_SIREN", U"VERIF_CLEF_SIREN[siren]", builtin_verif_clef_siren},
        {U"VERIF_CLEF_SIRET", U"VERIF_CLEF_SIRET[siret]", builtin_verif_clef_siret},
        {U"CALCUL_CLEF_SIRET", U"CALCUL_CLEF_SIRET[siret]", builtin_calcul_clef_siret},
        {U"CALCUL_SIRET", {}, builtin_calcul_siret},
        {U"API_INSEE_AVIS_SIRENE", U"API_INSEE_AVIS_SIRENE[SIRET;chemin_dossier]",
         builtin_api_insee_avis_sirene},
        {U"API_INPI_DOCUMENTS", U"API_INPI_DOCUMENTS[SIREN;chemin_dossier]",
         builtin_api_inpi_documents},
        {U"API_INSEE_DONNEES", {}, builtin_api_insee_donnees},
        {U"CALC_POURCINT", U"CALC_POURCINT[nom_fichier_portefeuille;EntMère;nom_fichier_pourcint]",
         builtin_calc_pourcint},
    };
}

} // namespace orv
