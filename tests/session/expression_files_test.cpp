/*
 * Checks how an expression is typed, saved, loaded, edited, run and reset, and what the row above
 * the box shows after each action. Each test puts a text in frontend.input, queues the answers the
 * dialogs will give, calls one action on the shared session and scripted frontend, then reads the
 * files, the messages and the returned row. Two places on disk matter: the file named in
 * session.workspace.fichier_expression_en_cours, and the current expression file, which keeps the
 * text last saved, loaded or evaluated. Answers have to be queued before the action, because the
 * dialogs come up while it runs.
 */
#include <algorithm>

#include "base/file_io.h"
#include "support/session_fixture.h"
#include "workspace/expression_files.h"

using namespace orv;
using namespace orv::testing;

namespace {

struct ExpressionFilesTest : WorkspaceTest {
    // Read from disk at every call, so a check sees what was really written and not what the
    // session holds in memory.
    std::string current_text() { return read_file(current_expression_file()); }
    std::string state() { return read_file(expression_state_file()); }
    std::filesystem::path expressions() {
        // Created relative to the working directory but returned under dir, so both must be the
        // same folder. An existing folder is no error here, and a test may call this again.
        std::filesystem::create_directory(Dossier_Expressions);
        return dir / Dossier_Expressions;
    }
    // The person types into the box.
    ExpressionRow type(const Text& text) {
        // Setting frontend.input alone does not count as typing: the modified mark comes from
        // expression_typed. Tests that need an unmodified box assign the input directly.
        frontend.input = text;
        return expression_typed(session, frontend);
    }
};

// Plays an editor that started, rewrote the file and left with code 0 and no error text.
EditorRun replace_with(const std::filesystem::path& file, const std::string& text) {
    write_file(file, text);
    return {true, 0, {}};
}

} // namespace

TEST_F(ExpressionFilesTest, SavedTextIsTheWholeContentWithoutAFinalLineEnd) {
    expressions();
    // The result converts to false when the save succeeds. A bare name lands in the Expressions
    // folder, and the line end between the two sums is kept while none is added after the last.
    EXPECT_FALSE(sauvegarder_expression(ws(), U"1+1\n2+2", U"Budget.EXP"));
    EXPECT_EQ(read_file("Expressions/Budget.EXP"), "1+1\n2+2");
    EXPECT_FALSE(sauvegarder_expression(ws(), U"été", U"sous\\x.EXP") &&
                 std::filesystem::exists("sous"));
    // With an empty name the text goes to the current expression file instead of a named one.
    EXPECT_FALSE(sauvegarder_expression(ws(), U"3", {}));
    EXPECT_EQ(current_text(), "3");

    frontend.input = U"\n  1+1 \n\n";
    session.workspace.fichier_expression_en_cours = path_text(dir / "Expressions/Budget.EXP");
    // The save trims the box before writing: the line end and spaces in front and the blank lines
    // behind go, so both files get "1+1".
    sauver_exp(session, frontend);
    EXPECT_EQ(read_file("Expressions/Budget.EXP"), "1+1");
    EXPECT_EQ(current_text(), "1+1");
}

TEST_F(ExpressionFilesTest, LabelAndSaveButtons) {
    // The label shows the file name without folder or extension, with a star when modified. Save
    // needs a modified mark and a box that is not blank; save as needs only the box. Hence the
    // last row: modified, but with only spaces and a line end in the box, both buttons are off.
    const struct {
        const char32_t* file;
        bool modified;
        const char32_t* box;
        const char* label;
        bool save, save_as;
    } cases[] = {
        {U"EXP_SANS_NOM", false, U"", "Expression / Formule de calcul (EXP_SANS_NOM) :", false,
         false},
        {U"/x/Budget 2024.EXP", true, U"1", "Expression / Formule de calcul (Budget 2024*) :", true,
         true},
        {U"/x/Budget.EXP", false, U"1", "Expression / Formule de calcul (Budget) :", false, true},
        {U"/x/Budget.EXP", true, U" \n ", "Expression / Formule de calcul (Budget*) :", false,
         false},
    };
    for (const auto& c : cases) {
        session.workspace.fichier_expression_en_cours = c.file;
        session.workspace.expression_modifiee = c.modified;
        frontend.input = c.box;
        ExpressionRow row = expression_row(session, frontend);
        EXPECT_EQ(to_utf8(row.label), c.label);
        EXPECT_EQ(row.save_enabled, c.save) << c.label;
        EXPECT_EQ(row.save_as_enabled, c.save_as) << c.label;
    }
}

