/*
 * Moves the expression between the input box, its own file and the current expression file, and
 * remembers which file is in use and whether the box has changed since it was saved. The button
 * handlers at the end work on the shared WorkspaceState and finish through expression_row, which
 * saves that state and returns the label and button settings for the window. Loading and saving
 * proper sit in charger_expression and sauvegarder_expression, where an empty path stands for the
 * current expression file. The modified flag is cleared after the file work it depends on.
 */
#include "workspace/expression_files.h"

#include <cerrno>
#include <cstdio>
#include <fstream>

#include <nlohmann/json.hpp>

#include "base/file_io.h"
#include "base/platform_text.h"
#include "base/temporary_file.h"
#include "base/trace.h"
#include "base/unicode.h"
#include "base/workspace_paths.h"

namespace orv {

namespace {

constexpr std::u32string_view dialog_title = U"Sélectionner le fichier Expression à traiter";
constexpr std::u32string_view save_failed = U"Erreur lors de la sauvegarde de l'expression : ";

// Built on the first call and kept for the program's life, so the returned reference stays valid.
const std::vector<FileFilter>& open_filters() {
    static const std::vector<FileFilter> filters = {{"Fichiers expression", "*.EXP"},
                                                    {"Tous les fichiers", "*.*"}};
    return filters;
}

// Trimmed here, so a box of white space counts as empty and saved files carry no white space
// around the expression.
Text box_text(Frontend& frontend) { return trim(frontend.input_text()); }

// Files of the user's work: a failed write is shown, never passed over as if it had succeeded.
bool save_or_report(const Workspace& ws, Frontend& frontend, const Text& text, const Text& path) {
    auto failure = sauvegarder_expression(ws, text, path);
    if (!failure) return true;
    frontend.show_message(MessageKind::error, U"Erreur", Text(save_failed) + *failure);
    return false;
}

// "Save both": the expression's own file, then the current expression text file.
bool save_both(const Workspace& ws, WorkspaceState& state, Frontend& frontend) {
    const Text text = box_text(frontend);
    // The result tells whether the expression's own file was written. If it was not, the current
    // file is left untouched; if only the second write fails, the user is told but the work counts
    // as saved.
    if (!save_or_report(ws, frontend, text, state.fichier_expression_en_cours)) return false;
    save_or_report(ws, frontend, text, {});
    return true;
}

// Returns nothing on success, otherwise the reason. The box is changed only after the edited file
// has been read back and decoded, so an earlier failure leaves its text as it was.
std::optional<Text> edit_in_text_editor(Frontend& frontend, const Text& text) {
    auto created = temporary_text_file();
    if (auto failure = std::get_if<Text>(&created)) return *failure;
    const std::filesystem::path file = std::get<std::filesystem::path>(created);
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out << to_utf8(text);
        // Closed before the test, because a write error may show only when the buffer is flushed,
        // and before the editor opens the file. When errno gives no reason, EIO stands in so that
        // the message is not one of success.
        out.close();
        if (!out) return system_error_text(errno ? errno : EIO);
    }

    EditorRun run = frontend.run_text_editor(file, EditorUse::expression);
    // On a failure the temporary file is left where it is: it may hold edits the user saved.
    if (!run.started) return run.failure;
    // A non-zero exit code is taken as a failed edit: the file is not read back.
    if (run.exit_status != 0)
        return U"l'éditeur s'est terminé avec le code " +
               from_ascii(std::to_string(run.exit_status));
    FileContent back = read_whole_file(file);
    if (!back.ok) return back.error;
    std::optional<Text> edited = decode_utf8_strict(back.bytes);
    if (!edited) return Text(U"le fichier modifié n'est pas en UTF-8");
    frontend.set_input_text(*edited);
    std::error_code ec;
    // Failing to remove the file is ignored, since the edited text is already in the box.
    std::filesystem::remove(file, ec);
    return std::nullopt;
}

// The current expression file is rewritten at the next evaluation: one that does not read is
// moved to a new name first, and the user told where, so that nothing the user typed is lost.
ExpressionLoad set_unreadable_aside(const Workspace& ws, Frontend& frontend,
                                    const std::filesystem::path& file) {
    const std::filesystem::path from = ws.at(file);
    const std::string stem = file.stem().string(), extension = file.extension().string();
    std::error_code ec;
    std::filesystem::path aside;
    // Takes the first free name from 1 to 999: for a file "a.EXP", "a illisible 1.EXP", then "a
    // illisible 2.EXP" if that exists.
    for (int k = 1; k < 1000; ++k) {
        std::filesystem::path candidate =
            from.parent_path() /
            std::filesystem::path(stem + " illisible " + std::to_string(k) + extension);
        // A check that itself fails does not count as a free name, as the rename could then
        // replace an existing file.
        if (!std::filesystem::exists(candidate, ec) && !ec) {
            aside = candidate;
            break;
        }
    }
    Text message = U"Le fichier de l'expression en cours " + path_text(file) +
                   U" n'est pas en UTF-8 : il n'a pas été chargé";
    if (aside.empty()) {
        // With no free name found there may be no system error to report, so one is set for the
        // message below.
        ec = std::make_error_code(std::errc::file_exists);
    } else if (file_fault_due(FileStep::rename)) {
        ec = std::error_code(errno, std::generic_category());
    } else {
        std::filesystem::rename(from, aside, ec);
    }
    if (ec)
        message += U" et n'a pas pu être mis de côté (" + from_utf8(file_error_reason(ec)) +
                   U") : il sera remplacé à la prochaine évaluation.";
    else
        message += U" et a été mis de côté sous le nom " + path_text(aside.filename()) + U".";
    trace(to_utf8(message));
    frontend.show_message(MessageKind::error, U"Erreur", message);
    return {U"Erreur lors du chargement de l'expression : " + message, true};
}

} // namespace

