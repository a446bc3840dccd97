/*
 * Exercises the FEC table from end to end: files are loaded into it, exported as text, compared
 * between versions, released and read back. Most tests call load(), which writes a file and
 * evaluates FEC_CHARGER on it, then pass a formula to outcome() and compare the returned message,
 * the rows of table() or the file written under Exports. The calls of one test work on the same
 * table, so their order counts: an export or a release acts on what the earlier loads left. A few
 * tests skip the formulas and call the table, date or formatting code directly.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <limits>
#include <tuple>

#include "fec/export/table_text.h"
#include "fec/fec_test_support.h"

using namespace orv;

namespace {

struct StoreTest : FecTest {
    // The version goes into the formula as it stands, so callers pass it with its own quotes. Most
    // of them compare just the first 7 characters of the result, "FEC imp", which is enough to
    // tell a success from an "Erreur" message.
    std::string load(const std::string& name, const std::vector<std::string>& lines,
                     const std::string& version = "\"v1\"") {
        write_file(name, fec_text(lines));
        return outcome("FEC_CHARGER[\"" + name + "\";" + version + "]");
    }
    // Splits on CRLF and drops it. Each line, the last included, must end with CRLF, so no empty
    // element follows the last line. The header counts as a line: a table of three rows gives four
    // elements.
    std::vector<std::string> data_lines(const std::string& path) {
        std::string text = read_file(path);
        std::vector<std::string> lines;
        for (size_t at = 0; at < text.size();) {
            size_t end = text.find("\r\n", at);
            lines.push_back(text.substr(at, end - at));
            at = end + 2;
        }
        return lines;
    }
};

// The entry balances, 100 + 20 debit against 120 credit, which is why the label checked further
// down shows a balance of 0.00.
const std::vector<std::string> entry_line = {
    fec_line("1", "20230105", "607000", "100,00", "0,00"),
    fec_line("1", "20230105", "44566", "20,00", "0,00"),
    fec_line("1", "20230105", "401000", "0,00", "120,00"),
};

TEST(ExportName, RuleOfTheExportPath) {
    // A bare name goes to Exports, while a path that has a folder keeps it. ".TXT" is added unless
    // the name already ends with that extension in whatever case, so "lignes.TxT" is left alone.
    // The quotes around a text value are removed and backslashes become slashes; a number serves
    // as a bare name.
    const std::pair<Value, std::string> cases[] = {
        {Text(U"\"lignes\""), "Exports/lignes.TXT"},
        {Text(U"\"C:\\Audit\\lignes.txt\""), "C:/Audit/lignes.txt"},
        {Text(U"\"sortie/lignes.TxT\""), "sortie/lignes.TxT"},
        {Text(U"\"/tmp/x\""), "/tmp/x.TXT"},
        {BigInt(2), "Exports/2.TXT"},
    };
    for (const auto& [value, expected] : cases)
        EXPECT_EQ(export_path(value).string(), expected) << text_form_utf8(value);
}

TEST_F(StoreTest, ExportWritesTheTableTextForm) {
    ASSERT_EQ(load("123456789FEC20231231.txt", entry_line).substr(0, 7), "FEC imp");
    EXPECT_EQ(outcome("FEC_EXPORT[\"lignes\"]"), "FEC_EXPORT : données FEC exportées avec succès.");
    std::vector<std::string> lines = data_lines("Exports/lignes.TXT");
    // One header line plus the three lines of the entry.
    ASSERT_EQ(lines.size(), 4u);
    // The 38 characters stop just before the accented letter of the fourth name, so this check
    // does not depend on the encoding; the next one does.
    EXPECT_EQ(lines[0].substr(0, 38), "SIREN_FEC;AAAAMM_FEC;Version;CodeEntit");
    // ISO-8859-1 on disk: "é" is one byte.
    EXPECT_NE(lines[0].find("CodeEntit\xE9"), std::string::npos);
    // Account 607000 is followed by its prefixes of five digits down to one: 60700, 6070, 607, 60,
    // 6. Amounts are written with a point and at least one decimal, so "100,00" in the source
    // comes out as 100.0.
    EXPECT_NE(lines[1].find(";100.0;0.0;100.0;P1;;31/12/2023;;;0.0;100.0;0.2;2023/01;607000;"
                            "60700;6070;607;60;6;;;;X;6"),
              std::string::npos)
        << lines[1];
    // The folder "absent" does not exist and the export does not create it. Only the first word of
    // the message is fixed here.
    EXPECT_EQ(outcome("FEC_EXPORT[\"absent/lignes\"]").substr(0, 6), "Erreur");
    EXPECT_EQ(outcome("FEC_EXPORT[]"),
              "Erreur : La fonction FEC_EXPORT nécessite qu'un seul argument : nom_fchier");
    EXPECT_EQ(outcome("FEC_EXPORT[inconnue]"),
              "Erreur résolution argument Erreur : variable inconnue : inconnue. de la fonction "
              "FEC_EXPORT");
}

TEST_F(StoreTest, LinesWithoutTwin) {
    EXPECT_EQ(outcome("FEC_EXPORT_LIGNES_NON_COMMUNES[\"nc\"]"),
              "Erreur : FEC_EXPORT_LIGNES_NON_COMMUNES : MULTIFEC est vide.");
    // The same lines are loaded under two versions, so each line of v1 has its twin in v2 and
    // nothing is left to export.
    ASSERT_EQ(load("123456789FEC20231231.txt", entry_line, "\"v1\"").substr(0, 7), "FEC imp");
    ASSERT_EQ(load("123456789FEC20231231.txt", entry_line, "\"v2\"").substr(0, 7), "FEC imp");
    EXPECT_EQ(outcome("FEC_EXPORT_LIGNES_NON_COMMUNES[\"nc\"]"),
              "FEC_EXPORT_LIGNES_NON_COMMUNES : export des lignes non communes réalisé dans "
              "Exports/nc.TXT avec succès.");
    // Only the header remains. Having no line to report is still a success, unlike the empty table
    // above.
    EXPECT_EQ(data_lines("Exports/nc.TXT").size(), 1u);

    // Two versions that differ in one amount: the two versions of that line, nothing else.
    ASSERT_EQ(outcome("FEC_LIBERERTOUT[]").substr(0, 10), "FEC_LIBERE");
    // The table has just been emptied, so only the next two loads are compared. They differ in the
    // credit of 401000, 120 against 121; the two debit lines keep their twins.
    std::vector<std::string> changed = entry_line;
    changed[2] = fec_line("1", "20230105", "401000", "0,00", "121,00");
    ASSERT_EQ(load("123456789FEC20231231.txt", entry_line, "\"v1\"").substr(0, 7), "FEC imp");
    ASSERT_EQ(load("123456789FEC20231231.txt", changed, "\"v2\"").substr(0, 7), "FEC imp");
    EXPECT_EQ(outcome("FEC_EXPORT_LIGNES_NON_COMMUNES[\"nc\"]").substr(0, 10), "FEC_EXPORT");
    std::vector<std::string> lines = data_lines("Exports/nc.TXT");
    // The header, then the changed line as v1 holds it, then as v2 holds it.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines[0].find("CodeEntité"), std::string::npos); // UTF-8 here
    EXPECT_NE(lines[1].find(";v1;"), std::string::npos);
    EXPECT_NE(lines[1].find(";120.0;"), std::string::npos);
    EXPECT_NE(lines[2].find(";v2;"), std::string::npos);
    EXPECT_NE(lines[2].find(";121.0;"), std::string::npos);
}

TEST_F(StoreTest, ReleaseOneFecInEveryVersion) {
    ASSERT_EQ(load("123456789FEC20231231.txt", entry_line, "\"v1\"").substr(0, 7), "FEC imp");
    ASSERT_EQ(load("123456789FEC20231231.txt", entry_line, "\"v2\"").substr(0, 7), "FEC imp");
    ASSERT_EQ(load("222222222FEC20231231.txt", entry_line).substr(0, 7), "FEC imp");
    auto entries = liste_FEC(table());
    // One entry for each SIREN, period and version: two for 123456789 and one for 222222222,
    // loaded with the default version v1.
    ASSERT_EQ(entries.size(), 3u);
    // The SIREN and the period 202312 are those of the file name, 123456789FEC20231231.txt.
    EXPECT_EQ(entries[0].label, "123456789 | 202312 | v1 (Nb lignes: 3, Solde FEC: 0.00)");
    // Releasing a FEC that is not loaded gives the same success message, so the row count is what
    // shows that nothing was removed: 3 loads of 3 lines are still 9 rows.
    EXPECT_EQ(outcome("FEC_LIBERER[\"999999999\";\"202312\"]"),
              "FEC_LIBERER : données FEC 999999999-202312 supprimées.");
    EXPECT_EQ(table().rows(), 9u);
    // The function takes no version, so the lines of v1 and v2 go together: 9 - 6 = 3 rows.
    EXPECT_EQ(outcome("FEC_LIBERER[\"123456789\";\"202312\"]"),
              "FEC_LIBERER : données FEC 123456789-202312 supprimées.");
    ASSERT_EQ(table().rows(), 3u);
    EXPECT_EQ(cell(0, "SIREN_FEC"), "222222222");
    // The last row still has the credit of the entry's third line, which shows that the columns
    // were compacted together and in order.
    EXPECT_EQ(cell(2, "Crédit"), "120.0");
    EXPECT_EQ(outcome("FEC_LIBERER[\"1\"]"),
              "Erreur : La fonction FEC_LIBERER nécessite deux arguments : SIREN et AAAAMM");
    EXPECT_EQ(outcome("FEC_LIBERERTOUT[1]"),
              "Erreur : La fonction FEC_LIBERERTOUT ne nécessite aucun argument.");
}

TEST_F(StoreTest, SelectDialog) {
    // No answer has been queued in the frontend yet, so the dialog gives no file.
    EXPECT_EQ(outcome("FEC_SELECT[\"\"]"), "Fonction FEC_SELECT : Aucun FEC sélectionné.");
    // A failing argument stops the outer function, and its message is wrapped in that of
    // FEC_CHARGER.
    EXPECT_EQ(outcome("FEC_CHARGER[FEC_SELECT[\"\"];\"v1\"]"),
              "Erreur résolution argument Fonction FEC_SELECT : Aucun FEC sélectionné. de la "
              "fonction FEC_CHARGER");
    write_file("123456789FEC20231231.txt", fec_text(entry_line));
    // Queued before the formula is evaluated, since the dialog takes its answer from this list;
    // FEC_SELECT then hands the path to FEC_CHARGER.
    frontend.file_answers.push_back(dir / "123456789FEC20231231.txt");
    EXPECT_EQ(outcome("FEC_CHARGER[FEC_SELECT[\"\"];\"v1\"]"),
              "FEC importé avec succès (3 lignes ajoutées à MULTIFEC).");
}

TEST_F(StoreTest, MultiFecRefusals) {
    EXPECT_EQ(outcome("MULTIFEC_CHARGER[\"\"]"),
              "Erreur : MULTIFEC_CHARGER : Aucun fichier spécifié");
    EXPECT_EQ(outcome("MULTIFEC_CHARGER[\"tout\"]"),
              "Erreur : MULTIFEC_CHARGER : Le fichier tout.TXT n'existe pas.");
    ASSERT_EQ(load("123456789FEC20231231.txt", entry_line).substr(0, 7), "FEC imp");
    ASSERT_EQ(outcome("FEC_EXPORT[\"tout\"]").substr(0, 10), "FEC_EXPORT");
    // A bare name is read in the working directory, not in "Exports".
    std::filesystem::copy_file("Exports/tout.TXT", "tout.TXT");
    std::string good = read_file("tout.TXT");
    std::string bad = good;
    // A letter O replaces the zero in the three-digit account of the first data line, so the value
    // is no longer a number. The message has to name both the column, Cpte3, and the value.
    bad.replace(bad.find(";607;"), 5, ";6O7;");
    write_file("tout.TXT", bad);
    std::string message = outcome("MULTIFEC_CHARGER[\"tout\"]");
    EXPECT_NE(message.find("Cpte3"), std::string::npos) << message;
    EXPECT_NE(message.find("6O7"), std::string::npos) << message;
    // A refused file adds no row at all: the three loaded ones are still alone.
    EXPECT_EQ(table().rows(), 3u);
    // Cuts SIREN_FEC and AAAAMM_FEC from the header while the data lines keep all their fields, so
    // names and values no longer match.
    write_file("tout.TXT", good.substr(good.find("Version")));
    message = outcome("MULTIFEC_CHARGER[\"tout\"]");
    EXPECT_EQ(message.rfind("Erreur", 0), 0u) << message;
    EXPECT_EQ(table().rows(), 3u);
    // Appended to the loaded lines: the date columns now hold both kinds of cells.
    EXPECT_EQ(outcome("MULTIFEC_CHARGER[\"Exports/tout\"]"),
              "MULTIFEC_CHARGER : MULTIFEC chargé avec succès : 3 lignes ajoutées.");
    // Row 0 comes from the FEC file and holds its date as text. Row 3 is the first one read back
    // from the export and holds a calendar date, so one column mixes the two kinds.
    EXPECT_EQ(cell(0, "EcritureDateComptable"), "05/01/2023");
    EXPECT_EQ(cell(3, "EcritureDateComptable"),
              "date:" + std::to_string(days_from_civil(2023, 1, 5)));
    EXPECT_EQ(cell(3, "MtTVA"), "0.0");
    EXPECT_EQ(cell(3, "Débit"), "100.0");
    // Exported again, the calendar dates are written YYYY-MM-DD.
    ASSERT_EQ(outcome("FEC_EXPORT[\"encore\"]").substr(0, 10), "FEC_EXPORT");
    EXPECT_NE(read_file("Exports/encore.TXT").find(";2023-01-05;"), std::string::npos);
}

TEST(FecTableAppend, ColumnUnionAndMixedKinds) {
    FecTable t;
    {
        FecTable a;
        // Column x is text here and a date in the second table, and y is absent from the second
        // one, so the append has to mix kinds and fill gaps.
        Column x("x", CellKind::String), y("y", CellKind::Number);
        x.push_text("un");
        y.push_number(1.5);
        a.add_column(std::move(x));
        a.add_column(std::move(y));
        a.set_rows(1);
        t.append(std::move(a));
    }
    {
        FecTable b;
        Column z("z", CellKind::Whole), x("x", CellKind::Date);
        z.push_whole(7);
        z.push_whole(8);
        x.push_date(3);
        x.push_missing();
        b.add_column(std::move(z));
        b.add_column(std::move(x));
        b.set_rows(2);
        t.append(std::move(b));
    }
    ASSERT_EQ(t.rows(), 3u);
    ASSERT_EQ(t.columns().size(), 3u);
    // The columns become x, y, z: known ones keep their place and a new one goes at the end,
    // although z came first in its own table.
    EXPECT_EQ(t.columns()[2].name(), "z");
    EXPECT_EQ(t.find("x")->cell(0).text, "un");
    EXPECT_EQ(t.find("x")->cell(1).kind, CellKind::Date);
    EXPECT_EQ(t.find("x")->cell(2).kind, CellKind::Missing);
    EXPECT_EQ(t.find("y")->cell(1).kind, CellKind::Missing);
    // Row 0 was there before column z, so its cell is filled in as missing; in the same way y is
    // missing in the rows that came later.
    EXPECT_EQ(t.find("z")->cell(0).kind, CellKind::Missing);
    EXPECT_EQ(t.find("z")->cell(2).whole, 8);
    // One flag per row: rows 0 and 2 stay, and old row 2 becomes row 1 in every column, with x
    // missing and z at 8.
    t.keep_rows({1, 0, 1});
    ASSERT_EQ(t.rows(), 2u);
    EXPECT_EQ(t.find("x")->cell(0).text, "un");
    EXPECT_EQ(t.find("x")->cell(1).kind, CellKind::Missing);
    EXPECT_EQ(t.find("z")->cell(1).whole, 8);
}

TEST_F(StoreTest, DatesAreWrittenYearMonthDayWhateverTheYear) {
    FecTable t;
    Column dates("d", CellKind::Date);
    std::string expected = "d\r\n";
    for (auto [y, m, d] : {std::tuple{2023, 1u, 5u},
                           {999, 12u, 31u},
                           {4, 2u, 29u},
                           {0, 3u, 1u},
                           {-44, 3u, 15u},
                           {12345, 10u, 9u}}) {
        dates.push_date(days_from_civil(y, m, d));
        char line[32];
        // The minus sign is written apart from the padding, so the year always has at least four
        // digits: 999 gives 0999, -44 gives -0044, and 12345 is not cut.
        std::snprintf(line, sizeof line, "%s%04d-%02u-%02u\r\n", y < 0 ? "-" : "", y < 0 ? -y : y,
                      m, d);
        expected += line;
    }
    t.add_column(std::move(dates));
    t.set_rows(6);
    ASSERT_TRUE(export_table_text(t, nullptr, "dates.TXT", TableTextOptions{}).ok);
    EXPECT_EQ(read_file("dates.TXT"), expected);
}

TEST(FecTotals, ThousandsSeparatedTotal) {
    EXPECT_EQ(format_fec_total(-1234567.891), "-1 234 567.89");
    EXPECT_EQ(format_fec_total(120), "120.00");
    // The value rounds to zero, and the minus sign must go with the lost digits.
    EXPECT_EQ(format_fec_total(-0.001), "0.00");
    // The sum exceeds the range of a double and becomes minus infinity, which has no digits to
    // group; the NaN below gets the same text.
    EXPECT_EQ(format_fec_total(-1.7e308 - 1.7e308), "hors limites");
    const std::string huge = format_fec_total(1e300);
    EXPECT_EQ(huge.size(), 301u + 100u + 3u) << huge; // 301 digits, 100 spaces, ".00"
    EXPECT_TRUE(huge.starts_with("1 000 000 ")) << huge;
    EXPECT_EQ(format_fec_total(std::numeric_limits<double>::quiet_NaN()), "hors limites");
}

TEST_F(StoreTest, MemoryMeasureCountsTheTable) {
    // Exactly zero before any load, so an empty table must not count a fixed overhead.
    EXPECT_EQ(mesure_memoire(session.fec).second, 0.0);
    ASSERT_EQ(load("123456789FEC20231231.txt", entry_line).substr(0, 7), "FEC imp");
    auto [available, held] = mesure_memoire(session.fec);
    EXPECT_GT(available, 0.0);
    EXPECT_GT(held, 0.0);
}

} // namespace
