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

namespace {

// The identifier and the folder of the two download built-ins: both evaluated before anything
// is tested, then the identifier's length (its key is not verified).
struct NumberAndFolder {
    Text number;
    Text folder;
    std::optional<CallResult> failure;
};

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
    NumberAndFolder out{text_argument(number.value), text_argument(folder.value), std::nullopt};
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
    return guarded(call, [&]() -> CallResult {
        std::optional<Text> failure = API_INSEE_AVIS_SIRENE_telecharger(
            args.number, args.folder, load_settings(), call.ctx.session.chemin_Appli);
        if (failure)
            return {U"Erreur lors de la requête " + call.name + U" " + args.number + U" : " +
                        *failure,
                    true};
        return done(call,
                    call.name + U" : téléchargement avis SIRENE " + args.number + U" effectué.");
    });
}

CallResult builtin_api_inpi_documents(const BuiltinCall& call) {
    NumberAndFolder args = number_and_folder(call, U"SIREN", 9);
    if (args.failure) return *args.failure;
    return guarded(call, [&]() -> CallResult {
        RneOutcome outcome = API_INPI_DOCUMENTS_telecharger(
            args.number, args.folder, load_settings(), call.ctx.session.chemin_Appli);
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