std::filesystem::path current_expression_file() { return data_file(NomFichier_EXP_EC); }

std::filesystem::path expression_state_file() { return data_file(Fichier_EXP_EC); }

std::optional<Text> sauvegarder_expression(const Workspace& ws, const Text& expression,
                                           const Text& path) {
    std::filesystem::path target;
    if (path.empty()) {
        target = current_expression_file();
    } else {
        // A bare name goes into the expressions folder, while one with a folder is kept: "a\b.EXP"
        // becomes "a/b.EXP". Backslashes are turned first so that the search for "/" recognises
        // both forms. No extension is added.
        Text given = replace_all(path, U"\\", U"/");
        if (!contains(given, U'/')) given = path_text(Dossier_Expressions) + U"/" + given;
        target = path_from_text(given);
    }
    // The current expression is rewritten after every request: its flushes may be grouped. A file
    // the user named is the user's work, flushed before it replaces the earlier one.
    const Durability durability = path.empty() ? Durability::grouped : Durability::now;
    auto failure = write_file_atomically(ws.at(target), to_utf8(expression), durability);
    if (failure) trace(to_utf8(Text(save_failed) + *failure));
    return failure;
}

// Puts a file's text in the input box and returns the message to show with an error flag. The box
// is written in the last step, so a failed load keeps what it held. A bare name is used as given,
// without the folder that saving would add.
ExpressionLoad charger_expression(const Workspace& ws, Frontend& frontend, const Text& path) {
    const std::filesystem::path file =
        path.empty() ? current_expression_file() : path_from_text(path);
    std::error_code ec;
    if (!std::filesystem::exists(ws.at(file), ec))
        return {U"Erreur : Le fichier " + (path.empty() ? path_text(file) : path) +
                    U" n'existe pas.",
                true};
    FileContent content = read_whole_file(ws.at(file));
    std::optional<Text> text;
    if (content.ok) {
        std::string_view bytes = content.bytes;
        // Windows editors may start the file with a byte order mark; it is not part of the text.
        if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
        text = decode_utf8_strict(bytes);
        // Only the error text is set; content.ok stays true, which lets the next test tell bad
        // encoding from a failed read.
        if (!text) content.error = U"le fichier n'est pas en UTF-8";
    }
    // Moving aside is for the current expression file alone, and for one that was read but did not
    // decode. A file the user named is reported and left in place.
    if (!text && content.ok && path.empty()) return set_unreadable_aside(ws, frontend, file);
    if (!text) return {U"Erreur lors du chargement de l'expression : " + content.error, true};
    frontend.set_input_text(*text);
    return {U"Expression chargée.", false};
}

std::optional<Text> sauvegarder_nom_exp(const Workspace& ws, const WorkspaceState& state) {
    nlohmann::ordered_json saved;
    saved["fichier_expression_en_cours"] = to_utf8(state.fichier_expression_en_cours);
    saved["expression_modifiee"] = state.expression_modifiee;
    // Invalid UTF-8 in the name is replaced instead of making the dump throw, so the state is
    // still written.
    std::string text = saved.dump(4, ' ', false, nlohmann::json::error_handler_t::replace);
    auto failure = write_file_atomically(ws.at(expression_state_file()), text, Durability::grouped);
    if (failure) trace("Erreur lors de la sauvegarde de l'état : " + to_utf8(*failure));
    return failure;
}