TEST_F(ExpressionFilesTest, TypingMarksTheExpressionModifiedAndWritesTheState) {
    session.workspace.fichier_expression_en_cours = U"/x/Budget.EXP";
    ExpressionRow row = type(U"1+1");
    EXPECT_EQ(to_utf8(row.label), "Expression / Formule de calcul (Budget*) :");
    EXPECT_TRUE(row.save_enabled);
    // The mark reaches the state file as soon as the text is typed, before any save.
    EXPECT_NE(state().find("\"expression_modifiee\": true"), std::string::npos);
}

TEST_F(ExpressionFilesTest, RazAsksOnlyForAModifiedExpressionAndSavesWhenAsked) {
    const auto budget = expressions() / "Budget.EXP";
    write_file(budget, "old");
    session.workspace.fichier_expression_en_cours = path_text(budget.generic_u8string());
    type(U"new text ");
    // Answers the question that raz_exp asks because type() set the modified mark.
    frontend.save_choices = {SaveChoice::save};
    ExpressionRow row = raz_exp(session, frontend);
    ASSERT_EQ(frontend.save_questions.size(), 1u);
    EXPECT_EQ(to_utf8(frontend.save_questions[0]), "Enregistrer l'expression en cours ?");
    // The old content is replaced and the space typed after "new text" is trimmed away.
    EXPECT_EQ(read_file(budget), "new text");
    EXPECT_EQ(current_text(), "new text");
    EXPECT_EQ(frontend.input, Text());
    EXPECT_EQ(to_utf8(row.label), "Expression / Formule de calcul (EXP_SANS_NOM) :");
    EXPECT_FALSE(row.save_as_enabled);

    // Unchanged: no question.
    frontend.input = U"x";
    // The box was assigned without type(), so the mark left clear by the first reset is still
    // clear and the count of questions stays at one.
    raz_exp(session, frontend);
    EXPECT_EQ(frontend.save_questions.size(), 1u);

    // "Ne pas enregistrer" writes nothing.
    type(U"lost");
    // The first reset took the name away, so this text is unnamed and Budget.EXP is no longer its
    // target. The telling check is the current text, which stays at "new text" and does not become
    // "lost".
    raz_exp(session, frontend);
    EXPECT_EQ(read_file(budget), "new text");
    EXPECT_EQ(current_text(), "new text");

    // After a restart: the text of the last save, unnamed and unmodified.
    Session restarted;
    // A new session and a new frontend start without the earlier name, mark or box, so what they
    // show below has to come from the files.
    ScriptedFrontend window;
    charger_nom_exp(ws(), restarted.workspace);
    charger_expression(ws(), window, {});
    EXPECT_EQ(to_utf8(window.input), "new text");
    EXPECT_EQ(to_utf8(expression_row(restarted, window).label),
              "Expression / Formule de calcul (EXP_SANS_NOM) :");
}

TEST_F(ExpressionFilesTest, SavingAnUnnamedExpressionAsksForAName) {
    type(U"1+2");
    // No answer is queued, which the scripted frontend treats as a cancelled dialog. Name and mark
    // must both survive, or the person would believe the text was saved.
    ExpressionRow row = sauver_exp(session, frontend); // dialog cancelled
    EXPECT_EQ(to_utf8(session.workspace.fichier_expression_en_cours), "EXP_SANS_NOM");
    EXPECT_TRUE(session.workspace.expression_modifiee);
    EXPECT_TRUE(row.save_enabled);
    ASSERT_EQ(frontend.file_requests.size(), 1u);
    // The dialog starts in "Expressions", where "Charger EXP" looks, made for it when missing.
    EXPECT_EQ(frontend.file_requests[0].second,
              std::filesystem::absolute(dir / "Expressions" / "EXP_SANS_NOM"));
    EXPECT_TRUE(std::filesystem::is_directory(dir / "Expressions"));

    // The answer has no extension, and the save adds ".EXP" to it. The new name is taken and the
    // mark cleared along with the write, and the text also goes to the current expression file.
    frontend.file_answers = {dir / "Marge"};
    row = sauver_exp(session, frontend);
    EXPECT_EQ(session.workspace.fichier_expression_en_cours, path_text(dir / "Marge.EXP"));
    EXPECT_FALSE(session.workspace.expression_modifiee);
    EXPECT_EQ(read_file(dir / "Marge.EXP"), "1+2");
    EXPECT_EQ(current_text(), "1+2");
    EXPECT_EQ(to_utf8(row.label), "Expression / Formule de calcul (Marge) :");
}

