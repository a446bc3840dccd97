/*
 * Runs API_INPI_DOCUMENTS through the executable against the local register servers and checks its
 * three traces: the printed line, the journal in the company's folder and the documents saved
 * beside it. A call reads the credentials file, logs in, lists the company's documents and then
 * fetches those not yet on disk. Where it fails decides what remains: before the folder exists
 * nothing is left, afterwards the reason is journaled. A single document that fails is noted in
 * the journal and does not fail the call. The request log of the trusted server shows what was
 * really sent.
 */
#include <gtest/gtest.h>

#include <regex>

#include <nlohmann/json.hpp>

#include "company/register_servers.h"

namespace {

// The semicolon, quotes and spaces check that the line is taken whole and escaped properly in the
// JSON login body.
const std::string password = "s3cret;mot \"de\" passe";

struct RneRunnerTest : RegisterTest {
    // The default text is untidy: spaces around the name, CR LF endings and a third line. The
    // login must still send the bare name and the exact password.
    void with_credentials(const std::string& text = "  alice \r\n" + password + "\r\nignorée\n") {
        write_file("Identifiants_API_INPI.txt", text);
    }
    // The journal with its date lines' times replaced by "DATE".
    std::string journal(const std::string& folder) {
        std::string text = read_file(folder + "/Journalisation_API_INPI_552100554.txt");
        if (text.empty()) text = read_file(folder);
        // Matches a date only when a time follows it, so the dates inside document names are left
        // alone.
        return std::regex_replace(text, std::regex(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2})"),
                                  "DATE");
    }
};

// The rights notice and page address are those write_register_settings puts in the settings file;
// changing them there breaks the journal comparisons here.
const std::string header_block = std::string(85, '-') +
                                 "\nOrvane (ORV)\nv1.21beta du 29/12/2024\n© Essai\n"
                                 "https://exemple.invalid/infos\n" +
                                 std::string(85, '-') + "\n";

// Seven documents, in the order they are handled: four are saved and three fail, with a server
// error, invalid JSON and a missing document. The text is compared byte for byte, including the
// b500 line, where two messages follow each other with nothing between them. The closing line
// reports success all the same.
const std::string first_call_lines =
    "Fichier journalisation SIREN 552100554 mis à jour le : DATE\n"
    "\tDocument bilans_552100554_2022-12-31_C_2023-05-02_b1.pdf : Le document est téléchargé.\n"
    "\tDocument bilans_552100554_2021-12-31_C_2022-05-02_b500.pdf : Échec du téléchargement du "
    "document. Code d'erreur : 500Une exception s'est produite lors du téléchargement du "
    "document : Échec du téléchargement du document. Code d'erreur : 500\n"
    "\tDocument bilansSaisis_552100554_2022-12-31_C_2023-05-02_s1.json : Le document est "
    "téléchargé.\n"
    "\tDocument bilansSaisis_552100554_2020-12-31_S_2021-05-02_s2.json : Une exception s'est "
    "produite lors du téléchargement du document : le document n'est pas un document JSON "
    "valide\n"
    "\tDocument actes_552100554_Statuts mis à jour_2019-06-30_a1.pdf : Le document est "
    "téléchargé.\n"
    "\tDocument actes_552100554_type acte inconnu_2018-01-15_a2.pdf : Le document est "
    "téléchargé.\n"
    "\tDocument actes_552100554_type acte inconnu_2017-01-15_a404.pdf : Le document n'a pas été "
    "trouvé.\n"
    "Téléchargement des documents du SIREN 552100554 terminé avec succès.\n";

} // namespace