void charger_nom_exp(const Workspace& ws, WorkspaceState& state) {
    // Defaults come first, so each early return below leaves a usable state: no file of its own,
    // nothing modified.
    state.fichier_expression_en_cours = from_ascii(nom_exp_par_defaut);
    state.expression_modifiee = false;
    std::error_code ec;
    if (!std::filesystem::exists(ws.at(expression_state_file()), ec)) {
        trace("Fichier " + std::string(Fichier_EXP_EC) + " introuvable, état par défaut utilisé.");
        return;
    }
    FileContent content = read_whole_file(ws.at(expression_state_file()));
    if (!content.ok) {
        trace("Erreur lors du chargement de l'état : " + to_utf8(content.error));
        return;
    }
    // Parsing without exceptions: a malformed document comes back as discarded and is caught by
    // the next test.
    nlohmann::json saved = nlohmann::json::parse(content.bytes, nullptr, false);
    if (saved.is_discarded() || !saved.is_object()) {
        trace("Erreur lors du chargement de l'état : document JSON invalide");
        return;
    }
    // The two keys are checked separately and by type: a missing or mistyped one keeps its
    // default. With "expression_modifiee": 1 the flag stays false, since a number is not a
    // boolean.
    if (auto it = saved.find("fichier_expression_en_cours"); it != saved.end() && it->is_string())
        state.fichier_expression_en_cours = from_utf8(it->get<std::string>());
    if (auto it = saved.find("expression_modifiee"); it != saved.end() && it->is_boolean())
        state.expression_modifiee = it->get<bool>();
}

namespace {

Text expression_label(const WorkspaceState& state) {
    // Only the stem is shown: "Travail/calcul.EXP" with unsaved changes gives "Expression /
    // Formule de calcul (calcul*) :".
    std::u8string stem = path_from_text(state.fichier_expression_en_cours).stem().u8string();
    Text name = path_text(std::filesystem::path(stem));
    if (state.expression_modifiee) name += U"*";
    return U"Expression / Formule de calcul (" + name + U") :";
}

} // namespace

Text mettre_a_jour_nom_expression(const Workspace& ws, const WorkspaceState& state) {
    // A failed save is only traced here, whereas expression_row also shows it to the user.
    sauvegarder_nom_exp(ws, state);
    return expression_label(state);
}

// Saving under a new name needs only some text; plain saving also needs a change. Expects the
// box's text already trimmed, or white space would enable the buttons.
ExpressionRow modif_etat_btn_sauver(const WorkspaceState& state, const Text& box) {
    ExpressionRow row;
    row.save_as_enabled = !box.empty();
    row.save_enabled = !box.empty() && state.expression_modifiee;
    return row;
}

ExpressionRow expression_row(const Workspace& ws, const WorkspaceState& state, Frontend& frontend) {
    ExpressionRow row = modif_etat_btn_sauver(state, box_text(frontend));
    row.label = expression_label(state);
    auto failure = sauvegarder_nom_exp(ws, state);
    // Shown for the first failure of a series only, because this runs at each change typed in the
    // box. Failing, failing, succeeding, then failing again shows the message twice, at the first
    // and the last.
    if (failure && !state.state_save_failed)
        frontend.show_message(MessageKind::error, U"Erreur",
                              U"Erreur lors de la sauvegarde de l'état de l'expression : " +
                                  *failure);
    state.state_save_failed = failure.has_value();
    return row;
}

ExpressionRow expression_typed(const Workspace& ws, WorkspaceState& state, Frontend& frontend) {
    // Set before the row is built, since the star in the label, the save button and the saved
    // state depend on it.
    state.expression_modifiee = true;
    return expression_row(ws, state, frontend);
}

// The rows returned by the two saves are dropped: the caller builds its own once it has finished.
void fenetre_enregistrer(const Workspace& ws, WorkspaceState& state, Frontend& frontend) {
    switch (frontend.ask_save_choice(U"Enregistrer l'expression en cours ?",
                                     U"Voulez-vous enregistrer l'expression en cours ?")) {
    case SaveChoice::save:
        sauver_exp(ws, state, frontend);
        break;
    case SaveChoice::save_as:
        sauversous_exp(ws, state, frontend);
        break;
    case SaveChoice::dont_save:
        break;
    }
}