TEST_F(ExpressionFilesTest, LoadingAFileNamesTheExpression) {
    const auto file = expressions() / "Stock.EXP";
    write_file(file, "2*3");
    type(U"unsaved");
    // A modified expression is saved first; here its save-as dialog is cancelled, then the open
    // dialog too.
    charger_exp(session, frontend);
    EXPECT_EQ(frontend.input, Text(U"unsaved"));
    ASSERT_EQ(frontend.file_requests.size(), 2u);
    EXPECT_EQ(to_utf8(frontend.file_requests[1].first),
              "Sélectionner le fichier Expression à traiter");
    EXPECT_EQ(frontend.file_requests[1].second, dir / Dossier_Expressions);

    // The mark is still set, since the earlier save was cancelled, so two dialogs open again and
    // the order of the answers counts: the first cancels save as, the second picks the file to
    // open. Cancelling the save does not stop the load, and "unsaved" is replaced in the box.
    frontend.file_answers = {std::nullopt, file};
    ExpressionRow row = charger_exp(session, frontend);
    EXPECT_EQ(frontend.input, Text(U"2*3"));
    EXPECT_EQ(session.workspace.fichier_expression_en_cours, path_text(file.generic_u8string()));
    EXPECT_FALSE(session.workspace.expression_modifiee);
    EXPECT_EQ(current_text(), "2*3");
    EXPECT_EQ(to_utf8(row.label), "Expression / Formule de calcul (Stock) :");
}

TEST_F(ExpressionFilesTest, RunningAFileLoadsThenEvaluatesTheBox) {
    const auto file = expressions() / "Run.EXP";
    write_file(file, "6*7");
    frontend.file_answers = {file};
    lancer_exp(session, frontend);
    // std::get throws if the stored result is not a BigInt, so this checks the type as well as the
    // value, 6*7 = 42.
    EXPECT_EQ(std::get<BigInt>(session.eval.result_stored), 42);
    // Without a file chosen, the box as it stands is evaluated.
    frontend.input = U"1+1";
    // The queued answer was used by the first run, so this dialog is cancelled and 1+1 gives 2.
    lancer_exp(session, frontend);
    EXPECT_EQ(std::get<BigInt>(session.eval.result_stored), 2);
}

TEST_F(ExpressionFilesTest, EditingGoesThroughATemporaryTextFile) {
    session.workspace.fichier_expression_en_cours = U"/x/Budget.EXP";
    frontend.input = U"  1+1  ";
    std::string seen;
    // The text is captured while the editor runs, because the temporary file is gone once
    // editer_exp returns. The spaces around "1+1" have already been trimmed at this point.
    frontend.editor = [&](const std::filesystem::path& file, EditorUse use) {
        EXPECT_EQ(use, EditorUse::expression);
        EXPECT_EQ(file.extension(), ".txt");
        seen = read_file(file);
        return replace_with(file, "2+2\n");
    };
    ExpressionRow row = editer_exp(session, frontend);
    EXPECT_EQ(seen, "1+1");
    // What the editor leaves is put in the box untouched, final line end included; trimming
    // happens on the way out to the editor, not on the way back.
    EXPECT_EQ(to_utf8(frontend.input), "2+2\n");
    EXPECT_TRUE(session.workspace.expression_modifiee);
    EXPECT_EQ(to_utf8(row.label), "Expression / Formule de calcul (Budget*) :");
    ASSERT_EQ(frontend.edited_files.size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(frontend.edited_files[0]));

    // Closing the editor without a change still marks the expression modified.
    session.workspace.expression_modifiee = false;
    frontend.editor = nullptr;
    editer_exp(session, frontend);
    EXPECT_TRUE(session.workspace.expression_modifiee);
    // The box text went to the editor trimmed, and comes back as it went.
    EXPECT_EQ(to_utf8(frontend.input), "2+2");
}