TEST_F(RneRunnerTest, DocumentsThenASecondCallThatFetchesNothingNew) {
    with_credentials();
    // Only the parent folder is prepared; the one named after the SIREN comes from the call.
    std::filesystem::create_directories("clients");
    const std::string success = "Info : API_INPI_DOCUMENTS : Téléchargement des documents du "
                                "SIREN 552100554 terminé avec succès.\n";
    ProgramRun r = batch("API_INPI_DOCUMENTS[\"552100554\";\"clients\"]\n");
    EXPECT_EQ(r.out, success);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(journal("clients/552100554"), header_block + first_call_lines);
    const std::filesystem::path folder = "clients/552100554";
    EXPECT_EQ(read_file(folder / "bilans_552100554_2022-12-31_C_2023-05-02_b1.pdf").substr(0, 8),
              "%PDF-1.4");
    EXPECT_TRUE(
        read_file(folder / "actes_552100554_type acte inconnu_2018-01-15_a2.pdf").ends_with("a2"));
    EXPECT_EQ(read_file(folder / "bilansSaisis_552100554_2022-12-31_C_2023-05-02_s1.json"),
              "{\n  \"bilanSaisi\": {\n    \"bilan\": {\n      \"identite\": {\n        "
              "\"denomination\": \"ACME \\u00c9QUIPEMENTS\",\n        \"ville\": \"S\\u00e8te\"\n"
              "      },\n      \"detail\": {\n        \"pages\": [\n          {\n            "
              "\"numero\": 1,\n            \"montant\": 12.5\n          }\n        ]\n      }\n    "
              "}\n  },\n  \"zeta\": null,\n  \"alpha\": true\n}");
    // A failed download must leave no file behind, because an existing file would be taken as
    // already fetched by the next call.
    EXPECT_FALSE(
        std::filesystem::exists(folder / "bilans_552100554_2021-12-31_C_2022-05-02_b500.pdf"));
    EXPECT_FALSE(
        std::filesystem::exists(folder / "bilansSaisis_552100554_2020-12-31_S_2021-05-02_s2.json"));

    // What went over the wire: the login body with the password, then bearer requests.
    std::vector<std::string> sent = register_servers().take_requests();
    // One login, one list and seven documents, failed ones included. The size is checked first
    // because the lines below index into the vector.
    ASSERT_EQ(sent.size(), 9u);
    auto login = nlohmann::json::parse(sent[0]);
    EXPECT_EQ(login["method"], "POST");
    EXPECT_EQ(login["path"], "/api/sso/login");
    EXPECT_EQ(login["headers"]["Content-Type"], "application/json");
    // Compared as parsed JSON, so the order of the two keys in the body does not matter.
    EXPECT_EQ(nlohmann::json::parse(login["body"].get<std::string>()),
              (nlohmann::json{{"username", "alice"}, {"password", password}}));
    auto list = nlohmann::json::parse(sent[1]);
    EXPECT_EQ(list["path"], "/api/companies/552100554/attachments");
    // The token comes from the server's login answer, so this shows that it is passed on to later
    // requests.
    EXPECT_EQ(list["headers"]["Authorization"], "Bearer jeton-rne-42");
    EXPECT_EQ(nlohmann::json::parse(sent[2])["path"], "/api/bilans/b1/download");

    // The second call logs in and lists again, but downloads only what failed before.
    r = batch("API_INPI_DOCUMENTS[\"552100554\";\"clients\"]\n");
    EXPECT_EQ(r.out, success);
    std::string expected_second =
        "Fichier journalisation SIREN 552100554 mis à jour le : DATE\n"
        "\tDocument bilans_552100554_2022-12-31_C_2023-05-02_b1.pdf : Le document existe déjà. "
        "Téléchargement abandonné...\n"
        "\tDocument bilans_552100554_2021-12-31_C_2022-05-02_b500.pdf : Échec du téléchargement du "
        "document. Code d'erreur : 500Une exception s'est produite lors du téléchargement du "
        "document : Échec du téléchargement du document. Code d'erreur : 500\n"
        "\tDocument bilansSaisis_552100554_2022-12-31_C_2023-05-02_s1.json : Le document existe "
        "déjà. Téléchargement abandonné...\n"
        "\tDocument bilansSaisis_552100554_2020-12-31_S_2021-05-02_s2.json : Une exception s'est "
        "produite lors du téléchargement du document : le document n'est pas un document JSON "
        "valide\n"
        "\tDocument actes_552100554_Statuts mis à jour_2019-06-30_a1.pdf : Le document existe "
        "déjà. Téléchargement abandonné...\n"
        "\tDocument actes_552100554_type acte inconnu_2018-01-15_a2.pdf : Le document existe déjà. "
        "Téléchargement abandonné...\n"
        "\tDocument actes_552100554_type acte inconnu_2017-01-15_a404.pdf : Le document n'a pas "
        "été trouvé.\n"
        "Téléchargement des documents du SIREN 552100554 terminé avec succès.\n";
    // The second call appends to the journal, with a header block of its own, and leaves the first
    // call's lines as they were.
    EXPECT_EQ(journal("clients/552100554"),
              header_block + first_call_lines + header_block + expected_second);
    // Login and list, then the three documents that failed the first time: b500, s2 and a404.
    EXPECT_EQ(register_servers().take_requests().size(), 2u + 3u);
}

