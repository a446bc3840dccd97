/*
 * Checks the FTXT_ functions, which create, open, read, write and close text files from
 * expressions, by comparing the line displayed after each request with the exact French wording.
 * Requests go through the session's evaluate button one at a time, so an identifier registered by
 * one request is used by the next ones and their order within a list matters. The bytes on disk
 * are then compared, which shows when a write lands and which failures leave a file alone. The
 * export folder is relative to the working directory, which the base fixture makes a fresh
 * temporary one.
 */
#include "session/operations.h"
#include "support/session_fixture.h"

using namespace orv;
using namespace orv::testing;

namespace {

struct TextFilesTest : WorkspaceTest {
    void SetUp() override {
        WorkspaceTest::SetUp();
        // FTXT_CREE does not make missing folders: the test with Exports/absent/z expects it to
        // fail. Without this directory the creations below would fail the same way.
        std::filesystem::create_directory(Dossier_Export);
        // Both options change how numbers are displayed, so they are fixed here for expected lines
        // such as "Résultat : 11" to match exactly.
        session.options.use_two_decimals = false;
        session.options.use_thousand_separator = false;
    }
    // Runs each expression as its own request; the displayed lines, one per request.
    std::vector<std::string> run(std::initializer_list<const char32_t*> requests) {
        std::vector<std::string> lines;
        for (const char32_t* r : requests) lines.push_back(evaluate(r));
        return lines;
    }
    void expect_lines(std::initializer_list<const char32_t*> requests,
                      const std::vector<std::string>& expected) {
        std::vector<std::string> got = run(requests);
        // A fatal check, because the loop indexes expected by the position in got and would run
        // past its end if a row were missing. It leaves only this helper; the calling test goes
        // on.
        ASSERT_EQ(got.size(), expected.size());
        for (size_t k = 0; k < got.size(); ++k)
            EXPECT_EQ(got[k], expected[k]) << to_utf8(std::data(requests)[k]);
    }
};

} // namespace

TEST_F(TextFilesTest, CreateWriteCloseThenReadBackInALaterRequest) {
    expect_lines({U"FTXT_CREE[1;\"liste\"]", U"FTXT_ECRIT[1;\"a\"]", U"FTXT_ECRIT[1;\"b\"]",
                  U"FTXT_FERME[1]"},
                 {"Info : FTXT_CREE : Fichier Exports/liste.TXT créé avec succès sous "
                  "l'identifiant 1.",
                  "Info : FTXT_ECRIT : Enregistrement écrit avec succès dans le fichier 1.",
                  "Info : FTXT_ECRIT : Enregistrement écrit avec succès dans le fichier 1.",
                  "Info : FTXT_FERME : Fichier sous l'identifiant 1 fermé avec succès."});
    // Each text is stored with its quotes and ends with a newline, so the two writes give two
    // records.
    EXPECT_EQ(read_file("Exports/liste.TXT"), "\"a\"\n\"b\"\n");

    // The path is typed with a backslash and reported with a slash. The file holds two records, so
    // the third read is past the end and gives an empty text instead of an error.
    expect_lines({U"FTXT_OUVRE[\"f\";\"Exports\\liste.TXT\"]", U"FTXT_NBENREG[\"f\"]",
                  U"FTXT_LIT[\"f\"]", U"FTXT_LIT[\"f\"]", U"FTXT_LIT[\"f\"]:"},
                 {"Info : FTXT_OUVRE : Fichier Exports/liste.TXT ouvert avec succès sous "
                  "l'identifiant \"f\".",
                  "Résultat : 2", "Résultat (texte) : \"a\"", "Résultat (texte) : \"b\"",
                  // The empty text leaves the line as the request left it.
                  "Info : CALCULS EN COURS"});
    EXPECT_TRUE(is_empty_text(session.eval.result_stored));
}

