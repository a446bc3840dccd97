#include "databases/builtins_databases.h"

#include <array>
#include <new>

#include "base/file_io.h"
#include "base/unicode.h"
#include "databases/detail/access_export.h"
#include "engine/display.h"
#include "engine/text_form.h"

namespace orv {

namespace {

// Evaluated in order, each checked at once; every double quote removed.
template <size_t N>
std::optional<CallResult> evaluated(const BuiltinCall& c, std::array<Text, N>& texts) {
    for (size_t k = 0; k < N; ++k) {
        EvalResult r = c.evaluate(k);
        if (r.error)
            return c.fail_within(U"Erreur résolution argument {value} de la fonction {name}",
                                 {{U"value", BuiltinCall::echo(text_form(r.value))}});
        texts[k] = remove_char(text_form(r.value), U'"');
    }
    return std::nullopt;
}

std::filesystem::path from_root(const std::filesystem::path& root, std::u32string_view text) {
    std::filesystem::path p = path_from_text(text);
    return p.is_absolute() ? p : root / p;
}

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

} // namespace

CallResult builtin_accdb_sql_export(const BuiltinCall& c) {
    if (!c.has_args(3))
        return c.fail(U"Erreur : La fonction {name} nécessite trois arguments : bdd_accdb, "
                      U"requete_sql et fichier_export");
    std::array<Text, 3> t;
    if (auto failure = evaluated(c, t)) return *failure;
    for (const Text* named : {&t[0], &t[2]})
        if (auto refused = c.refuse_control_characters(*named)) return *refused;
    const std::filesystem::path& root = c.ctx.workspace.root;
    try {
        return shown(c, accdb_sql_export(c.name,
                                         existing_case(from_root(root, accdb_database_name(t[0]))),
                                         to_utf8(t[1]), accdb_export_base(t[2], root),
                                         c.ctx.workspace.settings));
    } catch (const std::bad_alloc&) {
        return c.fail(U"Erreur : {name} : mémoire insuffisante ; aucun export écrit.");
    }
}

CallResult builtin_accdb_dossier_sql_export(const BuiltinCall& c) {
    if (!c.has_args(4))
        return c.fail(U"Erreur : La fonction {name} nécessite quatre arguments : chemin_dossier, "
                      U"bdd_accdb, requete_sql et fichier_export");
    std::array<Text, 4> t;
    if (auto failure = evaluated(c, t)) return *failure;
    for (const Text* named : {&t[0], &t[1], &t[3]})
        if (auto refused = c.refuse_control_characters(*named)) return *refused;
    const std::filesystem::path& root = c.ctx.workspace.root;
    try {
        return shown(
            c, accdb_dossier_sql_export(c.name, from_root(root, replace_all(t[0], U"\\", U"/")),
                                        accdb_pattern(t[1]), to_utf8(t[2]),
                                        accdb_export_base(t[3], root), c.ctx.workspace.settings));
    } catch (const std::bad_alloc&) {
        return c.fail(U"Erreur : {name} : mémoire insuffisante ; aucun export écrit.");
    }
}

std::vector<BuiltinEntry> databases_builtins() {
    return {
        {U"ACCDB_SQL_EXPORT", U"ACCDB_SQL_EXPORT[bdd_access;requete_sql;nom_fichier_export]",
         builtin_accdb_sql_export},
        {U"ACCDB_DOSSIER_SQL_EXPORT", {}, builtin_accdb_dossier_sql_export},
    };
}

} // namespace orv