// An empty path means Exports, and a backslash in a path works as a folder separator. In both
// cases the SIREN is added as a subfolder.
TEST_F(RneRunnerTest, FolderRules) {
    with_credentials();
    std::filesystem::create_directories("Exports");
    std::filesystem::create_directories("base/clients");
    ProgramRun r = batch("API_INPI_DOCUMENTS[\"443061841\";\"\"]\n"
                         "API_INPI_DOCUMENTS[\"443061841\";\"base\\clients\"]\n");
    EXPECT_EQ(r.status, 0) << r.out;
    for (const char* folder : {"Exports/443061841", "base/clients/443061841"}) {
        // The date is read back from the text itself, so the check below is really about what
        // surrounds it. After the date come a newline, 72 bytes of closing line (accented letters
        // take two) and a newline, 74 in all; with the date's own 19 that makes 93 from the end.
        std::string text =
            read_file(std::string(folder) + "/Journalisation_API_INPI_443061841.txt");
        // A company without documents still ends with its success line.
        EXPECT_TRUE(text.ends_with("Fichier journalisation SIREN 443061841 mis à jour le : " +
                                   text.substr(text.size() - 93, 19) +
                                   "\nTéléchargement des documents du SIREN 443061841 terminé "
                                   "avec succès.\n"))
            << folder << text;
    }
    // This name would appear if path and SIREN were joined without a separator.
    EXPECT_FALSE(std::filesystem::exists("base/clients443061841"));
}

