/*
 * Runs the built program as a user would and compares its printed text, and the files it leaves
 * behind, with exact strings. Each eval starts the program afresh, so whatever one expression
 * hands to a later one has to pass through files on disk; batch instead feeds several lines to a
 * single run, where open files carry over from line to line. Both helpers fix the number format
 * through options, but those options do not change the decimal comma of the journal.
 */
#include <gtest/gtest.h>

#include "support/test_support.h"

namespace {

// The built runner in a fresh working directory, as a user would start it.
struct WorkspaceRunnerTest : TempDirTest {
    ProgramRun eval(const std::string& expression, std::vector<std::string> options = {}) {
        // The expression goes last, right after --eval, so the caller's options have to be
        // inserted before that pair.
        std::vector<std::string> argv{ORVANE_BIN, "--no-two-decimals", "--no-thousands-separator"};
        argv.insert(argv.end(), options.begin(), options.end());
        argv.push_back("--eval");
        argv.push_back(expression);
        return run_program(argv);
    }
    ProgramRun batch(const std::string& lines) {
        return run_program({ORVANE_BIN, "--no-two-decimals", "--no-thousands-separator", "--batch"},
                           lines);
    }
    // A relative path: it points into the fresh working directory, the one the program also starts
    // in.
    const std::filesystem::path data = std::filesystem::path(u8"Données ORV");
};

} // namespace

TEST_F(WorkspaceRunnerTest, TheSixLineConstantsFileDefinesConstantsAndFunctions) {
    std::filesystem::create_directory(data);
    // Later lines build on earlier ones, so their order matters. Calcul_TTC[100;TxTVA_TN] is
    // 100*(1+0.2) = 120.0, and FonctionB[3] goes through FonctionA: 3^2+10 = 19.
    write_file(data / "CONSTANTES_ET_FONCTIONS.ORV",
               "' Ce fichier contient les constantes et fonctions\n"
               "TxTVA_TN=20%\n"
               "TxTVA_TR=TxTVA_TN/2\n"
               "Calcul_TTC[Base;Taux]=Base*(1+Taux)\n"
               "FonctionA[x]=x^2\n"
               "FonctionB[y]=FonctionA[y]+10\n");
    EXPECT_EQ(eval("Calcul_TTC[100;TxTVA_TN]").out, "Résultat : 120.0\n");
    EXPECT_EQ(eval("FonctionB[3]").out, "Résultat : 19\n");
}

TEST_F(WorkspaceRunnerTest, ARegisterTypedByHandIsAConstant) {
    // This run is there for its side effect: it creates the data folder, without which the
    // register file could not be written below.
    ProgramRun first = eval("1");
    ASSERT_EQ(first.status, 0) << first.err;
    ASSERT_TRUE(std::filesystem::is_directory(data));
    // The file takes a decimal comma while the printed result has a point. RM1 reads the first
    // line.
    write_file(data / "MEMOIRES.ORV", "1234,5\n");
    EXPECT_EQ(eval("RM1").out, "Résultat : 1234.5\n");
}

TEST_F(WorkspaceRunnerTest, TheJournalAndTheCurrentExpression) {
    EXPECT_EQ(eval("1/3").out, "Résultat : 0.3333333333333333\n");
    EXPECT_EQ(read_file(data / "JOURNALISATION.ORV"), "1/3 = 0,3333333333333333\n");
    EXPECT_EQ(read_file(data / "EXPRESSION_EN_COURS.EXP"), "1/3");
    // The option leaves the journal as it was, yet the current expression is still replaced.
    EXPECT_EQ(eval("2+2", {"--no-journal"}).out, "Résultat : 4\n");
    EXPECT_EQ(read_file(data / "JOURNALISATION.ORV"), "1/3 = 0,3333333333333333\n");
    EXPECT_EQ(read_file(data / "EXPRESSION_EN_COURS.EXP"), "2+2");
    // Only the data folder is ever created.
    EXPECT_FALSE(std::filesystem::exists("Exports"));
    EXPECT_FALSE(std::filesystem::exists("Expressions"));
}

TEST_F(WorkspaceRunnerTest, TextFilesWrittenThenReadBackByLaterRequests) {
    std::filesystem::create_directory("Exports");
    ProgramRun written =
        eval("FTXT_CREE[1;\"liste\"]:FTXT_ECRIT[1;\"a\"]:FTXT_ECRIT[1;\"b\"]:FTXT_FERME[1]");
    // Of the four calls joined by colons, the last one alone prints its message.
    EXPECT_EQ(written.out, "Info : FTXT_FERME : Fichier sous l'identifiant 1 fermé avec succès.\n");
    EXPECT_EQ(read_file("Exports/liste.TXT"), "\"a\"\n\"b\"\n");

    // The identifier opened by the first line must stay valid for the following ones, hence one
    // batch instead of several evals.
    ProgramRun read = batch("FTXT_OUVRE[1;\"liste\"]\nFTXT_NBENREG[1]\nFTXT_LIT[1]\nFTXT_LIT[1]\n"
                            "FTXT_LIT[1]:\n");
    EXPECT_EQ(read.out, "Info : FTXT_OUVRE : Fichier Exports/liste.TXT ouvert avec succès sous "
                        "l'identifiant 1.\n"
                        "Résultat : 2\n"
                        "Résultat (texte) : \"a\"\n"
                        "Résultat (texte) : \"b\"\n"
                        "Info : CALCULS EN COURS\n");
}

TEST_F(WorkspaceRunnerTest, SortieTxtAndExpressionFilesFromTheCommandLine) {
    std::filesystem::create_directory("Exports");
    std::filesystem::create_directory("Expressions");
    write_file("Expressions/double.EXP", "SORTIE_TXT[\"ligne 1\"]:21*2");
    ProgramRun run = eval("EXP_LANCER[\"Expressions/double.EXP\"]");
    EXPECT_EQ(run.out, "Info : Expression chargée. (fonction EXP_LANCER).\n");
    EXPECT_EQ(read_file("Exports/SORTIE_TXT.TXT"), "ligne 1\n");
    // The expression loaded from the file is logged before the call that launched it, and that
    // call itself is logged with None.
    EXPECT_EQ(read_file(data / "JOURNALISATION.ORV"),
              "SORTIE_TXT[\"ligne 1\"]:21*2 = 42\nEXP_LANCER[\"Expressions/double.EXP\"] = None\n");
}
