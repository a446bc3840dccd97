/*
 * Checks the export of daily cash balances: for each version and cash account, one line per day
 * with its movements, the opening balance and the running balance. The fixture writes a journal
 * type table, a test writes the entries of lines() and loads them once or twice, and the exported
 * file is compared in full with header_line and series(). The load must come before the export,
 * which refuses an empty table. The last test checks on its own how text cells are turned into
 * days.
 */
#include <gtest/gtest.h>

#include "fec/fec_test_support.h"
#include "fec/renum/fec_cash.h"

using namespace orv;

namespace {

struct CashTest : FecTest {
    // The journal types must be on disk before a test loads or exports anything. They give AN the
    // type A_NOUVEAUX and CA the type CAISSE, the two journal codes used by lines().
    void SetUp() override {
        FecTest::SetUp();
        std::filesystem::create_directory("Données ORV");
        write_file("Données ORV/FEC_JOURNAUX.ORV",
                   "SIREN;JournalCode;TypeJournal\r\n123456789;AN;A_NOUVEAUX\r\n"
                   "123456789;CA;CAISSE\r\n");
    }
    std::vector<std::string> lines() {
        return {
            // Opening balance of 530000 on the first day: not a movement of that day.
            fec_line("1", "20240101", "530000", "100,00", "0,00", "20240101", "", "AN"),
            fec_line("1", "20240101", "101000", "0,00", "100,00", "20240101", "", "AN"),
            // Days out of order in the file, and in text order (01/02 < 02/01 < 15/01).
            fec_line("4", "20240201", "530000", "10,00", "0,00", "20240201", "", "CA"),
            fec_line("4", "20240201", "706000", "0,00", "10,00", "20240201", "", "CA"),
            fec_line("2", "20240102", "530000", "50,00", "0,00", "20240102", "", "CA"),
            fec_line("2", "20240102", "706000", "0,00", "50,00", "20240102", "", "CA"),
            fec_line("3", "20240115", "530000", "0,00", "200,00", "20240115", "", "CA"),
            fec_line("3", "20240115", "401000", "200,00", "0,00", "20240115", "", "CA"),
            // A second cash account, without opening lines.
            fec_line("5", "20240103", "531000", "0,00", "5,00", "20240103", "", "CA"),
            // A cash line whose label is missing is left out.
            "CA\tCaisse\t6\t20240104\t530000\t\t\t\tP6\t\tLibellé\t999,00\t0,00\t\t\t20240104",
        };
    }
    // Returns void because ASSERT_EQ needs it; a failure here leaves load() but not the calling
    // test. Only the start of the message is compared, as the number of lines differs between
    // tests.
    void load(const std::string& version) {
        ASSERT_EQ(outcome("FEC_CHARGER[\"123456789FEC20231231.txt\";\"" + version + "\"]")
                      .rfind("FEC importé avec succès", 0),
                  0u);
    }
};

const char* const header_line =
    "SIREN_FEC;AAAAMM_FEC;Version;CodeEntité;EcritureDateComptable;CompteNum;CompteLib;Secteur;"
    "Périmètre;TotalDébit;TotalCrédit;TotalQuotid;Solde_ANV;SoldeProgressif;"
    "SoldeProgCréditeur\r\n";

// Account 530000 opens at 100, then 100 + 50 = 150, 150 - 200 = -50 and -50 + 10 = -40. The final
// X marks the days that end below zero. Account 531000 has no opening lines, so that column is
// empty and its balance starts from nothing: -5. A day 04/01 would show up if the line without a
// label were counted.
std::string series(const std::string& v) {
    const std::string id = "123456789;202312;" + v + ";123456789;";
    return id + "02/01/2024;530000;Compte 530000;;;50.0;0.0;50.0;100.0;150.0;\r\n" + id +
           "15/01/2024;530000;Compte 530000;;;0.0;200.0;-200.0;100.0;-50.0;X\r\n" + id +
           "01/02/2024;530000;Compte 530000;;;10.0;0.0;10.0;100.0;-40.0;X\r\n" + id +
           "03/01/2024;531000;Compte 531000;;;0.0;5.0;-5.0;;-5.0;X\r\n";
}

TEST_F(CashTest, DailyBalancesFromTheOpeningBalanceInCalendarOrder) {
    // The entries are dated 2024, yet the period column shows 202312: it follows the file name,
    // not the dates of the lines.
    write_file("123456789FEC20231231.txt", fec_text(lines()));
    load("v1");
    EXPECT_EQ(outcome("FEC_EXPORT_E258_CAISSE_SLDQUOTID[\"\"]"),
              "FEC_EXPORT_E258_CAISSE_SLDQUOTID : export FEC_EXPORT_E258_CAISSE_SLDQUOTID réalisé "
              "avec succès.");
    // With an empty argument the file takes the name of the function itself.
    EXPECT_EQ(read_file("Exports/FEC_EXPORT_E258_CAISSE_SLDQUOTID.TXT"),
              std::string(header_line) + series("v1"));
}

TEST_F(CashTest, TwoVersionsOfOneFecGiveTwoSeries) {
    write_file("123456789FEC20231231.txt", fec_text(lines()));
    load("v1");
    load("v2");
    // Four backslashes in this literal are two in the formula.
    EXPECT_EQ(outcome("FEC_EXPORT_E258_CAISSE_SLDQUOTID[\"C:\\\\caisse\"]").rfind("Erreur", 0),
              0u); // the folder C: does not exist here
    EXPECT_EQ(outcome("FEC_EXPORT_E258_CAISSE_SLDQUOTID[\"caisse\"]"),
              "FEC_EXPORT_E258_CAISSE_SLDQUOTID : export FEC_EXPORT_E258_CAISSE_SLDQUOTID réalisé "
              "avec succès.");
    // The same lines under two versions are not added up: the second series starts again from the
    // opening balance of 100.
    EXPECT_EQ(read_file("Exports/caisse.TXT"),
              std::string(header_line) + series("v1") + series("v2"));
}

TEST_F(CashTest, EmptyTableNoCashLineAndWrongArguments) {
    EXPECT_EQ(outcome("FEC_EXPORT_E258_CAISSE_SLDQUOTID[\"x\"]"),
              "Erreur : FEC_EXPORT_E258_CAISSE_SLDQUOTID : MULTIFEC est vide.");
    // The table is still empty here, yet the message is about the arguments: their number is
    // checked first.
    EXPECT_EQ(outcome("FEC_EXPORT_E258_CAISSE_SLDQUOTID[\"x\";\"y\"]"),
              "Erreur : La fonction FEC_EXPORT_E258_CAISSE_SLDQUOTID nécessite qu'un seul "
              "argument : nom_fchier_export");
    write_file("123456789FEC20231231.txt",
               fec_text({fec_line("1", "20240102", "607000", "10,00", "0,00"),
                         fec_line("1", "20240102", "401000", "0,00", "10,00")}));
    load("v1");
    EXPECT_EQ(outcome("FEC_EXPORT_E258_CAISSE_SLDQUOTID[\"x\"]"),
              "FEC_EXPORT_E258_CAISSE_SLDQUOTID : export FEC_EXPORT_E258_CAISSE_SLDQUOTID réalisé "
              "avec succès.");
    // Without any cash account the export still succeeds and writes the header alone.
    EXPECT_EQ(read_file("Exports/x.TXT"), header_line);
}

TEST(CashDates, TextAndCalendarDatesReadAsDays) {
    Cell text;
    text.kind = CellKind::String;
    // The day and month may have one digit. A date that does not exist, such as 31 February, gives
    // no day instead of sliding into March, and neither text in year-month-day order nor an empty
    // text is read.
    const struct {
        const char* text;
        std::optional<int32_t> day;
    } cases[] = {{"02/01/2024", days_from_civil(2024, 1, 2)},
                 {"2/1/2024", days_from_civil(2024, 1, 2)},
                 {"31/02/2024", std::nullopt},
                 {"2024-01-02", std::nullopt},
                 {"", std::nullopt}};
    for (const auto& c : cases) {
        // Only the text changes from case to case; the kind set above stays String.
        text.text = c.text;
        EXPECT_EQ(calendar_day(text), c.day) << c.text;
    }
}

} // namespace
