/*
 * Runs whole FEC loads through the command text and checks what they leave: the answer, the rows
 * of the shared table, and the processed text, workbook and anomalies list under Exports. Small
 * tests come first, on file names, separators and the wording of anomaly counts; the fixtures then
 * write a FEC, load it and look at cells. A load either adds its lines and writes its files, or is
 * refused and changes neither, and several tests load twice to show it. The last tests use files
 * of megabytes, read in parts, to check that messages still give the line of the whole file.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <random>

#include "base/workspace_paths.h"
#include "fec/export/table_text.h"
#include "fec/fec_test_support.h"
#include "fec/load/fec_loader.h"
#include "fec/load/processed_file.h"

using namespace orv;

namespace {

// Outputs are named after this file, so loads that share it also share their files in Exports. The
// first nine digits and the date also feed columns of the table.
const std::string fec_name = "123456789FEC20231231.txt";

struct LoaderTest : FecTest {
    // The version is pasted into the command unchanged: a text needs its quotes, and a bare number
    // would be passed as a number.
    std::string load_lines(const std::vector<std::string>& lines,
                           const std::string& name = fec_name,
                           const std::string& version = "\"v1\"") {
        write_file(name, fec_text(lines));
        return outcome("FEC_CHARGER[\"" + name + "\";" + version + "]");
    }
    // The folder is named after the fault while the file inside keeps the usual name. A load of a
    // fixture thus aims at the same outputs as an earlier good load, which lets a test see whether
    // they were touched.
    std::string load_fixture(const std::string& fault) {
        std::filesystem::path p = own_fixtures() / fault / fec_name;
        return outcome("FEC_CHARGER[\"" + p.string() + "\";\"v1\"]");
    }
    // The order of a directory listing is not specified, hence the sort. The iterator throws if
    // Exports does not exist, so this must not be called once the folder has been removed.
    std::vector<std::string> exports() {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator("Exports"))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST(FecName, PatternOfTheFileName) {
    // The extension is taken in all lower or all upper case, not mixed, and FEC in capitals.
    // Exactly nine digits come before it and eight after it. The last name ends its date with an
    // Arabic-Indic digit, which shows that being a digit in Unicode is not enough.
    const std::pair<const char32_t*, bool> cases[] = {
        {U"123456789FEC20231231.txt", true},   {U"123456789FEC20231231.TXT", true},
        {U"123456789FEC20231231.Txt", false},  {U"123456789FEC202312.txt", false},
        {U"0000000001FEC20220831.txt", false}, {U"12345678AFEC20231231.txt", false},
        {U"123456789fec20231231.txt", false},  {U"123456789FEC20231231.txt.bak", false},
        {U"123456789FEC2023123١.txt", false},
    };
    for (auto [name, ok] : cases) EXPECT_EQ(test_valdite_nom_FEC(name), ok) << to_utf8(name);
}

// The count of cells the load could not take, in correct French whatever the number.
TEST(FecAnomalyCount, SingularAndPlural) {
    const std::pair<size_t, const char*> counts[] = {
        {1, "1 anomalie"}, {2, "2 anomalies"}, {21, "21 anomalies"}};
    for (const auto& [n, words] : counts) EXPECT_EQ(anomaly_count_words(n), words);
    FecAnomalies anomalies;
    // The <= adds one anomaly more than the list will show, so the closing line speaks of one
    // other in the singular. One more addition below turns that line into the plural.
    for (size_t k = 0; k <= FecAnomalies::max_listed; ++k) anomalies.add({k, "Debit", "x", "m"});
    const std::string one_more = anomalies_text(anomalies);
    EXPECT_NE(one_more.find("\n... et 1 autre anomalie non listée\n"), std::string::npos);
    anomalies.add({0, "Debit", "x", "m"});
    EXPECT_NE(anomalies_text(anomalies).find("\n... et 2 autres anomalies non listées\n"),
              std::string::npos);
}

TEST_F(LoaderTest, SeparatorFromTheHeaderLine) {
    // A tab or a bar is recognised, with blanks allowed before the first name. The other readable
    // files give "E": one with a byte order mark in front, one with semicolons, and an empty one.
    const std::pair<std::string, std::string> cases[] = {
        {"JournalCode\tJournalLib\tEcritureNum\r\n", "\t"},
        {"   JournalCode|JournalLib|EcritureNum\n", "|"},
        {"\xEF\xBB\xBFJournalCode\tJournalLib\n", "E"},
        {"JournalCode;JournalLib\n", "E"},
        {"", "E"},
    };
    for (const auto& [content, expected] : cases) {
        write_file("f.TxT", content);
        EXPECT_EQ(text_form_utf8(recherche_separateur("f.TxT")), expected) << content;
    }
    // No value is a different answer from "E": it is given for a file without the txt extension,
    // even with a good header, and for a file that does not exist.
    write_file("f.csv", "JournalCode\tJournalLib\n");
    EXPECT_TRUE(is_no_value(recherche_separateur("f.csv")));
    EXPECT_TRUE(is_no_value(recherche_separateur("absent.txt")));
}

TEST_F(LoaderTest, RefusalsWithTheirOwnMessages) {
    write_file("123456789FEC20231231.Txt", fec_text({}));
    write_file("999999999FEC20231231.txt", "JournalCode;JournalLib\r\n");
    EXPECT_EQ(outcome("FEC_CHARGER[\"\";\"v1\"]"), "Erreur : Aucun FEC sélectionné");
    // The message quotes the file name without its folder.
    EXPECT_EQ(outcome("FEC_CHARGER[\"dossier/123456789FEC20231231.Txt\";\"v1\"]"),
              "Erreur : Nom de FEC 123456789FEC20231231.Txt non conforme. Le FEC doit être nommé "
              "sous la forme 999999999FECAAAAMM.TXT.");
    // A header with a separator that is not recognised and a file that is absent get the same
    // answer.
    EXPECT_EQ(outcome("FEC_CHARGER[\"999999999FEC20231231.txt\";\"v1\"]"),
              "Erreur : FEC non reconnu.");
    EXPECT_EQ(outcome("FEC_CHARGER[\"111111111FEC20231231.txt\";\"v1\"]"),
              "Erreur : FEC non reconnu.");
    EXPECT_EQ(outcome("FEC_CHARGER[\"a\"]"),
              "Erreur : La fonction FEC_CHARGER nécessite deux arguments : chemin_fchier et "
              "version");
    EXPECT_EQ(table().rows(), 0u);
}

// Late validation: same month or the next one is on time, anything else is late.
TEST_F(LoaderTest, LateValidationFlag) {
    // Months are compared, not days: 20 December to 15 January is the next month across a year
    // end, while 31 December to 1 February is two months on and late after 32 days. Validation in
    // the month before is not flagged, but a year before is. A missing date on either side is
    // flagged.
    const struct {
        const char* entry;
        const char* valid;
        const char* flag;
    } cases[] = {
        {"20231220", "20240115", ""},  {"20230115", "20230320", "X"}, {"20231231", "20240201", "X"},
        {"20230310", "20230205", ""},  {"20230310", "", "X"},         {"20230310", "20230310", ""},
        {"20230310", "20220310", "X"}, {"", "20230310", "X"},
    };
    std::vector<std::string> lines;
    for (size_t k = 0; k < std::size(cases); ++k)
        lines.push_back(
            fec_line(std::to_string(k + 1), cases[k].entry, "411000", "1", "0", cases[k].valid));
    // The empty dates in two of the cases add no anomaly to the message: an empty date is simply
    // missing, unlike one that cannot be read.
    ASSERT_EQ(load_lines(lines), "FEC importé avec succès (8 lignes ajoutées à MULTIFEC).");
    for (size_t k = 0; k < std::size(cases); ++k)
        EXPECT_EQ(cell(k, "ComptaTardive"), cases[k].flag)
            << cases[k].entry << " " << cases[k].valid;
    // Entry after validation, document after entry, weekday of validation (Monday 0).
    EXPECT_EQ(cell(3, "DateCptaSupValid"), "X");
    EXPECT_EQ(cell(0, "DateCptaSupValid"), "");
    EXPECT_EQ(cell(0, "NumJourSemValidDate"), "0"); // 15/01/2024 was a Monday
    EXPECT_EQ(cell(4, "NumJourSemValidDate"), "<manquant>");
    // Year and period derive from the entry date, so they are missing with it.
    EXPECT_EQ(cell(7, "AAAAMM"), "<manquant>");
    EXPECT_EQ(cell(7, "ANNEE"), "<manquant>");
    EXPECT_EQ(cell(0, "AAAAMM"), "2023/12");
    EXPECT_EQ(cell(0, "ANNEE"), "2023");
    EXPECT_EQ(cell(0, "MOIS"), "12");
    EXPECT_EQ(cell(0, "EcritureDateComptable"), "20/12/2023");
    EXPECT_EQ(cell(0, "ValidDate"), "15/01/2024");
}

// Entries that show the rules of the derived columns: the VAT rate of an entry, an amount that
// cannot be read, account prefixes, the version and SIREN columns, the processed file.
struct DerivedColumnsTest : LoaderTest {
    // The rows the tests below refer to follow the order of these lines, from 0 to 10; inserting a
    // line shifts those after it. The assertion is fatal, and GoogleTest does not run a test's
    // body after a fatal failure in SetUp.
    void SetUp() override {
        LoaderTest::SetUp();
        ASSERT_EQ(load_lines({
                      // A purchase with VAT: rate 0.2 on its three lines.
                      fec_line("1", "20230105", "607000", "100,00", "0,00"),
                      fec_line("1", "20230105", "44566", "20,00", "0,00"),
                      fec_line("1", "20230105", "401000", "0,00", "120,00"),
                      // A bank transfer: no VAT, no base.
                      fec_line("2", "20230106", "512000", "50,00", "0,00"),
                      fec_line("2", "20230106", "411000", "0,00", "50,00"),
                      // VAT without a base.
                      fec_line("3", "20230107", "44566", "10,00", "0,00"),
                      fec_line("3", "20230107", "401000", "0,00", "10,00"),
                      // Number 12 in two journals: one group.
                      fec_line("12", "20230108", "706000", "0,00", "1000,00", "20231231", "", "VE"),
                      fec_line("12", "20230108", "44571", "0,00", "55,00", "20231231", "", "OD"),
                      // No entry number: no rate at all.
                      fec_line("", "20230109", "706000", "0,00", "3,00"),
                      // A thousands separator: no amount.
                      fec_line("13", "20230110", "4010000", "1 234,56", "0,00"),
                  }),
                  "FEC importé avec succès (11 lignes ajoutées à MULTIFEC). (1 anomalie : voir "
                  "Exports/FEC ORV 123456789FEC20231231 anomalies.txt)"); // "1 234,56"
    }
    struct Cell {
        size_t row;
        const char* column;
        const char* value;
    };
    // The checks are not fatal, so one run reports all the wrong cells of a list, each with its
    // row and column.
    void expect_cells(std::initializer_list<Cell> cells) {
        for (const Cell& c : cells)
            EXPECT_EQ(cell(c.row, c.column), c.value) << c.row << " " << c.column;
    }
};

TEST_F(DerivedColumnsTest, VatRateOfEachEntry) {
    // The rate is the entry's VAT over its base, written on its lines: 20 / 100 = 0.2 for entry 1.
    // Without VAT or base it is 0 / 0, so nan; with VAT alone it is 10 / 0, so inf. Entry 12 is
    // grouped by its number across two journals, 55 / 1000 = 0.055. A line without a number
    // belongs to no group and has no rate.
    expect_cells({
        {0, "EcritureTxTVA", "0.2"},
        {1, "EcritureTxTVA", "0.2"},
        {2, "EcritureTxTVA", "0.2"},
        {0, "BaseTVA", "100.0"},
        {1, "MtTVA", "20.0"},
        {2, "MtTVA", "0.0"},
        {3, "EcritureTxTVA", "nan"},
        {5, "EcritureTxTVA", "inf"},
        {7, "EcritureTxTVA", "0.055"},
        {8, "EcritureTxTVA", "0.055"},
        {9, "EcritureTxTVA", "<manquant>"},
    });
}

TEST_F(DerivedColumnsTest, AnAmountThatCannotBeReadIsMissing) {
    // The balance needs both amounts, so it goes missing with the debit, while the credit keeps
    // its own value.
    expect_cells({
        {10, "Débit", "<manquant>"},
        {10, "Solde", "<manquant>"},
        {10, "Crédit", "0.0"},
    });
}

TEST_F(DerivedColumnsTest, AccountPrefixes) {
    // The prefixes are cut from the left: 4010000 gives 401000, 401 and 4. An account shorter than
    // the prefix stays whole and is not padded, as 44566 shows under Cpte6.
    expect_cells({
        {10, "Cpte6", "401000"},
        {10, "Cpte3", "401"},
        {10, "Cpte1", "4"},
        {1, "Cpte6", "44566"},
    });
}

TEST_F(DerivedColumnsTest, VersionAndSirenColumns) {
    // SIREN_FEC and AAAAMM_FEC come from the file name, the latter from the year and month of
    // 20231231. Secteur and TypeJournal hold an empty text, which is not the same as a missing
    // cell.
    expect_cells({
        {0, "Version", "v1"},
        {0, "SIREN_FEC", "123456789"},
        {0, "CodeEntité", "123456789"},
        {0, "AAAAMM_FEC", "202312"},
        {0, "Secteur", ""},
        {0, "TypeJournal", ""},
    });
}

// The processed file: the FEC's separator, decimal commas, "nan", empty missing cells.
TEST_F(DerivedColumnsTest, ProcessedFileCells) {
    const std::string processed = read_file("Exports/FEC ORV " + fec_name);
    // The tabs on both sides tie the text to whole neighbouring cells: debit, credit and balance
    // in the first, then rate, period and account. In the last one the debit and the balance are
    // empty around a credit of 0,0.
    for (const char* cells : {"\t100,0\t0,0\t100,0\t", "\t0,2\t2023/01\t607000\t",
                              "\tnan\t2023/01\t512000\t", "\t\t0,0\t\t"}) // missing Débit and Solde
        EXPECT_NE(processed.find(cells), std::string::npos) << cells;
    EXPECT_EQ(processed.substr(processed.size() - 2), "\r\n");
}

TEST_F(LoaderTest, LayoutHasFortyColumnsAndCodeEtabtAsFortyFirst) {
    ASSERT_EQ(load_lines({fec_line("1", "20230105", "607000", "1", "0")}),
              "FEC importé avec succès (1 lignes ajoutées à MULTIFEC).");
    const char* layout[] = {"SIREN_FEC",
                            "AAAAMM_FEC",
                            "Version",
                            "CodeEntité",
                            "Secteur",
                            "Périmètre",
                            "ANNEE",
                            "MOIS",
                            "EcritureNum",
                            "JournalCode",
                            "JournalLib",
                            "EcritureDateComptable",
                            "CompteNum",
                            "CompteLib",
                            "CompteAuxNum",
                            "CompteAuxLib",
                            "EcritureLib",
                            "Débit",
                            "Crédit",
                            "Solde",
                            "PièceRéf",
                            "PièceDate",
                            "ValidDate",
                            "EcritureLet",
                            "DateLet",
                            "MtTVA",
                            "BaseTVA",
                            "EcritureTxTVA",
                            "AAAAMM",
                            "Cpte6",
                            "Cpte5",
                            "Cpte4",
                            "Cpte3",
                            "Cpte2",
                            "Cpte1",
                            "TypeJournal",
                            "DateCptaSupValid",
                            "DatePièceSupCpta",
                            "ComptaTardive",
                            "NumJourSemValidDate"};
    // The size is asserted first because the loop indexes forty columns. The order matters as well
    // as the names, since each position is compared.
    ASSERT_EQ(table().columns().size(), 40u);
    for (size_t k = 0; k < 40; ++k) EXPECT_EQ(table().columns()[k].name(), layout[k]);

    // A second FEC with CodeEtabt and an extra dropped column: earlier lines get it missing.
    std::string text = fec_text({fec_line("1", "20230105", "607000", "1", "0") + "\tE01\tEUR"});
    // Replacing zero characters at the first line end inserts the two names at the end of the
    // header, to match the two fields added to the line.
    text.replace(text.find("\r\n"), 0, "\tCodeEtabt\tIdevise");
    write_file("222222222FEC20231231.txt", text);
    ASSERT_EQ(outcome("FEC_CHARGER[\"222222222FEC20231231.txt\";2]"),
              "FEC importé avec succès (1 lignes ajoutées à MULTIFEC).");
    ASSERT_EQ(table().columns().size(), 41u);
    EXPECT_EQ(table().columns()[40].name(), "CodeEtabt");
    // The table already had a row when the column appeared. That row gets a missing cell, so all
    // the columns keep the same length.
    EXPECT_EQ(cell(0, "CodeEtabt"), "<manquant>");
    EXPECT_EQ(cell(1, "CodeEtabt"), "E01");
    // The version was passed as a number, without quotes, and is stored as text.
    EXPECT_EQ(cell(1, "Version"), "2");
    EXPECT_EQ(table().find("Idevise"), nullptr);
}

TEST_F(LoaderTest, LineEndsQuotesBlankAndShortLines) {
    std::filesystem::path p = own_fixtures() / "fins_de_ligne" / fec_name;
    // The short lines are padded as before, and their missing cells listed.
    ASSERT_EQ(outcome("FEC_CHARGER[\"" + p.string() + "\";\"v1\"]"),
              "FEC importé avec succès (4 lignes ajoutées à MULTIFEC). (4 anomalies : voir "
              "Exports/FEC ORV 123456789FEC20231231 anomalies.txt)");
    // Inside quotes the tab does not split the field, the CR LF does not end the line, and a
    // doubled quote stands for one.
    EXPECT_EQ(cell(0, "EcritureLib"), "Vente\tavec \"tabulation\"\r\net retour");
    EXPECT_EQ(cell(1, "CompteNum"), "706000");
    EXPECT_EQ(cell(2, "Crédit"), "<manquant>");
    // The balance is missing because the credit is, although the line itself was loaded.
    EXPECT_EQ(cell(2, "Solde"), "<manquant>");
    EXPECT_EQ(cell(2, "ValidDate"), "<manquant>");
    EXPECT_EQ(cell(3, "CompteNum"), "512000");
    // The quoted label goes back out quoted, its quotes doubled.
    std::string processed = read_file("Exports/FEC ORV " + fec_name);
    EXPECT_NE(processed.find("\t\"Vente\tavec \"\"tabulation\"\"\r\net retour\"\t"),
              std::string::npos);
}

// Each fault stops the load with a message that names the line, the column and the value, and
// leaves the table and the files of the earlier load as they were.
TEST_F(LoaderTest, FaultsLeaveTableAndFilesUntouched) {
    // This good load provides the state that the refused ones must leave alone: one row and two
    // files.
    ASSERT_EQ(load_lines({fec_line("1", "20230105", "607000", "100,00", "0,00")}),
              "FEC importé avec succès (1 lignes ajoutées à MULTIFEC).");
    const std::string before_text = read_file("Exports/FEC ORV " + fec_name);
    const std::string before_book = read_file("Exports/FEC ORV 123456789FEC20231231.xlsx");
    // An unreadable DateLet refuses the file, as does a line with more fields than the header; a
    // line with too few is padded and listed instead. The texts are looked for one by one, so the
    // wording around them can change without breaking the test.
    const struct {
        const char* fixture;
        std::vector<std::string> expected;
    } cases[] = {
        {"date_inexistante", {"ligne 4", "EcritureDate", "20250230"}},
        {"date_lettrage", {"ligne 5", "DateLet", "2023-10-01"}},
        {"compte_lettre", {"ligne 5", "CompteNum", "401ABC"}},
        {"champs_en_trop", {"ligne 5", "17 champs", "16"}},
        {"colonne_manquante", {"CompteLib"}},
        {"guillemet_ouvert", {"ligne 5", "guillemet"}},
    };
    for (const auto& c : cases) {
        std::string message = load_fixture(c.fixture);
        EXPECT_EQ(message.rfind("Erreur", 0), 0u) << message;
        for (const std::string& part : c.expected)
            EXPECT_NE(message.find(part), std::string::npos) << c.fixture << ": " << message;
        EXPECT_EQ(table().rows(), 1u) << c.fixture;
        EXPECT_EQ(read_file("Exports/FEC ORV " + fec_name), before_text) << c.fixture;
        EXPECT_EQ(read_file("Exports/FEC ORV 123456789FEC20231231.xlsx"), before_book);
        // Two files and no more: a refused load leaves neither an anomalies list nor an unfinished
        // output behind.
        EXPECT_EQ(exports().size(), 2u) << c.fixture;
    }
}

TEST_F(LoaderTest, OutputThatCannotBeWrittenLoadsNothing) {
    // A version label ISO-8859-1 cannot write.
    std::string message =
        load_lines({fec_line("1", "20230105", "607000", "1", "0")}, fec_name, "\"v€\"");
    EXPECT_NE(message.find("ISO-8859-1"), std::string::npos) << message;
    EXPECT_NE(message.find("Version"), std::string::npos) << message;
    EXPECT_NE(message.find("v€"), std::string::npos) << message;
    EXPECT_EQ(table().rows(), 0u);
    EXPECT_TRUE(exports().empty());
    // No "Exports" folder.
    std::filesystem::remove_all("Exports");
    // The version is a good one this time, so the missing folder is what stops the load. It is not
    // created on the way.
    message = load_lines({fec_line("1", "20230105", "607000", "1", "0")});
    EXPECT_NE(message.find("Exports"), std::string::npos) << message;
    EXPECT_EQ(table().rows(), 0u);
    EXPECT_FALSE(std::filesystem::exists("Exports"));
}

// Without a journal listed twice, each line takes its journal's type as the columns are built.
TEST_F(LoaderTest, JournalTypesWithoutRepeatsFollowEachLinesJournal) {
    std::filesystem::create_directory(Dossier_Données_ORV);
    // Each journal's listing: its code, the company, its type.
    std::string types = "Commentaire;JournalCode;SIREN;TypeJournal\n";
    // The listing is matched on the company as well as the journal: the AN of 999999999 comes
    // first and must not be picked. BQ is listed without a type, and the last entry has a type but
    // no code.
    for (const char* listing : {"VE;123456789;VENTES", "AN;999999999;REPRISE",
                                "AN;123456789;A_NOUVEAUX", "BQ;123456789;", ";123456789;SANS_CODE"})
        types += std::string("-;") + listing + "\n";
    write_file(data_file(NomFichier_FEC_JOURNAUX), types);
    const char* lines[][2] = {{"AN", "A_NOUVEAUX"}, {"OD", ""}, {"VE", "VENTES"},
                              {"", "SANS_CODE"},    {"BQ", ""}, {"AN", "A_NOUVEAUX"},
                              {"VE", "VENTES"}};
    std::vector<std::string> fec;
    for (size_t k = 0; k < std::size(lines); ++k)
        fec.push_back(fec_line(std::to_string(k + 1), "20230102", "411000", "10", "0", "20230101",
                               "", lines[k][0]));
    ASSERT_EQ(load_lines(fec), "FEC importé avec succès (7 lignes ajoutées à MULTIFEC).");
    for (size_t row = 0; row < std::size(lines); ++row) {
        // An empty code is stored as a missing cell and still finds the listing with no code,
        // SANS_CODE. OD, which is not listed, and BQ, listed without a type, both end with an
        // empty text.
        EXPECT_EQ(cell(row, "JournalCode"), *lines[row][0] ? lines[row][0] : "<manquant>") << row;
        EXPECT_EQ(cell(row, "TypeJournal"), lines[row][1]) << row;
    }
}

TEST_F(LoaderTest, JournalTypesJoinRepeatsLines) {
    std::filesystem::create_directory(Dossier_Données_ORV);
    // AN is listed twice for this company, with two types, so a line of that journal becomes two
    // rows in the order of the listing. The AN of the other company adds none, which is why four
    // lines give five rows and not six.
    write_file(data_file(NomFichier_FEC_JOURNAUX), "Commentaire;JournalCode;SIREN;TypeJournal\n"
                                                   "x;VE;123456789;VENTES\n"
                                                   "autre société;AN;999999999;A_NOUVEAUX\n"
                                                   "y;AN;123456789;A_NOUVEAUX\n"
                                                   "z;AN;123456789;REPRISE\n"
                                                   "w;BQ;123456789;\n");
    ASSERT_EQ(load_lines({fec_line("1", "20230101", "411000", "10", "0", "20230101", "", "AN"),
                          fec_line("2", "20230102", "411000", "10", "0", "20230101", "", "VE"),
                          fec_line("3", "20230102", "512000", "10", "0", "20230101", "", "BQ"),
                          fec_line("4", "20230102", "512000", "10", "0", "20230101", "", "OD")}),
              "FEC importé avec succès (5 lignes ajoutées à MULTIFEC).");
    const char* expected[][2] = {
        {"1", "A_NOUVEAUX"}, {"1", "REPRISE"}, {"2", "VENTES"}, {"3", ""}, {"4", ""}};
    for (size_t row = 0; row < 5; ++row) {
        EXPECT_EQ(cell(row, "EcritureNum"), expected[row][0]);
        EXPECT_EQ(cell(row, "TypeJournal"), expected[row][1]);
    }
    // The repeated line counts twice in its entry's sums.
    EXPECT_EQ(cell(0, "Débit"), "10.0");

    // A journal types file without TypeJournal stops the next load.
    write_file(data_file(NomFichier_FEC_JOURNAUX), "SIREN;JournalCode\n123456789;VE\n");
    std::string message = load_lines({fec_line("1", "20230101", "411000", "10", "0")});
    EXPECT_NE(message.find("TypeJournal"), std::string::npos) << message;
    // The five rows of the first load are all that remain.
    EXPECT_EQ(table().rows(), 5u);
}

TEST_F(LoaderTest, SeparatorEndingEveryLineIsAnUnnamedColumn) {
    std::string text = fec_text({fec_line("1", "20230105", "607000", "1", "0") + "\t",
                                 fec_line("1", "20230105", "401000", "0", "1") + "\t"});
    // The header gets its closing tab too, so it has as many fields as the lines. Without it each
    // line would have one field too many, which refuses a load. The two blanks put before the
    // header are accepted as well.
    text.replace(text.find("\r\n"), 0, "\t");
    write_file(fec_name, "  " + text);
    EXPECT_EQ(outcome("FEC_CHARGER[\"" + fec_name + "\";\"v1\"]"),
              "FEC importé avec succès (2 lignes ajoutées à MULTIFEC).");
}

TEST_F(LoaderTest, HeaderOnlyFecAddsNoLine) {
    // A FEC without entries is a successful load of 0 lines, and its workbook is still written.
    EXPECT_EQ(load_lines({}), "FEC importé avec succès (0 lignes ajoutées à MULTIFEC).");
    EXPECT_EQ(table().rows(), 0u);
    EXPECT_TRUE(std::filesystem::exists("Exports/FEC ORV 123456789FEC20231231.xlsx"));
}

TEST_F(LoaderTest, WorkbookTextsComeFromTheSettings) {
    write_file("orvane.toml", "Mention_droits = \"Cabinet Exemple\"\n"
                              "Adresse_page_infos = \"https://exemple.test/infos\"\n"
                              "Adresse_page_plan_comptes = \"pas une adresse\"\n");
    ::setenv("ORVANE_CONFIG", (dir / "orvane.toml").c_str(), 1);
    std::string message = load_lines({fec_line("1", "20230105", "607000", "1", "0")});
    ::unsetenv("ORVANE_CONFIG");
    // The variable has already been cleared at this point. A fatal failure leaves the test at
    // once, and clearing it later could leave the setting in force for the tests that follow in
    // the same process.
    ASSERT_EQ(message, "FEC importé avec succès (1 lignes ajoutées à MULTIFEC).");
    // The workbook's parts, as a reader sees them once unzipped.
    ProgramRun parts =
        run_program({"/usr/bin/python3", "-c",
                     "import sys, zipfile\n"
                     "z = zipfile.ZipFile(sys.argv[1])\n"
                     "print(z.read('xl/worksheets/sheet1.xml').decode())\n"
                     "print(z.read('xl/worksheets/_rels/sheet1.xml.rels').decode())\n"
                     "print(z.read('xl/worksheets/sheet3.xml').decode())\n",
                     "Exports/FEC ORV 123456789FEC20231231.xlsx"});
    // The script ends with a non-zero status if the archive cannot be opened or lacks one of the
    // parts, so the texts below are looked for in complete output.
    ASSERT_EQ(parts.status, 0) << parts.err;
    EXPECT_NE(parts.out.find("Orvane (ORV) v1.21beta du 29/12/2024 Cabinet Exemple"),
              std::string::npos);
    EXPECT_NE(parts.out.find("Plus d'infos : https://exemple.test/infos"), std::string::npos)
        << parts.out;
    // The address must appear twice, as text in the sheet and as the target of a real link.
    EXPECT_NE(parts.out.find("Target=\"https://exemple.test/infos\""), std::string::npos);
    // An address the workbook cannot link to still leaves its text, and the load goes on.
    EXPECT_NE(parts.out.find("Calculs à jour plan de comptes"), std::string::npos);
}

TEST(FecNumbers, ShortestRoundTripForm) {
    const double cases[] = {
        100.0,   1234.56, 0.009999999999990905, 1e-05, 1e16, -0.0, 0.2, 123456789012345.6, 1.5e300,
        -2.5e-7, 0.0001,  9999999999999998.0};
    for (double d : cases) {
        char buf[40];
        EXPECT_EQ(std::string(buf, format_number(d, buf)), double_text_form(d));
    }
    // Amounts in cents and arbitrary doubles alike.
    std::mt19937_64 random(42);
    for (int i = 0; i < 200000; ++i) {
        // Even turns take 64 random bits as a double, which brings in subnormals, infinities and
        // NaN as well. Odd turns start as whole cents from -10,000,000,000.00 to
        // 10,000,000,000.00, as amounts are.
        uint64_t bits = random();
        double d = i % 2 ? static_cast<double>(static_cast<int64_t>(bits % 2000000000001ull) -
                                               1000000000000) /
                               100.0
                         : std::bit_cast<double>(bits);
        // Half of the odd turns are replaced by a 53-bit integer scaled down by 2^40. These values
        // stay below 8192 and use the full precision of a double, so they tend to need long
        // decimal forms.
        if (i % 4 == 3) d = std::ldexp(static_cast<double>(bits >> 11), -40);
        char buf[40];
        // Texts are compared, so the NaN values can be checked too. The first difference stops the
        // loop, and the seed being fixed, the same turn comes up again.
        ASSERT_EQ(std::string(buf, format_number(d, buf)), double_text_form(d)) << i;
    }
}

} // namespace

namespace {

// One line of exactly `size` bytes, CR LF included, its label padded with x.
std::string line_of_size(size_t n, size_t size, const std::string& debit = "1,00") {
    std::string l = fec_line(std::to_string(n), "20230115", "706000", debit, "0");
    const size_t label = l.find("\tLibellé\t") + std::string("\tLibellé").size();
    l.insert(label, size - 2 - l.size(), 'x');
    return l;
}

} // namespace

// A large file is read in two parts at once, the second numbering its lines from where the first
// ends, CR LF counted once, so the line numbers of the second part (here in the anomalies list) are
// those of the file.
TEST_F(LoaderTest, LineNumbersOfALargeFileReadInTwoParts) {
    const std::string header = fec_text({});
    constexpr size_t piece_bytes = size_t(8) << 20, line_bytes = 100;
    // The first line's length puts the CR of some line end on the last byte of the first piece.
    const size_t first = line_bytes + (piece_bytes + 1) % line_bytes;
    std::vector<std::string> lines = {line_of_size(1, first)};
    const size_t count = 2 * piece_bytes / line_bytes;
    for (size_t n = 2; n < count; ++n) lines.push_back(line_of_size(n, line_bytes));
    lines.push_back(line_of_size(count, line_bytes, "x"));
    const std::string text = fec_text(lines);
    // This checks the arithmetic above before the load. If the sample line or the header changed
    // so that the pair no longer straddled the boundary, the test would stop here instead of
    // passing without testing it.
    ASSERT_EQ(text.substr(header.size() + piece_bytes - 1, 2), "\r\n");
    write_file(fec_name, text);
    ASSERT_EQ(outcome("FEC_CHARGER[\"" + fec_name + "\";\"v1\"]"),
              "FEC importé avec succès (" + std::to_string(count) +
                  " lignes ajoutées à MULTIFEC). (1 anomalie : voir Exports/FEC ORV "
                  "123456789FEC20231231 anomalies.txt)");
    EXPECT_EQ(read_file("Exports/FEC ORV 123456789FEC20231231 anomalies.txt"),
              "Ligne;Colonne;Valeur lue;Valeur retenue\n" + std::to_string(count + 1) +
                  ";Debit;\"x\";manquant\n");
    EXPECT_EQ(cell(count - 1, "EcritureNum"), std::to_string(count));
}

// A refusal in the second part names the line of the file, counted past a quoted field that holds
// line ends in the first part.
TEST_F(LoaderTest, ARefusalInTheSecondPartOfALargeFileNamesItsLine) {
    std::vector<std::string> lines;
    // The file is about two megabytes and entry 15000 is well past its middle, so the fault lies
    // in the second part.
    const size_t count = 20000, bad = 15000;
    for (size_t n = 1; n <= count; ++n) lines.push_back(line_of_size(n, 100));
    std::string& quoted = lines[0];
    const size_t label = quoted.find("\tLibell") + 1;
    // The new label has two line ends inside its quotes, a CR LF and a lone LF, and both count as
    // lines of the file.
    quoted.replace(label, quoted.find('\t', label) - label, "\"a\r\nb\nc\"");
    std::string& wrong = lines[bad - 1];
    // The first match in the line is the entry date. An impossible date there refuses the whole
    // file.
    wrong.replace(wrong.find("20230115"), 8, "20231340");
    write_file(fec_name, fec_text(lines));
    const std::string said = outcome("FEC_CHARGER[\"" + fec_name + "\";\"v1\"]");
    EXPECT_NE(
        said.find(", ligne " + std::to_string(bad + 1 + 2) +
                  ", colonne EcritureDate : « 20231340 » n'est pas une date AAAAMMJJ valide."),
        std::string::npos)
        << said;
}
