/*
 * Runs the executable in batch mode on CALC_POURCINT requests and checks what a user sees: the
 * printed line, the exit status and the file written. Each test first lays out holdings files with
 * relative paths in the fixture's temporary directory, then sends requests as text, one per line.
 * The arithmetic is covered only through small groups; the weight is on how file names are
 * completed, how arguments are read and what is left on disk after a failure.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "support/test_support.h"

namespace {

struct PourcintRunnerTest : TempDirTest {
    // ORVANE_BIN has to be set to the executable's path before the tests run, since a std::string
    // cannot be built from the null that getenv returns otherwise.
    ProgramRun batch(const std::string& lines) {
        return run_program({std::getenv("ORVANE_BIN"), "--batch"}, lines);
    }
};

} // namespace

TEST_F(PourcintRunnerTest, NameRulesAndTheOutputFile) {
    // The output folder must exist beforehand: the call does not create it, as the last row of
    // FailuresWriteNothing shows.
    std::filesystem::create_directories("Exports");
    std::filesystem::create_directories("groupe");
    write_file("portefeuille.TXT", "Famille;M;0.3\nM;A;0.6\n");
    write_file("groupe/autre.txt", "M;A;0.8\nA;B;0.5\nM;B;0.1\n");
    // The first request uses bare names: the input gains ".TXT" and the output becomes
    // Exports/interets.TXT. The second gives folder and extension, which are kept, and its
    // backslash is turned into a slash.
    ProgramRun r = batch("CALC_POURCINT[\"portefeuille\";\"M\";\"interets\"]\n"
                         "CALC_POURCINT[\"groupe/autre.txt\";\"M\";\"groupe\\resultat.txt\"]\n");
    EXPECT_EQ(r.out, "Info : CALC_POURCINT : Pourcentages d'intérêt enregistrés dans "
                     "'Exports/interets.TXT'.\n"
                     "Info : CALC_POURCINT : Pourcentages d'intérêt enregistrés dans "
                     "'groupe/resultat.txt'.\n");
    EXPECT_EQ(r.status, 0);
    // M keeps 1 − 0.3 = 70 % of herself, A gets 0.7 × 0.6 = 42 %, and the mother comes before the
    // entities sorted by name.
    EXPECT_EQ(read_file("Exports/interets.TXT"),
              "Entité;% intérêt\nM;70.000%\nA;42.000%\nFamille;0.000%\n");
    EXPECT_EQ(read_file("groupe/resultat.txt"),
              "Entité;% intérêt\nM;100.000%\nA;80.000%\nB;50.000%\n");
}

// The request passes 7 without quotes, as a number, while names in the file are texts; the two
// must still meet. The held name "01" keeps its zero in the output.
TEST_F(PourcintRunnerTest, NumberAsMotherIsTakenByItsTextForm) {
    std::filesystem::create_directories("Exports");
    write_file("p.TXT", "7;01;0.25\n");
    ProgramRun r = batch("CALC_POURCINT[\"p\";7;\"o\"]\n");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(read_file("Exports/o.TXT"), "Entité;% intérêt\n7;100.000%\n01;25.000%\n");
}

TEST_F(PourcintRunnerTest, FailuresWriteNothing) {
    write_file("virgule.TXT", "M;A;0,6\n");
    // The one well-formed file: rows that use it fail for their arguments, for an unknown mother
    // or for the missing output folder.
    write_file("bon.TXT", "M;A;0.6\n");
    write_file("latin1.TXT", "M;Soci\xE9t\xE9;0.6\n");
    write_file("champs.TXT", "M;A;0.6;1\n");
    // A and B own each other whole, which leaves no inverse. M holds a part of A so that the
    // mother is present and the refusal is about the loop.
    write_file("cycle.TXT", "A;B;1\nB;A;1\nM;A;0.1\n");
    const struct {
        const char* line;
        const char* shown;
    } rows[] = {
        {"CALC_POURCINT[\"bon\";\"M\"]",
         "Erreur : La fonction CALC_POURCINT nécessite trois arguments : nom_fichier_portefeuille, "
         "EntMère et nom_fichier_pourcint"},
        {"CALC_POURCINT[\"bon\";1/0;\"o\"]",
         "Erreur résolution argument Erreur de syntaxe : division by zero avec 1/0 de la fonction "
         "CALC_POURCINT"},
        {"CALC_POURCINT[\"virgule\";\"M\";\"o\"]",
         "Erreur : CALC_POURCINT : certaines valeurs de la colonne 'Pourcentage' ne sont pas des "
         "nombres."},
        {"CALC_POURCINT[\"bon\";\"Z\";\"o\"]",
         "Erreur : CALC_POURCINT : La société mère 'Z' n'est pas présente dans la liste des "
         "entités."},
        {"CALC_POURCINT[\"absent\";\"M\";\"o\"]",
         "Erreur : CALC_POURCINT : le fichier de participations 'absent.TXT' est introuvable."},
        {"CALC_POURCINT[\"latin1\";\"M\";\"o\"]",
         "Erreur : CALC_POURCINT : le fichier de participations 'latin1.TXT' n'est pas en UTF-8."},
        {"CALC_POURCINT[\"champs\";\"M\";\"o\"]",
         "Erreur : CALC_POURCINT : la ligne 1 du fichier 'champs.TXT' compte plus de trois "
         "champs."},
        {"CALC_POURCINT[\"cycle\";\"M\";\"o\"]",
         "Erreur : CALC_POURCINT : les participations ne déterminent pas les pourcentages "
         "d'intérêt : la matrice (I − D) n'est pas inversible, ou presque (par exemple deux "
         "entités qui se détiennent entièrement l'une l'autre). Aucun fichier écrit."},
        // No "Exports" folder: it is never created.
        {"CALC_POURCINT[\"bon\";\"M\";\"o\"]",
         "Erreur : CALC_POURCINT : le fichier 'Exports/o.TXT' n'a pas pu être écrit : fichier ou "
         "dossier introuvable"},
    };
    // One process per row, so that each exit status belongs to a single request.
    for (const auto& row : rows) {
        ProgramRun r = batch(std::string(row.line) + "\n");
        EXPECT_EQ(r.out, std::string(row.shown) + "\n") << row.line;
        EXPECT_EQ(r.status, 1) << row.line;
    }
    // Checked once after the last row: had any of the calls created the folder, it would still be
    // there.
    EXPECT_FALSE(std::filesystem::exists("Exports"));
}