TEST_F(TextFilesTest, MovingThroughRecords) {
    // Five records: a CR LF pair ends one record, a lone CR or LF ends one too, the blank line
    // counts, and the last record needs no line ending. The spaces around 10 do not stop it from
    // being read as a number, hence 10+1 = 11.
    write_file("Exports/n.TXT", "  10 \r\n20\r30\n\n\"x y\"");
    // Counting puts the reading position back at the start: after 10 has been read, FTXT_NBENREG
    // followed by FTXT_LIT gives 10 again, not 20. Positions start at 1, so 3 reads 30; FTXT_PASSE
    // then skips the blank record and "x y" follows. Position 0 reads the first record like 1, 99
    // is accepted and reads as empty, 2,9 is cut to 2 and reads 20, and the true comparison 0<1
    // counts as 1.
    expect_lines(
        {U"FTXT_OUVRE[1;\"n\"]", U"FTXT_NBENREG[1]", U"FTXT_LIT[1]+1",
         U"FTXT_NBENREG[1]:FTXT_LIT[1]", U"FTXT_VA[1;3]", U"FTXT_LIT[1]", U"FTXT_PASSE[1]",
         U"FTXT_LIT[1]", U"FTXT_VA[1;0]", U"FTXT_LIT[1]", U"FTXT_VA[1;99]", U"FTXT_LIT[1]:",
         U"FTXT_VA[1;2,9]", U"FTXT_LIT[1]", U"FTXT_VA[1;0<1]", U"FTXT_LIT[1]"},
        {"Info : FTXT_OUVRE : Fichier Exports/n.TXT ouvert avec succès sous "
         "l'identifiant 1.",
         "Résultat : 5", "Résultat : 11", "Résultat : 10",
         "Info : FTXT_VA : Positionné à l'enregistrement 3 avec succès pour le fichier 1.",
         "Résultat : 30",
         "Info : FTXT_PASSE : Enregistrement suivant ignoré avec succès pour le fichier 1.",
         "Résultat (texte) : \"x y\"",
         "Info : FTXT_VA : Positionné à l'enregistrement 0 avec succès pour le fichier 1.",
         "Résultat : 10",
         "Info : FTXT_VA : Positionné à l'enregistrement 99 avec succès pour le fichier 1.",
         "Info : CALCULS EN COURS",
         "Info : FTXT_VA : Positionné à l'enregistrement 2.9 avec succès pour le fichier 1.",
         "Résultat : 20",
         "Info : FTXT_VA : Positionné à l'enregistrement True avec succès pour le fichier 1.",
         "Résultat : 10"});
}

TEST_F(TextFilesTest, IdentifiersCompareAsValues) {
    // 1, 1,0 and the true comparison 2>1 all find the same file, while the text "1" does not.
    // Messages repeat the identifier as given in the request, so the write reports 1.0 although
    // the file was created under 1.
    expect_lines({U"FTXT_CREE[1;\"a\"]", U"FTXT_ECRIT[1,0;\"r\"]", U"FTXT_NBENREG[2>1]",
                  U"FTXT_NBENREG[\"1\"]"},
                 {"Info : FTXT_CREE : Fichier Exports/a.TXT créé avec succès sous l'identifiant 1.",
                  "Info : FTXT_ECRIT : Enregistrement écrit avec succès dans le fichier 1.0.",
                  "Résultat : 1", "Erreur : FTXT_NBENREG : Identifiant \"1\" introuvable."});
}

TEST_F(TextFilesTest, FailuresLeaveTheRegistryAsItWas) {
    write_file("Exports/x.TXT", "1\n");
    // Opening under a used identifier is refused, even for the same file. The failed opening of
    // absent.TXT neither registers identifier 2 nor creates the file, and the refused write of 125
    // leaves both the content and the reading position alone, so the last read still gives 1.
    expect_lines(
        {U"FTXT_OUVRE[1;\"x\"]", U"FTXT_OUVRE[1;\"x\"]", U"FTXT_OUVRE[2;\"absent\"]",
         U"FTXT_LIT[2]", U"FTXT_ECRIT[1;125]", U"FTXT_LIT[1]"},
        {"Info : FTXT_OUVRE : Fichier Exports/x.TXT ouvert avec succès sous l'identifiant 1.",
         "Erreur : FTXT_OUVRE : L'identifiant 1 est déjà associé à un fichier ouvert.",
         "Erreur lors de l'ouverture du fichier (fonction FTXT_OUVRE) : fichier ou dossier "
         "introuvable : 'Exports/absent.TXT'",
         "Erreur : FTXT_LIT : Identifiant 2 introuvable.",
         "Erreur lors de l'écriture de l'enregistrement (fonction FTXT_ECRIT) : seul un texte peut "
         "être écrit, pas 125",
         // The first file stayed open and unchanged.
         "Résultat : 1"});
    EXPECT_EQ(read_file("Exports/x.TXT"), "1\n");
    EXPECT_FALSE(std::filesystem::exists("Exports/absent.TXT"));
}

