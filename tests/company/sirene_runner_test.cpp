/*
 * Runs the program in batch mode on INSEE register calls and checks what it prints, the files it
 * leaves in the working directory and the requests that reach the local test servers. A test
 * prepares the token file or the settings it needs, runs one or more batch lines, then compares
 * the output in full. API_INSEE_DONNEES needs the token and writes a record file, while
 * API_INSEE_AVIS_SIRENE downloads a PDF without one. Taking the recorded requests also empties the
 * list, so the counts belong to the runs made since the last time they were taken.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "company/register_servers.h"

namespace {

// The blanks and the line end around the token are deliberate: they must not reach the
// Authorization header.
const char* token = "  jeton-insee-0123 \r\n";

struct SireneRunnerTest : RegisterTest {
    // Called by the tests that need it and not during set-up, because one failure row depends on
    // the file being absent and the notice calls work without it.
    void with_token() { write_file("Token_API_INSEE.txt", token); }
};

} // namespace

TEST_F(SireneRunnerTest, CompanyRecordAndItsVariable) {
    with_token();
    // The first line chains the variable after the call, and the second reads it back in a later
    // request of the same run.
    ProgramRun r =
        batch("API_INSEE_DONNEES[\"552100554\"]:API_INSEE_DONNEES_denominationUniteLegale\n"
              "API_INSEE_DONNEES_denominationUniteLegale\n");
    // Later requests read the variable back as they read any temporary variable holding that
    // text (DRC's, for instance).
    ProgramRun drc = batch("\"552100554\":DRC[v]\nv\n");
    EXPECT_EQ(r.out, drc.out);
    // The equality above would also hold if both runs went wrong in the same way, so the first
    // line is pinned down as well.
    EXPECT_TRUE(r.out.starts_with("Résultat (texte) : \"552100554\"\n")) << r.out;
    EXPECT_EQ(r.status, 0) << r.err;
    // Fields are separated by semicolons, lines end in CRLF, and a field is quoted only when it
    // needs it: "GE; groupe" for its semicolon, the sigle for its quotes, which are doubled. Null
    // is written None, and the nested list is kept in one field. The period without an end date
    // appears without its dateDebut, and the last column holds 2008-01-01, the start of the
    // current period.
    EXPECT_EQ(read_file("reponse api siren 552100554.txt"),
              "siren;statutDiffusionUniteLegale;dateCreationUniteLegale;"
              "trancheEffectifsUniteLegale;nombrePeriodesUniteLegale;score;categorieEntreprise;"
              "unitePurgeeUniteLegale;sigleUniteLegale;periodesUniteLegale;UniteLegaledateDebut\r\n"
              "552100554;O;1955-03-07;None;2;1.0;\"GE; groupe\";False;"
              "\"l'entreprise \"\"ACME\"\"\";"
              "[{'dateFin': None, 'denominationUniteLegale': 'ACME ÉQUIPEMENTS', "
              "'changementDenomination': True}, {'dateFin': '2007-12-31', 'dateDebut': "
              "'1955-03-07', 'denominationUniteLegale': 'ACME', 'changementDenomination': "
              "False}];2008-01-01\r\n");
    // The request: the fixed path and the single header, the token trimmed.
    std::vector<std::string> sent = register_servers().take_requests();
    ASSERT_EQ(sent.size(), 1u);
    // A recorded request is one JSON object with its path and its headers.
    auto line = nlohmann::json::parse(sent[0]);
    EXPECT_EQ(line["path"], "/entreprises/sirene/V3.11/siren/552100554");
    EXPECT_EQ(line["headers"]["Authorization"], "Bearer jeton-insee-0123");
    EXPECT_EQ(line["headers"].size(), 2u); // Host and Authorization
    // No token in what the user or a developer sees.
    ProgramRun traced =
        run_program({std::getenv("ORVANE_BIN"), "--batch"}, "API_INSEE_DONNEES[\"552100554\"]\n",
                    {"ORVANE_CONFIG=" + config.string(), "ORVANE_TRACE=1"});
    EXPECT_EQ(traced.out.find("jeton-insee"), std::string::npos);
    EXPECT_EQ(traced.err.find("jeton-insee"), std::string::npos);
    // Proves that the trace was really written. Without this check the two searches above would
    // succeed on an empty trace.
    EXPECT_NE(traced.err.find("https: GET"), std::string::npos);
}

TEST_F(SireneRunnerTest, TheCallsValueIsTheNumberAndTheName) {
    with_token();
    // With no variable chained after it, the call shows the number, a space and the name from the
    // current period.
    ProgramRun r = batch("API_INSEE_DONNEES[\"552100554\"]\n");
    EXPECT_EQ(r.out, "Résultat (texte) : \"552100554 ACME ÉQUIPEMENTS\"\n");
}

TEST_F(SireneRunnerTest, EstablishmentRecord) {
    with_token();
    ProgramRun r = batch("API_INSEE_DONNEES[\"55210055400013\"]\n");
    EXPECT_EQ(r.out, "Résultat (texte) : \"55210055400013 ACME ÉQUIPEMENTS\"\n");
    // Fourteen digits select the siret form of the file name. The nic column keeps its leading
    // zeros as 00013, so it is handled as text and not as a number.
    EXPECT_EQ(read_file("reponse api siret 55210055400013.txt"),
              "siren;nic;siret;complementAdresseEtablissement;etablissementSiege;"
              "dateDernierTraitementEtablissement;EtablissementdateDebut;numeroVoieEtablissement;"
              "libelleVoieEtablissement;codePostalEtablissement\r\n"
              "552100554;00013;55210055400013;BAT A;True;2024-03-01T10:00:00;2010-01-02;12;"
              "RUE DES LILAS;75011\r\n");
    EXPECT_EQ(register_servers().take_requests().size(), 1u);
}

TEST_F(SireneRunnerTest, PeriodsThatAllEndGiveNone) {
    with_token();
    ProgramRun r = batch("API_INSEE_DONNEES[\"732829320\"]\n");
    EXPECT_EQ(r.out, "Résultat (texte) : \"732829320\"\n");
    // With no open period there is no current name, so the value above is the number alone and the
    // last column reads None. The closed period keeps its dateDebut inside the list.
    EXPECT_EQ(read_file("reponse api siren 732829320.txt"),
              "siren;periodesUniteLegale;UniteLegaledateDebut\r\n"
              "732829320;[{'dateFin': '2019-12-31', 'dateDebut': '2001-01-01', "
              "'etatAdministratifUniteLegale': 'C'}];None\r\n");
}

TEST_F(SireneRunnerTest, Failures) {
    const std::string port = std::to_string(register_servers().trusted_port);
    // The rows also fix the order of the checks. Without a token, the missing file is reported
    // even though 12345 has a wrong length. Next comes the length, then the key: 123456789 has a
    // Luhn total of 47 and is refused before anything is sent.
    const struct {
        bool token;
        const char* line;
        std::string shown;
        // True when the number passes the local checks, so that the error comes from the server's
        // answer: a 404, a 500 or a body that is not JSON.
        bool sends;
    } rows[] = {
        {false, "API_INSEE_DONNEES[\"12345\"]",
         "Erreur : API_INSEE_DONNEES : Le fichier Token_API_INSEE.txt n'a pas été trouvé.", false},
        {true, "API_INSEE_DONNEES[\"1234567890\"]",
         "Erreur : API_INSEE_DONNEES : Longueur numéro SIREN / SIRET 1234567890 non conforme ; "
         "longueur attendue = 9 ou 14",
         false},
        {true, "API_INSEE_DONNEES[\"123456789\"]",
         "Erreur : API_INSEE_DONNEES : Numéro SIREN 123456789 non conforme", false},
        {true, "API_INSEE_DONNEES[\"12345678A\"]",
         "Erreur : API_INSEE_DONNEES : Numéro SIREN 12345678A non conforme", false},
        {true, "API_INSEE_DONNEES[\"55210055400014\"]",
         "Erreur : API_INSEE_DONNEES : Numéro SIRET 55210055400014 non conforme", false},
        {true, "API_INSEE_DONNEES[\"123456782\"]",
         "Erreur : API_INSEE_DONNEES : Erreur 404. Not Found", true},
        {true, "API_INSEE_DONNEES[\"542065479\"]",
         "Erreur : API_INSEE_DONNEES : Erreur 500. Internal Server Error", true},
        {true, "API_INSEE_DONNEES[\"443061841\"]",
         "Erreur : API_INSEE_DONNEES : Erreur de connexion à l'API : la réponse n'est pas un "
         "document JSON valide",
         true},
        {true, "API_INSEE_DONNEES[1;2]",
         "Erreur : La fonction API_INSEE_DONNEES nécessite un seul argument : N° SIREN ou N° "
         "SIRET.",
         false},
        {true, "API_INSEE_DONNEES[1/0]",
         "Erreur résolution argument Erreur de syntaxe : division by zero avec 1/0 de la fonction "
         "API_INSEE_DONNEES",
         false},
    };
    for (const auto& row : rows) {
        // The rows share one working directory, so the token left by the previous row has to go
        // before a row that expects none. Removing a file that does not exist is not an error.
        std::filesystem::remove("Token_API_INSEE.txt");
        if (row.token) with_token();
        ProgramRun r = batch(std::string(row.line) + "\n");
        EXPECT_EQ(r.out, row.shown + "\n") << row.line;
        EXPECT_EQ(r.status, 1) << row.line;
        // Taking the requests clears them, which makes this the count for the current row alone.
        EXPECT_EQ(register_servers().take_requests().size(), row.sends ? 1u : 0u) << row.line;
    }
    EXPECT_FALSE(std::filesystem::exists("reponse api siren 123456782.txt"));
}

TEST_F(SireneRunnerTest, UnwritableRecordIsReportedAndTheVariableStillSet) {
    with_token();
    // A folder that already bears the record's name makes the write fail whatever the rights of
    // the user running the tests.
    std::filesystem::create_directory("reponse api siren 552100554.txt");
    ProgramRun r =
        batch("API_INSEE_DONNEES[\"552100554\"]\nAPI_INSEE_DONNEES_denominationUniteLegale\n");
    ProgramRun drc = batch("\"552100554\":DRC[v]\nv\n");
    // The expected text is the write error followed by the DRC output without its first line, that
    // is, the display of the variable alone. A failed write must therefore not prevent the
    // variable from being set.
    EXPECT_EQ(r.out, "Erreur : API_INSEE_DONNEES : Le fichier reponse api siren 552100554.txt n'a "
                     "pas pu être écrit : c'est un dossier\n" +
                         drc.out.substr(drc.out.find('\n') + 1));
}

TEST_F(SireneRunnerTest, UntrustedAndSilentServersAreRefused) {
    with_token();
    const RegisterServers& s = register_servers();
    // Both functions take their server from the same base address, so one settings file sends both
    // to the server whose certificate is not recognised.
    write_register_settings(config, "https://127.0.0.1:" + std::to_string(s.rogue_port));
    ProgramRun r = batch("API_INSEE_DONNEES[\"552100554\"]\n"
                         "API_INSEE_AVIS_SIRENE[\"55210055400013\";\"\"]\n");
    const std::string host = "127.0.0.1:" + std::to_string(s.rogue_port);
    EXPECT_EQ(r.out, "Erreur : API_INSEE_DONNEES : Erreur de connexion à l'API : le certificat du "
                     "serveur " +
                         host +
                         " n'est pas reconnu ; connexion refusée (vérification TLS)\n"
                         "Erreur lors de la requête API_INSEE_AVIS_SIRENE 55210055400013 : le "
                         "certificat du serveur " +
                         host + " n'est pas reconnu ; connexion refusée (vérification TLS)\n");
    // The two numbers of seconds are cut to 1 so that the silent server is given up quickly. The
    // message repeats the delay.
    write_register_settings(config, "https://127.0.0.1:" + std::to_string(s.silent_port), 1, 1);
    r = batch("API_INSEE_DONNEES[\"552100554\"]\n");
    EXPECT_EQ(r.out, "Erreur : API_INSEE_DONNEES : Erreur de connexion à l'API : délai d'attente "
                     "dépassé : le serveur 127.0.0.1:" +
                         std::to_string(s.silent_port) +
                         " n'a pas établi la connexion en 1 secondes\n");
    // Neither the refused certificate nor the expired delay may leave a record file behind.
    EXPECT_FALSE(std::filesystem::exists("reponse api siren 552100554.txt"));
}

TEST_F(SireneRunnerTest, NoticeIntoExportsAndIntoAGivenFolder) {
    // The folders are made beforehand. A given folder that does not exist is an error and is not
    // created, as the failure rows below show.
    std::filesystem::create_directories("Exports");
    std::filesystem::create_directories("dossier/avis");
    // An empty second argument means the Exports folder. The other call names a subfolder with a
    // backslash, which must work as a separator on this platform too.
    ProgramRun r = batch("API_INSEE_AVIS_SIRENE[\"55210055400013\";\"\"]\n"
                         "API_INSEE_AVIS_SIRENE[\"55210055400013\";\"dossier\\avis\"]\n");
    EXPECT_EQ(r.out, "Info : API_INSEE_AVIS_SIRENE : téléchargement avis SIRENE 55210055400013 "
                     "effectué.\n"
                     "Info : API_INSEE_AVIS_SIRENE : téléchargement avis SIRENE 55210055400013 "
                     "effectué.\n");
    const std::string pdf = read_file("Exports/AVIS SITUATION SIRENE 55210055400013.pdf");
    // The bytes above 127 would be changed by a text conversion, so finding them intact shows that
    // the body is written as binary.
    EXPECT_TRUE(pdf.starts_with("%PDF-1.4\n%\xe2\xe3\xcf\xd3"));
    EXPECT_EQ(read_file("dossier/avis/AVIS SITUATION SIRENE 55210055400013.pdf"), pdf);
    std::vector<std::string> sent = register_servers().take_requests();
    ASSERT_EQ(sent.size(), 2u);
    auto line = nlohmann::json::parse(sent[0]);
    EXPECT_EQ(line["path"], "/identification/pdf/55210055400013");
    EXPECT_EQ(line["headers"]["Content-Type"], "application/json");
    // The notice request needs no token, so it must not carry one.
    EXPECT_FALSE(line["headers"].contains("Authorization"));
}

TEST_F(SireneRunnerTest, NoticeFailures) {
    // In the first row the SIRET is too short and the second argument divides by zero; the
    // division is reported, so both arguments are evaluated before the length is judged.
    // 12345678900000 has a wrong key and still gets the server's 404, so the key is not checked
    // locally. ../../../../xy is exactly 14 characters long: it passes the length check and only
    // the rule on separators stops it.
    const struct {
        const char* line;
        const char* shown;
    } rows[] = {
        {"API_INSEE_AVIS_SIRENE[\"5521005540001\";1/0]",
         "Erreur résolution argument Erreur de syntaxe : division by zero avec 1/0 de la fonction "
         "API_INSEE_AVIS_SIRENE"},
        {"API_INSEE_AVIS_SIRENE[\"5521005540001\";\"\"]",
         "Erreur : API_INSEE_AVIS_SIRENE : longueur SIRET 5521005540001 doit être de 14 caractères "
         "et non de 13."},
        {"API_INSEE_AVIS_SIRENE[\"55210055400013\"]",
         "Erreur : La fonction API_INSEE_AVIS_SIRENE nécessite deux arguments : N° SIRET et chemin "
         "dossier."},
        {"API_INSEE_AVIS_SIRENE[\"12345678900000\";\"\"]",
         "Erreur lors de la requête API_INSEE_AVIS_SIRENE 12345678900000 : 404, Aucun "
         "établissement 'trouvé'"},
        {"API_INSEE_AVIS_SIRENE[\"55210055400013\";\"absent\"]",
         "Erreur lors de la requête API_INSEE_AVIS_SIRENE 55210055400013 : le fichier "
         "absent/AVIS SITUATION SIRENE 55210055400013.pdf n'a pas pu être écrit : fichier ou "
         "dossier introuvable"},
        {"API_INSEE_AVIS_SIRENE[\"../../../../xy\";\"\"]",
         "Erreur lors de la requête API_INSEE_AVIS_SIRENE ../../../../xy : le SIRET ne peut "
         "contenir ni séparateur de dossier ni caractère de contrôle"},
    };
    for (const auto& row : rows) {
        ProgramRun r = batch(std::string(row.line) + "\n");
        EXPECT_EQ(r.out, std::string(row.shown) + "\n") << row.line;
        EXPECT_EQ(r.status, 1);
    }
    // The missing folder named in the rows must not have been created by the failed write.
    EXPECT_FALSE(std::filesystem::exists("absent"));
}

TEST_F(SireneRunnerTest, TokenSavedWithAByteOrderMark) {
    // The three bytes in front are the UTF-8 byte order mark, which has to be dropped along with
    // the line end. The escape \xBF stops before the j only because j is not a hexadecimal digit;
    // a token starting with a to f would be read as part of it.
    write_file("Token_API_INSEE.txt", "\xEF\xBB\xBFjeton-insee-0123\r\n");
    ProgramRun r = batch("API_INSEE_DONNEES[\"552100554\"]\n");
    EXPECT_EQ(r.out, "Résultat (texte) : \"552100554 ACME ÉQUIPEMENTS\"\n");
    std::vector<std::string> sent = register_servers().take_requests();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(nlohmann::json::parse(sent[0])["headers"]["Authorization"],
              "Bearer jeton-insee-0123");
}

TEST_F(SireneRunnerTest, WholeNumbersWiderThan64BitsKeepTheirDigits) {
    with_token();
    ProgramRun r = batch("API_INSEE_DONNEES[\"888888880\"]\n");
    EXPECT_EQ(r.status, 0) << r.out;
    // The first amount has 23 digits, more than a 64-bit integer or a double can hold exactly. The
    // digits must survive in a plain field, with a minus sign and inside a list, next to small
    // numbers and a fraction that keep their usual form. Without any periods the last column is
    // None.
    EXPECT_EQ(read_file("reponse api siren 888888880.txt"),
              "siren;capital;dette;series;petit;UniteLegaledateDebut\r\n"
              "888888880;12345678901234567890123;-98765432109876543210;"
              "[123456789012345678901234, 1.5, 7];5;None\r\n");
}

TEST_F(SireneRunnerTest, AnswersPastTheSizeLimitWriteNothing) {
    with_token();
    // The extra settings line lowers the limit to 1 Mo, so the test answers can stay small and
    // still exceed it.
    write_register_settings(config, register_servers().trusted_base(), 5, 10,
                            "Taille_max_reponse_Mo = 1\n");
    ProgramRun r = batch("API_INSEE_DONNEES[\"999999998\"]\n"
                         "API_INSEE_AVIS_SIRENE[\"99999999999999\";\"\"]\n"
                         "API_INSEE_AVIS_SIRENE[\"99999999999998\";\"\"]\n");
    EXPECT_EQ(r.out, "Erreur : API_INSEE_DONNEES : Erreur de connexion à l'API : la réponse "
                     "dépasse 1 Mo.\n"
                     "Erreur lors de la requête API_INSEE_AVIS_SIRENE 99999999999999 : la réponse "
                     "dépasse 1 Mo.\n"
                     "Erreur lors de la requête API_INSEE_AVIS_SIRENE 99999999999998 : la réponse "
                     "dépasse 1 Mo.\n");
    EXPECT_FALSE(std::filesystem::exists("reponse api siren 999999998.txt"));
    // The folder is not made by this test, so its absence shows that an oversized notice is
    // refused before anything is prepared on disk.
    EXPECT_FALSE(std::filesystem::exists("Exports"));
}

TEST_F(SireneRunnerTest, ServerTextOverTwoLinesIsShownOnOne) {
    ProgramRun r = batch("API_INSEE_AVIS_SIRENE[\"12345678900001\";\"\"]\n");
    // The line break in the server's text becomes a space, which keeps the output at one line for
    // one request.
    EXPECT_EQ(r.out, "Erreur lors de la requête API_INSEE_AVIS_SIRENE 12345678900001 : 500, Panne "
                     "du service Réessayez plus tard\n");
}

TEST_F(SireneRunnerTest, UnusableSettingsAreRefusedByName) {
    with_token();
    // Zero is refused and not taken as "no limit". The message names the setting and repeats its
    // value.
    write_register_settings(config, register_servers().trusted_base(), 5, 10,
                            "Taille_max_reponse_Mo = 0\n");
    ProgramRun r = batch("API_INSEE_AVIS_SIRENE[\"55210055400013\";\"\"]\n");
    EXPECT_EQ(r.out, "Erreur : API_INSEE_AVIS_SIRENE : le réglage Taille_max_reponse_Mo = 0 est "
                     "refusé : un nombre entier de mégaoctets supérieur à zéro est attendu\n");
    // Written by hand because a text has to stand where a number of seconds is expected.
    write_file(config, "Base_API_SIRENE = \"" + register_servers().trusted_base() +
                           "\"\nDelai_connexion_secondes = \"trente\"\n");
    r = batch("API_INSEE_DONNEES[\"552100554\"]\n");
    EXPECT_EQ(r.out,
              "Erreur : API_INSEE_DONNEES : le réglage Delai_connexion_secondes = "
              "\"trente\" est refusé : un nombre de secondes supérieur à zéro est attendu\n");
    // Covers both runs: the settings are judged before any request leaves.
    EXPECT_TRUE(register_servers().take_requests().empty());
}