// Covers the credentials file, the login and the arguments. The path "../../../" is exactly nine
// characters long, so it passes the length rule and reaches the check on separators.
TEST_F(RneRunnerTest, FailuresBeforeTheFolderLeaveNoTrace) {
    const struct {
        std::string credentials; // empty: no file
        std::string line;
        std::string shown;
    } rows[] = {
        {"", "API_INPI_DOCUMENTS[\"552100554\";\"\"]",
         "Erreur : API_INPI_DOCUMENTS : Une erreur s'est produite : Erreur lors de la lecture du "
         "fichier d'identifiants : Identifiants_API_INPI.txt : fichier ou dossier introuvable"},
        {"alice\n", "API_INPI_DOCUMENTS[\"552100554\";\"\"]",
         "Erreur : API_INPI_DOCUMENTS : Une erreur s'est produite : Erreur lors de la lecture du "
         "fichier d'identifiants : Le fichier ne contient pas les informations d'identification "
         "nécessaires."},
        {"alice\nmauvais\n", "API_INPI_DOCUMENTS[\"552100554\";\"\"]",
         "Erreur : API_INPI_DOCUMENTS : Une erreur s'est produite : Échec de l'authentification. "
         "Code d'erreur : 401"},
        {"alice\nx\n", "API_INPI_DOCUMENTS[\"55210055\";\"\"]",
         "Erreur : API_INPI_DOCUMENTS : longueur SIREN 55210055 doit être de 9 caractères et non "
         "de 8."},
        {"alice\nx\n", "API_INPI_DOCUMENTS[\"552100554\"]",
         "Erreur : La fonction API_INPI_DOCUMENTS nécessite deux arguments : N° SIREN et chemin "
         "dossier."},
        {"alice\nx\n", "API_INPI_DOCUMENTS[\"../../../\";\"\"]",
         "Erreur : API_INPI_DOCUMENTS : Une erreur s'est produite : le SIREN ne peut contenir ni "
         "séparateur de dossier ni caractère de contrôle"},
    };
    for (const auto& row : rows) {
        // Removes the previous row's file, so that a row without credentials really finds none.
        // Removing a file that is not there is no error.
        std::filesystem::remove("Identifiants_API_INPI.txt");
        if (!row.credentials.empty()) with_credentials(row.credentials);
        ProgramRun r = batch(row.line + "\n");
        EXPECT_EQ(r.out, row.shown + "\n") << row.line;
        EXPECT_EQ(r.status, 1);
        // The rows that give a path leave it empty, which stands for Exports, so its absence shows
        // that the call stopped before making any folder.
        EXPECT_FALSE(std::filesystem::exists("Exports")) << row.line;
        // The rejected password of the third row must not appear in the error output.
        EXPECT_EQ(r.err.find("mauvais"), std::string::npos);
    }
}

// Exports is not prepared here, so the call itself makes it, unlike CALC_POURCINT.
TEST_F(RneRunnerTest, FailuresAfterTheFolderAreJournaled) {
    with_credentials();
    // The last column counts the document lines expected in the journal. The first company is
    // refused at the list, so it has none; the second has one document handled before an entry
    // without 'typeBilan' ends the call.
    const struct {
        const char* siren;
        const char* reason;
        size_t documents;
    } rows[] = {
        {"123456782", "Échec de la récupération des documents. Code d'erreur : 403", 0},
        {"542065479", "'typeBilan'", 1},
    };
    for (const auto& row : rows) {
        ProgramRun r = batch("API_INPI_DOCUMENTS[\"" + std::string(row.siren) + "\";\"\"]\n");
        EXPECT_EQ(r.out, "Erreur : API_INPI_DOCUMENTS : Une erreur s'est produite : " +
                             std::string(row.reason) + "\n");
        std::string text = read_file("Exports/" + std::string(row.siren) +
                                     "/Journalisation_API_INPI_" + row.siren + ".txt");
        EXPECT_TRUE(text.ends_with("Une erreur s'est produite : " + std::string(row.reason) + "\n"))
            << text;
        size_t lines = 0;
        // Restarting one past each hit keeps the search from finding the same tab again.
        for (size_t p = text.find("\tDocument"); p != std::string::npos;
             p = text.find("\tDocument", p + 1))
            ++lines;
        EXPECT_EQ(lines, row.documents);
    }
    // The third entry, after the one that lacks its field, was never fetched.
    EXPECT_FALSE(std::filesystem::exists(
        "Exports/542065479/bilans_542065479_2020-12-31_C_2021-05-02_b3.pdf"));
    // The document saved before the failure is kept.
    EXPECT_TRUE(std::filesystem::exists(
        "Exports/542065479/bilans_542065479_2022-12-31_C_2023-05-02_b1.pdf"));
}

