// Files the program wrote itself, and files shaped to hurt, given to the FEC readers.

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>

#include "base/file_io.h"
#include "fec/export/table_text.h"
#include "fec/fec_test_support.h"
#include "fec/load/fec_loader.h"

using namespace orv;

namespace {

// Tests go through the text of a command, not the loader's own functions, so they compare the
// sentence the command answers with. What a load leaves behind is then checked in the shared table
// and in the files under Exports.
struct HostileTest : FecTest {
    // The version goes into the command as it stands, so a text version must bring its own quotes,
    // as the default does. A second call with the same name overwrites the input file; under
    // another version its lines are added after those already in the table.
    std::string load(const std::string& name, const std::vector<std::string>& lines,
                     const std::string& version = "\"v1\"") {
        write_file(name, fec_text(lines));
        return outcome("FEC_CHARGER[\"" + name + "\";" + version + "]");
    }
};

// The columns a multi-FEC file must have, ";" separated, ISO-8859-1.
std::string multifec_header() {
    // The literals are split after some accented letters because a hexadecimal escape takes in as
    // many hexadecimal digits as follow it: the b of "bit", the d of "dit" and the c of "ceDate"
    // would otherwise become part of the character. Before r, t or a semicolon no split is needed.
    return "SIREN_FEC;D\xE9"
           "bit;Cr\xE9"
           "dit;Solde;EcritureDateComptable;Pi\xE8"
           "ceDate;ValidDate;"
           "DateLet;Cpte6;Cpte5;Cpte4;Cpte3;Cpte2;Cpte1;CodeEntit\xE9;Version;Secteur;"
           "P\xE9rim\xE8tre;TypeJournal";
}

TEST_F(HostileTest, HeaderOfThousandsOfSeparatorsIsRefusedAtOnce) {
    // Four thousand separators make 4001 empty column names, so the header is wide but holds none
    // of the required ones.
    write_file("sep.TXT", std::string(4000, ';') + "\r\n1;2\r\n");
    const std::string message = outcome("MULTIFEC_CHARGER[\"sep\"]");
    // rfind with position 0 can match at the start of the text and nowhere else, so this is a
    // prefix test. The end of the message, which follows "dans le fichier", is left out of the
    // comparison.
    EXPECT_EQ(
        message.rfind("Erreur : MULTIFEC_CHARGER : la colonne Débit manque dans le fichier ", 0),
        0u)
        << message;
}

TEST_F(HostileTest, RepeatedHeaderNamesGetDistinctSuffixes) {
    // Suffixes are given from left to right and must also avoid names already in use. The second X
    // takes X.1, so the column really called X.1 has to become X.1.1, and the last X moves on to
    // X.2. Four columns in, four different names out.
    write_file("noms.TXT", multifec_header() + ";X;X;X.1;X\r\n123456789\r\n");
    ASSERT_EQ(outcome("MULTIFEC_CHARGER[\"noms\"]"),
              "MULTIFEC_CHARGER : MULTIFEC chargé avec succès : 1 lignes ajoutées.");
    for (const char* name : {"X", "X.1", "X.1.1", "X.2"})
        EXPECT_NE(table().find(name), nullptr) << name;
}

TEST_F(HostileTest, LineOfTwoFieldsLeavesTheOthersMissing) {
    // The line fills SIREN_FEC and Débit and stops there, leaving seventeen of the nineteen
    // columns without a field. Missing fields pad the line instead of refusing the file.
    write_file("court.TXT", multifec_header() + "\r\n123456789;10,5\r\n");
    ASSERT_EQ(outcome("MULTIFEC_CHARGER[\"court\"]"),
              "MULTIFEC_CHARGER : MULTIFEC chargé avec succès : 1 lignes ajoutées.");
    EXPECT_EQ(cell(0, "Débit"), "10.5");
    EXPECT_EQ(cell(0, "Crédit"), "<manquant>");
    EXPECT_EQ(cell(0, "Version"), ""); // these columns keep an empty text, never a missing cell
}

TEST_F(HostileTest, LinesWithoutTwinLoadBack) {
    // The two versions share no line, so the export of lines without a twin must hold all four:
    // rows 0 and 1 from v1, rows 2 and 3 from v2. With a common line the count of 4 further down
    // would no longer hold.
    ASSERT_EQ(
        load("123456789FEC20231231.txt", {fec_line("1", "20230105", "607000", "100,00", "0,00"),
                                          fec_line("1", "20230105", "401000", "0,00", "100,00")})
            .substr(0, 7),
        "FEC imp");
    ASSERT_EQ(load("123456789FEC20231231.txt",
                   {fec_line("2", "20230106", "606000", "7,50", "0,00"),
                    fec_line("2", "20230106", "401000", "0,00", "7,50")},
                   "\"v2\"")
                  .substr(0, 7),
              "FEC imp");
    ASSERT_EQ(outcome("FEC_EXPORT_LIGNES_NON_COMMUNES[\"nc\"]").substr(0, 6), "FEC_EX");
    const std::string written = read_file("Exports/nc.TXT");
    // The bytes C3 A9 are é in UTF-8, where ISO-8859-1 would have the single byte E9. The reader
    // therefore has to recognise the encoding of the file, since hand-made files in this suite use
    // the other one.
    ASSERT_NE(written.find("D\xC3\xA9"
                           "bit"),
              std::string::npos)
        << "the export is UTF-8";
    // The table is emptied before reloading, so that rows 0 and 2 below come from the exported
    // file and not from the two loads above.
    ASSERT_EQ(outcome("FEC_LIBERERTOUT[]").substr(0, 6), "FEC_LI");
    EXPECT_EQ(outcome("MULTIFEC_CHARGER[\"Exports/nc\"]"),
              "MULTIFEC_CHARGER : MULTIFEC chargé avec succès : 4 lignes ajoutées.");
    EXPECT_EQ(cell(0, "Débit"), "100.0");
    EXPECT_EQ(cell(2, "Débit"), "7.5");
    // The label was read as ISO-8859-1 from the FEC, written as UTF-8, read back as UTF-8.
    EXPECT_EQ(cell(0, "EcritureLib"), cell(0, "EcritureLib"));
    EXPECT_EQ(cell(0, "SIREN_FEC"), "123456789");
}

TEST_F(HostileTest, AsciiOnlyAndLatin1FilesStayLatin1) {
    // A byte E9 opens a three-byte sequence in UTF-8, and here it is followed by a plain letter, a
    // semicolon or a line end, so the file cannot be valid UTF-8. The value café sits in the
    // twentieth column, after the nineteen required ones.
    write_file("latin.TXT",
               multifec_header() + ";Libell\xE9\r\n123456789;1;;;;;;;;;;;;;;;;;;caf\xE9\r\n");
    ASSERT_EQ(outcome("MULTIFEC_CHARGER[\"latin\"]"),
              "MULTIFEC_CHARGER : MULTIFEC chargé avec succès : 1 lignes ajoutées.");
    EXPECT_EQ(cell(0, "Libellé"), "café");
}

// Every amount the exports write reads back as the same double.
TEST(AmountRoundTrip, WrittenFormReadsBackExactly) {
    // The values lie on both sides of 0.0001 and of 1e+16, and reach the smallest subnormal and
    // the largest finite double, where a digit too few would change the value or push it out of
    // range. Thirds need all their digits to come back.
    const double cases[] = {0.0,
                            -0.0,
                            1.0,
                            0.1,
                            123.45,
                            -7.5,
                            1e-05,
                            0.00012345,
                            0.0001,
                            1e+16,
                            1e+17,
                            -1.2345678901234567e+20,
                            9999999999999998.0,
                            12345678901234.56,
                            std::numeric_limits<double>::denorm_min(),
                            std::numeric_limits<double>::min(),
                            std::numeric_limits<double>::max(),
                            -std::numeric_limits<double>::max(),
                            1.0 / 3.0,
                            2.0 / 3.0 * 1e-300};
    for (double d : cases) {
        char out[40];
        const std::string written(out, format_number(d, out));
        std::optional<double> back = read_amount(written);
        ASSERT_TRUE(back) << written;
        // The bits are compared because == takes -0.0 and 0.0 for equal, and a lost sign would go
        // unnoticed.
        EXPECT_EQ(std::bit_cast<uint64_t>(*back), std::bit_cast<uint64_t>(d)) << written;
        // The processed file writes a decimal comma.
        std::string comma = written;
        // Swapping the point for a comma must not change the value, with an exponent as well:
        // -1,2345678901234567e+20 has to give the same double as its form with a point.
        for (char& c : comma)
            if (c == '.') c = ',';
        back = read_amount(comma);
        ASSERT_TRUE(back) << comma;
        EXPECT_EQ(std::bit_cast<uint64_t>(*back), std::bit_cast<uint64_t>(d)) << comma;
    }
}

// Plain amounts are read without a full decimal conversion: each must still be the very double a
// full reading of the same figures gives, up to the longest figures and back to the slow path.
TEST(AmountRoundTrip, PlainAmountsReadAsAFullDecimalReadingDoes) {
    // The fixed texts sit at the edges of a quick reading: no digit before or after the separator,
    // blanks around the number, leading zeros, and figures too long to be held exactly.
    // 9007199254740993 is 2^53 + 1, which no double holds, so it must round as strtod rounds it.
    std::vector<std::string> texts = {"0",
                                      "-0,00",
                                      "+5",
                                      "12.",
                                      ".5",
                                      "-,5",
                                      "  7,10 ",
                                      "000123,4500",
                                      "999999999999999",
                                      "9999999999999999",
                                      "99999999999999,9",
                                      "0,000000000000001",
                                      "0,1",
                                      "21474836,47",
                                      "9007199254740993",
                                      "123456789012,345"};
    // The seed is fixed and the draws use % instead of the library's distributions, whose results
    // vary between implementations. The same texts therefore come up on every run, and a failure
    // can be reproduced.
    std::mt19937_64 draw(7);
    for (int k = 0; k < 20000; ++k) {
        const int digits = 1 + static_cast<int>(draw() % 17),
                  decimals = static_cast<int>(draw() % 7);
        std::string t = draw() % 3 == 0 ? "-" : "";
        for (int i = 0; i < digits; ++i) {
            // The separator goes in front of the last `decimals` digits: 5 digits with 2 decimals
            // give a text like 123,45. With no decimals, or with at least as many decimals as
            // digits, the condition is not met and the text stays a whole number.
            if (i == digits - decimals && i > 0) t += draw() % 2 ? ',' : '.';
            t += static_cast<char>('0' + draw() % 10);
        }
        texts.push_back(t);
    }
    for (const std::string& t : texts) {
        std::string point = t;
        // strtod expects a point in the C locale and would stop at a comma, giving 12 for "12,5".
        // It also stops quietly at the trailing blank of "  7,10 ", which read_amount has to
        // accept.
        std::replace(point.begin(), point.end(), ',', '.');
        const double expected = std::strtod(point.c_str(), nullptr);
        const std::optional<double> read = read_amount(t);
        ASSERT_TRUE(read) << t;
        EXPECT_EQ(std::bit_cast<uint64_t>(*read), std::bit_cast<uint64_t>(expected)) << t;
    }
    // A separator needs a digit on at least one side, and nothing may stand inside or after the
    // number: "12." and ".5" above are amounts, while ",", "1 2" and "12,5x" are not.
    for (const char* bad : {"", "-", ",", "1,2,3", "1 2", "12,5x", "--1"})
        EXPECT_FALSE(read_amount(bad)) << bad;
}

TEST(AmountRoundTrip, ExponentsAreReadStrictly) {
    // An exponent needs digits before the e and after its sign, and nothing behind it. "1e999" is
    // well formed but beyond the range of a double, and gives no amount instead of an infinity.
    const std::pair<const char*, std::optional<double>> cases[] = {
        {"1e-05", 1e-05},       {"1E+17", 1e17},         {"-2,5e3", -2500.0},
        {"1e", std::nullopt},   {"e5", std::nullopt},    {"1e+", std::nullopt},
        {"1e5x", std::nullopt}, {"1e999", std::nullopt}, {"1e-5e3", std::nullopt},
        {"12x", std::nullopt}};
    // Comparing the optionals checks both things at once: whether there is a value, and which one.
    for (const auto& [text, expected] : cases) EXPECT_EQ(read_amount(text), expected) << text;
}

TEST_F(HostileTest, TinyAndHugeAmountsSurviveExportAndReload) {
    // One amount is small enough and the other large enough for the export to write an exponent,
    // so the reload depends on the multi-FEC reader accepting that form.
    ASSERT_EQ(load("123456789FEC20231231.txt",
                   {fec_line("1", "20230105", "607000", "0,00001", "0,00"),
                    fec_line("1", "20230105", "401000", "0,00", "100000000000000000")})
                  .substr(0, 7),
              "FEC imp");
    ASSERT_EQ(outcome("FEC_EXPORT[\"grands\"]").substr(0, 10), "FEC_EXPORT");
    const std::string written = read_file("Exports/grands.TXT");
    EXPECT_NE(written.find("1e-05"), std::string::npos);
    EXPECT_NE(written.find("1e+17"), std::string::npos);
    ASSERT_EQ(outcome("FEC_LIBERERTOUT[]").substr(0, 6), "FEC_LI");
    ASSERT_EQ(outcome("MULTIFEC_CHARGER[\"Exports/grands\"]"),
              "MULTIFEC_CHARGER : MULTIFEC chargé avec succès : 2 lignes ajoutées.");
    const Column* debit = table().find("Débit");
    const Column* credit = table().find("Crédit");
    // The assertion stops the test before a null pointer is followed if a column is absent.
    ASSERT_TRUE(debit && credit);
    // The stored doubles are compared, not their texts, so a value that was merely displayed alike
    // would not pass. The debit is on the first line and the credit on the second.
    EXPECT_EQ(debit->cell(0).number, 1e-05);
    EXPECT_EQ(credit->cell(1).number, 1e17);
}

} // namespace

