/*
 * Follows a request from the check of its quotes and brackets, through the constants and the
 * evaluation, to the line, buttons and highlight shown in the window. The check and the resolution
 * of constants are also called directly, without a window. Constants are resolved from top to
 * bottom before the typed expression, so one broken constant fails every request that passes the
 * first check. The final test sets the session's root apart from the working directory.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "base/unicode.h"
#include "base/workspace_paths.h"
#include "engine/request_steps.h"
#include "engine/text_form.h"
#include "session/operations.h"
#include "support/session_fixture.h"

using namespace orv;

TEST(PreCheck, QuotesAndBrackets) {
    const struct {
        const char32_t* text;
        const char32_t* message; // empty: passes
        // Counts characters from 0, not bytes: the section sign takes two bytes in UTF-8, yet the
        // parenthesis after it is at 3. A closing mark that does not fit is reported where it
        // stands, as at 9 in the first case. An open quote gives 0 wherever it is, and comes
        // before any bracket error.
        long position;
    } cases[] = {
        {U"SI[1;(2;3]",
         U"Erreur : Crochet fermant alors qu'une parenthèse ouvrante non fermée est présente.", 9},
        {U"(1+2", U"Erreur : Parenthèse ouvrante sans parenthèse fermante correspondante.", 0},
        {U"(1)(", U"Erreur : Parenthèse ouvrante sans parenthèse fermante correspondante.", 3},
        {U"1)", U"Erreur : Parenthèse fermante sans parenthèse ouvrante correspondante.", 1},
        {U"F[1)",
         U"Erreur : Parenthèse fermante alors qu'un crochet ouvrant non fermé est présent.", 3},
        {U"1]", U"Erreur : Crochet fermant sans crochet ouvrant correspondant.", 1},
        {U"F[(1)", U"Erreur : Crochet ouvrant sans crochet fermant correspondant.", 1},
        {U"a\"b", U"Erreur : Guillemet ouvert non fermé.", 0},
        {U"(((\"", U"Erreur : Guillemet ouvert non fermé.", 0},
        {U"\"(\"+\"]\"", U"", 0},
        {U"a\"\"", U"", 0},
        {U"1\u00A7 (", U"Erreur : Parenthèse ouvrante sans parenthèse fermante correspondante.", 3},
    };
    for (const auto& c : cases) {
        PreCheck p = verif_guillemets_crochets_parentheses(c.text);
        EXPECT_EQ(to_utf8(p.message), to_utf8(c.message)) << to_utf8(c.text);
        if (!p.message.empty()) {
            EXPECT_EQ(p.position, c.position) << to_utf8(c.text);
        }
    }
}

namespace {

struct RequestTest : orv::testing::WorkspaceTest {
    void constants(const std::string& content) { write_file(constants_file(), content); }
    // Hides the fixture's version to return Text, so results compare directly with the literals
    // and the displayed line.
    Text evaluate(const Text& input) { return from_utf8(WorkspaceTest::evaluate(input)); }
};

} // namespace

TEST_F(RequestTest, ConstantsResolveInFileOrder) {
    constants("TxTVA_TN=20%\nTxTVA_TR=TxTVA_TN/2\n");
    EXPECT_EQ(evaluate(U"TxTVA_TR"), U"Résultat : 0.1");
    // With the lines swapped, TxTVA_TN is not yet known when TxTVA_TR needs it, and even 1+1
    // fails. In the first order 20% gives 0.2 and half of it 0.1.
    constants("TxTVA_TR=TxTVA_TN/2\nTxTVA_TN=20%\n");
    EXPECT_EQ(evaluate(U"1+1"),
              U"Erreur dans la variable TxTVA_TR: name 'TxTVA_TN' is not defined");
    EXPECT_EQ(frontend.kind, DisplayUpdate::Kind::Error);
    // The failure is stored and the buttons come back although the error display disabled them.
    EXPECT_EQ(text_form(session.eval.result_stored), frontend.line);
    EXPECT_TRUE(frontend.result_buttons);
    EXPECT_TRUE(frontend.highlight.empty());
}

TEST_F(RequestTest, SubstitutionBeforeAndAfterRewriting) {
    // A% cannot be used inside another constant, although the same text typed as a request works:
    // A becomes 20, and 20% gives 0.2.
    constants("A=20\nB=A%\n");
    EXPECT_TRUE(evaluate(U"1").starts_with(U"Erreur dans la variable B: "));
    constants("A=20\n");
    session.options.use_two_decimals = false;
    EXPECT_EQ(evaluate(U"A%"), U"Résultat : 0.2");
}

TEST(Resolution, SubstitutionIgnoresQuotes) {
    VariableTexts loaded;
    loaded.set(U"A", U"5");
    // The name is replaced inside the quotes as well, so a text constant changes when it contains
    // the name of an earlier constant as a whole word.
    loaded.set(U"T", U"\"A et A\"");
    Resolution r = resolve_variables(loaded);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(text_form(*r.resolved.find(U"T")), U"5 et 5");
}

TEST_F(RequestTest, EmptyAndUnbalancedRequestsChangeNothing) {
    // A marker value: both requests stop before evaluation and must leave it in place.
    session.eval.result_stored = BigInt(7);
    EXPECT_EQ(evaluate(U"  \n\t "), U"Info : Formule non renseignée");
    EXPECT_FALSE(frontend.result_buttons);
    EXPECT_EQ(evaluate(U"  (1+2"),
              U"Erreur : Parenthèse ouvrante sans parenthèse fermante correspondante.");
    // The parenthesis was typed after two blanks, but the position does not count them.
    EXPECT_EQ(frontend.highlight, std::vector<long>{0});
    EXPECT_EQ(text_form_utf8(session.eval.result_stored), "7");
    EXPECT_FALSE(frontend.result_buttons);
}

TEST_F(RequestTest, ResultFlowAndLastResultButton) {
    EXPECT_EQ(evaluate(U"1+1"), U"Résultat : 2.0");
    EXPECT_EQ(frontend.shown.front().line, U"Info : CALCULS EN COURS");
    EXPECT_TRUE(frontend.result_buttons);
    EXPECT_FALSE(frontend.insert_button);
    EXPECT_EQ(evaluate(U"1+2:"), U"Résultat : 3.0");
    // The trailing colon makes the difference: 1+1 without one left this button off.
    EXPECT_TRUE(frontend.insert_button);
    // An empty final value leaves the line as it was.
    EXPECT_EQ(evaluate(U":"), U"Info : CALCULS EN COURS");
    EXPECT_TRUE(is_empty_text(session.eval.result_stored));
    EXPECT_EQ(evaluate(U"RSP_FS[100000;0,05;200000;50000;150000;0,2;0,25]"),
              U"Résultat : 14 634.15");
}

TEST_F(RequestTest, BrokenConstantStopsEveryRequest) {
    // Good does not depend on Bad and would resolve by itself, but the failure on the line before
    // it ends the request. The line that starts with an apostrophe is skipped.
    constants("' a comment\nBad=1/0\nGood=2\n");
    EXPECT_EQ(evaluate(U"Good"), U"Erreur dans la variable Bad: division by zero");
}

// The session's root, not the process's working directory, decides where every file goes: the
// window and tests may start anywhere.
TEST_F(RequestTest, EveryFileIsTakenFromTheRootWhateverTheWorkingDirectory) {
    const std::filesystem::path root = dir / "racine";
    const std::filesystem::path elsewhere = dir / "ailleurs";
    std::filesystem::create_directories(root / "Exports");
    std::filesystem::create_directories(elsewhere);
    std::filesystem::current_path(elsewhere);
    Session rooted(root);
    // Only Exports has been made under the root so far; the data folder has to exist before the
    // request writes its journal there.
    ensure_data_folder(rooted.begin_operation());
    write_file(root / constants_file(), "Taux=2\n");
    write_file(root / "Exports/entree.TXT", "\"ligne\"\n");
    // One request appends to a text file, opens, reads and closes another, and takes Taux from the
    // constants file. The line shows only the last value, 2.0, so the written files are checked
    // separately.
    frontend.input = U"SORTIE_TXT[\"vu\"]:FTXT_OUVRE[1;\"entree\"]:FTXT_LIT[1]:FTXT_FERME[1]:Taux";
    bouton_evaluer(rooted, frontend);
    EXPECT_EQ(frontend.line, U"Résultat : 2.0");
    EXPECT_EQ(read_file(root / "Exports/SORTIE_TXT.TXT"), "vu\n");
    EXPECT_TRUE(std::filesystem::exists(root / u8"Données ORV/JOURNALISATION.ORV"));
    EXPECT_TRUE(std::filesystem::exists(root / u8"Données ORV/EXPRESSION_EN_COURS.EXP"));
    // Nothing lands in the working directory.
    EXPECT_TRUE(std::filesystem::is_empty(elsewhere));
}
