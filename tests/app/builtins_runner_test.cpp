/*
 * Runs the built executable on calls to built-in functions and compares what it prints and its
 * exit status. The batch helper feeds lines to one process, with two-decimal display and thousands
 * grouping turned off, so the expected numbers are plain. Input files are written under relative
 * paths, so the tests and the program must share a working directory.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "support/test_support.h"

namespace {

struct BuiltinsRunnerTest : TempDirTest {
    ProgramRun batch(const std::string& lines) {
        return run_program({ORVANE_BIN, "--no-two-decimals", "--no-thousands-separator", "--batch"},
                           lines);
    }
};

} // namespace

TEST_F(BuiltinsRunnerTest, TemporariesCarryFromOneLineToTheNext) {
    ProgramRun r = batch("5*4:DRC[X]\n"
                         "X+1\n"
                         "BOUCLE_COMPTEUR[I;1;3;1;0]\n"
                         "I*10\n"
                         "1:2::DRC[X]\n"
                         "SI[X;1;2]\n");
    EXPECT_EQ(r.out, "Résultat : 20\n"
                     "Résultat : 21\n"
                     "Info : BOUCLE_COMPTEUR : boucle compteur terminée avec succès.\n"
                     "Résultat : 30\n"
                     "Info : CALCULS EN COURS\n"
                     "Résultat : 2\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
}

TEST_F(BuiltinsRunnerTest, ValuesAndErrorsThroughTheExecutable) {
    // Lines that give a value or only an Info message end with status 0; a line that fails ends
    // with 1.
    const struct {
        const char* line;
        const char* shown;
        int status;
    } rows[] = {
        {"VERIF_CLEF_SIREN[\"123456782\"]", "Résultat : True", 0},
        {"CALCUL_SIRET[\"123456782\";12]", "Résultat (texte) : \"12345678200127\"", 0},
        {"GAUCHE[\"abcxyz\";3]", "Résultat (texte) : \"abc\"", 0},
        {"ARRONDI[1234,5678;-2]", "Résultat : 1200.0", 0},
        {"SI[1<2;10;20]", "Résultat : 10", 0},
        // Headless, the question is answered as if cancelled: no value, nothing new shown.
        {"ENTVAR[\"Montant ?\";M]", "Info : CALCULS EN COURS", 0},
        {"SI[1;2]",
         "Erreur : La fonction SI nécessite exactement 3 arguments : condition, alors, sinon", 1},
        {"1+2:RC[-4]", "Erreur : L'argument -4 de la fonction RC ne peut pas être négatif", 1},
        {"BOUCLE_COMPTEUR[I;1;2;0,00000000000000000001;0]",
         "Erreur : BOUCLE_COMPTEUR : le pas 1e-20 est trop petit pour faire avancer le compteur "
         "1 : la boucle ne finirait jamais",
         1},
    };
    for (const auto& row : rows) {
        // A process per row: the status belongs to that line alone, and a temporary set by one row
        // cannot reach the next.
        ProgramRun r = batch(std::string(row.line) + "\n");
        EXPECT_EQ(r.out, std::string(row.shown) + "\n") << row.line;
        EXPECT_EQ(r.status, row.status) << row.line;
    }
    // The highlight of a failing built-in is the expression's first character.
    EXPECT_EQ(batch("SI[1;2]\n").err, "SI[1;2]\n^\n");
}

TEST_F(BuiltinsRunnerTest, SelfCallingFunctionEndsWithAMessage) {
    std::filesystem::create_directories(u8"Données ORV");
    // The function calls itself with no case that stops it. The file has to be in place before the
    // program starts, as the batch line only calls the function.
    write_file(std::filesystem::path(u8"Données ORV") / "CONSTANTES_ET_FONCTIONS.ORV",
               "Sans_fin[x]=Sans_fin[x]+1\n");
    ProgramRun r = batch("Sans_fin[1]\n");
    EXPECT_EQ(r.status, 1);
    // Only the start of the message is compared; together with status 1 it shows that the program
    // ended by itself and not by a crash.
    EXPECT_TRUE(r.out.starts_with("Erreur")) << r.out;
}

// The check through the executable: the result line and its two outputs, nothing else in Exports.
TEST_F(BuiltinsRunnerTest, FecControlerWritesItsListAndWorkbook) {
    std::filesystem::create_directory("Exports");
    write_file("123456782FEC20231231.txt",
               "JournalCode\tJournalLib\tEcritureNum\tEcritureDate\tCompteNum\tCompteLib\t"
               "CompAuxNum\tCompAuxLib\tPieceRef\tPieceDate\tEcritureLib\tDebit\tCredit\t"
               "EcritureLet\tDateLet\tValidDate\tMontantdevise\tIdevise\r\n"
               "VE\tVentes\t1\t20230105\t411000\tClients\t\t\tF1\t20230105\tVente\t120,00\t0,00\t"
               "\t\t20230131\t\t\r\n"
               "VE\tVentes\t1\t20230105\t706000\tVentes\t\t\tF1\t20230105\tVente\t0,00\t120,00\t"
               "\t\t\t\t\r\n");
    ProgramRun r =
        run_program({ORVANE_BIN, "--eval", "FEC_CONTROLER[\"123456782FEC20231231.txt\"]"});
    EXPECT_EQ(r.out, "Info : FEC_CONTROLER : 123456782FEC20231231 : 1 règle en défaut, 1 anomalie "
                     "dont 0 bloquante : voir Exports/FEC ORV 123456782FEC20231231 controle.txt. "
                     "Début d'exercice supposé : 01/01/2023.\n");
    EXPECT_EQ(read_file("Exports/FEC ORV 123456782FEC20231231 controle.txt"),
              "Regle;Gravite;Ligne;Colonne;Valeur;Detail\n"
              "L09;avertissement;3;ValidDate;;champ ValidDate vide\n");
    // The workbook is checked for presence only; the text list carries the content check.
    EXPECT_TRUE(std::filesystem::exists("Exports/FEC ORV 123456782FEC20231231 controle.xlsx"));
    size_t outputs = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("Exports")) ++outputs;
    EXPECT_EQ(outputs, 2u);
}
