#include "company/builtins_company.h"

#include <new>

#include "company/ownership.h"
#include "company/rne_documents.h"
#include "company/sirene.h"
#include "engine/display.h"
#include "engine/text_form.h"
#include "engine/unicode.h"
#include "fec/fec_store.h"
#include "settings/settings.h"
#include "workspace/file_io.h"

namespace orv {

namespace {

Text text_argument(const Value& v) { return text_form(unquoted(v)); }

Text length_of(const Text& text) { return from_ascii(std::to_string(text.size())); }

CallResult failed(const BuiltinCall& call, const Text& message) {
    return {U"Erreur : " + call.name + U" : " + message, true};
}

CallResult done(const BuiltinCall& call, const Text& message) {
    show_info(call.ctx, message);
    return {Text(), false};
}

// No library exception may end an evaluation; memory exhaustion included.
template <class F> CallResult guarded(const BuiltinCall& call, F&& body) {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return failed(call, U"mémoire insuffisante.");
    } catch (const std::exception&) {
        return failed(call, U"erreur interne inattendue.");
    }
}

} // namespace

CallResult builtin_api_insee_donnees(const BuiltinCall& call) {
    if (!call.has_args(1))
        return call.fail(U"Erreur : La fonction {name} nécessite un seul argument : N° SIREN ou N° "
                         U"SIRET.");
    Argument number = call.argument(0, ArgumentReport::evaluation_message);
    if (!number) return *number.failure;
    return guarded(call, [&]() -> CallResult {
        SireneLookup lookup = API_INSEE_DONNEES_interroger_api_sirene(
            text_argument(number.value), load_settings(), call.ctx.session.chemin_Appli);
        if (lookup.siren) {
            const Text variable = U"API_INSEE_DONNEES_denominationUniteLegale";
            const Text quoted = U"\"" + *lookup.siren + U"\"";
            call.variables.set(variable, quoted);
            call.ctx.session.variables_temporaires.set(variable, quoted);
        }
        if (!lookup.ok) return failed(call, lookup.message);
        return {U"\"" + lookup.value + U"\"", false};
    });
}

CallResult builtin_api_insee_avis_sirene(const BuiltinCall& call) {
    if (!call.has_args(2))
        return call.fail(U"Erreur : La fonction {name} nécessite deux arguments : N° SIRET et "
                         U"chemin dossier.");
    Argument siret_arg = call.argument(0, ArgumentReport::evaluation_message);
    if (!siret_arg) return *siret_arg.failure;
    Argument folder_arg = call.argument(1, ArgumentReport::evaluation_message);
    if (!folder_arg) return *folder_arg.failure;
    const Text siret = text_argument(siret_arg.value);
    if (siret.size() != 14)
        return call.fail(U"Erreur : {name} : longueur SIRET {siret} doit être de 14 caractères et "
                         U"non de {length}.",
                         {{U"siret", siret}, {U"length", length_of(siret)}});
    return guarded(call, [&]() -> CallResult {
        std::optional<Text> failure = API_INSEE_AVIS_SIRENE_telecharger(
            siret, text_argument(folder_arg.value), load_settings(), call.ctx.session.chemin_Appli);
        if (failure)
            return {U"Erreur lors de la requête " + call.name + U" " + siret + U" : " + *failure,
                    true};
        return done(call, call.name + U" : téléchargement avis SIRENE " + siret + U" effectué.");
    });
}

CallResult builtin_api_inpi_documents(const BuiltinCall& call) {
    if (!call.has_args(2))
        return call.fail(U"Erreur : La fonction {name} nécessite deux arguments : N° SIREN et "
                         U"chemin dossier.");
    Argument siren_arg = call.argument(0, ArgumentReport::evaluation_message);
    if (!siren_arg) return *siren_arg.failure;
    Argument folder_arg = call.argument(1, ArgumentReport::evaluation_message);
    if (!folder_arg) return *folder_arg.failure;
    const Text siren = text_argument(siren_arg.value);
    if (siren.size() != 9)
        return call.fail(U"Erreur : {name} : longueur SIREN {siren} doit être de 9 caractères et "
                         U"non de {length}.",
                         {{U"siren", siren}, {U"length", length_of(siren)}});
    return guarded(call, [&]() -> CallResult {
        RneOutcome outcome = API_INPI_DOCUMENTS_telecharger(
            siren, text_argument(folder_arg.value), load_settings(), call.ctx.session.chemin_Appli);
        if (!outcome.ok) return failed(call, outcome.message);
        return done(call, call.name + U" : " + outcome.message);
    });
}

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
    const std::filesystem::path holdings_file =
        path_from_text(with_txt_extension(text_argument(holdings.value)));
    const std::filesystem::path output_file = export_path(output.value);
    return guarded(call, [&]() -> CallResult {
        std::optional<Text> failure = calc_pourcint(holdings_file, text_argument(mother.value),
                                                    output_file, call.ctx.session.chemin_Appli);
        if (failure) return failed(call, *failure);
        return done(call, call.name + U" : Pourcentages d'intérêt enregistrés dans '" +
                              path_text(output_file) + U"'.");
    });
}

} // namespace orv