TEST_F(ExpressionFilesTest, EditingFailures) {
    // A blank box is refused with a warning before an editor is started, which is why edited_files
    // stays empty.
    frontend.input = U" \n";
    editer_exp(session, frontend);
    ASSERT_EQ(frontend.messages.size(), 1u);
    EXPECT_EQ(frontend.messages[0].kind, MessageKind::warning);
    EXPECT_EQ(to_utf8(frontend.messages[0].title), "Avertissement");
    EXPECT_EQ(last_message(), "L'expression est vide !");
    EXPECT_TRUE(frontend.edited_files.empty());

    // Three ways to fail: the editor does not start, it ends with a code other than 0, or it
    // leaves bytes that are not UTF-8 ("\xC3" opens a two-byte sequence that never ends). In the
    // second case the file does hold "changed", but the exit code is enough to discard it.
    const struct {
        EditorRun run;
        const char* written; // what the editor leaves in the file
        const char* message;
    } cases[] = {
        {{false, 0, U"programme introuvable : x"},
         "",
         "Une erreur s'est produite : programme introuvable : x"},
        {{true, 2, {}},
         "changed",
         "Une erreur s'est produite : l'éditeur s'est terminé avec le code 2"},
        {{true, 0, {}},
         "\xC3",
         "Une erreur s'est produite : le fichier modifié n'est pas en UTF-8"},
    };
    for (const auto& c : cases) {
        // Box and mark are set again for each case, so the checks at the end of the loop show that
        // this failure left both alone.
        frontend.input = U"1";
        session.workspace.expression_modifiee = false;
        frontend.editor = [&](const std::filesystem::path& file, EditorUse) {
            // An empty text means the editor did not touch the file.
            if (*c.written) write_file(file, c.written);
            return c.run;
        };
        editer_exp(session, frontend);
        EXPECT_EQ(frontend.messages.back().kind, MessageKind::error);
        EXPECT_EQ(to_utf8(frontend.messages.back().title), "Erreur");
        EXPECT_EQ(last_message(), c.message);
        EXPECT_EQ(frontend.input, Text(U"1"));
        EXPECT_FALSE(session.workspace.expression_modifiee);
    }
}

TEST_F(ExpressionFilesTest, AFailedSaveKeepsThePreviousFileAndTheModifiedMark) {
    const auto budget = expressions() / "Budget.EXP";
    write_file(budget, "previous");
    session.workspace.fichier_expression_en_cours = path_text(budget);
    type(U"replacement");
    // A folder standing where the temporary file should go makes the save fail before Budget.EXP
    // is replaced. It is removed after the call, so the save as below fails for its own reason.
    std::filesystem::create_directory(temporary_path_for(budget));
    ExpressionRow row = sauver_exp(session, frontend);
    std::filesystem::remove(temporary_path_for(budget));
    EXPECT_EQ(read_file(budget), "previous");
    EXPECT_TRUE(session.workspace.expression_modifiee);
    EXPECT_TRUE(row.save_enabled);
    EXPECT_EQ(to_utf8(row.label), "Expression / Formule de calcul (Budget*) :");
    ASSERT_EQ(frontend.messages.size(), 1u);
    EXPECT_EQ(frontend.messages[0].kind, MessageKind::error);
    EXPECT_TRUE(last_message().starts_with("Erreur lors de la sauvegarde de l'expression : "));

    // Save as: the new name is not taken when its file could not be written.
    frontend.file_answers = {dir / "Expressions" / "absent" / "Autre.EXP"};
    sauversous_exp(session, frontend);
    EXPECT_EQ(session.workspace.fichier_expression_en_cours, path_text(budget));
    EXPECT_TRUE(session.workspace.expression_modifiee);
    EXPECT_EQ(frontend.messages.size(), 2u);
}

TEST_F(ExpressionFilesTest, AFullDiskDuringTheRequestsSaveLeavesTheLastTextWhole) {
    write_file(current_expression_file(), "1+1");
    {
        // The new text has 11 characters against a limit of 4, so its write is cut short. The
        // inner block lifts the limit before the checks run.
        ScopedFileSizeLimit limit(4);
        frontend.input = U"123456789+1";
        bouton_evaluer(session, frontend);
    }
    EXPECT_EQ(current_text(), "1+1");
    // A failed write must also clear away its temporary file.
    for (const auto& entry : std::filesystem::directory_iterator(Dossier_Données_ORV))
        EXPECT_FALSE(entry.path().filename().string().ends_with(".tmp")) << entry.path();
}

TEST_F(ExpressionFilesTest, TheRequestSavesTheEvaluatedTextWhateverTheBoxBecomes) {
    write_file("autre.EXP", "9*9");
    // The built-in replaces the box while the request runs, yet the text saved is the one
    // evaluated, without its outer spaces. The loaded "9*9" is not evaluated.
    EXPECT_EQ(evaluate(U" EXP_CHARGER[\"autre.EXP\"] "),
              "Info : Expression chargée. (fonction EXP_CHARGER).");
    EXPECT_EQ(frontend.input, Text(U"9*9"));
    EXPECT_EQ(current_text(), "EXP_CHARGER[\"autre.EXP\"]");
    // Loading through the built-in does not name the expression, unlike charger_exp.
    EXPECT_EQ(to_utf8(session.workspace.fichier_expression_en_cours), "EXP_SANS_NOM");
    EXPECT_FALSE(session.workspace.expression_modifiee);
}

