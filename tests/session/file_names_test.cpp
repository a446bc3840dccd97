// File names as formulas build them: a control character in a name, and the extension the system
// appends, read on a file system that does not ignore letter case.
#include <gtest/gtest.h>

#include <string>

#include "base/workspace_paths.h"
#include "support/session_fixture.h"

using namespace orv;
using orv::testing::WorkspaceTest;

namespace {

const std::string fec_file_name = "123456789FEC20231231.txt";

std::string fec_text() {
    return "JournalCode\tJournalLib\tEcritureNum\tEcritureDate\tCompteNum\tCompteLib\tCompAuxNum\t"
           "CompAuxLib\tPieceRef\tPieceDate\tEcritureLib\tDebit\tCredit\tEcritureLet\tDateLet\t"
           "ValidDate\r\n"
           "VE\tVentes\t1\t20230105\t607000\tAchats\t\t\tP1\t\tL\t100,00\t0,00\t\t\t20231231\r\n"
           "VE\tVentes\t1\t20230105\t401000\tFourn\t\t\tP1\t\tL\t0,00\t100,00\t\t\t20231231\r\n";
}

struct FileNamesTest : WorkspaceTest {
    void SetUp() override {
        WorkspaceTest::SetUp();
        std::filesystem::create_directory(dir / "Exports");
    }
    void load_fec() {
        write_file(dir / fec_file_name, fec_text());
        ASSERT_NE(
            evaluate(U"FEC_CHARGER[\"" + from_utf8(fec_file_name) + U"\";\"v1\"]").find("succès"),
            std::string::npos);
    }
    std::vector<std::string> listing(const std::filesystem::path& folder) {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(folder))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

// A NUL would cut the name at the system's boundary and replace a file of the data folder; every
// control character is refused before anything is opened, with one message.
TEST_F(FileNamesTest, ControlCharacterInANameIsRefusedBeforeAnythingIsOpened) {
    load_fec();
    const std::filesystem::path memory = dir / memory_file();
    write_file(memory, "1\n2\n");
    write_file(dir / "port.TXT", "M;A;0.6\n");
    // {n}: the name of the registers' file with the character inside it (at its end, a line end
    // would be trimmed as white space before it reached the built-in).
    const std::pair<const char32_t*, const char*> calls[] = {
        {U"FEC_EXPORT[{n}]", "FEC_EXPORT"},
        {U"FEC_EXPORT_LIGNES_NON_COMMUNES[{n}]", "FEC_EXPORT_LIGNES_NON_COMMUNES"},
        {U"FEC_SQL_EXPORT[\"SELECT * FROM x\";{n}]", "FEC_SQL_EXPORT"},
        {U"FEC_EXPORT_E258_CAISSE_SLDQUOTID[{n}]", "FEC_EXPORT_E258_CAISSE_SLDQUOTID"},
        {U"FEC_CHARGER[{n};\"v2\"]", "FEC_CHARGER"},
        {U"MULTIFEC_CHARGER[{n}]", "MULTIFEC_CHARGER"},
        {U"FEC_RENUMECR[{n}]", "FEC_RENUMECR"},
        {U"FEC_CONTROLER[{n}]", "FEC_CONTROLER"},
        {U"CALC_POURCINT[\"port\";\"M\";{n}]", "CALC_POURCINT"},
        {U"CALC_POURCINT[{n};\"M\";\"sortie\"]", "CALC_POURCINT"},
        {U"FTXT_CREE[1;{n}]", "FTXT_CREE"},
        {U"FTXT_OUVRE[2;{n}]", "FTXT_OUVRE"},
        {U"EXP_CHARGER[{n}]", "EXP_CHARGER"},
        {U"EXP_LANCER[{n}]", "EXP_LANCER"},
        {U"API_INSEE_AVIS_SIRENE[\"44306184100047\";{n}]", "API_INSEE_AVIS_SIRENE"},
        {U"API_INPI_DOCUMENTS[\"443061841\";{n}]", "API_INPI_DOCUMENTS"},
        {U"ACCDB_SQL_EXPORT[{n};\"SELECT 1\";\"sortie\"]", "ACCDB_SQL_EXPORT"},
        {U"ACCDB_SQL_EXPORT[\"base\";\"SELECT 1\";{n}]", "ACCDB_SQL_EXPORT"},
        {U"ACCDB_DOSSIER_SQL_EXPORT[{n};\"*\";\"SELECT 1\";\"sortie\"]",
         "ACCDB_DOSSIER_SQL_EXPORT"},
        {U"ACCDB_DOSSIER_SQL_EXPORT[\".\";\"*\";\"SELECT 1\";{n}]", "ACCDB_DOSSIER_SQL_EXPORT"},
    };
    const auto data_before = listing(dir / Dossier_Données_ORV);
    for (const char32_t* character : {U"CAR[0]", U"CAR[1]", U"CAR[9]", U"CAR[10]", U"CAR[31]"}) {
        for (const auto& [pattern, builtin] : calls) {
            std::u32string call = pattern;
            call.replace(call.find(U"{n}"), 3,
                         U"\"Données ORV/MEMOIRES\" " + std::u32string(character) + U" \".ORV\"");
            EXPECT_EQ(evaluate(call), std::string("Erreur : ") + builtin +
                                          " : le nom de fichier contient un caractère de "
                                          "contrôle.")
                << to_utf8(call);
        }
    }
    EXPECT_EQ(read_file(memory), "1\n2\n");
    EXPECT_EQ(listing(dir / "Exports"),
              (std::vector<std::string>{"FEC ORV " + fec_file_name,
                                        "FEC ORV 123456789FEC20231231.xlsx"}));
    auto data_after = listing(dir / Dossier_Données_ORV);
    EXPECT_EQ(data_after, data_before);
}

// ".TXT" appended to a name read: the one file that differs only by the case of that extension
// is read, as it would be where letter case does not count.
TEST_F(FileNamesTest, AppendedExtensionReadInEitherCase) {
    write_file(dir / "port.txt", "M;A;0.6\n");
    EXPECT_EQ(evaluate(U"CALC_POURCINT[\"port\";\"M\";\"sortie\"]"),
              "Info : CALC_POURCINT : Pourcentages d'intérêt enregistrés dans "
              "'Exports/sortie.TXT'.");
    // A name written keeps the extension as appended.
    EXPECT_TRUE(std::filesystem::exists(dir / "Exports/sortie.TXT"));

    load_fec();
    evaluate(U"FEC_EXPORT[\"tout\"]");
    std::filesystem::rename(dir / "Exports/tout.TXT", dir / "tout.tXt");
    evaluate(U"FEC_LIBERERTOUT[]");
    EXPECT_EQ(evaluate(U"MULTIFEC_CHARGER[\"tout\"]"),
              "Info : MULTIFEC_CHARGER : MULTIFEC chargé avec succès : 2 lignes ajoutées.");

    write_file(dir / "Exports/notes.txt", "42\n");
    EXPECT_EQ(evaluate(U"FTXT_OUVRE[1;\"notes\"]:FTXT_LIT[1]"), "Résultat : 42.0");
    evaluate(U"FTXT_FERME[1]");
}

// Only the extension's case may differ, and only when one file matches.
TEST_F(FileNamesTest, AppendedExtensionNeverGuessed) {
    write_file(dir / "Port.txt", "M;A;0.6\n");
    write_file(dir / "deux.txt", "M;A;0.6\n");
    write_file(dir / "deux.Txt", "M;A;0.6\n");
    for (const char32_t* name : {U"port", U"deux"}) {
        const std::string line =
            evaluate(U"CALC_POURCINT[\"" + std::u32string(name) + U"\";\"M\";\"sortie\"]");
        EXPECT_NE(line.find("est introuvable"), std::string::npos) << line;
    }
    // A name that carries its extension is taken as written.
    write_file(dir / "seul.TXT", "M;A;0.6\n");
    EXPECT_NE(evaluate(U"CALC_POURCINT[\"seul.txt\";\"M\";\"sortie\"]").find("est introuvable"),
              std::string::npos);
}

} // namespace
