#include "workspace/expression_files.h"

#include <cerrno>
#include <cstdio>
#include <fstream>

#include <nlohmann/json.hpp>

#include "engine/request.h"
#include "engine/trace.h"
#include "engine/unicode.h"
#include "workspace/file_io.h"
#include "workspace/paths.h"
#include "workspace/platform_text.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace orv {

namespace {

constexpr std::u32string_view dialog_title = U"Sélectionner le fichier Expression à traiter";
constexpr std::u32string_view save_failed = U"Erreur lors de la sauvegarde de l'expression : ";

const std::vector<FileFilter>& open_filters() {
    static const std::vector<FileFilter> filters = {{"Fichiers expression", "*.EXP"},
                                                    {"Tous les fichiers", "*.*"}};
    return filters;
}

Text box_text(Frontend& frontend) { return trim(frontend.input_text()); }

// Files of the user's work: a failed write is shown, never passed over as if it had succeeded.
bool save_or_report(Frontend& frontend, const Text& text, const Text& path) {
    auto failure = sauvegarder_expression(text, path);
    if (!failure) return true;
    frontend.show_message(MessageKind::error, U"Erreur", Text(save_failed) + *failure);
    return false;
}

// "Save both": the expression's own file, then the current expression text file.
bool save_both(Session& session, Frontend& frontend) {
    const Text text = box_text(frontend);
    if (!save_or_report(frontend, text, session.fichier_expression_en_cours)) return false;
    save_or_report(frontend, text, {});
    return true;
}

// A new, uniquely named ".txt" file of the system's temporary folder.
std::variant<std::filesystem::path, Text> temporary_text_file() {
    std::error_code ec;
    std::filesystem::path folder = std::filesystem::temp_directory_path(ec);
    if (ec) return from_utf8(ec.message());
#ifdef _WIN32
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::filesystem::path candidate = folder / ("orvane-" + std::to_string(GetTickCount64()) +
                                                    "-" + std::to_string(attempt) + ".txt");
        FILE* f = _wfopen(candidate.c_str(), L"wxb");
        if (f) {
            std::fclose(f);
            return candidate;
        }
    }
    return Text(U"fichier temporaire impossible à créer");
#else
    std::string pattern = (folder / "orvane-expression-XXXXXX.txt").string();
    int fd = ::mkstemps(pattern.data(), 4);
    if (fd < 0) return system_error_text(errno);
    ::close(fd);
    return std::filesystem::path(pattern);
#endif
}

std::optional<Text> edit_in_text_editor(Frontend& frontend, const Text& text) {
    auto created = temporary_text_file();
    if (auto failure = std::get_if<Text>(&created)) return *failure;
    const std::filesystem::path file = std::get<std::filesystem::path>(created);
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out << to_utf8(text);
        out.close();
        if (!out) return system_error_text(errno ? errno : EIO);
    }

    EditorRun run = frontend.run_text_editor(file, EditorUse::expression);
    // On a failure the temporary file is left where it is: it may hold edits the user saved.
    if (!run.started) return run.failure;
    if (run.exit_status != 0)
        return U"l'éditeur s'est terminé avec le code " +
               from_ascii(std::to_string(run.exit_status));
    FileContent back = read_whole_file(file);
    if (!back.ok) return back.error;
    std::optional<Text> edited = decode_utf8_strict(back.bytes);
    if (!edited) return Text(U"le fichier modifié n'est pas en UTF-8");
    frontend.set_input_text(*edited);
    std::error_code ec;
    std::filesystem::remove(file, ec);
    return std::nullopt;
}

} // namespace

std::filesystem::path current_expression_file() { return data_file(NomFichier_EXP_EC); }

std::filesystem::path expression_state_file() { return data_file(Fichier_EXP_EC); }

std::optional<Text> sauvegarder_expression(const Text& expression, const Text& path) {
    std::filesystem::path target;
    if (path.empty()) {
        target = current_expression_file();
    } else {
        Text given = replace_all(path, U"\\", U"/");
        if (!contains(given, U'/')) given = path_text(Dossier_Expressions) + U"/" + given;
        target = path_from_text(given);
    }
    auto failure = write_file_atomically(target, to_utf8(expression));
    if (failure) trace(to_utf8(Text(save_failed) + *failure));
    return failure;
}

ExpressionLoad charger_expression(Frontend& frontend, const Text& path) {
    const std::filesystem::path file =
        path.empty() ? current_expression_file() : path_from_text(path);
    std::error_code ec;
    if (!std::filesystem::exists(file, ec))
        return {U"Erreur : Le fichier " + (path.empty() ? path_text(file) : path) +
                    U" n'existe pas.",
                true};
    FileContent content = read_whole_file(file);
    std::optional<Text> text;
    if (content.ok) {
        std::string_view bytes = content.bytes;
        // Windows editors may start the file with a byte order mark; it is not part of the text.
        if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
        text = decode_utf8_strict(bytes);
        if (!text) content.error = U"le fichier n'est pas en UTF-8";
    }
    if (!text) return {U"Erreur lors du chargement de l'expression : " + content.error, true};
    frontend.set_input_text(*text);
    return {U"Expression chargée.", false};
}

std::optional<Text> sauvegarder_nom_exp(const Session& session) {
    nlohmann::ordered_json state;
    state["fichier_expression_en_cours"] = to_utf8(session.fichier_expression_en_cours);
    state["expression_modifiee"] = session.expression_modifiee;
    std::string text = state.dump(4, ' ', false, nlohmann::json::error_handler_t::replace);
    auto failure = write_file_atomically(expression_state_file(), text);
    if (failure) trace("Erreur lors de la sauvegarde de l'état : " + to_utf8(*failure));
    return failure;
}

