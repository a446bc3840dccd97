#include "fec/builtins_fec.h"

#include "engine/display.h"
#include "engine/frontend.h"
#include "engine/text_form.h"
#include "engine/trace.h"
#include "engine/unicode.h"
#include "fec/fec_loader.h"
#include "fec/fec_store.h"
#include "fec/table_text.h"

namespace orv {

namespace {

// The text of a value without its double quotes, as the store compares SIREN and periods.
Text unquoted_text(const Value& v) { return text_form(unquoted(v)); }

Text utf8_message(const std::string& s) { return from_utf8(s); }

// The Info message of an effect, already filled in: it must not be expanded a second time.
CallResult done(const BuiltinCall& call, const Text& message) {
    show_info(call.ctx, message);
    return {Text(), false};
}

} // namespace

CallResult builtin_fec_select(const BuiltinCall& call) {
    if (!call.has_args(1))
        return call.fail(U"Erreur : La fonction {name} ne nécessite qu'un seul argument : chemin "
                         U"par défaut du FEC");
    Argument folder = call.argument(0, ArgumentReport::evaluation_message);
    if (!folder) return *folder.failure;
    Text dir = remove_char(text_form(folder.value), U'"');
    std::filesystem::path initial =
        trim(dir).empty() ? call.ctx.session.chemin_Appli : std::filesystem::path(to_utf8(dir));
    auto chosen = call.ctx.frontend.choose_open_file(
        U"Sélectionner le fichier FEC à traiter", initial,
        {{"Fichiers texte", "*.txt"}, {"Tous les fichiers", "*.*"}});
    if (!chosen) return call.fail(U"Fonction {name} : Aucun FEC sélectionné.");
    Text path = replace_all(from_utf8(chosen->string()), U"\\", U"/");
    return {U"\"" + path + U"\"", false};
}

CallResult builtin_fec_charger(const BuiltinCall& call) {
    if (!call.has_args(2))
        return call.fail(U"Erreur : La fonction {name} nécessite deux arguments : chemin_fchier "
                         U"et version");
    Argument path = call.argument(0, ArgumentReport::evaluation_message);
    if (!path) return *path.failure;
    Argument version = call.argument(1, ArgumentReport::evaluation_message);
    if (!version) return *version.failure;
    return fec_charger(call.ctx, text_form(unquoted(path.value)), version.value);
}

CallResult builtin_fec_export(const BuiltinCall& call) {
    if (!call.has_args(1))
        return call.fail(U"Erreur : La fonction {name} nécessite qu'un seul argument : nom_fchier");
    Argument name = call.argument(0, ArgumentReport::evaluation_message);
    if (!name) return *name.failure;
    const std::filesystem::path path = export_path(name.value);
    TableTextResult r =
        export_table_text(multifec_of(call.ctx.session), nullptr, path, TableTextOptions{});
    if (!r.ok) return {utf8_message(table_text_failure(r, path)), true};
    return call.info(U"{name} : données FEC exportées avec succès.");
}

CallResult builtin_fec_export_lignes_non_communes(const BuiltinCall& call) {
    if (!call.has_args(1))
        return call.fail(U"Erreur : La fonction {name} nécessite qu'un seul argument : nom_fchier");
    Argument name = call.argument(0, ArgumentReport::evaluation_message);
    if (!name) return *name.failure;
    const std::filesystem::path path = export_path(name.value);
    const FecTable& table = multifec_of(call.ctx.session);
    if (table.columns().empty()) return call.fail(U"Erreur : {name} : MULTIFEC est vide.");
    trace("multifec contient : " + std::to_string(table.rows()) + " lignes");
    std::vector<uint8_t> selected = lines_without_twin(table);
    size_t count = 0;
    for (uint8_t s : selected) count += s;
    trace("LIGNES NON COMMUNES : " + std::to_string(count) + " lignes");
    TableTextOptions options;
    options.latin1 = false;
    TableTextResult r = export_table_text(table, &selected, path, options);
    if (!r.ok) return {utf8_message(table_text_failure(r, path)), true};
    return done(
        call,
        call.message(
            U"{name} : export des lignes non communes réalisé dans {nom_fichier} avec succès.",
            {{U"nom_fichier", from_utf8(path.string())}}));
}

CallResult builtin_fec_liberer(const BuiltinCall& call) {
    if (!call.has_args(2))
        return call.fail(U"Erreur : La fonction {name} nécessite deux arguments : SIREN et AAAAMM");
    Argument siren = call.argument(0, ArgumentReport::evaluation_message);
    if (!siren) return *siren.failure;
    Argument period = call.argument(1, ArgumentReport::evaluation_message);
    if (!period) return *period.failure;
    Text s = unquoted_text(siren.value), p = unquoted_text(period.value);
    fec_liberer(multifec_of(call.ctx.session), to_utf8(s), to_utf8(p));
    return done(call, call.message(U"{name} : données FEC {SIREN}-{AAAAMM} supprimées.",
                                   {{U"SIREN", s}, {U"AAAAMM", p}}));
}

CallResult builtin_fec_liberertout(const BuiltinCall& call) {
    if (!call.has_args(0))
        return call.fail(U"Erreur : La fonction {name} ne nécessite aucun argument.");
    multifec_of(call.ctx.session).clear();
    return call.info(U"{name} : données FEC supprimées.");
}

CallResult builtin_multifec_charger(const BuiltinCall& call) {
    if (!call.has_args(1))
        return call.fail(U"Erreur : La fonction {name} nécessite qu'un seul argument : nom_fchier");
    Argument arg = call.argument(0, ArgumentReport::evaluation_message);
    if (!arg) return *arg.failure;
    Text name = slashed_unquoted(arg.value);
    if (name.empty()) return call.fail(U"Erreur : {name} : Aucun fichier spécifié");
    name = with_txt_extension(std::move(name));
    const std::filesystem::path path(to_utf8(name));
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec))
        return call.fail(U"Erreur : {name} : Le fichier {nom_fichier} n'existe pas.",
                         {{U"nom_fichier", name}});
    MultiFecRead read = read_multifec_file(path);
    if (!read.refusal.empty()) return {utf8_message(read.refusal), true};
    if (!read.table)
        return call.fail(U"Erreur lors du chargement du fichier (fonction {name}) : {e}",
                         {{U"e", from_utf8(read.error)}});
    const size_t added = read.table->rows();
    try {
        multifec_of(call.ctx.session).append(std::move(*read.table));
    } catch (const std::exception& e) {
        return call.fail(U"Erreur lors de la concaténation des données : {e}",
                         {{U"e", from_utf8(e.what())}});
    }
    return done(call, call.message(U"{name} : MULTIFEC chargé avec succès : {n} lignes ajoutées.",
                                   {{U"n", from_ascii(std::to_string(added))}}));
}

} // namespace orv
