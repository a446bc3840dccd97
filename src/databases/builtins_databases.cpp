/*
 * Gives formulas two calls that export the result of an Access query, one for a single database
 * and one for the databases of a folder. Both take the same path: the argument count is checked,
 * the arguments are evaluated into texts, names are resolved against the workspace root, and the
 * export runs as a callable handed to guarded. The outcome then passes through shown, which turns
 * it into the call's result. databases_builtins ties the functions to their formula names.
 */
#include "databases/builtins_databases.h"

#include <array>
#include <initializer_list>
#include <span>

#include "base/file_io.h"
#include "base/unicode.h"
#include "databases/detail/access_export.h"
#include "engine/display.h"
#include "engine/text_form.h"

namespace orv {

namespace {

constexpr std::u32string_view nothing_exported =
    U"Erreur : {name} : mémoire insuffisante ; aucun export écrit.";

// A relative name is placed under the root and an absolute one is kept: with root "/w",
// "in/a.accdb" gives "/w/in/a.accdb".
std::filesystem::path from_root(const std::filesystem::path& root, std::u32string_view text) {
    std::filesystem::path p = path_from_text(text);
    return p.is_absolute() ? p : root / p;
}

// Among the three outcomes only error sets the result's flag to true. A missing match is displayed
// and yields an empty text, while success leaves the switch for the message below it.
CallResult shown(const BuiltinCall& c, const AccdbOutcome& outcome) {
    switch (outcome.shown) {
    case AccdbOutcome::Shown::error:
        // The driver's reason often ends in a line end: the message stays on one line.
        return {one_line(outcome.text), true};
    case AccdbOutcome::Shown::no_match:
        // Shown as it stands: the pattern may hold braces.
        show_info(c.ctx, one_line(outcome.text));
        return {Text(), false};
    case AccdbOutcome::Shown::success:
        break;
    }
    return c.info(U"{name} : export SQL généré.");
}

// The arguments without their quotes; those at `names` name files or folders, and are refused
// with a control character in them.
std::optional<CallResult> read_arguments(const BuiltinCall& c, std::span<Text> texts,
                                         std::initializer_list<size_t> names) {
    // Evaluation comes first because it fills texts, which the check below reads.
    if (auto failure = evaluate_quote_free(c, texts, EchoedQuotes::kept)) return failure;
    // Each index must be below the size of texts. The query's index is left out by both callers,
    // so line breaks in the SQL are not refused here.
    for (size_t k : names)
        if (auto refused = c.refuse_control_characters(texts[k])) return refused;
    return std::nullopt;
}

} // namespace

CallResult builtin_accdb_sql_export(const BuiltinCall& c) {
    if (!c.has_args(3))
        return c.fail(U"Erreur : La fonction {name} nécessite trois arguments : bdd_accdb, "
                      U"requete_sql et fichier_export");
    std::array<Text, 3> t;
    if (auto failure = read_arguments(c, t, {0, 2})) return *failure;
    const std::filesystem::path& root = c.ctx.workspace.root;
    return guarded(
        c,
        [&] {
            // The path work sits inside the callable too, so an exception it throws is raised
            // under guarded like one from the export.
            return shown(c, accdb_sql_export(
                                c.name, existing_case(from_root(root, accdb_database_name(t[0]))),
                                to_utf8(t[1]), accdb_export_base(t[2], root),
                                c.ctx.workspace.settings));
        },
        nothing_exported);
}

CallResult builtin_accdb_dossier_sql_export(const BuiltinCall& c) {
    if (!c.has_args(4))
        return c.fail(U"Erreur : La fonction {name} nécessite quatre arguments : chemin_dossier, "
                      U"bdd_accdb, requete_sql et fichier_export");
    std::array<Text, 4> t;
    if (auto failure = read_arguments(c, t, {0, 1, 3})) return *failure;
    const std::filesystem::path& root = c.ctx.workspace.root;
    return guarded(
        c,
        [&] {
            // Backslashes in the folder are turned before from_root, so "data\old" is joined to
            // the root as "data/old".
            return shown(c, accdb_dossier_sql_export(
                                c.name, from_root(root, replace_all(t[0], U"\\", U"/")),
                                accdb_pattern(t[1]), to_utf8(t[2]), accdb_export_base(t[3], root),
                                c.ctx.workspace.settings));
        },
        nothing_exported);
}

std::vector<BuiltinEntry> databases_builtins() {
    return {
        {U"ACCDB_SQL_EXPORT", U"ACCDB_SQL_EXPORT[bdd_access;requete_sql;nom_fichier_export]",
         builtin_accdb_sql_export},
        {U"ACCDB_DOSSIER_SQL_EXPORT", {}, builtin_accdb_dossier_sql_export},
    };
}

} // namespace orv