void charger_nom_exp(Session& session) {
    session.fichier_expression_en_cours = from_ascii(nom_exp_par_defaut);
    session.expression_modifiee = false;
    std::error_code ec;
    if (!std::filesystem::exists(expression_state_file(), ec)) {
        trace("Fichier " + std::string(Fichier_EXP_EC) + " introuvable, état par défaut utilisé.");
        return;
    }
    FileContent content = read_whole_file(expression_state_file());
    if (!content.ok) {
        trace("Erreur lors du chargement de l'état : " + to_utf8(content.error));
        return;
    }
    nlohmann::json state = nlohmann::json::parse(content.bytes, nullptr, false);
    if (state.is_discarded() || !state.is_object()) {
        trace("Erreur lors du chargement de l'état : document JSON invalide");
        return;
    }
    if (auto it = state.find("fichier_expression_en_cours"); it != state.end() && it->is_string())
        session.fichier_expression_en_cours = from_utf8(it->get<std::string>());
    if (auto it = state.find("expression_modifiee"); it != state.end() && it->is_boolean())
        session.expression_modifiee = it->get<bool>();
}

Text mettre_a_jour_nom_expression(const Session& session) {
    std::u8string stem = path_from_text(session.fichier_expression_en_cours).stem().u8string();
    Text name = path_text(std::filesystem::path(stem));
    if (session.expression_modifiee) name += U"*";
    sauvegarder_nom_exp(session);
    return U"Expression / Formule de calcul (" + name + U") :";
}

ExpressionRow modif_etat_btn_sauver(const Session& session, const Text& box) {
    ExpressionRow row;
    row.save_as_enabled = !box.empty();
    row.save_enabled = !box.empty() && session.expression_modifiee;
    return row;
}

ExpressionRow expression_row(const Session& session, Frontend& frontend) {
    ExpressionRow row = modif_etat_btn_sauver(session, box_text(frontend));
    row.label = mettre_a_jour_nom_expression(session);
    return row;
}

ExpressionRow expression_typed(Session& session, Frontend& frontend) {
    session.expression_modifiee = true;
    return expression_row(session, frontend);
}

void fenetre_enregistrer(Session& session, Frontend& frontend) {
    switch (frontend.ask_save_choice(U"Enregistrer l'expression en cours ?",
                                     U"Voulez-vous enregistrer l'expression en cours ?")) {
    case SaveChoice::save:
        sauver_exp(session, frontend);
        break;
    case SaveChoice::save_as:
        sauversous_exp(session, frontend);
        break;
    case SaveChoice::dont_save:
        break;
    }
}

ExpressionRow raz_exp(Session& session, Frontend& frontend) {
    if (session.expression_modifiee) fenetre_enregistrer(session, frontend);
    frontend.set_input_text({});
    session.fichier_expression_en_cours = from_ascii(nom_exp_par_defaut);
    session.expression_modifiee = false;
    return expression_row(session, frontend);
}

ExpressionRow charger_exp(Session& session, Frontend& frontend) {
    if (session.expression_modifiee) sauver_exp(session, frontend);
    auto chosen =
        frontend.choose_open_file(Text(dialog_title), Dossier_Expressions, open_filters());
    if (!chosen) return expression_row(session, frontend);
    const Text path = path_text(chosen->generic_u8string());
    if (charger_expression(frontend, path).error) return expression_row(session, frontend);
    session.fichier_expression_en_cours = path;
    sauvegarder_expression(box_text(frontend), {});
    session.expression_modifiee = false;
    return expression_row(session, frontend);
}

ExpressionRow lancer_exp(Session& session, Frontend& frontend) {
    charger_exp(session, frontend);
    bouton_evaluer(session, frontend);
    return expression_row(session, frontend);
}

ExpressionRow editer_exp(Session& session, Frontend& frontend) {
    const Text text = box_text(frontend);
    if (text.empty()) {
        frontend.show_message(MessageKind::warning, U"Avertissement", U"L'expression est vide !");
        return expression_row(session, frontend);
    }
    if (auto failure = edit_in_text_editor(frontend, text)) {
        frontend.show_message(MessageKind::error, U"Erreur",
                              U"Une erreur s'est produite : " + *failure);
        return expression_row(session, frontend);
    }
    session.expression_modifiee = true;
    return expression_row(session, frontend);
}

ExpressionRow sauver_exp(Session& session, Frontend& frontend) {
    if (session.fichier_expression_en_cours == from_ascii(nom_exp_par_defaut))
        return sauversous_exp(session, frontend);
    if (save_both(session, frontend)) session.expression_modifiee = false;
    return expression_row(session, frontend);
}

ExpressionRow sauversous_exp(Session& session, Frontend& frontend) {
    auto chosen = frontend.choose_save_file(U"Sauver l'expression sous",
                                            path_from_text(session.fichier_expression_en_cours),
                                            {{"Fichiers expression", "*.EXP"}});
    if (!chosen) return expression_row(session, frontend);
    std::filesystem::path file = *chosen;
    if (!file.has_extension()) file += std::string(Extension_Expression);
    const Text previous = session.fichier_expression_en_cours;
    session.fichier_expression_en_cours = path_text(file.generic_u8string());
    if (save_both(session, frontend))
        session.expression_modifiee = false;
    else
        session.fichier_expression_en_cours = previous;
    return expression_row(session, frontend);
}

} // namespace orv