TEST_F(TextFilesTest, CreatingUnderAUsedIdentifierClosesTheFormerFile) {
    // Unlike FTXT_OUVRE, FTXT_CREE accepts an identifier already in use and moves it to the new
    // file. Closing once frees the identifier altogether: the former file does not come back under
    // it, so the second close fails.
    expect_lines({U"FTXT_CREE[1;\"a\"]", U"FTXT_ECRIT[1;\"old\"]", U"FTXT_CREE[1;\"b\"]",
                  U"FTXT_ECRIT[1;\"new\"]", U"FTXT_FERME[1]", U"FTXT_FERME[1]"},
                 {"Info : FTXT_CREE : Fichier Exports/a.TXT créé avec succès sous l'identifiant 1.",
                  "Info : FTXT_ECRIT : Enregistrement écrit avec succès dans le fichier 1.",
                  "Info : FTXT_CREE : Fichier Exports/b.TXT créé avec succès sous l'identifiant 1.",
                  "Info : FTXT_ECRIT : Enregistrement écrit avec succès dans le fichier 1.",
                  "Info : FTXT_FERME : Fichier sous l'identifiant 1 fermé avec succès.",
                  "Erreur : FTXT_FERME : Identifiant 1 introuvable."});
    EXPECT_EQ(read_file("Exports/a.TXT"), "\"old\"\n");
    EXPECT_EQ(read_file("Exports/b.TXT"), "\"new\"\n");
}

TEST_F(TextFilesTest, CreatingEmptiesAnExistingFile) {
    write_file("Exports/c.TXT", "1\n2\n");
    run({U"FTXT_CREE[1;\"c\"]"});
    EXPECT_EQ(read_file("Exports/c.TXT"), "");
    // The identifier is usable at once, and the two former records no longer count.
    EXPECT_EQ(evaluate(U"FTXT_NBENREG[1]"), "Résultat : 0");
}

TEST_F(TextFilesTest, WritesAfterReadsAreAppendedAndNeverOverwriteARecord) {
    write_file("Exports/w.TXT", "\"premier\"\n\"second\"\n");
    // Writing does not move the reading position: "premier" is read after the first append, and
    // "second" is still next after another one. Had the two shared a position, "encore" would have
    // landed over "second".
    run({U"FTXT_OUVRE[1;\"w\"]", U"FTXT_ECRIT[1;\"ajout\"]", U"FTXT_LIT[1]",
         U"FTXT_ECRIT[1;\"encore\"]"});
    // The file has not been closed yet, so this also requires each written record to be on disk as
    // soon as its request ends.
    EXPECT_EQ(read_file("Exports/w.TXT"), "\"premier\"\n\"second\"\n\"ajout\"\n\"encore\"\n");
    EXPECT_EQ(evaluate(U"FTXT_LIT[1]"), "Résultat (texte) : \"second\"");
}

TEST_F(TextFilesTest, UnknownIdentifiersHaveThreeWordings) {
    // The function name comes first for four of the functions, is absent for FTXT_ECRIT and comes
    // last in parentheses for FTXT_PASSE. Merging these messages into one would change text the
    // user sees.
    expect_lines({U"FTXT_FERME[7]", U"FTXT_NBENREG[7]", U"FTXT_LIT[7]", U"FTXT_VA[7;1]",
                  U"FTXT_ECRIT[7;\"a\"]", U"FTXT_PASSE[7]"},
                 {"Erreur : FTXT_FERME : Identifiant 7 introuvable.",
                  "Erreur : FTXT_NBENREG : Identifiant 7 introuvable.",
                  "Erreur : FTXT_LIT : Identifiant 7 introuvable.",
                  "Erreur : FTXT_VA : Identifiant 7 introuvable.",
                  "Erreur : Identifiant 7 introuvable.",
                  "Erreur : Identifiant 7 introuvable (fonction FTXT_PASSE)."});
}

