/*
 * Built-ins that bring expression files into the input box from within an expression: one loads a
 * file, one loads and evaluates it at once, one lets the user pick a file. Loading and running
 * share one routine, and a count of nested requests kept in the session bounds how deep one run
 * may start another. What was loaded, or why it was not, goes to the result display, while the
 * call itself then yields empty text.
 */
#include "workspace/builtins_expression.h"

#include <string>

#include "engine/display.h"
#include "engine/request.h"
#include "engine/text_form.h"
#include "engine/unicode.h"
#include "workspace/expression_files.h"
#include "workspace/file_io.h"
#include "workspace/paths.h"

namespace orv {

namespace {

// The text doubles as a marker: load compares it with the stored result after a nested run, so
// both must be built the same way.
Text runaway_message(const BuiltinCall& c) {
    return c.message(U"Erreur : {name} : plus de {max} expressions lancées les unes dans les "
                     U"autres ; une expression se lance-t-elle elle-même ?",
                     {{U"max", from_ascii(std::to_string(max_nested_requests))}});
}

CallResult load(const BuiltinCall& c, bool run) {
    if (!c.has_args(1))
        return c.fail(U"Erreur : La fonction {name} ne nécessite qu'un seul argument : "
                      U"chemin_fchier_EXP");
    Argument path = c.argument(0, ArgumentReport::evaluation_message);
    if (!path) return *path.failure;
    Session& session = c.ctx.session;
    const Text runaway = runaway_message(c);
    // Tested before loading, so a refused call leaves the input box as it was.
    if (run && session.nested_requests >= max_nested_requests) return {runaway, true};

    ExpressionLoad loaded =
        charger_expression(c.ctx.frontend, remove_char(text_form(path.value), U'"'));
    if (run && !loaded.error) {
        // The count covers the nested evaluation alone, so runs that follow one another do not add
        // up towards the limit.
        ++session.nested_requests;
        bouton_evaluer(session, c.ctx.frontend);
        --session.nested_requests;
        // A request stopped by the depth limit ends every request around it with the same
        // message, rather than leaving it hidden under the Info messages of the outer levels.
        if (auto stored = std::get_if<Text>(&session.result_stored); stored && *stored == runaway)
            return {runaway, true};
    }
    maj_affichage_resultat(session, c.ctx.frontend,
                           loaded.message + c.message(U" (fonction {name})."), 0, true);
    return {Text(), false};
}

} // namespace

CallResult exp_charger(const BuiltinCall& c) { return load(c, false); }

CallResult exp_lancer(const BuiltinCall& c) { return load(c, true); }

CallResult exp_select(const BuiltinCall& c) {
    if (!c.has_args(1))
        return c.fail(U"Erreur : La fonction {name} ne nécessite qu'un seul argument : chemin par "
                      U"défaut des expressions");
    EvalResult r = c.evaluate(0);
    // Taken before the error test because the failure message quotes it.
    Text folder = remove_char(text_form(r.value), U'"');
    if (r.error)
        return c.fail(U"Erreur résolution argument {value} de la fonction {name}",
                      {{U"value", folder}});
    if (trim(folder).empty()) folder = path_text(Dossier_Expressions);
    auto chosen = c.ctx.frontend.choose_open_file(
        U"Sélectionner le fichier Expression à traiter", path_from_text(folder),
        {{"Fichiers expression", "*.EXP"}, {"Tous les fichiers", "*.*"}});
    if (!chosen) return c.fail(U"Fonction {name} : Aucun fichier EXP sélectionné.");
    return {U"\"" + replace_all(path_text(*chosen), U"\\", U"/") + U"\"", false};
}

} // namespace orv