ExpressionRow raz_exp(const Workspace& ws, WorkspaceState& state, Frontend& frontend) {
    // Asked before the box is emptied, because the saves read their text from it.
    if (state.expression_modifiee) fenetre_enregistrer(ws, state, frontend);
    frontend.set_input_text({});
    // Back to the default name, so the next save asks for a file instead of writing over the
    // previous expression.
    state.fichier_expression_en_cours = from_ascii(nom_exp_par_defaut);
    state.expression_modifiee = false;
    return expression_row(ws, state, frontend);
}

ExpressionRow charger_exp(const Workspace& ws, WorkspaceState& state, Frontend& frontend) {
    // Unsaved changes are saved before another file replaces them in the box; an expression still
    // under the default name goes through the save dialog.
    if (state.expression_modifiee) sauver_exp(ws, state, frontend);
    auto chosen =
        frontend.choose_open_file(Text(dialog_title), ws.at(Dossier_Expressions), open_filters());
    if (!chosen) return expression_row(ws, state, frontend);
    const Text path = path_text(chosen->generic_u8string());
    if (charger_expression(ws, frontend, path).error) return expression_row(ws, state, frontend);
    // The new name is taken only once the file has loaded; after a cancel or a failed load the
    // previous name stays.
    state.fichier_expression_en_cours = path;
    // Copies the loaded text to the current expression file, so that it matches the box.
    sauvegarder_expression(ws, box_text(frontend), {});
    state.expression_modifiee = false;
    return expression_row(ws, state, frontend);
}

ExpressionRow editer_exp(const Workspace& ws, WorkspaceState& state, Frontend& frontend) {
    const Text text = box_text(frontend);
    if (text.empty()) {
        frontend.show_message(MessageKind::warning, U"Avertissement", U"L'expression est vide !");
        return expression_row(ws, state, frontend);
    }
    if (auto failure = edit_in_text_editor(frontend, text)) {
        frontend.show_message(MessageKind::error, U"Erreur",
                              U"Une erreur s'est produite : " + *failure);
        return expression_row(ws, state, frontend);
    }
    // A completed edit counts as a change even when the text came back the same, as the two are
    // not compared.
    state.expression_modifiee = true;
    return expression_row(ws, state, frontend);
}

ExpressionRow sauver_exp(const Workspace& ws, WorkspaceState& state, Frontend& frontend) {
    // The default name means that no file has been chosen yet, so the user is asked for one.
    if (state.fichier_expression_en_cours == from_ascii(nom_exp_par_defaut))
        return sauversous_exp(ws, state, frontend);
    // The flag falls only when the expression's own file was written; otherwise the star and the
    // save button remain.
    if (save_both(ws, state, frontend)) state.expression_modifiee = false;
    return expression_row(ws, state, frontend);
}

ExpressionRow sauversous_exp(const Workspace& ws, WorkspaceState& state, Frontend& frontend) {
    // Saving starts where "Charger EXP" looks, whatever folder a dialog showed last: the folder
    // "Expressions", made when missing, so that the dialog never falls back to another folder
    // and never offers the folder's own name as the file's.
    std::error_code ec;
    std::filesystem::path folder = std::filesystem::absolute(ws.at(Dossier_Expressions), ec);
    // If the absolute form cannot be worked out, the workspace's path is used as it is.
    if (ec) folder = ws.at(Dossier_Expressions);
    std::filesystem::create_directories(folder, ec);
    // Only the file name is proposed, within the expressions folder, even when the expression came
    // from elsewhere.
    const std::filesystem::path name =
        path_from_text(replace_all(state.fichier_expression_en_cours, U"\\", U"/")).filename();
    auto chosen = frontend.choose_save_file(U"Sauver l'expression sous",
                                            name.empty() ? folder : folder / name,
                                            {{"Fichiers expression", "*.EXP"}});
    if (!chosen) return expression_row(ws, state, frontend);
    std::filesystem::path file = *chosen;
    // Added only when there is no extension: "calcul" receives it, "calcul.txt" is kept.
    if (!file.has_extension()) file += std::string(Extension_Expression);
    const Text previous = state.fichier_expression_en_cours;
    // save_both takes its target from the state, so the new name has to be in place before the
    // call; the previous one is put back if the write fails.
    state.fichier_expression_en_cours = path_text(file.generic_u8string());
    if (save_both(ws, state, frontend))
        state.expression_modifiee = false;
    else
        state.fichier_expression_en_cours = previous;
    return expression_row(ws, state, frontend);
}

} // namespace orv