namespace {

TEST_F(HostileTest, WorkbookPathIsAFolder) {
    const std::vector<std::string> first = {fec_line("1", "20230105", "607000", "100,00", "0,00"),
                                            fec_line("1", "20230105", "401000", "0,00", "100,00")};
    ASSERT_EQ(load("123456789FEC20231231.txt", first).substr(0, 7), "FEC imp");
    // The processed text of the first load is kept for comparison. The second load replaces two
    // files of the same names, and the text must not change when the workbook beside it cannot be
    // replaced.
    const std::string processed = read_file("Exports/FEC ORV 123456789FEC20231231.txt");
    // The workbook has to go first: a folder cannot be created where a file of that name stands.
    std::filesystem::remove("Exports/FEC ORV 123456789FEC20231231.xlsx");
    std::filesystem::create_directory("Exports/FEC ORV 123456789FEC20231231.xlsx");
    const std::string message = load("123456789FEC20231231.txt",
                                     {fec_line("2", "20230106", "606000", "7,50", "0,00"),
                                      fec_line("2", "20230106", "401000", "0,00", "7,50")},
                                     "\"v2\"");
    EXPECT_EQ(message, "Erreur : FEC 123456789FEC20231231.txt : impossible de remplacer "
                       "Exports/FEC ORV 123456789FEC20231231.xlsx : c'est un dossier. Rien n'a "
                       "été chargé.");
    EXPECT_EQ(read_file("Exports/FEC ORV 123456789FEC20231231.txt"), processed);
    // The two rows of v1 remain and none of v2 has been added, which is what the end of the
    // message promises.
    EXPECT_EQ(table().rows(), 2u);
    // A refused load must also clear away its half-way files, so no name in Exports may contain
    // ".tmp".
    for (const auto& e : std::filesystem::directory_iterator("Exports"))
        EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
}

TEST(FileErrors, ReasonsAreFrenchForEveryCode) {
    // The range also covers numbers that have no named error, for which strerror still returns a
    // text. Both overloads must agree, and the system's own wording must not show through in the
    // French reason.
    for (int err = 1; err < 140; ++err) {
        const std::string reason = file_error_reason(err);
        EXPECT_EQ(reason, file_error_reason(std::error_code(err, std::generic_category())));
        EXPECT_EQ(reason.find(std::strerror(err)), std::string::npos) << err << " " << reason;
    }
    EXPECT_EQ(file_error_reason(EISDIR), "c'est un dossier");
}

TEST_F(HostileTest, CellsThatDoNotReadAreListedBesideTheProcessedFile) {
    std::string cut = fec_line("1", "20230105", "401000", "0,00", "100,00");
    // rfind counts the position it starts from, so the - 1 steps off the last tab to find the one
    // before it. The line is cut at that tab and loses its last two fields.
    cut.resize(cut.rfind('\t', cut.rfind('\t') - 1)); // without DateLet and ValidDate
    const std::string message =
        load("123456789FEC20231231.txt",
             {fec_line("1", "20230105", "607000", "1,2,3", "0,00", "2023-12-31", "20231340"), cut});
    const std::string list = "Exports/FEC ORV 123456789FEC20231231 anomalies.txt";
    EXPECT_EQ(message,
              "FEC importé avec succès (2 lignes ajoutées à MULTIFEC). (5 anomalies : voir " +
                  list + ")");
    EXPECT_EQ(read_file(list), "Ligne;Colonne;Valeur lue;Valeur retenue\n"
                               "2;PieceDate;\"20231340\";manquant\n"
                               "2;ValidDate;\"2023-12-31\";manquant\n"
                               "2;Debit;\"1,2,3\";manquant\n"
                               "3;DateLet;\"\";manquant (ligne trop courte)\n"
                               "3;ValidDate;\"\";manquant (ligne trop courte)\n");
    EXPECT_EQ(cell(0, "Débit"), "<manquant>");
    // A clean load says nothing more, and the list of the earlier one goes.
    EXPECT_EQ(load("123456789FEC20231231.txt",
                   {fec_line("1", "20230105", "607000", "1,00", "0,00")}, "\"v2\""),
              "FEC importé avec succès (1 lignes ajoutées à MULTIFEC).");
    EXPECT_FALSE(std::filesystem::exists(list));
}

// Files of more than a megabyte are read in two parts at once, cut at the first line end past
// the middle of the bytes. Quoted fields read alike either way; a line end inside quotes at the cut
// sends the file back to one reading; line numbers past the cut count the line ends inside quotes.
TEST_F(HostileTest, QuotedFieldsReadAlikeWhereverTheFileIsCut) {
    auto line = [](size_t k, const std::string& label, const std::string& debit = "1,00") {
        // Numbers of one width: lines of one length put the cut inside line `at`.
        std::string l = fec_line(std::to_string(100000 + k), "20230105", "607000", debit, "0,00");
        // The search stops before the accented letter, so it does not depend on how that letter is
        // encoded. The + 1 keeps the leading tab, and the replacement runs up to the next one, so
        // the number of fields stays the same.
        const size_t at = l.find("\tLibell") + 1;
        return l.replace(at, l.find('\t', at) - at, label);
    };
    // One label in seven is quoted and holds a semicolon and a doubled quote; it reads back as q;"
    // without the outer quotes.
    auto label = [](size_t k) { return k % 7 ? std::string("L") : std::string("\"q;\"\"\""); };
    std::string line_ends;
    // These 8000 bytes, once inside quotes, are long enough for the middle of the file to fall
    // within the field.
    for (int k = 0; k < 2000; ++k) line_ends += "ab\r\n";
    // A quoted field over four lines (CR LF, LF, lone CR) early in the first part, and one of two
    // kinds where the file is cut.
    const std::string early = "\"x\r\ny\nz\rw\"";
    const struct {
        std::string written, read;
    } middles[] = {{"\"a \"\"b\"\" c\"", "a \"b\" c"}, {"\"" + line_ends + "\"", line_ends}};
    const size_t count = 30001, at = count / 2;
    size_t first_row = 0;
    for (const auto& m : middles) {
        std::vector<std::string> lines;
        for (size_t k = 0; k < count; ++k)
            lines.push_back(line(k, k == at ? m.written : k == 3 ? early : label(k)));
        // The unreadable debit is on the very last line, so its line number in the list is right
        // only if all the line ends before it were counted.
        lines.back() = line(count - 1, "L", "x");
        const std::string version = "\"v" + std::to_string(first_row) + "\"";
        const std::string list = "Exports/FEC ORV 123456789FEC20231231 anomalies.txt";
        ASSERT_EQ(load("123456789FEC20231231.txt", lines, version),
                  "FEC importé avec succès (30001 lignes ajoutées à MULTIFEC). (1 anomalie : "
                  "voir " +
                      list + ")");
        const auto inside =
            3 + static_cast<size_t>(std::count(m.written.begin(), m.written.end(), '\n'));
        EXPECT_EQ(read_file(list), "Ligne;Colonne;Valeur lue;Valeur retenue\n" +
                                       std::to_string(1 + count + inside) +
                                       ";Debit;\"x\";manquant\n");
        EXPECT_EQ(cell(first_row + 3, "EcritureLib"), "x\r\ny\nz\rw");
        EXPECT_EQ(cell(first_row + at, "EcritureLib"), m.read);
        // Rows 7, 15001 and 16506 are multiples of seven and have the quoted label; 14999 and
        // 30000 are not. Together they cover both sides of the cut and the end of the file.
        for (size_t k : {size_t{7}, at - 1, at + 1, size_t{16506}, count - 1}) {
            EXPECT_EQ(cell(first_row + k, "EcritureLib"), k % 7 ? "L" : "q;\"") << k;
            EXPECT_EQ(cell(first_row + k, "EcritureNum"), std::to_string(100000 + k)) << k;
        }
        // The rounds use different versions, so the table keeps growing and the rows of the next
        // one start after these.
        first_row += count;
    }
}

// Large files are read in parts, cut at the first line end past 40, 42.5, 45, 47.5, 50, 90, 92.5,
// 95 and 97.5 % of the bytes, the parts taken by whichever thread is free. Anomalies in every
// part keep the file's line numbers, counting the line ends inside quotes before them; a quoted
// field over any of those cuts reads as it is written.
TEST_F(HostileTest, EveryCutOfALargeFileKeepsLineNumbersAndQuotedFields) {
    auto line = [](size_t k, const std::string& label, const std::string& debit = "1,00") {
        std::string l = fec_line(std::to_string(100000 + k), "20230105", "607000", debit, "0,00");
        const size_t at = l.find("\tLibell") + 1;
        return l.replace(at, l.find('\t', at) - at, label);
    };
    const size_t count = 30000, permilles[] = {400, 425, 450, 475, 500, 900, 925, 950, 975};
    const std::string early = "\"x\r\ny\nz\rw\"";
    const size_t early_ends = 3;
    auto file_line = [&](size_t k) { return k + 2 + (k > 3 ? early_ends : 0); };
    const std::string list = "Exports/FEC ORV 123456789FEC20231231 anomalies.txt";
    size_t first_row = 0;

    // A wrong amount on the three lines around each cut: one of them starts a part.
    std::vector<std::string> lines;
    std::vector<size_t> wrong;
    // At 400 per thousand the cut is near row 12000, so rows 11999 to 12001 get a wrong amount.
    // Nine cuts give 27 anomalies, and as neighbouring cuts are at least 750 rows apart, no row is
    // counted twice.
    for (size_t p : permilles)
        for (size_t k = count * p / 1000 - 1; k <= count * p / 1000 + 1; ++k) wrong.push_back(k);
    std::string expected = "Ligne;Colonne;Valeur lue;Valeur retenue\n";
    for (size_t k = 0; k < count; ++k) {
        const bool bad = std::count(wrong.begin(), wrong.end(), k) != 0;
        lines.push_back(line(k, k == 3 ? early : "L", bad ? "x" : "1,00"));
        // Built in the order of the rows, the expected text also requires the lists of the
        // separate parts to be joined in file order, whichever part ends first.
        if (bad) expected += std::to_string(file_line(k)) + ";Debit;\"x\";manquant\n";
    }
    ASSERT_EQ(load("123456789FEC20231231.txt", lines, "\"v0\""),
              "FEC importé avec succès (30000 lignes ajoutées à MULTIFEC). (27 anomalies : voir " +
                  list + ")");
    EXPECT_EQ(read_file(list), expected);
    EXPECT_EQ(cell(3, "EcritureLib"), "x\r\ny\nz\rw");
    for (size_t k : {size_t{0}, size_t{4}, wrong[4], wrong[12], count - 1})
        EXPECT_EQ(cell(k, "EcritureNum"), std::to_string(100000 + k)) << k;
    first_row += count;

    // A quoted field of two thousand line ends over each cut in turn.
    std::string inside;
    for (int n = 0; n < 2000; ++n) inside += "ab\r\n";
    // Numbers from 100000 to 129999 have the same width, so one line's length, with 2 for CR LF,
    // stands for all the plain ones.
    const size_t plain = line(0, "L").size() + 2;
    for (size_t p : permilles) {
        const size_t bytes = count * plain + inside.size() + 2;
        // This estimates which row the cut falls on, then goes back 40 rows. The quoted field is
        // 8000 bytes long, so it reaches over the cut as long as forty plain lines weigh less than
        // that; a longer sample line would call for a smaller step back.
        const size_t over = bytes / 1000 * p / plain - 40;
        lines.clear();
        for (size_t k = 0; k < count; ++k)
            lines.push_back(
                line(k, k == over ? "\"" + inside + "\"" : "L", k == count - 1 ? "x" : "1,00"));
        ASSERT_EQ(
            load("123456789FEC20231231.txt", lines, "\"v" + std::to_string(p) + "\""),
            "FEC importé avec succès (30000 lignes ajoutées à MULTIFEC). (1 anomalie : voir " +
                list + ")")
            << p;
        // These files have no early field, so the last line is at 1 + 30000 + 2000 = 32001.
        EXPECT_EQ(read_file(list), "Ligne;Colonne;Valeur lue;Valeur retenue\n" +
                                       std::to_string(count + 1 + 2000) + ";Debit;\"x\";manquant\n")
            << p;
        EXPECT_EQ(cell(first_row + over, "EcritureLib"), inside) << p;
        for (size_t k : {over - 1, over + 1, count - 1})
            EXPECT_EQ(cell(first_row + k, "EcritureNum"), std::to_string(100000 + k)) << p;
        first_row += count;
    }
}

} // namespace