TEST_F(ExpressionFilesTest, ExpressionBuiltInMessages) {
    // A missing file, a wrong number of arguments and an argument that cannot be resolved are
    // errors. A selection that ends without a file is only information: no answer is queued, so
    // the dialog counts as cancelled.
    const struct {
        const char32_t* typed;
        const char* line;
        DisplayUpdate::Kind kind;
    } cases[] = {
        {U"EXP_CHARGER[\"absent.EXP\"]",
         "Erreur : Le fichier absent.EXP n'existe pas. (fonction EXP_CHARGER).",
         DisplayUpdate::Kind::Error},
        {U"EXP_LANCER[\"absent.EXP\"]",
         "Erreur : Le fichier absent.EXP n'existe pas. (fonction EXP_LANCER).",
         DisplayUpdate::Kind::Error},
        {U"EXP_CHARGER[1;2]",
         "Erreur : La fonction EXP_CHARGER ne nécessite qu'un seul argument : chemin_fchier_EXP",
         DisplayUpdate::Kind::Error},
        {U"EXP_LANCER[Inconnu]",
         "Erreur résolution argument Erreur : variable inconnue : Inconnu. de la fonction "
         "EXP_LANCER",
         DisplayUpdate::Kind::Error},
        {U"EXP_SELECT[\"\"]", "Info : Fonction EXP_SELECT : Aucun fichier EXP sélectionné.",
         DisplayUpdate::Kind::Info},
        {U"EXP_SELECT[]",
         "Erreur : La fonction EXP_SELECT ne nécessite qu'un seul argument : chemin par défaut "
         "des expressions",
         DisplayUpdate::Kind::Error},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(evaluate(c.typed), c.line) << to_utf8(c.typed);
        EXPECT_EQ(frontend.kind, c.kind) << to_utf8(c.typed);
    }
    // The missing file's error highlights the first character of the box.
    evaluate(U"EXP_CHARGER[\"absent.EXP\"]");
    // Positions in the box count from 0.
    EXPECT_EQ(frontend.highlight, std::vector<long>{0});
}

TEST_F(ExpressionFilesTest, SelectingThenRunningAFile) {
    const auto file = expressions() / "Calc.EXP";
    // The quotes belong to the file: its content is a text expression whose result is a text.
    write_file(file, "\"done\"");
    frontend.file_answers = {file};
    EXPECT_EQ(evaluate(U"EXP_SELECT[\"\"]"),
              "Résultat (texte) : \"" + (dir / "Expressions/Calc.EXP").string() + "\"");
    ASSERT_EQ(frontend.file_requests.size(), 1u);
    EXPECT_EQ(frontend.file_requests[0].second, dir / Dossier_Expressions);

    // Each selection uses up one answer, so the same file is queued again for the nested call.
    frontend.file_answers = {file};
    frontend.input = U"EXP_LANCER[EXP_SELECT[\"  \"]]";
    bouton_evaluer(session, frontend);
    EXPECT_EQ(to_utf8(frontend.line), "Info : Expression chargée. (fonction EXP_LANCER).");
    // The nested request journaled, stored and saved its own text; the outer one its own.
    std::string chosen = (dir / "Expressions/Calc.EXP").string();
    // The journal writes a comma for each point, so "Calc.EXP" appears there as "Calc,EXP". Points
    // in the folder's path change too, hence the replacement over the whole string.
    std::replace(chosen.begin(), chosen.end(), '.', ',');
    // The file's own request finishes first, so its line comes before that of the outer request,
    // whose result is None.
    EXPECT_EQ(read_file(u8"Données ORV/JOURNALISATION.ORV"),
              "EXP_SELECT[\"\"] = \"" + chosen +
                  "\"\n\"done\" = \"done\"\nEXP_LANCER[EXP_SELECT[\"  \"]] = None\n");
    // The outer request saves last, so its text is the one that stays, while the box keeps the
    // loaded file's text.
    EXPECT_EQ(current_text(), "EXP_LANCER[EXP_SELECT[\"  \"]]");
    EXPECT_EQ(frontend.input, Text(U"\"done\""));
}

TEST_F(ExpressionFilesTest, AFileThatRunsItselfStopsWithAClearMessage) {
    write_file("boucle.EXP", "EXP_LANCER[\"boucle.EXP\"]");
    // Each run of the file starts another request inside the one before, and the chain is cut
    // beyond 32 with an error instead of going on without end.
    EXPECT_EQ(evaluate(U"EXP_LANCER[\"boucle.EXP\"]"),
              "Erreur : EXP_LANCER : plus de 32 expressions lancées les unes dans les autres ; "
              "une expression se lance-t-elle elle-même ?");
    // The count must be back to 0 even though the chain ended in an error.
    EXPECT_EQ(session.nested_requests(), 0);
}