TEST_F(TextFilesTest, ArgumentCountsAndArgumentFailures) {
    // The last row has the right number of arguments, so its failure comes from evaluating
    // Inconnu; the message wraps the inner error and names the calling function.
    expect_lines(
        {U"FTXT_OUVRE[1]", U"FTXT_CREE[1;2;3]", U"FTXT_FERME[1;2]", U"FTXT_NBENREG[1;2]",
         U"FTXT_LIT[1;2]", U"FTXT_ECRIT[1]", U"FTXT_PASSE[1;2]", U"FTXT_VA[1]",
         U"FTXT_OUVRE[Inconnu;\"a\"]"},
        {"Erreur : La fonction FTXT_OUVRE nécessite deux arguments : id_fichier et chemin_fichier",
         "Erreur : La fonction FTXT_CREE nécessite deux arguments : id_fichier et chemin_fichier",
         "Erreur : La fonction FTXT_FERME nécessite un argument : id_fichier",
         "Erreur : La fonction FTXT_NBENREG nécessite un argument : id_fichier",
         "Erreur : La fonction FTXT_LIT ne nécessite qu'un seul argument : id_fichier",
         "Erreur : La fonction FTXT_ECRIT nécessite deux arguments : id_fichier et chaîne",
         "Erreur : La fonction FTXT_PASSE nécessite un argument : id_fichier",
         "Erreur : La fonction FTXT_VA nécessite deux arguments : id_fichier et num_enreg",
         "Erreur résolution argument Erreur : variable inconnue : Inconnu. de la fonction "
         "FTXT_OUVRE"});
}

TEST_F(TextFilesTest, BadRecordsAndRecordNumbersFailWithTheirMessages) {
    // The byte C3 announces a two-byte UTF-8 character, but "(" cannot continue it, so the second
    // record is unreadable. Opening and skipping the first record still succeed; the error appears
    // only when the bad record is read.
    write_file("Exports/b.TXT", "ok\n\xC3(\nfin\n");
    expect_lines(
        {U"FTXT_OUVRE[1;\"b\"]", U"FTXT_PASSE[1]", U"FTXT_LIT[1]", U"FTXT_VA[1;\"2\"]",
         U"FTXT_CREE[2;\"Exports/absent/z\"]"},
        {"Info : FTXT_OUVRE : Fichier Exports/b.TXT ouvert avec succès sous "
         "l'identifiant 1.",
         "Info : FTXT_PASSE : Enregistrement suivant ignoré avec succès pour le fichier 1.",
         "Erreur lors de la lecture de l'enregistrement (fonction FTXT_LIT) : octets "
         "illisibles dans l'encodage du fichier",
         "Erreur lors du déplacement à l'enregistrement \"2\" (fonction FTXT_VA) : le "
         "numéro d'enregistrement doit être un nombre",
         "Erreur lors de la création du fichier (fonction FTXT_CREE) : fichier ou "
         "dossier introuvable : 'Exports/absent/z.TXT'"});
}

TEST_F(TextFilesTest, FilesStayOpenUntilTheSessionEnds) {
    {
        // The inner block sets the lifetime of this session: the file is still registered after
        // the request, and the content is read only once the session has been destroyed, with no
        // FTXT_FERME in between.
        Session other;
        frontend.input = U"FTXT_CREE[1;\"s\"]:FTXT_ECRIT[1;\"kept\"]";
        bouton_evaluer(other, frontend);
        EXPECT_EQ(other.workspace.FTXT_ouverts.size(), 1u);
    }
    EXPECT_EQ(read_file("Exports/s.TXT"), "\"kept\"\n");
}
