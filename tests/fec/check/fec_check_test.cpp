/*
 * Feeds accounting exports (FEC) to the checker and compares its findings with the expected rule
 * codes and line numbers. The table cases start from seven clean rows, alter them in memory, turn
 * them into bytes with fec_bytes and pass those to check_fec_bytes; found then shortens the report
 * to "RULE:line" strings. A row's index fixes its place in the file: rows[k] stands on line k + 2
 * as long as no earlier field holds a line break. The FecControlerTest cases go through the
 * FEC_CONTROLER command and read the reports it leaves in Exports, and another test runs real
 * files from the shared fixtures.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include "fec/check/fec_check.h"
#include "fec/check/fec_check_report.h"
#include "fec/fec_test_support.h"

using namespace orv;
using fec_check::rule_info;

namespace {

// The closing date in the name matters too: with no start date given, the exercise is taken to
// begin on 01/01/2023, so the January dates of the clean rows fall inside it, while 20240115
// raises L07.
const std::string fec_name = "123456782FEC20231231.txt"; // a SIREN whose key is right

using Row = std::vector<std::string>;

// The order is shared with the enum below and with the fields built by line(). A column moved in
// one place must move in all three, or edits by index would hit another field.
const Row header_line = {"JournalCode", "JournalLib",    "EcritureNum", "EcritureDate", "CompteNum",
                         "CompteLib",   "CompAuxNum",    "CompAuxLib",  "PieceRef",     "PieceDate",
                         "EcritureLib", "Debit",         "Credit",      "EcritureLet",  "DateLet",
                         "ValidDate",   "Montantdevise", "Idevise"};
// Indexes into a Row, from 0 to 15. The two currency columns after ValidDate have no name here and
// are written as 16 and 17 where a case needs them.
enum Field {
    JC,
    JL,
    NUM,
    DATE,
    CPT,
    LIB,
    AUX,
    AUXLIB,
    REF,
    PDATE,
    ELIB,
    DEB,
    CRE,
    LET,
    DLET,
    VDATE
};

// Fills the remaining fields with values that raise no rule: PieceRef comes from the number ("1"
// gives "P1"), the piece date repeats the entry date, and the auxiliary, lettering and currency
// pairs are empty on both sides, since a pair filled on one side gives L06.
Row line(const std::string& jc, const std::string& jl, const std::string& num,
         const std::string& date, const std::string& account, const std::string& label,
         const std::string& debit, const std::string& credit) {
    return {jc,    jl,     num, date, account,    label, "", "", "P" + num, date, "Libellé " + num,
            debit, credit, "",  "",   "20230131", "",    ""};
}

// Three balanced entries in three journals, every field as the legal layout asks: lines 2 to 8.
std::vector<Row> clean_rows() {
    // Debits and credits agree in each entry: 120 = 100 + 20, 50 = 50, 120 = 120, so 290,00 on
    // both sides in total. Numbers run 1, 2, 3 with rising dates, and account 411000 has the same
    // label both times, which keeps the G rules quiet.
    return {
        line("VE", "Ventes", "1", "20230105", "411000", "Clients", "120,00", "0,00"),
        line("VE", "Ventes", "1", "20230105", "706000", "Ventes de services", "0,00", "100,00"),
        line("VE", "Ventes", "1", "20230105", "445710", "TVA collectée", "0,00", "20,00"),
        line("AC", "Achats", "2", "20230110", "607000", "Achats", "50,00", "0,00"),
        line("AC", "Achats", "2", "20230110", "401000", "Fournisseurs", "0,00", "50,00"),
        line("BQ", "Banque", "3", "20230115", "512000", "Banque", "120,00", "0,00"),
        line("BQ", "Banque", "3", "20230115", "411000", "Clients", "0,00", "120,00"),
    };
}

// Joins the fields as they are, without quoting. A case that wants a tab, a quote or a line break
// inside a field has to write the surrounding quotes itself, or the fields after it would shift.
std::string fec_bytes(const Row& header, const std::vector<Row>& rows,
                      const std::string& sep = "\t") {
    std::string out;
    auto put = [&](const Row& r) {
        for (size_t k = 0; k < r.size(); ++k) out += (k ? sep : "") + r[k];
        // The last row ends in CR LF too; ReadingInSmallPieces relies on that when it rewrites the
        // final line end.
        out += "\r\n";
    };
    put(header);
    for (const Row& r : rows) put(r);
    return out;
}

// "RULE:line" for every anomaly, in the report's order.
std::vector<std::string> found(const FecCheckReport& r) {
    // Values and details are dropped, so tests that care about them read r.listed directly. The
    // list is capped per rule; r.counts holds the full numbers.
    std::vector<std::string> out;
    for (const FecCheckAnomaly& a : r.listed)
        out.push_back(std::string(rule_info(a.rule).code) + ":" + std::to_string(a.line));
    return out;
}

struct Case {
    const char* what;
    std::function<void(Row& header, std::vector<Row>& rows, std::string& name)> change;
    std::vector<std::string> expected;
};

// The Montant/Sens layout of the same entries.
void to_amount_and_sense(Row& header, std::vector<Row>& rows) {
    // The column count does not change: the amount takes the Debit slot and the sense takes the
    // Credit slot.
    header[DEB] = "Montant";
    header[CRE] = "Sens";
    for (Row& r : rows) {
        // Decided before either field is overwritten. A row with "0,00" and "100,00" is a credit:
        // 100,00 moves into the amount first, and only then may "C" replace it in the credit
        // field.
        const bool debit = r[DEB] != "0,00";
        r[DEB] = debit ? r[DEB] : r[CRE];
        r[CRE] = debit ? "D" : "C";
    }
}

const Case cases[] = {
    {"clean", [](Row&, std::vector<Row>&, std::string&) {}, {}},
    {"name not SIREN FEC date",
     [](Row&, std::vector<Row>&, std::string& n) { n = "12345678FEC20231231.txt"; },
     {"F01:0"}},
    {"name with an impossible closing date",
     [](Row&, std::vector<Row>&, std::string& n) { n = "123456782FEC20230231.txt"; },
     {"F01:0"}},
    {"SIREN key wrong",
     [](Row&, std::vector<Row>&, std::string& n) { n = "123456789FEC20231231.txt"; },
     {"F02:0"}},
    {"header not tab or bar",
     [](Row& h, std::vector<Row>& rows, std::string&) {
         // Without a tab or a bar the whole line is one field. F03 is then the sole finding, with
         // no complaint about missing columns or about the rows.
         h = {"JournalCode;JournalLib;EcritureNum"};
         rows = {{"VE;Ventes;1"}};
     },
     {"F03:1"}},
    {"column missing",
     [](Row& h, std::vector<Row>& rows, std::string&) {
         // The rows lose the same field as the header, so the field counts still agree and L01
         // stays out of the result.
         h.erase(h.begin() + VDATE);
         for (Row& r : rows) r.erase(r.begin() + VDATE);
     },
     {"F04:1"}},
    {"unknown column",
     [](Row& h, std::vector<Row>& rows, std::string&) {
         h.push_back("Commentaire");
         for (Row& r : rows) r.push_back("x");
     },
     {"F05:1"}},
    {"two columns swapped",
     [](Row& h, std::vector<Row>& rows, std::string&) {
         // Header and data are swapped together, so the values still stand under their own names.
         // Only the order is wrong, and each of the two displaced columns gives its own F05.
         std::swap(h[JC], h[JL]);
         for (Row& r : rows) std::swap(r[JC], r[JL]);
     },
     {"F05:1", "F05:1"}},
    {"names differing in case, accents and blanks, a BOM, a trailing separator",
     [](Row& h, std::vector<Row>& rows, std::string&) {
         // The BOM goes into the first field because that is where the file's bytes begin.
         h[JC] = "\xEF\xBB\xBFjournalcode";
         h[DEB] = " Débit ";
         h.push_back("");
         for (Row& r : rows) r.push_back("");
     },
     {}},
    {"header alone", [](Row&, std::vector<Row>& rows, std::string&) { rows.clear(); }, {"F06:0"}},
    {"field count",
     [](Row&, std::vector<Row>& rows, std::string&) {
         // One field short. The row carries a debit of 120,00 for entry 1, yet neither E01 nor G01
         // is expected: a row of the wrong length is not added to the balances.
         rows.push_back(clean_rows()[0]);
         rows.back().pop_back();
     },
     {"L01:9"}},
    {"quote never closed",
     [](Row&, std::vector<Row>& rows, std::string&) {
         rows.push_back(clean_rows()[0]);
         rows.back()[ELIB] = "\"Libellé";
     },
     {"L01:9"}},
    {"required field empty",
     [](Row&, std::vector<Row>& rows, std::string&) { rows[1][LIB] = ""; },
     {"L02:3"}},
    {"blank entry number and date",
     [](Row&, std::vector<Row>& rows, std::string&) {
         rows.push_back(clean_rows()[0]);
         // A lone blank and a date of eight zeros count as empty, which makes two L02 per row. The
         // first row has a credit of 1,00 and the second a debit of 1,00, so the file's totals
         // stay equal and G01 does not join the list.
         rows.back()[NUM] = " ";
         rows.back()[DATE] = "00000000";
         rows.back()[DEB] = "0,00";
         rows.back()[CRE] = "1,00";
         rows.push_back(rows.back());
         rows.back()[DEB] = "1,00";
         rows.back()[CRE] = "0,00";
     },
     {"L02:9", "L02:9", "L02:10", "L02:10"}},
    {"asked field empty",
     [](Row&, std::vector<Row>& rows, std::string&) { rows[3][REF] = ""; },
     {"L09:5"}},
    {"date not in the calendar",
     [](Row&, std::vector<Row>& rows, std::string&) { rows[0][PDATE] = "20230230"; },
     {"L03:2"}},
    {"date in another form",
     [](Row&, std::vector<Row>& rows, std::string&) {
         // Three forms that still name a real day: with dashes, day first, and with a time and
         // blanks around it. They get L10, not the L03 given to 20230230, a day that does not
         // exist.
         rows[2][VDATE] = "2023-01-31";
         rows[3][VDATE] = "31/01/2023";
         rows[4][VDATE] = " 20230131 12:00:00 ";
     },
     {"L10:4", "L10:5", "L10:6"}},
    {"amount not readable",
     [](Row&, std::vector<Row>& rows, std::string&) {
         // Fields 16 and 17 are Montantdevise and Idevise. Putting the unreadable text there
         // leaves Debit and Credit untouched, so entries 2 and 3 still balance.
         rows[4][16] = "1 234,56";
         rows[4][17] = "USD";
         rows[5][16] = "12 €";
         rows[5][17] = "USD";
     },
     {"L04:6", "L04:7"}},
    {"amount written with a point, a trailing sign, an exponent",
     [](Row&, std::vector<Row>& rows, std::string&) {
         // Odd forms that keep their value: 50.00 and 5E1 (5 x 10 = 50) still balance each other
         // in entry 2, and 120,00+ matches the credit of entry 3. An E01 here would mean that one
         // of them was misread.
         rows[3][DEB] = "50.00";
         rows[4][CRE] = "5E1";
         rows[5][DEB] = "120,00+";
     },
     {"L11:5", "L11:6", "L11:7"}},
    {"debit and credit both zero",
     [](Row&, std::vector<Row>& rows, std::string&) {
         // The copied row is a debit of 50,00. With that set to zero beside a credit already zero,
         // it adds nothing to entry 2, which stays balanced.
         rows.push_back(clean_rows()[3]);
         rows.back()[DEB] = "0,00";
     },
     {"L05:9"}},
    {"one of a pair empty",
     [](Row&, std::vector<Row>& rows, std::string&) {
         // An auxiliary account without its label, then a lettering code without its date.
         rows[0][AUX] = "C001";
         rows[1][LET] = "AA";
     },
     {"L06:2", "L06:3"}},
    {"entry outside the exercise",
     [](Row&, std::vector<Row>& rows, std::string&) { rows[5][DATE] = rows[6][DATE] = "20240115"; },
     {"L07:7", "L07:8"}},
    {"account not beginning with three digits",
     [](Row&, std::vector<Row>& rows, std::string&) { rows[4][CPT] = "4O1000"; },
     {"L12:6"}},
    {"separator inside quotes",
     [](Row&, std::vector<Row>& rows, std::string&) {
         // The quoted tab does not split the field, and the second value adds doubled quotes and a
         // line break. Both are read whole, so the result is L13 and not L01.
         rows[0][ELIB] = "\"Vente\tcomptoir\"";
         rows[1][ELIB] = "\"Vente \"\"sur\"\"\r\nplace\"";
     },
     {"L13:2", "L13:3"}},
    {"unbalanced entry",
     [](Row&, std::vector<Row>& rows, std::string&) { rows[1][CRE] = "99,99"; },
     {"E01:2", "G01:0"}},
    {"entry of one line",
     [](Row&, std::vector<Row>& rows, std::string&) {
         rows.push_back(clean_rows()[0]);
         // Number 4 and a later date continue the sequence, so G02 and G03 stay quiet. The single
         // line has 120,00 as both debit and credit, which balances the entry but also draws the
         // L05.
         rows.back()[NUM] = "4";
         rows.back()[DATE] = "20230120";
         rows.back()[CRE] = "120,00";
     },
     {"E02:9", "L05:9"}},
    {"entry of two dates",
     [](Row&, std::vector<Row>& rows, std::string&) { rows[2][DATE] = "20230106"; },
     {"E03:2"}},
    {"entry of two journals",
     [](Row&, std::vector<Row>& rows, std::string&) {
         rows[6][JC] = "AC";
         rows[6][JL] = "Achats";
     },
     {"E04:7"}},
    {"numbers missing",
     [](Row&, std::vector<Row>& rows, std::string&) { rows[5][NUM] = rows[6][NUM] = "5"; },
     {"G02:7"}},
    {"numbering against time",
     [](Row&, std::vector<Row>& rows, std::string&) { rows[3][DATE] = rows[4][DATE] = "20230103"; },
     {"G03:5"}},
    {"account with two labels",
     [](Row&, std::vector<Row>& rows, std::string&) { rows[6][LIB] = "Clients divers"; },
     {"G04:8"}},
    {"journal with two labels",
     [](Row&, std::vector<Row>& rows, std::string&) { rows[6][JL] = "Banque 2"; },
     {"G05:8"}},
    {"numbered per journal",
     [](Row&, std::vector<Row>& rows, std::string&) {
         // VE 1, 2 and AC 1, 2: the same numbers in both journals are four entries.
         for (size_t k = 0; k < 3; ++k) rows.push_back(clean_rows()[k]);
         // Rows 7 to 9 become VE 2, rows 3 and 4 become AC 1, and rows 5 and 6 move from BQ to AC
         // 2. Grouped by number alone, VE 1 and AC 1 would form one entry with two journals and
         // two dates, giving E03 and E04.
         for (size_t k = 7; k < 10; ++k) rows[k][NUM] = "2";
         rows[3][NUM] = rows[4][NUM] = "1";
         rows[5][NUM] = rows[6][NUM] = "2";
         rows[5][JC] = rows[6][JC] = "AC";
         rows[5][JL] = rows[6][JL] = "Achats";
     },
     {}},
    {"Montant and Sens",
     [](Row& h, std::vector<Row>& rows, std::string&) { to_amount_and_sense(h, rows); },
     {}},
    {"Sens not D, C, +1 or -1",
     [](Row& h, std::vector<Row>& rows, std::string&) {
         // Conversion comes first, since run later it would overwrite the senses set below.
         to_amount_and_sense(h, rows);
         rows.push_back(rows[3]);
         rows.push_back(rows[4]);
         // A small letter and blanks around the sign are accepted, and -1 is read as credit;
         // otherwise entry 2 would lose its balance. The full word Débit is refused just like x.
         rows[3][CRE] = "d";
         rows[4][CRE] = " -1 ";
         rows[7][CRE] = "x";
         rows[8][CRE] = "Débit";
     },
     {"L08:9", "L08:10"}},
};

} // namespace

TEST(FecCheck, EachAnomalyGivesExactlyItsRuleLines) {
    for (const Case& c : cases) {
        // Fresh copies per case, because change edits them and one case must not leak into the
        // next.
        Row header = header_line;
        std::vector<Row> rows = clean_rows();
        std::string name = fec_name;
        c.change(header, rows, name);
        const FecCheckReport r = check_fec_bytes(name, fec_bytes(header, rows));
        // The whole list is compared, so a case fails on a finding it did not expect as well as on
        // a missing one.
        EXPECT_EQ(found(r), c.expected) << c.what;
    }
}

TEST(FecCheck, CountsStayExactBeyondTheListedLines) {
    std::vector<Row> rows;
    for (int k = 0; k < 10005; ++k) {
        rows.push_back(line("VE", "Ventes", std::to_string(k + 1), "20230105", "411000", "Clients",
                            "1,00", "0,00"));
        rows.push_back(line("VE", "Ventes", std::to_string(k + 1), "20230105", "706000", "Ventes",
                            "0,00", "1,00"));
        rows.back()[REF] = "";
    }
    const FecCheckReport r = check_fec_bytes(fec_name, fec_bytes(header_line, rows));
    EXPECT_EQ(r.counts[fec_check::L09], 10005u);
    EXPECT_EQ(found(r).size(), FecCheckReport::listed_per_rule);
    // 2k + 3 = 20001 gives k = 9999, the ten-thousandth anomaly. The list keeps the earliest lines
    // and drops the last five, which the count of 10005 still includes.
    EXPECT_EQ(found(r).back(), "L09:20001");
    EXPECT_EQ(r.entries, 10005u);
    EXPECT_EQ(r.lines, 20010u);
}

// Amounts are summed exactly: a sum of many 0,10 that binary floating point gets wrong is still
// balanced, and a difference of one cent over large amounts is found.
TEST(FecCheck, AmountsAreExact) {
    std::vector<Row> rows;
    for (int k = 0; k < 10; ++k)
        rows.push_back(line("OD", "Divers", "1", "20230105", "471000", "Attente", "0,10", "0,00"));
    rows.push_back(line("OD", "Divers", "1", "20230105", "512000", "Banque", "0,00", "1,00"));
    rows.push_back(
        line("OD", "Divers", "2", "20230106", "512000", "Banque", "98765432109,87", "0,00"));
    rows.push_back(
        line("OD", "Divers", "2", "20230106", "471000", "Attente", "0,00", "98765432109,86"));
    const FecCheckReport r = check_fec_bytes(fec_name, fec_bytes(header_line, rows));
    EXPECT_EQ(found(r), (std::vector<std::string>{"E01:13", "G01:0"}));
    EXPECT_EQ(r.listed[0].value, "0,01");
    EXPECT_EQ(r.listed[1].value, "0,01");
}

TEST(FecCheck, ReadingInSmallPiecesGivesTheSameReport) {
    std::vector<Row> rows = clean_rows();
    rows[0][ELIB] = "\"Vente\r\nsur deux lignes\"";
    rows[3][REF] = "";
    std::string bytes = fec_bytes(header_line, rows);
    // CR LF, a lone CR, and CR CR LF line ends.
    bytes.replace(bytes.rfind("\r\n"), 2, "\r\r\n");
    // Searching from Fournisseurs finds the end of that row and leaves alone the break inside the
    // first row's quotes.
    bytes.replace(bytes.find("\r\n", bytes.find("Fournisseurs")), 2, "\r");
    const FecCheckReport whole = check_fec_bytes(fec_name, bytes);
    // Pieces of one byte cut each CR LF and each accented character in two; the larger sizes place
    // the cuts elsewhere.
    for (size_t piece : std::initializer_list<size_t>{1, 2, 3, 7, 64}) {
        size_t at = 0;
        FecCheckSource source{[&](char* buffer, size_t room, size_t& got, std::string&) {
                                  // Hands out one piece, or less when the buffer or the remaining
                                  // bytes are smaller. Past the last byte got is 0 and the call
                                  // still returns true: running out of data is not an error.
                                  got = std::min({room, piece, bytes.size() - at});
                                  std::memcpy(buffer, bytes.data() + at, got);
                                  at += got;
                                  return true;
                              },
                              [&](std::string&) {
                                  // Goes back to the first byte, so the source can be read again
                                  // from the start.
                                  at = 0;
                                  return true;
                              }};
        std::string error;
        std::optional<FecCheckReport> r = check_fec(fec_name, source, std::nullopt, error);
        ASSERT_TRUE(r) << error;
        EXPECT_EQ(found(*r), found(whole)) << piece;
        EXPECT_EQ(r->lines, whole.lines);
    }
    EXPECT_EQ(found(whole), (std::vector<std::string>{"L09:6", "L13:2"}));
}

TEST(FecCheck, LatinOneValuesAreShownInUtf8) {
    std::vector<Row> rows = clean_rows();
    // E9 followed by a plain letter is not valid UTF-8, so the file is read in a one-byte
    // character set. A4 must come out as the euro sign, as in ISO 8859-15, where ISO 8859-1 has
    // another sign. The label is filled without its account so that L06 quotes the text in its
    // detail.
    rows[0][AUXLIB] = "Soci\xE9t\xE9 \xA4";
    const FecCheckReport r = check_fec_bytes(fec_name, fec_bytes(header_line, rows));
    ASSERT_EQ(found(r), (std::vector<std::string>{"L06:2"}));
    EXPECT_EQ(r.listed[0].detail, "CompAuxLib renseigné (« Société € ») mais CompAuxNum vide");
    EXPECT_FALSE(r.utf8);
}

// Adds a writer for FEC files to the base fixture. The header is fixed to header_line, so tests
// built on it vary only the name and the rows.
struct FecControlerTest : FecTest {
    void write_fec(const std::string& name, const std::vector<Row>& rows) {
        write_file(dir / name, fec_bytes(header_line, rows));
    }
};

TEST_F(FecControlerTest, CleanFileIsConformAndLoadsNothing) {
    write_fec(fec_name, clean_rows());
    // With no start date given, the message ends by stating the one assumed; the second call below
    // gives the date, and that sentence goes away.
    EXPECT_EQ(outcome("FEC_CONTROLER[\"" + fec_name + "\"]"),
              "FEC_CONTROLER : 123456782FEC20231231 conforme : 7 lignes, 3 écritures, aucune "
              "anomalie. Début d'exercice supposé : 01/01/2023.");
    // A conform file still gets its report, which holds nothing but the column headings.
    EXPECT_EQ(read_file("Exports/FEC ORV 123456782FEC20231231 controle.txt"),
              "Regle;Gravite;Ligne;Colonne;Valeur;Detail\n");
    EXPECT_TRUE(std::filesystem::exists("Exports/FEC ORV 123456782FEC20231231 controle.xlsx"));
    EXPECT_EQ(table().rows(), 0u);
    EXPECT_EQ(outcome("FEC_CONTROLER[\"" + fec_name + "\";\"20230101\"]"),
              "FEC_CONTROLER : 123456782FEC20231231 conforme : 7 lignes, 3 écritures, aucune "
              "anomalie.");
    // Folders are only ever read: no stray file beside the outputs.
    size_t files = 0;
    // The second call writes over the first call's reports, so one text file and one workbook
    // remain; a temporary file left behind would raise the count to three.
    for (const auto& e : std::filesystem::directory_iterator("Exports"))
        files += e.is_regular_file();
    EXPECT_EQ(files, 2u);
}

TEST_F(FecControlerTest, ReportListsTheAnomaliesAndReplacesTheEarlierOne) {
    write_fec(fec_name, clean_rows());
    // Forty bytes are 16 for the prefix, 20 for the name and 4 for " con", the start of conforme.
    // The clean run leaves a report for the next one to replace.
    ASSERT_EQ(outcome("FEC_CONTROLER[\"" + fec_name + "\"]").substr(0, 40),
              "FEC_CONTROLER : 123456782FEC20231231 con");
    std::vector<Row> rows = clean_rows();
    // Entry 1 now has 120,00 against 99,99 + 20,00 = 119,99, which raises E01 and, over the whole
    // file, G01.
    rows[1][CRE] = "99,99";
    // The semicolon is also the report's separator, so the detail that cites this value must be
    // wrapped in quotes in the text file.
    rows[0][AUX] = "C;1";
    write_fec(fec_name, rows);
    // The start date is given as a bare number here, which works like the quoted form.
    EXPECT_EQ(outcome("FEC_CONTROLER[\"" + fec_name + "\";20230101]"),
              "FEC_CONTROLER : 123456782FEC20231231 : 3 règles en défaut, 3 anomalies dont 2 "
              "bloquantes : voir Exports/FEC ORV 123456782FEC20231231 controle.txt");
    EXPECT_EQ(read_file("Exports/FEC ORV 123456782FEC20231231 controle.txt"),
              "Regle;Gravite;Ligne;Colonne;Valeur;Detail\n"
              "E01;bloquante;2;;0,01;l'écriture 1 a des débits qui dépassent ses crédits de 0,01\n"
              "G01;bloquante;0;;0,01;total des débits 290,00, total des crédits 289,99\n"
              "L06;avertissement;2;CompAuxLib;;\"CompAuxNum renseigné (« C;1 ») mais CompAuxLib "
              "vide\"\n");
    ProgramRun book = run_program({"/usr/bin/python3", "-c",
                                   "import openpyxl,sys\n"
                                   "wb=openpyxl.load_workbook(sys.argv[1])\n"
                                   "print(wb.sheetnames)\n"
                                   "s=wb['SYNTHESE']\n"
                                   "print([c.value for c in s[1]])\n"
                                   "print([c.value for c in s[2]])\n"
                                   "a=wb['ANOMALIES']\n"
                                   "print([c.value for c in a[3]])\n",
                                   "Exports/FEC ORV 123456782FEC20231231 controle.xlsx"});
    EXPECT_EQ(book.out,
              "['SYNTHESE', 'ANOMALIES']\n"
              "['Règle', 'Gravité', 'Description', 'Nombre', 'Premières lignes']\n"
              "['E01', 'bloquante', 'Écriture déséquilibrée : total des débits différent du total "
              "des crédits', 1, '2']\n"
              "['G01', 'bloquante', 0, None, '0,01', 'total des débits 290,00, total des crédits "
              "289,99']\n")
        << book.err;
}

TEST_F(FecControlerTest, RefusalsNameTheirCauseAndWriteNothing) {
    // A valid file is in place, so the refusals about the start date come from the argument and
    // not from a missing file.
    write_fec(fec_name, clean_rows());
    const struct {
        std::string call;
        std::string message;
    } refusals[] = {
        {"FEC_CONTROLER[]", "Erreur : FEC_CONTROLER : la fonction attend un ou deux arguments : "
                            "nom_fichier_FEC et, s'il est donné, date_début_exercice."},
        {"FEC_CONTROLER[\"\"]", "Erreur : FEC_CONTROLER : aucun fichier FEC indiqué."},
        {"FEC_CONTROLER[\"" + fec_name + "\";\"20230230\"]",
         "Erreur : FEC_CONTROLER : date_début_exercice « 20230230 » n'est pas une date AAAAMMJJ "
         "réelle."},
        {"FEC_CONTROLER[\"" + fec_name + "\";\"20240101\"]",
         "Erreur : FEC_CONTROLER : date_début_exercice 20240101 est postérieure à la date de "
         "clôture 20231231 du nom du fichier."},
        {"FEC_CONTROLER[\"absent/123456782FEC20231231.txt\"]",
         "Erreur : FEC_CONTROLER : impossible de lire absent/123456782FEC20231231.txt : fichier "
         "ou dossier introuvable."},
        {"FEC_CONTROLER[\"Exports\"]",
         "Erreur : FEC_CONTROLER : impossible de lire Exports : c'est un dossier."},
    };
    for (const auto& r : refusals) EXPECT_EQ(outcome(r.call), r.message) << r.call;
    EXPECT_TRUE(std::filesystem::is_empty("Exports"));
    // remove would fail on a folder with content, so the check for emptiness comes first. The call
    // that follows is valid in itself; the absent folder is its one obstacle, and it is reported,
    // not created.
    std::filesystem::remove("Exports");
    EXPECT_EQ(outcome("FEC_CONTROLER[\"" + fec_name + "\"]"),
              "Erreur : FEC_CONTROLER : le dossier Exports n'existe pas : aucun rapport n'a été "
              "écrit.");
}

TEST_F(FecControlerTest, OfferedInTheCatalogue) {
    // The full text is matched, parameter names included, so renaming a parameter in the catalogue
    // breaks this test.
    const auto& list = session.catalogue();
    EXPECT_NE(std::find(list.begin(), list.end(),
                        Text(U"FEC_CONTROLER[nom_fichier_FEC;date_début_exercice]")),
              list.end());
}

// The real exports of other programs, each report checked by hand against the file: the name
// rule, the empty ValidDate, the constant EcritureNum, entries outside the year.
TEST(FecCheckRealFiles, ReportsCheckedByHand) {
    ORV_REQUIRE_REAL_FECS();
    const struct {
        const char* name;
        uint64_t lines;
        std::vector<std::pair<std::string, uint64_t>> counts; // every rule found
        std::string first;                                    // the first listed line
    } files[] = {
        // Ten digits before FEC; lettering codes without their date; entries numbered across the
        // file, later numbers dated earlier.
        {"0000000001FEC20220831.txt",
         5422,
         {{"F01", 1}, {"G03", 478}, {"L06", 2035}},
         "F01;bloquante;0;;0000000001FEC20220831.txt;le nom doit être le SIREN (neuf chiffres), "
         "FEC et la date de clôture AAAAMMJJ, avant l'extension"},
        // EcritureNum "0" on every line: one entry over six journals and many dates; ValidDate
        // never filled; entries of 2021 and 2022 in a 2023 file.
        {"000000000FEC20231231.txt",
         2102,
         {{"E03", 1}, {"E04", 1}, {"L07", 422}, {"L09", 2102}},
         "E03;avertissement;2;;0;l'écriture 0 porte plusieurs dates d'écriture, dont 20230131"},
        // A wrong SIREN key; a file named for 2022 holding the entries of 2023.
        {"111111111FEC20221231.TXT",
         934,
         {{"F02", 1}, {"G03", 150}, {"L07", 934}},
         "F02;avertissement;0;;111111111;la clé de contrôle du SIREN 111111111 est fausse"},
        // A closing date in 2050 for entries of 2022 and 2023; numbers ANO000000001, ACH… run
        // without a gap.
        {"123456789FEC20500930.txt",
         10756,
         {{"F02", 1}, {"L07", 10756}},
         "F02;avertissement;0;;123456789;la clé de contrôle du SIREN 123456789 est fausse"},
    };
    for (const auto& f : files) {
        std::string error;
        // No start date is passed, so the checker assumes one, and L07 depends on it. In the last
        // two files the L07 count equals the line count: not one line falls inside the exercise.
        std::optional<FecCheckReport> r =
            check_fec_file(shared_fixtures() / f.name, f.name, std::nullopt, error);
        ASSERT_TRUE(r) << error;
        EXPECT_EQ(r->lines, f.lines) << f.name;
        // Built in the order of the Rule enum and without zeros, so the expected counts must
        // follow that order, and a rule they do not mention fails the comparison.
        std::vector<std::pair<std::string, uint64_t>> counts;
        for (int k = 0; k < fec_check::RuleCount; ++k)
            if (const uint64_t found = r->counts[static_cast<size_t>(k)])
                counts.emplace_back(rule_info(static_cast<fec_check::Rule>(k)).code, found);
        EXPECT_EQ(counts, f.counts) << f.name;
        const std::string text = check_report_text(*r);
        // The text begins with the column headings, so the first finding lies between the first
        // and the second line break.
        const size_t second = text.find('\n') + 1;
        EXPECT_EQ(text.substr(second, text.find('\n', second) - second), f.first) << f.name;
        EXPECT_TRUE(r->start_assumed);
    }
}

// Entries are the lines of one number, or of one journal and number when most numbers of a
// journal also stand in another one.
TEST(FecCheck, EntriesPerJournalOrAcrossTheFile) {
    std::vector<Row> rows = clean_rows();
    // Numbers 1, 2 and 3 each stand in a single journal, so the number alone identifies an entry.
    FecCheckReport across = check_fec_bytes(fec_name, fec_bytes(header_line, rows));
    EXPECT_FALSE(across.per_journal);
    EXPECT_EQ(across.entries, 3u);
    // AC and BQ both number 1 and 2: four entries, per journal.
    rows[3][NUM] = rows[4][NUM] = "1";
    // Number 1 now stands in VE, AC and BQ, and the rows added below put number 2 in AC and BQ.
    // Together with VE 1 that makes five entries.
    rows[5][NUM] = rows[6][NUM] = "1";
    rows.push_back(line("AC", "Achats", "2", "20230120", "607000", "Achats", "10,00", "0,00"));
    rows.push_back(
        line("AC", "Achats", "2", "20230120", "401000", "Fournisseurs", "0,00", "10,00"));
    rows.push_back(line("BQ", "Banque", "2", "20230121", "512000", "Banque", "0,00", "10,00"));
    rows.push_back(
        line("BQ", "Banque", "2", "20230121", "401000", "Fournisseurs", "10,00", "0,00"));
    FecCheckReport per_journal = check_fec_bytes(fec_name, fec_bytes(header_line, rows));
    EXPECT_TRUE(per_journal.per_journal);
    EXPECT_EQ(per_journal.entries, 5u);
    // In AC and BQ number 2 is dated after number 1, and the entries balance, so the result rests
    // on the grouping. Taken across the file, number 1 would mix three journals and three dates
    // and raise E03 and E04.
    EXPECT_EQ(found(per_journal), std::vector<std::string>());
}
