/*
 * Implements the built-ins that reach files from an expression and gathers them in one table for
 * the dispatcher. A call checks its argument count, evaluates its arguments, does the file work,
 * and returns a pair of value and error flag. The text-file calls share the table of open files in
 * the workspace state: opening or creating registers a file under an identifier, the other calls
 * find it there, and closing removes it. Calls that act without a value to give back show an
 * information message and return empty text. Nested runs of expression files are bounded by the
 * NestedRequests object passed in.
 */
#include "workspace/builtins_workspace.h"

#include <cmath>
#include <string>

#include "base/file_io.h"
#include "base/platform_text.h"
#include "base/trace.h"
#include "base/unicode.h"
#include "base/workspace_paths.h"
#include "engine/builtin_frame.h"
#include "engine/display.h"
#include "engine/export_names.h"
#include "engine/text_form.h"
#include "workspace/detail/text_files.h"
#include "workspace/expression_files.h"
#include "workspace/journal.h"

namespace orv {

namespace {

// Expression files from expressions: load into the input box, load and run, choose one.

Text runaway_message(const BuiltinCall& c) {
    // The figure shown is the constant itself, so the wording follows when the limit changes.
    return c.message(U"Erreur : {name} : plus de {max} expressions lancées les unes dans les "
                     U"autres ; une expression se lance-t-elle elle-même ?",
                     {{U"max", from_ascii(std::to_string(max_nested_requests))}});
}

// Shared by EXP_CHARGER (run false) and EXP_LANCER (run true). Refusals return an error pair, but
// a file that does not load is not an error of the call: its message goes to the result display
// and the call gives empty text.
CallResult load(NestedRequests& nested, const BuiltinCall& c, bool run) {
    if (!c.has_args(1))
        return c.fail(U"Erreur : La fonction {name} ne nécessite qu'un seul argument : "
                      U"chemin_fchier_EXP");
    Argument path = c.argument(0, ArgumentReport::evaluation_message);
    if (!path) return *path.failure;
    if (auto refused = c.refuse_control_characters(path.value)) return *refused;
    // Admission is asked before the file is loaded, so a refused run does not replace what the
    // input box holds.
    if (run && !nested.admit()) return {runaway_message(c), true};

    ExpressionLoad loaded = charger_expression(c.ctx.workspace, c.ctx.frontend,
                                               remove_char(text_form(path.value), U'"'));
    // The evaluation needs the text that charger_expression has just put in the box, hence the
    // test of loaded.error. When the nested run ends as a runaway, this level returns the same
    // message as an error instead of covering it with "Expression chargée.".
    if (run && !loaded.error && nested.run(c.ctx.frontend) == NestedRun::runaway)
        return {runaway_message(c), true};
    // Reached after a load that failed as well as after one that succeeded; loaded.message says
    // which.
    maj_affichage_resultat(c.ctx.options, c.ctx.frontend,
                           loaded.message + c.message(U" (fonction {name})."), 0, true);
    return {Text(), false};
}

CallResult builtin_exp_select(const BuiltinCall& c) {
    if (!c.has_args(1))
        return c.fail(U"Erreur : La fonction {name} ne nécessite qu'un seul argument : chemin par "
                      U"défaut des expressions");
    EvalResult r = c.evaluate(0);
    // Computed before the error test because the failure message echoes it.
    Text folder = remove_char(text_form(r.value), U'"');
    if (r.error)
        return c.fail_within(U"Erreur résolution argument {value} de la fonction {name}",
                             {{U"value", BuiltinCall::echo(folder)}});
    // An argument that is empty or white space once its quotes are gone means the workspace's own
    // expressions folder.
    if (trim(folder).empty()) folder = path_text(c.ctx.workspace.at(Dossier_Expressions));
    auto chosen = c.ctx.frontend.choose_open_file(
        U"Sélectionner le fichier Expression à traiter", path_from_text(folder),
        {{"Fichiers expression", "*.EXP"}, {"Tous les fichiers", "*.*"}});
    if (!chosen) return c.fail(U"Fonction {name} : Aucun fichier EXP sélectionné.");
    // The path comes back between double quotes and with forward slashes. EXP_CHARGER and
    // EXP_LANCER strip such quotes from their argument, so the result can be handed to them
    // directly.
    return {U"\"" + replace_all(path_text(*chosen), U"\\", U"/") + U"\"", false};
}

// Text files read and written record by record under an identifier the expression chooses.

constexpr std::u32string_view two_arguments_path =
    U"Erreur : La fonction {name} nécessite deux arguments : id_fichier et chemin_fichier";
constexpr std::u32string_view one_argument = U"Erreur : La fonction {name} nécessite un argument : "
                                             U"id_fichier";
constexpr std::u32string_view unknown_identifier =
    U"Erreur : {name} : Identifiant {id_fichier} introuvable.";

// Common ending of the text-file calls that succeed without a value: the filled pattern is shown
// and the pair carries empty text and no error.
CallResult info(const BuiltinCall& c, std::u32string_view pattern,
                std::initializer_list<std::pair<std::u32string_view, Text>> fields) {
    show_info(c.ctx, c.message(pattern, fields));
    return {Text(), false};
}

// The identifier of a call that names an open file: its value, or the call pair to return.
struct Identified {
    Value id;
    // Null whenever failure is set, so callers test failure before they touch the file.
    std::shared_ptr<OpenTextFile> file;
    std::optional<CallResult> failure;
};

// Evaluates the first argument and looks it up among the open files. The callers word the
// unknown-identifier message differently, so they pass the pattern, whose {id_fichier} is filled
// in here. Sharing ownership keeps the file object alive for the whole call.
Identified identify(const WorkspaceState& state, const BuiltinCall& c,
                    std::u32string_view unknown) {
    Argument id = c.argument(0, ArgumentReport::evaluation_message);
    if (!id) return {{}, nullptr, *id.failure};
    auto file = find_text_file(state, id.value);
    if (!file) return {id.value, nullptr, c.fail(unknown, {{U"id_fichier", text_form(id.value)}})};
    return {id.value, std::move(file), std::nullopt};
}

// Common body of FTXT_OUVRE and FTXT_CREE. Both arguments are evaluated and the path checked
// before the disk is touched, and the identifier is registered last, so a call that fails on the
// way leaves the table of open files unchanged.
CallResult open_or_create(WorkspaceState& state, const BuiltinCall& c, bool create) {
    if (!c.has_args(2)) return c.fail(two_arguments_path);
    Argument id = c.argument(0, ArgumentReport::evaluation_message);
    if (!id) return *id.failure;
    Argument path_value = c.argument(1, ArgumentReport::evaluation_message);
    if (!path_value) return *path_value.failure;
    if (auto refused = c.refuse_control_characters(path_value.value)) return *refused;
    const Text id_text = text_form(id.value);
    // Only opening refuses an identifier already in use; creating goes on to register_text_file
    // with it.
    if (!create && find_text_file(state, id.value))
        return c.fail(U"Erreur : {name} : L'identifiant {id_fichier} est déjà associé à un fichier "
                      U"ouvert.",
                      {{U"id_fichier", id_text}});
    const Text path = ftxt_path(text_form(path_value.value));
    const Text given = remove_char(text_form(path_value.value), U'"');
    // How many characters of the name were added rather than typed: "notes" becomes "notes.TXT", 9
    // - 5 = 4, while "notes.TXT" gives 0. The lookup on disk takes this count when opening; a
    // created file uses the path exactly as built.
    const size_t appended = with_txt_extension(given).size() - given.size();
    auto opened = open_text_file(
        c.ctx.workspace,
        create ? path_from_text(path)
               : with_extension_case_on_disk(c.ctx.workspace.root, path_from_text(path), appended),
        create);
    if (auto failure = std::get_if<Text>(&opened))
        return c.fail(create ? U"Erreur lors de la création du fichier (fonction {name}) : {e}"
                             : U"Erreur lors de l'ouverture du fichier (fonction {name}) : {e}",
                      {{U"e", *failure}});
    register_text_file(state, id.value, std::get<std::shared_ptr<OpenTextFile>>(std::move(opened)));
    return info(c,
                create ? U"{name} : Fichier {chemin_fichier} créé avec succès sous l'identifiant "
                         U"{id_fichier}."
                       : U"{name} : Fichier {chemin_fichier} ouvert avec succès sous l'identifiant "
                         U"{id_fichier}.",
                {{U"chemin_fichier", path}, {U"id_fichier", id_text}});
}

// The record number as FTXT_VA takes it: a whole number, a fraction cut toward zero.
std::variant<BigInt, Text> record_number(const Value& v) {
    // A truth value counts as a number, true as 1 and false as 0.
    if (auto b = std::get_if<bool>(&v)) return BigInt(*b ? 1 : 0);
    if (auto z = std::get_if<BigInt>(&v)) return *z;
    if (auto d = std::get_if<double>(&v)) {
        // Infinity and NaN have no whole part, so they are refused before the conversion to
        // BigInt.
        if (!std::isfinite(*d)) return Text(U"le numéro d'enregistrement n'est pas un nombre fini");
        // Cut toward zero: 2.9 gives 2 and -2.9 gives -2.
        return BigInt(std::trunc(*d));
    }
    return Text(U"le numéro d'enregistrement doit être un nombre");
}

CallResult builtin_ftxt_ouvre(WorkspaceState& state, const BuiltinCall& c) {
    return open_or_create(state, c, false);
}

CallResult builtin_ftxt_cree(WorkspaceState& state, const BuiltinCall& c) {
    return open_or_create(state, c, true);
}

CallResult builtin_ftxt_ferme(WorkspaceState& state, const BuiltinCall& c) {
    if (!c.has_args(1)) return c.fail(one_argument);
    Identified f = identify(state, c, unknown_identifier);
    if (f.failure) return *f.failure;
    // A file whose close failed stays registered: its identifier still designates it.
    if (auto failure = f.file->close())
        return c.fail(U"Erreur lors de la fermeture du fichier (fonction {name}) : {e}",
                      {{U"e", *failure}});
    // The entry is looked up by value, so the identifier kept in f serves here as it did for the
    // search.
    forget_text_file(state, f.id);
    return info(c, U"{name} : Fichier sous l'identifiant {id_fichier} fermé avec succès.",
                {{U"id_fichier", text_form(f.id)}});
}

// Gives the count as a number the expression can go on computing with, and shows no message.
CallResult builtin_ftxt_nbenreg(WorkspaceState& state, const BuiltinCall& c) {
    if (!c.has_args(1)) return c.fail(one_argument);
    Identified f = identify(state, c, unknown_identifier);
    if (f.failure) return *f.failure;
    auto counted = f.file->count_records();
    if (auto failure = std::get_if<Text>(&counted))
        return c.fail(U"Erreur lors du comptage des enregistrements (fonction {name}) : {e}",
                      {{U"e", *failure}});
    return {BigInt(static_cast<long>(std::get<long long>(counted))), false};
}

// Returns the next record as trimmed text. The end of the file gives empty text without an error,
// the same value as a record holding only white space.
CallResult builtin_ftxt_lit(WorkspaceState& state, const BuiltinCall& c) {
    if (!c.has_args(1))
        return c.fail(U"Erreur : La fonction {name} ne nécessite qu'un seul argument : id_fichier");
    Identified f = identify(state, c, unknown_identifier);
    if (f.failure) return *f.failure;
    constexpr std::u32string_view failed =
        U"Erreur lors de la lecture de l'enregistrement (fonction {name}) : {e}";
    // Kept because the read moves the position on, and a record that does not decode must be put
    // back.
    const long long before = f.file->position;
    auto record = f.file->read_record();
    // A read failure returns here without restoring the position; only the decoding failure below
    // does so.
    if (auto failure = std::get_if<Text>(&record)) return c.fail(failed, {{U"e", *failure}});
    const auto& bytes = std::get<std::optional<std::string>>(record);
    if (!bytes) return {Text(), false};
    std::optional<Text> text = decode_platform(*bytes);
    if (!text) {
        // The record stays where it was: reading it again gives the same message.
        f.file->position = before;
        return c.fail(failed, {{U"e", U"octets illisibles dans l'encodage du fichier"}});
    }
    return {trim(*text), false};
}

// Appends one text as a record. The identifier is resolved before the second argument is
// evaluated, so with an unknown identifier the text's expression is not run.
CallResult builtin_ftxt_ecrit(WorkspaceState& state, const BuiltinCall& c) {
    if (!c.has_args(2))
        return c.fail(
            U"Erreur : La fonction {name} nécessite deux arguments : id_fichier et chaîne");
    Identified f = identify(state, c, U"Erreur : Identifiant {id_fichier} introuvable.");
    if (f.failure) return *f.failure;
    Argument chaine = c.argument(1, ArgumentReport::evaluation_message);
    if (!chaine) return *chaine.failure;
    constexpr std::u32string_view failed =
        U"Erreur lors de l'écriture de l'enregistrement (fonction {name}) : {e}";
    // Numbers and truth values are not converted: the message names the refused value, and nothing
    // is written.
    const Text* text = std::get_if<Text>(&chaine.value);
    if (!text)
        return c.fail(failed,
                      {{U"e", U"seul un texte peut être écrit, pas " + text_form(chaine.value)}});
    // The whole text is encoded before the append, so a character the encoding lacks cannot leave
    // half a record in the file.
    std::optional<std::string> bytes = encode_platform(*text);
    if (!bytes)
        return c.fail(failed, {{U"e", U"un caractère n'existe pas dans l'encodage du fichier"}});
    if (auto failure = f.file->append_record(*bytes)) return c.fail(failed, {{U"e", *failure}});
    return info(c, U"{name} : Enregistrement écrit avec succès dans le fichier {id_fichier}.",
                {{U"id_fichier", text_form(f.id)}});
}

// Moves on by reading one record and dropping it. The bytes are not decoded, so this can step over
// a record that FTXT_LIT refuses because of its encoding. At the end of the file the call also
// ends with the success message.
CallResult builtin_ftxt_passe(WorkspaceState& state, const BuiltinCall& c) {
    if (!c.has_args(1)) return c.fail(one_argument);
    Identified f =
        identify(state, c, U"Erreur : Identifiant {id_fichier} introuvable (fonction {name}).");
    if (f.failure) return *f.failure;
    auto record = f.file->read_record();
    if (auto failure = std::get_if<Text>(&record))
        return c.fail(U"Erreur lors du passage à l'enregistrement suivant (fonction {name}) : {e}",
                      {{U"e", *failure}});
    return info(c,
                U"{name} : Enregistrement suivant ignoré avec succès pour le fichier {id_fichier}.",
                {{U"id_fichier", text_form(f.id)}});
}

// Does its own lookup instead of calling identify: both arguments are evaluated first, so a number
// that fails to evaluate is reported ahead of an unknown identifier.
CallResult builtin_ftxt_va(WorkspaceState& state, const BuiltinCall& c) {
    if (!c.has_args(2))
        return c.fail(
            U"Erreur : La fonction {name} nécessite deux arguments : id_fichier et num_enreg");
    Argument id = c.argument(0, ArgumentReport::evaluation_message);
    if (!id) return *id.failure;
    Argument number = c.argument(1, ArgumentReport::evaluation_message);
    if (!number) return *number.failure;
    const Text id_text = text_form(id.value);
    auto file = find_text_file(state, id.value);
    if (!file) return c.fail(unknown_identifier, {{U"id_fichier", id_text}});

    const Text number_text = text_form(number.value);
    auto fail = [&](const Text& e) {
        return c.fail(
            U"Erreur lors du déplacement à l'enregistrement {num_enreg} (fonction {name}) : {e}",
            {{U"num_enreg", number_text}, {U"e", e}});
    };
    // The number is converted before the rewind, so an unusable one leaves the reading position
    // alone.
    auto n = record_number(number.value);
    if (auto failure = std::get_if<Text>(&n)) return fail(*failure);
    if (auto failure = file->rewind()) return fail(*failure);
    // Records have no fixed length, so the place is reached by reading from the start. For record
    // 4 the loop reads three (k = 1, 2, 3) and the fourth is next; 1, 0 or a negative number reads
    // none and stays on the first.
    for (BigInt k = 1; k < std::get<BigInt>(n); ++k) {
        auto record = file->read_record();
        if (auto failure = std::get_if<Text>(&record)) return fail(*failure);
        if (!std::get<std::optional<std::string>>(record)) break; // past the last record
    }
    // The message repeats the number asked for, even when the file ended before it.
    return info(c,
                U"{name} : Positionné à l'enregistrement {num_enreg} avec succès pour le fichier "
                U"{id_fichier}.",
                {{U"num_enreg", number_text}, {U"id_fichier", id_text}});
}

// SORTIE_TXT[ligne]: one line appended to "Exports/SORTIE_TXT.TXT".
CallResult builtin_sortie_txt(const BuiltinCall& c) {
    if (!c.has_args(1))
        return c.fail(U"Erreur : La fonction {name} ne nécessite qu'un seul argument : ligne de "
                      U"texte");
    Argument ligne = c.argument(0, ArgumentReport::as_written);
    if (!ligne) return *ligne.failure;
    const Text line = remove_char(text_form(ligne.value), U'"');
    // The precise reason goes to the trace, and the user sees a general message.
    if (auto failure = append_text_output(c.ctx.workspace, line)) {
        trace("SORTIE_TXT : " + to_utf8(*failure));
        return c.fail(U"Erreur syntaxe argument fonction {name}");
    }
    show_info(c.ctx, c.message(U"{name} : ligne ajoutée : {text}", {{U"text", line}}));
    return {Text(), false};
}

} // namespace

std::vector<BuiltinEntry> workspace_builtins(WorkspaceState& state, NestedRequests& nested) {
    // The two lambdas hold nested by reference, so it must outlive the returned entries.
    // EXP_SELECT and SORTIE_TXT need neither shared object: they reach the workspace through the
    // call's context.
    return {
        {U"EXP_CHARGER", U"EXP_CHARGER[chemin_fichier]",
         [&nested](const BuiltinCall& c) { return load(nested, c, false); }},
        {U"EXP_LANCER", U"EXP_LANCER[chemin_fichier]",
         [&nested](const BuiltinCall& c) { return load(nested, c, true); }},
        {U"EXP_SELECT", U"EXP_SELECT[chemin_par_défaut]", builtin_exp_select},
        {U"SORTIE_TXT", U"SORTIE_TXT[ligne]", builtin_sortie_txt},
        {U"FTXT_OUVRE", U"FTXT_OUVRE[id_fichier;chemin_fichier]", bound(state, builtin_ftxt_ouvre)},
        {U"FTXT_FERME", U"FTXT_FERME[id_fichier]", bound(state, builtin_ftxt_ferme)},
        {U"FTXT_CREE", U"FTXT_CREE[ id_fichier;chemin_fichier]", bound(state, builtin_ftxt_cree)},
        {U"FTXT_NBENREG", U"FTXT_NBENREG[id_fichier]", bound(state, builtin_ftxt_nbenreg)},
        {U"FTXT_LIT", U"FTXT_LIT[id_fichier]", bound(state, builtin_ftxt_lit)},
        {U"FTXT_ECRIT", U"FTXT_ECRIT[id_fichier;chaîne]", bound(state, builtin_ftxt_ecrit)},
        {U"FTXT_PASSE", U"FTXT_PASSE[id_fichier]", bound(state, builtin_ftxt_passe)},
        {U"FTXT_VA", U"FTXT_VA[id_fichier;num_enreg]", bound(state, builtin_ftxt_va)},
    };
}

} // namespace orv