TEST_F(RneRunnerTest, UntrustedServerIsRefusedAndThePasswordNeverShows) {
    with_credentials();
    const RegisterServers& s = register_servers();
    // Rewrites the file config already names, so only the base address changes; the test authority
    // is still trusted, but it did not sign this server's certificate.
    write_register_settings(config, "https://127.0.0.1:" + std::to_string(s.rogue_port));
    // Calls run_program directly because batch() passes no other variable than ORVANE_CONFIG; with
    // ORVANE_TRACE set, the password check below covers the traced output too.
    ProgramRun r = run_program({std::getenv("ORVANE_BIN"), "--batch"},
                               "API_INPI_DOCUMENTS[\"552100554\";\"\"]\n",
                               {"ORVANE_CONFIG=" + config.string(), "ORVANE_TRACE=1"});
    EXPECT_EQ(r.out, "Erreur : API_INPI_DOCUMENTS : Une erreur s'est produite : le certificat du "
                     "serveur 127.0.0.1:" +
                         std::to_string(s.rogue_port) +
                         " n'est pas reconnu ; connexion refusée (vérification TLS)\n");
    EXPECT_EQ(r.err.find("s3cret"), std::string::npos);
    // The refusal comes before the login, so no folder has been made yet.
    EXPECT_FALSE(std::filesystem::exists("Exports"));
}

TEST_F(RneRunnerTest, CredentialsSavedWithAByteOrderMark) {
    // The mark is a literal of its own because a hexadecimal escape takes every hex digit that
    // follows: joined to "alice", \xBF would swallow the "a".
    with_credentials("\xEF\xBB\xBF"
                     "alice\r\n" +
                     password + "\r\n");
    ProgramRun r = batch("API_INPI_DOCUMENTS[\"443061841\";\"\"]\n");
    EXPECT_EQ(r.out, "Info : API_INPI_DOCUMENTS : Téléchargement des documents du SIREN 443061841 "
                     "terminé avec succès.\n");
}

// The same size limit has two effects. On a document it costs that document alone and the call
// succeeds; on the list of documents it ends the call, as nothing can be fetched without it.
TEST_F(RneRunnerTest, EndlessAnswersAreCutAndWideNumbersKept) {
    with_credentials();
    // 5 and 10 repeat the default delays, which have to be spelled out to reach the extra settings
    // line.
    write_register_settings(config, register_servers().trusted_base(), 5, 10,
                            "Taille_max_reponse_Mo = 1\n");
    ProgramRun r = batch("API_INPI_DOCUMENTS[\"999999998\";\"\"]\n"
                         "API_INPI_DOCUMENTS[\"888888880\";\"\"]\n");
    EXPECT_EQ(r.out, "Info : API_INPI_DOCUMENTS : Téléchargement des documents du SIREN 999999998 "
                     "terminé avec succès.\n"
                     "Erreur : API_INPI_DOCUMENTS : Une erreur s'est produite : la réponse dépasse "
                     "1 Mo.\n");
    const std::string journal_text =
        read_file("Exports/999999998/Journalisation_API_INPI_999999998.txt");
    EXPECT_NE(journal_text.find("\tDocument bilans_999999998_2022-12-31_C_2023-05-02_sansfin.pdf : "
                                "Une exception s'est produite lors du téléchargement du document : "
                                "la réponse dépasse 1 Mo.\n"),
              std::string::npos)
        << journal_text;
    // The part received before the cut must not stay on disk, where it would pass for a finished
    // document.
    EXPECT_FALSE(std::filesystem::exists(
        "Exports/999999998/bilans_999999998_2022-12-31_C_2023-05-02_sansfin.pdf"));
    // Both long integers exceed 64 bits, and a double keeps only about 17 significant digits, so
    // they survive only if their digits are carried through as written.
    EXPECT_EQ(
        read_file("Exports/999999998/bilansSaisis_999999998_2022-12-31_C_2023-05-02_grand.json"),
        "{\n  \"bilanSaisi\": {\n    \"bilan\": {\n      \"total\": "
        "123456789012345678901234567890,\n      \"taux\": 0.25,\n      \"lignes\": [\n        "
        "-98765432109876543210,\n        3\n      ]\n    }\n  }\n}");
    // The folder already exists when the list is cut, so the reason also reaches the journal.
    EXPECT_TRUE(read_file("Exports/888888880/Journalisation_API_INPI_888888880.txt")
                    .ends_with("Une erreur s'est produite : la réponse dépasse 1 Mo.\n"));
}
