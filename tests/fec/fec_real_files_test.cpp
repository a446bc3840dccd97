/*
 * Runs real accounting files through the commands a user would type and checks the messages, the
 * table and the files left in Exports. load and outcome turn each command into its message, while
 * total sums a column so that amounts can be compared across an export and a reload. Loads within
 * one test add to the same table, so row counts and row positions depend on their order.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "fec/fec_test_support.h"

using namespace orv;

namespace {

struct RealFecTest : FecTest {
    void SetUp() override {
        FecTest::SetUp();
        ORV_REQUIRE_REAL_FECS();
    }
    // The version is pasted into the formula as it stands, so a caller passes it with its own
    // double quotes.
    std::string load(const std::string& name, const std::string& version = "\"v1\"") {
        return outcome("FEC_CHARGER[\"" + (shared_fixtures() / name).string() + "\";" + version +
                       "]");
    }
    // The column must exist, as the pointer from find is used unchecked. Cells that are not
    // numbers add nothing. Summing in row order matters, since floating-point sums can change with
    // the order and the round trip compares them for exact equality.
    double total(const char* column) {
        const Column* c = table().find(column);
        double sum = 0;
        for (size_t row = 0; row < table().rows(); ++row) {
            Cell v = c->cell(row);
            if (v.kind == CellKind::Number) sum += v.number;
        }
        return sum;
    }
};

TEST_F(RealFecTest, AcceptedFilesLoadWithTheirLineCountsAndReadableWorkbooks) {
    const struct {
        const char* name;
        const char* lines;
        const char* workbook;
    } files[] = {
        {"000000000FEC20231231.txt", "2102", "FEC ORV 000000000FEC20231231.xlsx"},
        {"111111111FEC20221231.TXT", "934", "FEC ORV 111111111FEC20221231.xlsx"},
        {"123456789FEC20500930.txt", "10756", "FEC ORV 123456789FEC20500930.xlsx"},
    };
    for (const auto& f : files) {
        // The message counts the lines of this file alone, not those already in the table.
        EXPECT_EQ(load(f.name), std::string("FEC importé avec succès (") + f.lines +
                                    " lignes ajoutées à MULTIFEC).");
        std::filesystem::path book = std::filesystem::path("Exports") / f.workbook;
        ASSERT_TRUE(std::filesystem::exists(book)) << book;
        EXPECT_TRUE(std::filesystem::exists(std::string("Exports/FEC ORV ") + f.name));
        // The script gets both the workbook and the source file. Its output must be exactly OK and
        // a line end; anything it wrote to its error stream is added to the failure message.
        ProgramRun check = run_program(
            {"/usr/bin/python3", std::string(ORVANE_TEST_SOURCES "/workbook/check_workbook.py"),
             book.string(), (shared_fixtures() / f.name).string()});
        EXPECT_EQ(check.out, "OK\n") << f.name << check.err;
        ProgramRun charts = run_program(
            {"/usr/bin/python3", std::string(ORVANE_TEST_SOURCES "/workbook/check_charts.py"),
             book.string(), (shared_fixtures() / f.name).string()});
        EXPECT_EQ(charts.out, "OK\n") << f.name << charts.err;
    }
    // The three loads add up to 13792 rows. The first file fills rows 0 to 2101, so row 2102,
    // looked at below, is the first line of the second file.
    EXPECT_EQ(table().rows(), 2102u + 934u + 10756u);
    // The pipe file pads its fields; its eight-space lettering dates are missing, its amounts
    // zero-padded numbers.
    EXPECT_EQ(cell(2102, "CompteNum"), "70100000");
    EXPECT_EQ(cell(2102, "Crédit"), "69.6");
    EXPECT_EQ(cell(2102, "DateLet"), "<manquant>");
    EXPECT_EQ(cell(2102, "JournalCode"), "VE  ");
}

TEST_F(RealFecTest, TenDigitSirenIsRefusedByName) {
    EXPECT_EQ(load("0000000001FEC20220831.txt"),
              "Erreur : Nom de FEC 0000000001FEC20220831.txt non conforme. Le FEC doit être nommé "
              "sous la forme 999999999FECAAAAMM.TXT.");
    // A refusal must leave the table without a single row.
    EXPECT_EQ(table().rows(), 0u);
}

// Three loads, one period released, the table exported and read back: counts and amounts stay.
TEST_F(RealFecTest, StoreRoundTripKeepsCountsAndAmounts) {
    // Seven bytes are enough to tell success from an error, and they stop just before the accented
    // letter of "importé".
    ASSERT_EQ(load("123456789FEC20500930.txt", "\"a\"").substr(0, 7), "FEC imp");
    ASSERT_EQ(load("123456789FEC20500930.txt", "\"b\"").substr(0, 7), "FEC imp");
    ASSERT_EQ(load("111111111FEC20221231.TXT").substr(0, 7), "FEC imp");
    const double debit = total("Débit");
    const double credit = total("Crédit");
    // The period is the year and month of the file name, 20500930 giving 205009. No version is
    // named, so both "a" and "b" go, and only the 934 lines of the other file stay.
    EXPECT_EQ(outcome("FEC_LIBERER[\"123456789\";\"205009\"]"),
              "FEC_LIBERER : données FEC 123456789-205009 supprimées.");
    ASSERT_EQ(table().rows(), 934u);
    const double debit_left = total("Débit");
    EXPECT_LT(debit_left, debit);
    ASSERT_EQ(load("123456789FEC20500930.txt", "\"c\"").substr(0, 7), "FEC imp");
    const size_t rows = table().rows();
    // Taken after the third load, because these are the amounts the export will hold: 934 and
    // 10756 lines, 11690 in all.
    const double debit_now = total("Débit"), credit_now = total("Crédit");
    EXPECT_EQ(outcome("FEC_EXPORT[\"tout\"]"), "FEC_EXPORT : données FEC exportées avec succès.");
    // Emptying the table, columns included, ensures that whatever is found after the reload came
    // from the exported file.
    EXPECT_EQ(outcome("FEC_LIBERERTOUT[]"), "FEC_LIBERERTOUT : données FEC supprimées.");
    EXPECT_TRUE(table().columns().empty());
    EXPECT_EQ(outcome("MULTIFEC_CHARGER[\"Exports/tout\"]"),
              "MULTIFEC_CHARGER : MULTIFEC chargé avec succès : " + std::to_string(rows) +
                  " lignes ajoutées.");
    EXPECT_EQ(table().rows(), rows);
    EXPECT_EQ(total("Débit"), debit_now); // every amount read back exactly
    EXPECT_EQ(total("Crédit"), credit_now);
    EXPECT_NE(credit, 0);
    // Dates come back as calendar dates, prefixes as whole numbers, VAT figures as texts.
    EXPECT_EQ(table().find("EcritureDateComptable")->kind(), CellKind::Date);
    EXPECT_EQ(table().find("Cpte3")->kind(), CellKind::Whole);
    EXPECT_EQ(table().find("MtTVA")->kind(), CellKind::String);
}

} // namespace
