/*
 * Loads small FEC texts through the FEC_CHARGER formula and checks the monthly charges, revenue
 * and cash twice: in the structure monthly_figures computes from the loaded table, and in the
 * workbook the load leaves under Exports, read back by a Python script. The table test frees the
 * loaded data before each case, so that a case is judged on its own lines. The last test opens the
 * package itself and looks for the chart and drawing parts.
 */
#include <gtest/gtest.h>

#include "fec/fec_test_support.h"
#include "fec/workbook/workbook_charts.h"

using namespace orv;

namespace {

const std::string fec_name = "123456789FEC20231231.txt";
// The book's name repeats the FEC's name without its extension, so the two constants have to
// change together. The path is relative, so it holds only while the working directory is the one
// the exports go to.
const std::string book_path = "Exports/FEC ORV 123456789FEC20231231.xlsx";

struct ChartSheetTest : FecTest {
    std::string load_lines(const std::vector<std::string>& lines) {
        write_file(fec_name, fec_text(lines));
        return outcome("FEC_CHARGER[\"" + fec_name + "\";\"v1\"]");
    }
    // The workbook read back by openpyxl and checked against its own balance and the FEC.
    std::string check_book() {
        // Both output streams are returned, so a Python traceback also differs from the expected
        // "OK" and shows in the failure.
        ProgramRun check = run_program(
            {"/usr/bin/python3", std::string(ORVANE_TEST_SOURCES "/workbook/check_charts.py"),
             book_path, (dir / fec_name).string()});
        return check.out + check.err;
    }
};

struct Month {
    const char* label;
    double charges, produits, tresorerie;
};

std::string label(const MonthFigures& m) {
    char b[16];
    std::snprintf(b, sizeof b, "%04d/%02d", m.year, m.month);
    return b;
}

TEST_F(ChartSheetTest, MonthlyTotalsFollowTheSignConventions) {
    // In the first case January's cash is 500 - 100 = 400, February repeats it, and March ends at
    // 400 - 25 = 375. March's revenue is 1000 - 40 = 960 and its charges 0 - 15 = -15. In the
    // second, cash runs on over the new year: 10 + 5 = 15, then 15 - 2.5 = 12.5.
    const struct {
        const char* what;
        std::vector<std::string> lines;
        std::vector<Month> months;
        size_t undated;
    } cases[] = {
        {"a quiet month in between shows zero and carries the cash",
         {fec_line("1", "20230105", "607000", "100", "0"),
          fec_line("1", "20230105", "512000", "0", "100"),
          fec_line("2", "20230110", "512000", "500", "0"),
          fec_line("2", "20230110", "101000", "0", "500"),
          fec_line("3", "20230320", "706000", "0", "1000"),
          fec_line("3", "20230320", "411000", "1000", "0"),
          // A refund lowers the month's revenue; a credit to a charge lowers its charges.
          fec_line("4", "20230321", "706000", "40", "0"),
          fec_line("4", "20230321", "607000", "0", "15"),
          fec_line("4", "20230321", "530000", "0", "25")},
         {{"2023/01", 100, 0, 400}, {"2023/02", 0, 0, 400}, {"2023/03", -15, 960, 375}},
         0},
        {"the period crosses a year; class 5 covers every financial account",
         {fec_line("1", "20221231", "508000", "10", "0"),
          fec_line("1", "20221231", "580000", "5", "0"),
          fec_line("1", "20221231", "471000", "0", "15"),
          fec_line("2", "20230102", "627000", "2,5", "0"),
          fec_line("2", "20230102", "512000", "0", "2,5")},
         {{"2022/12", 0, 0, 15}, {"2023/01", 2.5, 0, 12.5}},
         0},
        {"lines without an entry date belong to no month",
         {fec_line("1", "20230601", "706000", "0", "80"), fec_line("1", "", "706000", "0", "20"),
          fec_line("1", "", "512000", "100", "0")},
         {{"2023/06", 0, 80, 0}},
         2},
        {"a line whose amount is missing adds nothing",
         {fec_line("1", "20230601", "606000", "", "0"),
          fec_line("1", "20230601", "606000", "7", "0")},
         {{"2023/06", 7, 0, 0}},
         0},
        {"no dated line, no month", {fec_line("1", "", "606000", "7", "0")}, {}, 1},
        {"an empty FEC", {}, {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(outcome("FEC_LIBERERTOUT[]"), "FEC_LIBERERTOUT : données FEC supprimées.");
        const std::string loaded = load_lines(c.lines);
        // Only the start is compared, because the rest of the message depends on the case.
        ASSERT_EQ(loaded.rfind("FEC importé avec succès", 0), 0u) << loaded;
        MonthlyFigures got = monthly_figures(table());
        EXPECT_EQ(got.undated_lines, c.undated);
        // This must stop the test on a mismatch, since the loop below indexes the computed months
        // by the expected count.
        ASSERT_EQ(got.months.size(), c.months.size());
        for (size_t k = 0; k < c.months.size(); ++k) {
            EXPECT_EQ(label(got.months[k]), c.months[k].label);
            EXPECT_DOUBLE_EQ(got.months[k].charges, c.months[k].charges) << k;
            EXPECT_DOUBLE_EQ(got.months[k].produits, c.months[k].produits) << k;
            EXPECT_DOUBLE_EQ(got.months[k].tresorerie, c.months[k].tresorerie) << k;
        }
        // The written sheet says the same, and its charts point at its table.
        EXPECT_EQ(check_book(), "OK\n");
    }
}

// A chart sheet that a spreadsheet program opens: the parts it needs are in the package, and the
// seven sheets before it hold no drawing.
TEST_F(ChartSheetTest, ChartsAreNativeExcelCharts) {
    ASSERT_EQ(load_lines({fec_line("1", "20230105", "607000", "100", "0"),
                          fec_line("1", "20230105", "512000", "0", "100")}),
              "FEC importé avec succès (2 lignes ajoutées à MULTIFEC).");
    // The name lists are sorted, so the order of the zip entries does not matter. The space in
    // '<sheet ' keeps the enclosing <sheets> element out of the count. One drawing part carries
    // both charts.
    ProgramRun parts =
        run_program({"/usr/bin/python3", "-c",
                     "import sys, zipfile\n"
                     "z = zipfile.ZipFile(sys.argv[1])\n"
                     "names = z.namelist()\n"
                     "print(sorted(n for n in names if n.startswith('xl/charts/')))\n"
                     "print(sorted(n for n in names if n.startswith('xl/drawings/drawing')))\n"
                     "print(z.read('xl/workbook.xml').decode().count('<sheet '))\n"
                     "print(z.read('xl/worksheets/sheet8.xml').decode().count('<drawing '))\n",
                     book_path});
    // Reading a part that is not in the package raises an error in Python, which ends here with
    // its traceback.
    ASSERT_EQ(parts.status, 0) << parts.err;
    EXPECT_EQ(parts.out, "['xl/charts/chart1.xml', 'xl/charts/chart2.xml']\n"
                         "['xl/drawings/drawing1.xml']\n"
                         "8\n"
                         "1\n");
}

} // namespace
