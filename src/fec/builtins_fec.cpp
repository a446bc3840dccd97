/*
 * Implements the built-ins that fill, export and empty the MULTIFEC table, plus the file chooser,
 * and registers them with those defined in the check, renumbering and SQL parts. A call first
 * checks its number of arguments, then evaluates them from left to right and returns the first
 * failure as its result. Names of files to load or export are also refused if they hold control
 * characters, before a path is built from them. The table is reached through multifec_of on the
 * FecState that fec_builtins binds to the functions that need it.
 */
#include "fec/builtins_fec.h"

#include "base/file_io.h"
#include "base/frontend.h"
#include "base/trace.h"
#include "base/unicode.h"
#include "engine/display.h"
#include "engine/text_form.h"
#include "fec/check/builtins_fec_check.h"
#include "fec/export/table_text.h"
#include "fec/fec_store.h"
#include "fec/load/fec_loader.h"
#include "fec/renum/builtins_fec_cash.h"
#include "fec/renum/builtins_fec_renum.h"
#include "fec/sql/builtins_fec_sql.h"

namespace orv {

namespace {

Text utf8_message(const std::string& s) { return from_utf8(s); }

} // namespace

// Opens the file chooser at the folder given and returns the chosen path between double quotes,
// with forward slashes. Quotes in the argument are removed first, since they are not part of the
// folder's name.
CallResult builtin_fec_select(const BuiltinCall& call) {
    if (!call.has_args(1))
        return call.fail(U"Erreur : La fonction {name} ne nécessite qu'un seul argument : chemin "
                         U"par défaut du FEC");
    Argument folder = call.argument(0, ArgumentReport::evaluation_message);
    if (!folder) return *folder.failure;
    Text dir = remove_char(text_form(folder.value), U'"');
    // A blank argument opens the chooser at the workspace root.
    std::filesystem::path initial =
        trim(dir).empty() ? call.ctx.workspace.root : std::filesystem::path(to_utf8(dir));
    auto chosen = call.ctx.frontend.choose_open_file(
        U"Sélectionner le fichier FEC à traiter", initial,
        {{"Fichiers texte", "*.txt"}, {"Tous les fichiers", "*.*"}});
    // Closing the chooser without a choice ends the call through fail, so no empty path is
    // returned.
    if (!chosen) return call.fail(U"Fonction {name} : Aucun FEC sélectionné.");
    Text path = replace_all(from_utf8(chosen->string()), U"\\", U"/");
    return {U"\"" + path + U"\"", false};
}

// Checks and unquotes the path here, then leaves the loading and its messages to fec_charger. The
// version is passed on as a value, not turned into text.
CallResult builtin_fec_charger(FecState& fec, const BuiltinCall& call) {
    if (!call.has_args(2))
        return call.fail(U"Erreur : La fonction {name} nécessite deux arguments : chemin_fchier "
                         U"et version");
    Argument path = call.argument(0, ArgumentReport::evaluation_message);
    if (!path) return *path.failure;
    Argument version = call.argument(1, ArgumentReport::evaluation_message);
    if (!version) return *version.failure;
    if (auto refused = call.refuse_control_characters(path.value)) return *refused;
    return fec_charger(fec, call.ctx, unquoted_text(path.value), version.value);
}

CallResult builtin_fec_export(FecState& fec, const BuiltinCall& call) {
    if (!call.has_args(1))
        return call.fail(U"Erreur : La fonction {name} nécessite qu'un seul argument : nom_fchier");
    Argument name = call.argument(0, ArgumentReport::evaluation_message);
    if (!name) return *name.failure;
    if (auto refused = call.refuse_control_characters(name.value)) return *refused;
    // This path is kept for messages; workspace.at turns it into the place where the file is
    // written.
    const std::filesystem::path path = export_path(name.value);
    const FecTable& table = multifec_of(fec);
    // The step is a named object so that it lives until the function returns; a temporary would
    // end on this line. The export below advances the same progress object through its options.
    ProgressStep step(call.ctx.state.progress, U"Export", table.rows());
    TableTextOptions options;
    options.progress = &call.ctx.state.progress;
    // The null pointer stands where the export of unmatched lines passes its row marks: no
    // selection is applied here.
    TableTextResult r = export_table_text(table, nullptr, call.ctx.workspace.at(path), options);
    if (!r.ok) return {utf8_message(table_text_failure(r, path)), true};
    return call.info(U"{name} : données FEC exportées avec succès.");
}

// Works like FEC_EXPORT, except that lines_without_twin first marks the lines to keep, and the
// marks go to the export together with the unchanged table.
CallResult builtin_fec_export_lignes_non_communes(FecState& fec, const BuiltinCall& call) {
    if (!call.has_args(1))
        return call.fail(U"Erreur : La fonction {name} nécessite qu'un seul argument : nom_fchier");
    Argument name = call.argument(0, ArgumentReport::evaluation_message);
    if (!name) return *name.failure;
    if (auto refused = call.refuse_control_characters(name.value)) return *refused;
    const std::filesystem::path path = export_path(name.value);
    const FecTable& table = multifec_of(fec);
    // The test is on columns, not rows: a table that has columns but no lines goes on to the
    // export.
    if (table.columns().empty()) return call.fail(U"Erreur : {name} : MULTIFEC est vide.");
    trace("multifec contient : " + std::to_string(table.rows()) + " lignes");
    std::vector<uint8_t> selected = lines_without_twin(table);
    size_t count = 0;
    // The marks are added up as numbers, so the total is a count of lines as long as a mark is 0
    // or 1.
    for (uint8_t s : selected) count += s;
    trace("LIGNES NON COMMUNES : " + std::to_string(count) + " lignes");
    ProgressStep step(call.ctx.state.progress, U"Export", table.rows());
    TableTextOptions options;
    // Set explicitly, whereas FEC_EXPORT leaves this option at its default.
    options.latin1 = false;
    options.progress = &call.ctx.state.progress;
    TableTextResult r = export_table_text(table, &selected, call.ctx.workspace.at(path), options);
    if (!r.ok) return {utf8_message(table_text_failure(r, path)), true};
    return call.done(call.message(
        U"{name} : export des lignes non communes réalisé dans {nom_fichier} avec succès.",
        {{U"nom_fichier", from_utf8(path.string())}}));
}

// Both arguments are unquoted once; the same texts select what to remove, as UTF-8, and fill the
// confirmation. That message repeats the request and does not say how many lines went.
CallResult builtin_fec_liberer(FecState& fec, const BuiltinCall& call) {
    if (!call.has_args(2))
        return call.fail(U"Erreur : La fonction {name} nécessite deux arguments : SIREN et AAAAMM");
    Argument siren = call.argument(0, ArgumentReport::evaluation_message);
    if (!siren) return *siren.failure;
    Argument period = call.argument(1, ArgumentReport::evaluation_message);
    if (!period) return *period.failure;
    Text s = unquoted_text(siren.value), p = unquoted_text(period.value);
    fec_liberer(multifec_of(fec), to_utf8(s), to_utf8(p));
    return call.done(call.message(U"{name} : données FEC {SIREN}-{AAAAMM} supprimées.",
                                  {{U"SIREN", s}, {U"AAAAMM", p}}));
}

CallResult builtin_fec_liberertout(FecState& fec, const BuiltinCall& call) {
    if (!call.has_args(0))
        return call.fail(U"Erreur : La fonction {name} ne nécessite aucun argument.");
    // clear acts on the shared table itself, so later calls that reach it through the same
    // FecState find it emptied.
    multifec_of(fec).clear();
    return call.info(U"{name} : données FEC supprimées.");
}

// Reads the file into a table of its own and appends it to MULTIFEC only once the read has
// succeeded, so a missing or refused file leaves the loaded entries as they were.
CallResult builtin_multifec_charger(FecState& fec, const BuiltinCall& call) {
    if (!call.has_args(1))
        return call.fail(U"Erreur : La fonction {name} nécessite qu'un seul argument : nom_fchier");
    Argument arg = call.argument(0, ArgumentReport::evaluation_message);
    if (!arg) return *arg.failure;
    if (auto refused = call.refuse_control_characters(arg.value)) return *refused;
    Text name = slashed_unquoted(arg.value);
    // Tested before the extension is added; afterwards an empty name could no longer be told apart
    // from a real one.
    if (name.empty()) return call.fail(U"Erreur : {name} : Aucun fichier spécifié");
    const Text completed = with_txt_extension(name);
    // The last argument is the number of characters the extension added: "compta" completed to
    // "compta.txt" gives 10 - 6 = 4, and a name returned unchanged gives 0.
    const std::filesystem::path path = with_extension_case_on_disk(
        call.ctx.workspace.root, path_from_text(completed), completed.size() - name.size());
    // From here on the name is the one found on disk, so the message below shows the path that was
    // really looked for.
    name = path_text(path);
    std::error_code ec;
    // With an error code the test does not throw; a path that cannot be examined counts as no
    // regular file and gets the same message.
    if (!std::filesystem::is_regular_file(call.ctx.workspace.at(path), ec))
        return call.fail(U"Erreur : {name} : Le fichier {nom_fichier} n'existe pas.",
                         {{U"nom_fichier", name}});
    MultiFecRead read = read_multifec_file(call.ctx.workspace.at(path));
    // A refusal is already a complete message and is returned as it stands. It is tested before
    // the missing table, whose error is only a cause to be wrapped in a sentence.
    if (!read.refusal.empty()) return {utf8_message(read.refusal), true};
    if (!read.table)
        return call.fail(U"Erreur lors du chargement du fichier (fonction {name}) : {e}",
                         {{U"e", from_utf8(read.error)}});
    // Counted before the move, because the table that was read may be empty once append has taken
    // its contents.
    const size_t added = read.table->rows();
    try {
        multifec_of(fec).append(std::move(*read.table));
    } catch (const std::exception& e) {
        return call.fail(U"Erreur lors de la concaténation des données : {e}",
                         {{U"e", from_utf8(e.what())}});
    }
    return call.done(call.message(U"{name} : MULTIFEC chargé avec succès : {n} lignes ajoutées.",
                                  {{U"n", from_ascii(std::to_string(added))}}));
}

// An entry pairs the name used in formulas with its call pattern and its function. Functions that
// take the FecState go through bound, which leaves a callable with the BuiltinCall as its only
// parameter; FEC_SELECT, FEC_RENUMECR and FEC_CONTROLER do not use the loaded table and are listed
// directly.
std::vector<BuiltinEntry> fec_builtins(FecState& fec) {
    return {
        {U"FEC_SELECT", U"FEC_SELECT[chemin_par_défaut]", builtin_fec_select},
        {U"FEC_CHARGER", U"FEC_CHARGER[chemin_fichier;version]", bound(fec, builtin_fec_charger)},
        {U"FEC_EXPORT", U"FEC_EXPORT[nom_fichier]", bound(fec, builtin_fec_export)},
        {U"FEC_EXPORT_LIGNES_NON_COMMUNES", U"FEC_EXPORT_LIGNES_NON_COMMUNES[nom_fichier]",
         bound(fec, builtin_fec_export_lignes_non_communes)},
        {U"FEC_SQL_EXPORT", U"FEC_SQL_EXPORT[requête;nom_fichier]",
         bound(fec, builtin_fec_sql_export)},
        {U"FEC_LIBERER", U"FEC_LIBERER[SIREN;AAAAMM]", bound(fec, builtin_fec_liberer)},
        {U"FEC_LIBERERTOUT", U"FEC_LIBERERTOUT[]", bound(fec, builtin_fec_liberertout)},
        {U"FEC_RENUMECR", U"FEC_RENUMECR[nom_fec]", builtin_fec_renumecr},
        {U"FEC_CONTROLER", U"FEC_CONTROLER[nom_fichier_FEC;date_début_exercice]",
         builtin_fec_controler},
        {U"FEC_EXPORT_E258_CAISSE_SLDQUOTID",
         U"FEC_EXPORT_E258_CAISSE_SLDQUOTID[nom_fichier_export]",
         bound(fec, builtin_fec_export_e258_caisse_sldquotid)},
        {U"MULTIFEC_CHARGER", U"MULTIFEC_CHARGER[chemin_fichier]",
         bound(fec, builtin_multifec_charger)},
    };
}

} // namespace orv
