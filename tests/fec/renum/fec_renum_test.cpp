/*
 * Checks the renumbering of a FEC file: lines are sorted by date and journal, a running balance
 * decides where each entry ends, and the result goes to a new file under Exports with two balance
 * columns added. Most tests write an input file, call renum() and compare the message and the
 * output, either through summary() or byte for byte. The others call the rounding, the amount
 * reading and the file parser directly. Quoting, line counting and encodings get special care,
 * since the reader must accept uneven files and still name the right line when it fails.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "fec/fec_test_support.h"
#include "fec/renum/fec_renum.h"

using namespace orv;

namespace {

struct RenumTest : FecTest {
    std::string renum(const std::string& path) { return outcome("FEC_RENUMECR[\"" + path + "\"]"); }
    // The EcritureNum, Debit, Solde and SoldeProgressif of each output line, "|"-separated.
    std::vector<std::string> summary(const std::string& file) {
        std::vector<std::string> out;
        std::string text = read_file(file);
        // Starts after the header line. The output is expected to end each line with CRLF.
        size_t pos = text.find("\r\n") + 2;
        while (pos < text.size()) {
            size_t end = text.find("\r\n", pos);
            std::vector<std::string> f;
            // Quotes get no special treatment, so this suits only files whose fields hold no tab
            // or line break, as in the test that uses it.
            std::string line = text.substr(pos, end - pos), cur;
            for (char c : line) {
                if (c == '\t') {
                    f.push_back(cur);
                    cur.clear();
                } else {
                    cur += c;
                }
            }
            // No tab follows the last field, so it is added once the line is finished.
            f.push_back(cur);
            // The values are joined by single spaces, in the order journal, number, debit, credit,
            // Solde, SoldeProgressif. The last two, 16 and 17, are the columns added after the
            // sixteen of the FEC.
            out.push_back(f[0] + " " + f[2] + " " + f[11] + " " + f[12] + " " + f[16] + " " +
                          f[17]);
            pos = end + 2;
        }
        return out;
    }
};

TEST_F(RenumTest, NumbersFollowTheRunningBalanceOfTheSortedFile) {
    // The numbers of the input are dropped: entries 7 and 9 become 1 and 2. The counter moves on
    // after a line that brings the rounded running balance to zero. In the third case the balances
    // are 10, 10, 0, 0, so the numbers are 1, 1, 1, 2. In the last one the exact remainder is
    // carried on: 0.004 closes entry 1, then 0.004 - 0.008 = -0.004 closes entry 2 and shows as
    // -0.0. Solde keeps its decimals, as in 100.004, while SoldeProgressif is rounded to two.
    const struct {
        const char* title;
        std::vector<std::string> lines;
        std::vector<std::string> expected; // journal, number, debit, credit, solde, progressif
    } cases[] = {
        {"two balanced entries of one day and journal",
         {fec_line("7", "20230105", "607000", "100,00", "0,00"),
          fec_line("7", "20230105", "401000", "0,00", "100,00"),
          fec_line("9", "20230105", "607000", "1234,50", "0,00"),
          fec_line("9", "20230105", "401000", "0,00", "1234,50")},
         {"VE 1 100.0 0.0 100.0 100.0", "VE 1 0.0 100.0 -100.0 0.0",
          "VE 2 1234.5 0.0 1234.5 1234.5", "VE 2 0.0 1234.5 -1234.5 0.0"}},
        {"an entry split by the sort (AC before VE on the same day)",
         {fec_line("1", "20230105", "607000", "100,00", "0,00", "20231231", "", "VE"),
          fec_line("2", "20230105", "607000", "50,00", "0,00", "20231231", "", "AC"),
          fec_line("1", "20230105", "401000", "0,00", "100,00", "20231231", "", "VE"),
          fec_line("2", "20230105", "401000", "0,00", "50,00", "20231231", "", "AC"),
          fec_line("3", "20230104", "401000", "1,00", "1,00", "20231231", "", "VE")},
         {"VE 1 1.0 1.0 0.0 0.0", "AC 2 50.0 0.0 50.0 50.0", "AC 2 0.0 50.0 -50.0 0.0",
          "VE 3 100.0 0.0 100.0 100.0", "VE 3 0.0 100.0 -100.0 0.0"}},
        {"an unbalanced entry holds the counter until the balance returns to zero",
         {fec_line("1", "20230105", "607000", "100,00", "90,00"),
          fec_line("2", "20230106", "607000", "50,00", "50,00"),
          fec_line("3", "20230107", "401000", "0,00", "10,00"),
          fec_line("4", "20230108", "401000", "5,00", "5,00")},
         {"VE 1 100.0 90.0 10.0 10.0", "VE 1 50.0 50.0 0.0 10.0", "VE 1 0.0 10.0 -10.0 0.0",
          "VE 2 5.0 5.0 0.0 0.0"}},
        {"balances of +0.004 and -0.004 close their entries",
         {fec_line("1", "20230105", "607000", "100,004", "0"),
          fec_line("1", "20230105", "401000", "0", "100"),
          fec_line("2", "20230106", "607000", "0", "0,008"),
          fec_line("3", "20230107", "401000", "0,004", "0"),
          fec_line("4", "20230108", "401000", " 1e2 ", "+100.0")},
         {"VE 1 100.004 0.0 100.004 100.0", "VE 1 0.0 100.0 -100.0 0.0",
          "VE 2 0.0 0.008 -0.008 -0.0", "VE 3 0.004 0.0 0.004 0.0", "VE 4 100.0 100.0 0.0 0.0"}},
    };
    for (const auto& c : cases) {
        // Each case overwrites the same input and output files, so the success message is asserted
        // before the output is read; otherwise the result of the previous case could be compared.
        write_file("123456789FEC20231231.txt", fec_text(c.lines));
        ASSERT_EQ(renum("123456789FEC20231231.txt"), "FEC_RENUMECR : FEC renuméroté enregistré.")
            << c.title;
        // The output takes the name of the input file behind a fixed prefix.
        EXPECT_EQ(summary("Exports/NouveauEcrNum_123456789FEC20231231.txt"), c.expected) << c.title;
    }
}

TEST_F(RenumTest, OutputKeepsTheColumnsAndWritesUtf8FromEitherEncoding) {
    std::string latin1 = fec_text({fec_line("1", "20230105", "607000", "0,00", "0,00")});
    // "Libellé" takes 8 bytes in UTF-8, where the accented letter has two. The single bytes put in
    // its place are not valid UTF-8, so the file has to be read as a one-byte encoding, in which
    // 0x80 is the euro sign as in Windows-1252.
    latin1.replace(latin1.find("Libellé"), 8, "Libell\xe9 \x80");
    std::filesystem::create_directory("in");
    write_file("in/123456789FEC20231231.txt", latin1);
    // An absolute path into another folder: the output still goes to Exports in the working
    // directory, not beside the input. The relative path further down leads to the same place.
    ASSERT_EQ(renum(dir.string() + "/in/123456789FEC20231231.txt"),
              "FEC_RENUMECR : FEC renuméroté enregistré.");
    const std::string out = read_file("Exports/NouveauEcrNum_123456789FEC20231231.txt");
    // The sixteen columns of the FEC in their order, followed by the two new ones.
    EXPECT_EQ(out.substr(0, out.find("\r\n")),
              "JournalCode\tJournalLib\tEcritureNum\tEcritureDate\tCompteNum\tCompteLib\tCompAuxNum"
              "\tCompAuxLib\tPieceRef\tPieceDate\tEcritureLib\tDebit\tCredit\tEcritureLet\tDateLet"
              "\tValidDate\tSolde\tSoldeProgressif");
    // The amounts are rewritten too: "0,00" in the input becomes 0.0.
    EXPECT_NE(out.find("\tLibellé €\t0.0\t0.0\t"), std::string::npos) << out;
    // Already UTF-8: read as it is.
    write_file("in/123456789FEC20231231.txt",
               fec_text({fec_line("1", "20230105", "607000", "0,00", "0,00")}));
    ASSERT_EQ(renum("in/123456789FEC20231231.txt"), "FEC_RENUMECR : FEC renuméroté enregistré.");
    EXPECT_NE(read_file("Exports/NouveauEcrNum_123456789FEC20231231.txt").find("\tLibellé\t"),
              std::string::npos);
    // A FEC without any line gives its header alone; the loaded entries are untouched.
    write_file("vide.txt", fec_text({}));
    ASSERT_EQ(renum("vide.txt"), "FEC_RENUMECR : FEC renuméroté enregistré.");
    // The first CRLF is also the end of the file, so nothing follows the header.
    EXPECT_EQ(read_file("Exports/NouveauEcrNum_vide.txt").find("\r\n") + 2,
              read_file("Exports/NouveauEcrNum_vide.txt").size());
    // Renumbering goes from file to file and adds nothing to the table of loaded entries.
    EXPECT_EQ(table().rows(), 0u);
}

TEST_F(RenumTest, FailuresNameTheFileTheLineAndTheValueAndLeaveNoOutput) {
    write_file("bad_header.txt", "JournalCode;JournalLib\r\n");
    // Four fields only, so the line ends well before Debit, the twelfth column.
    write_file("short.txt", fec_text({"VE\tVentes\t1\t20230105"}));
    // One field more than the sixteen of the header. Extra fields are refused, whereas missing
    // ones at the end are accepted as long as the amounts are there.
    write_file("long.txt", fec_text({fec_line("1", "20230105", "607000", "1", "0") + "\tde trop"}));
    write_file("amount.txt", fec_text({fec_line("1", "20230105", "607000", "1", "0"),
                                       fec_line("1", "20230105", "401000", "1 234,00", "0")}));
    write_file("empty_amount.txt", fec_text({fec_line("1", "20230105", "607000", "", "0")}));
    const struct {
        const char* arg;
        const char* message;
    } cases[] = {
        {"absent.txt", "Erreur : FEC_RENUMECR : le fichier {dir}/absent.txt n'existe pas ou "
                       "n'est pas un fichier .txt."},
        {"", "Erreur : FEC_RENUMECR : aucun fichier FEC indiqué."},
        {"bad_header.txt", "Erreur : FEC_RENUMECR : la première ligne du fichier "
                           "{dir}/bad_header.txt n'est pas un en-tête de FEC reconnu "
                           "(JournalCode, séparateur, JournalLib)."},
        {"short.txt", "Erreur : FEC_RENUMECR : la ligne n'a pas de champ Debit à la ligne 2 du "
                      "fichier {dir}/short.txt."},
        {"long.txt", "Erreur : FEC_RENUMECR : la ligne a 17 champs, plus que les 16 colonnes de "
                     "l'en-tête, à la ligne 2 du fichier {dir}/long.txt."},
        {"amount.txt", "Erreur : FEC_RENUMECR : montant Debit illisible « 1 234,00 » à la ligne 3 "
                       "du fichier {dir}/amount.txt."},
        {"empty_amount.txt", "Erreur : FEC_RENUMECR : montant Debit illisible «  » à la ligne 2 "
                             "du fichier {dir}/empty_amount.txt."},
    };
    for (const auto& c : cases) {
        std::string expected = c.message;
        // The messages hold the full path, and the test folder is known only at run time. The case
        // with an empty argument has no path, hence the check for npos.
        if (size_t p = expected.find("{dir}"); p != std::string::npos)
            expected.replace(p, 5, dir.string());
        EXPECT_EQ(renum(c.arg), expected) << c.arg;
    }
    // None of the failures above may leave a file behind, not even an empty one.
    EXPECT_TRUE(std::filesystem::is_empty("Exports"));
    // No exports folder: nothing half written anywhere.
    std::filesystem::remove("Exports");
    write_file("ok.txt", fec_text({fec_line("1", "20230105", "607000", "1", "1")}));
    // Only the start is compared, so whatever follows the path in the message is left open.
    EXPECT_EQ(renum("ok.txt").rfind("Erreur : FEC_RENUMECR : écriture impossible du fichier " +
                                        dir.string() + "/Exports/NouveauEcrNum_ok.txt",
                                    0),
              0u);
    EXPECT_EQ(outcome("FEC_RENUMECR[]"),
              "Erreur : La fonction FEC_RENUMECR ne nécessite qu'un seul argument : nom_fec");
}

// The exact binary value decides, not the decimal text. 0.125 and 0.375 are true halves and go to
// the even digit, 0.12 and 0.38. 2.675 is stored slightly below the half and gives 2.67, while
// 0.005 is stored slightly above and gives 0.01.
TEST(RenumRounding, HalvesToEvenFromTheExactValue) {
    const struct {
        double in, out;
    } cases[] = {{0.125, 0.12}, {0.375, 0.38}, {2.675, 2.67},  {0.004, 0.0},         {-0.004, -0.0},
                 {0.005, 0.01}, {1e20, 1e20},  {-1.005, -1.0}, {100.0 - 99.995, 0.0}};
    // -0.0 equals 0.0 in this comparison, so the sign of a zero is not checked here; the "-0.0" in
    // the first test of the fixture covers it.
    for (const auto& c : cases) EXPECT_EQ(round_half_even_2(c.in), c.out) << c.in;
}

} // namespace

namespace {

// Found by the fuzz target: a record with two fields whose doubled quotes had to be undone kept
// a view into a text the reader had already moved.
TEST_F(RenumTest, TwoFieldsWithDoubledQuotesInOneRecord) {
    std::string line = fec_line("1", "20230105", "607000", "0,00", "0,00");
    // The 13 characters replaced are "Compte 607000". Without the C++ escapes the field in the
    // file is "Compte ""x""", which stands for the value Compte "x".
    line.replace(line.find("Compte 607000"), 13, "\"Compte \"\"x\"\"\"");
    line.replace(line.find("Libellé"), 8, "\"Vente \"\"y\"\" et \"\"z\"\"\"");
    write_file("123456789FEC20231231.txt", fec_text({line}));
    ASSERT_EQ(renum("123456789FEC20231231.txt"), "FEC_RENUMECR : FEC renuméroté enregistré.");
    const std::string out = read_file("Exports/NouveauEcrNum_123456789FEC20231231.txt");
    // Written back in the table text form: quoted, the quotes doubled.
    EXPECT_NE(out.find("\t\"Compte \"\"x\"\"\"\t"), std::string::npos) << out;
    EXPECT_NE(out.find("\t\"Vente \"\"y\"\" et \"\"z\"\"\"\t"), std::string::npos) << out;
    // The loader reads the same record.
    ASSERT_EQ(outcome("FEC_CHARGER[\"123456789FEC20231231.txt\";\"v1\"]"),
              "FEC importé avec succès (1 lignes ajoutées à MULTIFEC).");
    // The table holds the plain value, with the outer quotes removed and the doubled ones single
    // again.
    EXPECT_EQ(cell(0, "CompteLib"), "Compte \"x\"");
    EXPECT_EQ(cell(0, "EcritureLib"), "Vente \"y\" et \"z\"");
}

} // namespace

namespace {

// A field as the written file holds it: quoted, its quotes doubled, when it holds a tab, a quote
// or a line break.
std::string written_field(const std::string& f) {
    if (f.find_first_of("\t\"\r\n") == std::string::npos) return f;
    std::string out = "\"";
    // The outer quotes are added around the loop and are not doubled themselves: a"b becomes
    // "a""b". Both branches build a string so that the conditional has one type.
    for (char c : f) out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

std::vector<std::string> fields_of(const std::string& line) {
    // Starting with one empty field makes n tabs give n + 1 fields, so tabs at the end of a line
    // produce empty fields, as the short record below needs.
    std::vector<std::string> f(1);
    for (char c : line) {
        if (c == '\t')
            f.emplace_back();
        else
            f.back() += c;
    }
    return f;
}

TEST_F(RenumTest, RecordsOfEveryShapeAreWrittenAsTheFieldsTheyHold) {
    // Far longer than an ordinary label, to take the path for records that are not kept in the
    // compact form.
    const std::string long_label(70000, 'x');
    // The line is taken by value, so the caller's text is untouched. The label must still be
    // there: it is found by its text and its 8 UTF-8 bytes are replaced.
    auto with_label = [](std::string line, const std::string& label) {
        return line.replace(line.find("Libellé"), 8, label);
    };
    // Each record is given three times: as bytes in the file, as the fields those bytes mean, and
    // as the figures computed from them. A quote in the middle of an unquoted field, as in
    // Lib"elle, is an ordinary character when read, but makes the writer quote the field and
    // double it. All records share one day and journal, so they stay in file order; the running
    // balances 10, 0, 5, 0, 0 give the numbers 1, 1, 2, 2, 3.
    const struct {
        std::string raw;                 // as the file holds it, line end included
        std::vector<std::string> fields; // what the record holds
        std::string figures;             // EcritureNum, Debit, Credit, Solde, SoldeProgressif
    } records[] = {
        {fec_line("1", "20230105", "607000", "10,00", "0,00") + "\r\n",
         fields_of(fec_line("1", "20230105", "607000", "10,00", "0,00")), "1 10.0 0.0 10.0 10.0"},
        // A quoted label across two lines, then a lone CR and an empty line.
        {with_label(fec_line("2", "20230105", "401000", "0", "10"), "\"deux\nlignes\"") + "\r\r\n",
         fields_of(with_label(fec_line("2", "20230105", "401000", "0", "10"), "deux\nlignes")),
         "1 0.0 10.0 -10.0 0.0"},
        // Fewer fields than the header: the missing ones are written empty.
        {"VE\tVentes\t3\t20230105\t607000\tC\t\t\tP3\t\tL\t5\t0\n",
         fields_of("VE\tVentes\t3\t20230105\t607000\tC\t\t\tP3\t\tL\t5\t0\t\t\t"),
         "2 5.0 0.0 5.0 5.0"},
        {with_label(fec_line("4", "20230105", "401000", "0", "5"), "Lib\"elle") + "\r\n",
         fields_of(with_label(fec_line("4", "20230105", "401000", "0", "5"), "Lib\"elle")),
         "2 0.0 5.0 -5.0 0.0"},
        // Too long to be kept as a plain record, and no line end at the end of the file.
        {with_label(fec_line("5", "20230105", "607000", "1.5", "1,5"), long_label),
         fields_of(with_label(fec_line("5", "20230105", "607000", "1.5", "1,5"), long_label)),
         "3 1.5 1.5 0.0 0.0"},
    };
    // The header comes with its CRLF; the last two bytes are taken off so that the two new column
    // names can follow on the same line.
    std::string file = fec_text({}), expected = file.substr(0, file.size() - 2);
    expected += "\tSolde\tSoldeProgressif\r\n";
    for (const auto& r : records) {
        file += r.raw;
        std::vector<std::string> fields = r.fields, figures = fields_of(r.figures);
        std::vector<std::string> numbers;
        // Splits the figures at the spaces. When no space is left, find() gives npos and min()
        // brings it back to the size, so the last piece is still taken and the next b, one past
        // the size, ends the loop.
        for (size_t b = 0, e; b <= r.figures.size(); b = e + 1) {
            e = std::min(r.figures.find(' ', b), r.figures.size());
            numbers.push_back(r.figures.substr(b, e - b));
        }
        // Only the number, the debit and the credit are expected to change. The amounts are
        // compared in their output form, so "10,00" must come out as 10.0.
        fields[2] = numbers[0];
        fields[11] = numbers[1];
        fields[12] = numbers[2];
        // The fields that were not replaced must come back with the value they had, quoted only
        // where written_field() finds a need for it.
        for (const std::string& f : fields) expected += written_field(f) + "\t";
        expected += numbers[3] + "\t" + numbers[4] + "\r\n";
    }
    write_file("123456789FEC20231231.txt", file);
    ASSERT_EQ(renum("123456789FEC20231231.txt"), "FEC_RENUMECR : FEC renuméroté enregistré.");
    const std::string out = read_file("Exports/NouveauEcrNum_123456789FEC20231231.txt");
    // The whole file is compared, so a stray line for the lone CR or the empty line, or a missing
    // final CRLF, would fail here.
    EXPECT_EQ(out, expected);
}

TEST_F(RenumTest, LinesAreCountedAcrossQuotedLineBreaksLoneCrsAndEmptyLines) {
    const std::string before =
        "VE\tVentes\t1\t20230105\t607000\tC\t\t\tP1\t\t\"sur\r\ndeux lignes\"\t1\t0\t\t\t\r" +
        fec_line("2", "20230105", "401000", "0", "1") + "\n\r\n";
    // An unreadable amount and a surplus field must give the same line number.
    const struct {
        std::string last; // on line 6
        const char* message;
    } cases[] = {
        {fec_line("3", "20230105", "401000", "abc", "0"),
         "montant Debit illisible « abc » à la ligne 6"},
        {fec_line("3", "20230105", "401000", "0", "0") + "\tde trop",
         "la ligne a 17 champs, plus que les 16 colonnes de l'en-tête, à la ligne 6"},
    };
    for (const auto& c : cases) {
        write_file("lignes.txt", fec_text({}) + before + c.last + "\r\n");
        EXPECT_EQ(renum("lignes.txt"), "Erreur : FEC_RENUMECR : " + std::string(c.message) +
                                           " du fichier " + dir.string() + "/lignes.txt.");
    }
}

TEST(RenumAmounts, ReadAsTheGeneralReadingOfTheTextWithPoints) {
    // Covers a comma with digits missing on one side, spaces around the number, exponents, signs,
    // leading zeros and numbers with many digits. For each of them the result must be the very
    // double that strtod gives once the comma is a point.
    const char* const readable[] = {"100,00",
                                    "-0,50",
                                    "0012,5",
                                    "0,1",
                                    "-0,00",
                                    "1.5",
                                    "5,",
                                    ",5",
                                    " 12,5 ",
                                    "1e3",
                                    "+3",
                                    "123456789012345",
                                    "1234567890123,456",
                                    "99999999999999,99",
                                    "0,30000000000000004"};
    for (const char* text : readable) {
        std::string dotted = text;
        std::replace(dotted.begin(), dotted.end(), ',', '.');
        // None of the texts stands for 42, so a call that reports success without storing a value
        // would be noticed.
        double value = 42;
        ASSERT_TRUE(read_renum_amount(text, value)) << text;
        // strtod follows the decimal point of the C locale, so this comparison relies on a locale
        // that uses the point.
        const double general = std::strtod(dotted.c_str(), nullptr);
        EXPECT_EQ(value, general) << text;
        // Needed for "-0,00": -0.0 and 0.0 compare equal, so only the sign bit shows whether the
        // minus was kept.
        EXPECT_EQ(std::signbit(value), std::signbit(general)) << text;
    }
    // Refused are an empty text, a sign without digits, letters, a second decimal mark of either
    // kind, a space between digits, a double sign and a sign at the end.
    for (const char* text : {"", "-", "abc", "1,2,3", "1 234,00", "1,2.3", "--1", "1-"}) {
        // Left without a value on purpose: only the returned false matters, and the variable is
        // not read afterwards.
        double value;
        EXPECT_FALSE(read_renum_amount(text, value)) << text;
    }
}

// Bytes the fuzzer found: a record whose middle fields the reader rebuilt in its own buffer was
// looked at around, out of that buffer's bounds. The sanitizer build reads such a byte at once.
TEST(RenumReader, FieldsRebuiltByTheReaderAreNeverReadAround) {
    // An array and not a pointer, because the data contains zero bytes and its length must come
    // from sizeof.
    static const char bytes[] =
        "EcritureNumo|JLlitureDate|Dim\012AC|\000 teL-1,\012|\"hx1e2|\000Jb\011EcritureNu"
        "m\011EcritureDat\001\000\000\000\000\000\000Be\015CompteNum\011Com\012\012AC|\"a"
        "|b\012c\"|2|\"a|b\012c\"|";
    RenumFile file;
    RenumFailure failure;
    // The length is given explicitly, minus the terminator that the literal adds. Built from the
    // pointer alone, the string would stop at the first zero byte.
    const std::string text(bytes, sizeof bytes - 1);
    // The separator is passed directly and the outcome is ignored: whether these bytes parse or
    // fail does not matter, only that reading them stays within bounds.
    parse_renum_file(decode_fec_text(text), '|', "fuzz.txt", file, failure);
    // There is no value to compare; the test passes once the parser has returned.
    SUCCEED();
}

} // namespace
