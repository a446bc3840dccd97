/*
 * Checks SQL queries over a table of accounting lines in three stages: the rewriting of the quoted
 * query text, the results of running it, and the files and messages that FEC_SQL_EXPORT gives. The
 * rewriting cases use a small fake evaluator, while the later tests load FEC files through the
 * fixture and query its table(). Results are checked by running one query with
 * SqlSource::virtual_table and again with SqlSource::plain_copy, then comparing the two as
 * strings. Two failed or empty results would agree as well, so the comparison helpers also demand
 * lines. Successive loads add to the same table, so their order decides the row ids.
 */
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "fec/fec_test_support.h"
#include "fec/sql/fec_sql.h"

using namespace orv;

namespace {

// A stand-in for the formula language: a few known expressions.
EvalResult fake_evaluate(std::u32string_view e) {
    // The last member of the result is the error flag: false for the known expressions, true for
    // the fallback at the end.
    if (e == U"Seuil") return {Value(BigInt(1000)), 0, false};
    if (e == U"Compte") return {Value(BigInt(401)), 0, false};
    // The double quotes belong to the value, so they reach the SQL too: CompteLib = ###Nom###
    // becomes CompteLib = "Dupont".
    if (e == U"Nom") return {Value(Text(U"\"Dupont\"")), 0, false};
    // A thrown exception and a returned error are separate paths with separate messages: this one
    // must surface as "Erreur lors de l'évaluation : panne", the fallback below as "Erreur lors de
    // l'évaluation de l'expression : " and the expression.
    if (e == U"Boum") throw std::runtime_error("panne");
    return {Value(Text(U"Erreur : Variable non définie")), 0, true};
}

// Takes the argument as it stands in a formula, outer double quotes included, and folds the error
// flag into the text as a prefix, so one string comparison checks both the flag and the value.
std::string rewrite(const std::string& argument) {
    CallResult r = traitement_requete(from_utf8(argument), fake_evaluate);
    return (r.error ? "ERREUR " : "") + text_form_utf8(r.value);
}

TEST(SqlRewrite, KeywordsTableAndMarks) {
    // What follows FROM is replaced up to the next keyword, and LIMIT is not one. Without a WHERE,
    // "FROM x LIMIT 10" therefore shrinks to "FROM multifec"; with one, the replacement stops at
    // WHERE and the LIMIT behind it survives. When FROM is absent it is inserted before WHERE,
    // next to the space already there, hence the two spaces in the expected text.
    const struct {
        const char* argument;
        const char* expected;
    } cases[] = {
        {R"("select * from fec where cpte2 = 53")", "select * from multifec where cpte2 = 53"},
        {R"("SELECT * FROM x LIMIT 10")", "SELECT * FROM multifec"},
        {R"("SELECT * FROM x WHERE Débit > 0 LIMIT 10")",
         "SELECT * FROM multifec WHERE Débit > 0 LIMIT 10"},
        {R"~("SELECT COUNT(*)")~", "SELECT COUNT(*) FROM multifec"},
        {R"("SELECT * WHERE Débit > 0")", "SELECT *  FROM multifec WHERE Débit > 0"},
        // A keyword inside an SQL text counts: the text loses its end.
        {R"("SELECT * FROM t WHERE EcritureLib LIKE '%from%'")",
         "SELECT * FROM multifec WHERE EcritureLib LIKE '%from multifec"},
        // Whole words only; an accented letter is a letter; two spaces make no keyword.
        {R"("SELECT * FROM t WHERE CompteLib = 'éfrom' AND x = 'fromage' GROUP  BY a")",
         "SELECT * FROM multifec WHERE CompteLib = 'éfrom' AND x = 'fromage' GROUP  BY a"},
        {R"("SELECT CompteNum, SUM(Débit) FROM t group by CompteNum order by 1")",
         "SELECT CompteNum, SUM(Débit) FROM multifec group by CompteNum order by 1"},
        {R"("SELECT * FROM t WHERE Débit > ###Seuil###")",
         "SELECT * FROM multifec WHERE Débit > 1000"},
        {R"("SELECT * FROM t WHERE CompteNum LIKE '###Compte###%'")",
         "SELECT * FROM multifec WHERE CompteNum LIKE '401%'"},
        {R"("SELECT * FROM t WHERE CompteLib = ###Nom###")",
         "SELECT * FROM multifec WHERE CompteLib = \"Dupont\""},
        // Two marks in a row, and marks that do not pair on one line.
        {R"("SELECT ###Seuil### + ###Compte### FROM t")", "SELECT 1000 + 401 FROM multifec"},
        {"\"SELECT '###Seuil' FROM t WHERE a = '\n###'\"",
         "SELECT '###Seuil' FROM multifec WHERE a = '\n###'"},
        {R"("WITH a AS (SELECT 1) SELECT * FROM a")",
         "ERREUR Erreur : La clause SELECT est manquante dans la requête SQL."},
        {"\"-- liste\nSELECT * FROM a\"",
         "ERREUR Erreur : La clause SELECT est manquante dans la requête SQL."},
        {R"("SELECT * FROM t WHERE a = ###Inconnu###")",
         "ERREUR Erreur lors de l'évaluation de l'expression : Inconnu"},
        {R"("SELECT * FROM t WHERE a = ###Boum###")", "ERREUR Erreur lors de l'évaluation : panne"},
    };
    // The argument is printed on failure because the cases share one line and could not be told
    // apart otherwise.
    for (const auto& c : cases) EXPECT_EQ(rewrite(c.argument), c.expected) << c.argument;
}

TEST(SqlRewrite, AMarkThatKeepsProducingMarksStops) {
    // Each evaluation gives back the very mark it was asked to replace, so replacing until no mark
    // remains would never end. The rewriting has to give up with an error instead.
    MarkEvaluator loop = [](std::u32string_view) {
        return EvalResult{Value(Text(U"###x###")), 0, false};
    };
    CallResult r = traitement_requete(U"\"SELECT ###x### FROM t\"", loop);
    EXPECT_TRUE(r.error);
}

// ---- The virtual table against the plain copy ---------------------------------------------

std::string describe(const Cell& c) {
    // The prefix keeps kinds apart when the contents look alike: the text 5 gives "T:5" and the
    // whole number 5 gives "I:5". A missing cell gives "NULL", which no text can imitate, since
    // texts start with "T:".
    switch (c.kind) {
    case CellKind::Missing:
        return "NULL";
    case CellKind::String:
        return "T:" + std::string(c.text);
    case CellKind::Number: {
        uint64_t bits;
        // Adding the bit pattern makes the comparison exact. 0.0 and -0.0 are equal under ==, yet
        // their bits read 0 and 9223372036854775808; a sum that differs only in its last bit, as
        // when lines are added in another order, is caught too. memcpy reads the bits without
        // breaking the aliasing rules.
        std::memcpy(&bits, &c.number, sizeof bits);
        return "R:" + double_text_form(c.number) + "/" + std::to_string(bits);
    }
    case CellKind::Whole:
        return "I:" + std::to_string(c.whole);
    default:
        return "D:" + std::to_string(c.date);
    }
}

// The result as text, cell by cell with its kind, so that two results compare exactly.
std::string run_both_ways(const FecTable& table, const std::string& query, SqlSource source) {
    // One call runs the query against one source only; callers call it twice and compare. Failures
    // come back as text rather than as a test failure: "ouverture : " when the database can't be
    // opened, "erreur : " when the query fails.
    std::string error;
    sqlite3* db = open_query_database(table, source, error);
    if (!db) return "ouverture : " + error;
    SqlResult r = run_query(db, query);
    // The connection is closed before the outcome is examined, so the failure path closes it as
    // well. The result table is read afterwards and must not depend on the connection.
    sqlite3_close(db);
    if (!r.table) return "erreur : " + r.error;
    std::string out;
    // Column names come first, on a line of their own, so a result has one line end more than it
    // has rows. The callers' minimum counts rely on this.
    for (const Column& c : r.table->columns()) out += c.name() + "|";
    out += "\n";
    // Rows are written in the order received, without sorting, so the two sources must agree on
    // the order of lines even for queries that have no ORDER BY.
    for (size_t row = 0; row < r.table->rows(); ++row) {
        for (const Column& c : r.table->columns()) out += describe(c.cell(row)) + "|";
        out += "\n";
    }
    return out;
}

// expect_same_results runs each of these with both sources and also requires at least one row from
// each. A query added here must therefore find something in the real files, both in the three-file
// test and in the one that reloads an export.
const char* const audit_queries[] = {
    // Balance by account class.
    "SELECT Cpte1, SUM(Débit), SUM(Crédit), SUM(Solde) FROM multifec GROUP BY Cpte1",
    "SELECT Cpte2, COUNT(*), SUM(Solde) AS s FROM multifec GROUP BY Cpte2 HAVING s <> 0",
    // Entries of one journal on one day; dates compared as texts.
    "SELECT * FROM multifec WHERE JournalCode = 'bq' AND EcritureDateComptable = '28/02/2023'",
    "SELECT EcritureNum, CompteNum, Débit FROM multifec WHERE EcritureDateComptable >= "
    "'15/06/2022' AND EcritureDateComptable < '20/06/2022' ORDER BY rowid",
    // Lines over a threshold, with the threshold as a number and as a text.
    "SELECT SIREN_FEC, EcritureNum, Débit FROM multifec WHERE Débit > 1000",
    "SELECT SIREN_FEC, EcritureNum, Débit FROM multifec WHERE Débit > '1000'",
    "SELECT EcritureNum, Crédit FROM multifec WHERE Crédit >= '2500.5' AND Crédit <= 99999",
    "SELECT EcritureNum, Débit FROM multifec WHERE Débit = '0'",
    "SELECT EcritureNum FROM multifec WHERE Débit < 'abc'",
    // Cash accounts with a credit balance.
    "SELECT CompteNum, EcritureDateComptable, SUM(Solde) AS s FROM multifec WHERE Cpte2 IN (51, "
    "53) GROUP BY 1, 2 HAVING s < 0",
    "SELECT CompteNum, EcritureDateComptable, SUM(Solde) FROM multifec WHERE Cpte2 = '53' "
    "GROUP BY CompteNum, EcritureDateComptable ORDER BY 1, 2",
    // Texts: LIKE, a number compared with a text column, ranges and collations.
    "SELECT CompteNum, CompteLib FROM multifec WHERE CompteNum LIKE '401%'",
    "SELECT COUNT(*) FROM multifec WHERE CompteNum = 401",
    "SELECT COUNT(*) FROM multifec WHERE CompteNum >= '4' AND CompteNum < '5'",
    "SELECT COUNT(*) FROM multifec WHERE JournalCode = 've' COLLATE NOCASE",
    "SELECT COUNT(*) FROM multifec WHERE CompteAuxNum IS NULL",
    "SELECT COUNT(*) FROM multifec WHERE JournalCode = NULL",
    "SELECT COUNT(*), SUM(EcritureTxTVA), MAX(EcritureTxTVA) FROM multifec WHERE EcritureTxTVA "
    "IS NULL OR EcritureTxTVA > 0.1",
    "SELECT Cpte3, NumJourSemValidDate, COUNT(*) FROM multifec WHERE Cpte3 BETWEEN 400 AND 45E1 "
    "AND (NumJourSemValidDate > 2.5 OR NumJourSemValidDate IS NULL) GROUP BY 1, 2",
    "SELECT typeof(Débit), typeof(Cpte6), typeof(CompteNum), typeof(PièceDate), COUNT(*) FROM "
    "multifec GROUP BY 1, 2, 3, 4",
    "SELECT rowid, * FROM multifec WHERE rowid IN (1, 2, 3000, 5000)",
    // Orders the virtual table serves itself: NULLs first going up, last going down.
    "SELECT CompteAuxNum, CompteNum FROM multifec ORDER BY CompteAuxNum DESC, CompteNum",
    "SELECT EcritureTxTVA, Cpte3 FROM multifec ORDER BY EcritureTxTVA, Cpte3 DESC",
    "SELECT DateLet, Solde FROM multifec WHERE Solde > 100 ORDER BY DateLet, Solde",
    "SELECT JournalCode, COUNT(*), SUM(Débit) FROM multifec GROUP BY JournalCode ORDER BY 3 DESC",
    "SELECT DISTINCT CompteNum FROM multifec",
    // Cells of every kind, some missing, handed over in an order the table serves.
    "SELECT NumJourSemValidDate, EcritureTxTVA, CompteAuxNum, Cpte3, rowid FROM multifec ORDER "
    "BY CompteNum DESC",
    "SELECT CompteNum, Débit FROM multifec WHERE CompteNum IN ('40100000', '60100000', "
    "'512000000', '70100000') ORDER BY Débit DESC, CompteNum",
    "SELECT CompteNum FROM multifec ORDER BY CompteNum COLLATE NOCASE DESC, Cpte1",
};

struct SqlRealFilesTest : FecTest {
    void SetUp() override {
        // The override hides the base set-up, so it has to be called by hand, before the
        // requirement on the real files is checked.
        FecTest::SetUp();
        ORV_REQUIRE_REAL_FECS();
    }
    // The version is pasted into the formula unchanged, so it must bring its own double quotes, as
    // the default does.
    void load(const std::string& name, const std::string& version = "\"v1\"") {
        // rfind with position 0 returns 0 only when the text starts with the prefix, which leaves
        // the line count after it free. A failed ASSERT returns from this helper alone; the
        // calling test carries on.
        ASSERT_EQ(
            outcome("FEC_CHARGER[\"" + (shared_fixtures() / name).string() + "\";" + version + "]")
                .rfind("FEC importé avec succès", 0),
            0u);
    }
    void expect_same_results() {
        std::string empty;
        for (const char* q : audit_queries) {
            std::string vt = run_both_ways(table(), q, SqlSource::virtual_table);
            std::string copy = run_both_ways(table(), q, SqlSource::plain_copy);
            EXPECT_EQ(vt, copy) << q;
            // With this environment variable set, both full results of a differing query are
            // written out, to be compared with an outside tool.
            if (vt != copy && std::getenv("ORVANE_SQL_DUMP")) {
                write_file("/tmp/vt.txt", vt);
                write_file("/tmp/copy.txt", copy);
            }
            // The same SQL error from both sources would pass the equality above, so an error text
            // is refused separately.
            EXPECT_EQ(vt.rfind("erreur", 0), std::string::npos) << q << "\n" << vt;
            // The header alone gives one line end, so fewer than two means no row was found. Such
            // queries are gathered and reported together after the loop instead of one at a time.
            if (std::count(vt.begin(), vt.end(), '\n') < 2) empty += std::string(q) + "\n";
        }
        // The comparison means something only if the queries find lines.
        EXPECT_EQ(empty, "");
    }
};

TEST_F(SqlRealFilesTest, VirtualTableGivesThePlainCopysResultsOnTheAcceptedFiles) {
    load("000000000FEC20231231.txt");
    load("111111111FEC20221231.TXT");
    load("123456789FEC20500930.txt");
    expect_same_results();
}

TEST_F(SqlRealFilesTest, ExportsWithMarksAreTheSameFilesBothWays) {
    load("000000000FEC20231231.txt");
    load("111111111FEC20221231.TXT");
    load("123456789FEC20500930.txt");
    // With this value ###Seuil### becomes 1000. The second query divides it inside SQL quotes, so
    // Crédit is compared with a text; in the third, ###3+4### becomes 7.
    variables.set(U"Seuil", Value(BigInt(1000)));
    // Marks go through the real formula evaluator here, with the fixture's variables and functions
    // and a context built anew for each mark. The lambda captures this, so it must not outlive the
    // test.
    MarkEvaluator evaluate = [this](std::u32string_view e) {
        Context ctx = context();
        return evaluate_expression(ctx, e, variables, functions);
    };
    const char* const queries[] = {
        R"("SELECT SIREN_FEC, EcritureNum, CompteNum, Débit FROM fec WHERE Débit > ###Seuil###")",
        R"("SELECT * FROM fec WHERE Crédit >= '###Seuil / 2###' ORDER BY CompteNum, Crédit")",
        R"("SELECT Cpte1, SUM(Solde) FROM fec WHERE Cpte1 < ###3+4### GROUP BY Cpte1")",
        (R"("select CompteNum, EcritureDateComptable, sum(Solde) as s from x where cpte2 = 53 )"
         R"(group by CompteNum, EcritureDateComptable having s < 0")"),
    };
    for (const char* q : queries) {
        // Leaves the source to the default argument, while the second export names the plain copy.
        // Separate file names keep the second from replacing the first.
        SqlExportOutcome a = fec_sql_export(table(), from_utf8(q), "Exports/vt.TXT", evaluate);
        SqlExportOutcome b = fec_sql_export(table(), from_utf8(q), "Exports/copy.TXT", evaluate,
                                            SqlSource::plain_copy);
        // Both exports must have succeeded before their files are read; otherwise the comparison
        // below would have no meaning.
        ASSERT_TRUE(a.ok && b.ok) << q << to_utf8(a.message) << to_utf8(b.message);
        const std::string written = read_file("Exports/vt.TXT");
        EXPECT_EQ(written, read_file("Exports/copy.TXT")) << q;
        // More than one line end means at least one row under the header, so two files holding
        // only a header don't count as agreement.
        EXPECT_GT(std::count(written.begin(), written.end(), '\n'), 1) << q;
    }
}

TEST_F(SqlRealFilesTest, SelectiveQueriesAreNarrowedByTheVirtualTable) {
    load("123456789FEC20500930.txt");
    std::string error;
    sqlite3* db = open_query_database(table(), SqlSource::virtual_table, error);
    ASSERT_TRUE(db) << error;
    // EXPLAIN QUERY PLAN describes the chosen plan without running the SELECT. Equal results can't
    // show whether the virtual table took part in the filtering; the plan can.
    SqlResult plan = run_query(db, "EXPLAIN QUERY PLAN SELECT * FROM multifec WHERE CompteNum = "
                                   "'401000' AND Débit > 10 AND Cpte2 <= 53");
    // Closed before the next ASSERT, which would leave the test at once and skip the close.
    sqlite3_close(db);
    ASSERT_TRUE(plan.table) << plan.error;
    // SQLite puts the readable description in the last column of the plan. The number after INDEX
    // is the one the virtual table chose when planning, and only the text up to the colon is
    // compared, so the details behind it may vary.
    const Column& detail = plan.table->columns().back();
    EXPECT_EQ(std::string(detail.cell(0).text).rfind("SCAN multifec VIRTUAL TABLE INDEX 3:", 0), 0u)
        << detail.cell(0).text;
}

TEST_F(SqlRealFilesTest, MixedColumnsAfterReloadingAnExportGiveTheSameResults) {
    load("000000000FEC20231231.txt");
    ASSERT_EQ(outcome("FEC_EXPORT[\"tout\"]"), "FEC_EXPORT : données FEC exportées avec succès.");
    // The export is loaded on top of the lines it came from: rows 1 to 2102 are the first load,
    // and the reloaded ones start at 2103.
    ASSERT_EQ(outcome("MULTIFEC_CHARGER[\"Exports/tout\"]"),
              "MULTIFEC_CHARGER : MULTIFEC chargé avec succès : 2102 lignes ajoutées.");
    // The test rests on these two columns holding more than one kind of cell. If a reload gave
    // uniform columns, the comparisons below would still pass but prove nothing about mixed ones.
    ASSERT_TRUE(table().find("EcritureDateComptable")->mixed());
    ASSERT_TRUE(table().find("MtTVA")->mixed());
    // Runs the whole query list again, now with mixed columns in the filters, groups and orders.
    expect_same_results();
    // The mixed columns as they reach SQLite: text dates beside calendar dates as texts, amounts
    // beside their reloaded texts as numbers.
    EXPECT_EQ(run_both_ways(table(),
                            "SELECT DISTINCT typeof(MtTVA), typeof(EcritureDateComptable) FROM "
                            "multifec ORDER BY 1, 2",
                            SqlSource::virtual_table),
              "typeof(MtTVA)|typeof(EcritureDateComptable)|\nT:real|T:text|\n");
    // Row 1 is the first line of the original load and row 2103 = 2102 + 1 its reloaded copy. The
    // same day thus shows in two spellings: a calendar date is handed over as 31/01/2023, while
    // the reloaded text keeps the spelling of the export.
    EXPECT_EQ(run_both_ways(table(),
                            "SELECT EcritureDateComptable FROM multifec WHERE rowid IN (1, 2103)",
                            SqlSource::virtual_table),
              "EcritureDateComptable|\nT:31/01/2023|\nT:2023-01-31 00:00:00.000000|\n");
}

// ---- Through the formula language ----------------------------------------------------------

struct SqlExportTest : FecTest {
    void load_small() {
        // Two balanced entries: 100 + 20 against 120, then 1500 against 1500. Only account 530000
        // has a debit above 500 and only it starts with 53; the tests below count on both.
        write_file(
            "123456789FEC20231231.txt",
            fec_text(
                {fec_line("1", "20230105", "607000", "100,00", "0,00"),
                 fec_line("1", "20230105", "445660", "20,00", "0,00"),
                 fec_line("1", "20230105", "401000", "0,00", "120,00"),
                 fec_line("2", "20230106", "530000", "1500,00", "0,00", "20231231", "", "CA"),
                 fec_line("2", "20230106", "706000", "0,00", "1500,00", "20231231", "", "CA")}));
        ASSERT_EQ(outcome("FEC_CHARGER[\"123456789FEC20231231.txt\";\"v1\"]"),
                  "FEC importé avec succès (5 lignes ajoutées à MULTIFEC).");
    }
};

TEST_F(SqlExportTest, WritesTheResultWithSqliteColumnNames) {
    // The mark gives 50*10 = 500, which only the 1500 debit of account 530000 exceeds. Its group
    // has a single line, so the bare Débit - Crédit can come from no other line: 1500 - 0.
    load_small();
    EXPECT_EQ(outcome(R"(FEC_SQL_EXPORT["SELECT CompteNum, SUM(Débit), Débit - Crédit AS s FROM )"
                      R"(x WHERE Débit > ###50*10### GROUP BY CompteNum";"res"])"),
              "FEC_SQL_EXPORT : requête SQL exécutée.");
    // The literal is cut after \xe9 because a hex escape takes in all the hex digits that follow,
    // and the b of "bit" is one. The byte itself is é in Latin-1.
    EXPECT_EQ(read_file("Exports/res.TXT"), "CompteNum;SUM(D\xe9"
                                            "bit);s\r\n530000;1500.0;1500.0\r\n");
}

TEST_F(SqlExportTest, FileIsLatin1AndAnEmptyResultGivesTheHeaderAlone) {
    load_small();
    EXPECT_EQ(outcome(R"(FEC_SQL_EXPORT["select Débit from fec where cpte2 = 99";"vide"])"),
              "FEC_SQL_EXPORT : requête SQL exécutée.");
    EXPECT_EQ(read_file("Exports/vide.TXT"), "D\xe9"
                                             "bit\r\n");
    EXPECT_EQ(outcome(R"(FEC_SQL_EXPORT["select * from fec where cpte2 = 53 LIMIT 0";"lim"])"),
              "FEC_SQL_EXPORT : requête SQL exécutée.");
    // The LIMIT after WHERE stays.
    const std::string lim = read_file("Exports/lim.TXT");
    // One line end is the header alone. Had the LIMIT 0 been dropped, the line of account 530000
    // would have added a second.
    EXPECT_EQ(std::count(lim.begin(), lim.end(), '\n'), 1);
}

TEST_F(SqlExportTest, FailuresInTheOrderOfTheSteps) {
    // The query is checked before the table is.
    EXPECT_EQ(outcome(R"(FEC_SQL_EXPORT["WITH a AS (SELECT 1) SELECT * FROM a";"r"])"),
              "Erreur : La clause SELECT est manquante dans la requête SQL.");
    // This query is well formed, so the empty table is now what stops it.
    EXPECT_EQ(outcome(R"(FEC_SQL_EXPORT["SELECT * FROM x";"r"])")
                  .rfind("Erreur : La table 'multifec' est vide", 0),
              0u);
    EXPECT_EQ(outcome(R"(FEC_SQL_EXPORT["SELECT * FROM x"])"),
              "Erreur : La fonction FEC_SQL_EXPORT nécessite deux arguments : requête et "
              "nom_fichier");
    EXPECT_EQ(outcome(R"(FEC_SQL_EXPORT["SELECT * FROM x";Inconnue])")
                  .rfind("Erreur résolution argument ", 0),
              0u);
    // From here on the table holds lines, so the failures below come from the query itself: an
    // unknown column, a mark that can't be evaluated, a second statement.
    load_small();
    EXPECT_EQ(outcome(R"(FEC_SQL_EXPORT["SELECT Montant FROM x";"r"])"),
              "Erreur : no such column: Montant aucun FEC chargé en mémoire. Commencez par "
              "charger un FEC avec FEC_CHARGER.");
    EXPECT_EQ(outcome(R"(FEC_SQL_EXPORT["SELECT * FROM x WHERE Débit > ###Inconnue###";"r"])"),
              "Erreur lors de l'évaluation de l'expression : Inconnue");
    EXPECT_EQ(outcome(R"(FEC_SQL_EXPORT["SELECT 1; DROP TABLE multifec";"r"])")
                  .rfind("Erreur : une seule instruction SQL est permise", 0),
              0u);
    // The failing calls that give a file name all use "r", so one check at the end shows that none
    // of them left a file behind.
    EXPECT_FALSE(std::filesystem::exists("Exports/r.TXT"));
    // The table is left as it was.
    EXPECT_EQ(table().rows(), 5u);
}

} // namespace

namespace {

// Lines served in an order of the virtual table's own, over several blocks of lines read ahead:
// accounts spread over the file, amounts, auxiliary accounts and validation dates sometimes
// empty.
struct SqlOrderTest : SqlExportTest {
    void load_spread_lines() {
        std::vector<std::string> lines;
        for (int k = 0; k < 1200; ++k) {
            // Every seventh amount is empty; the others run from 0,5 to 96,5 and repeat, so k =
            // 100 gives 3,5. Repeated amounts create ties that an order on Débit has to settle as
            // the plain copy does.
            const std::string amount = k % 7 == 0 ? "" : std::to_string(k % 97) + "," + "5";
            // Validation dates run from 10 to 26 December, 17 days in a row, so each day of the
            // week occurs; every eleventh line has none.
            const std::string valid = k % 11 == 0 ? "" : "202312" + std::to_string(10 + k % 17);
            // 37 and 23 share no factor, so the accounts cover all 23 values from 401000 to 401022
            // and neighbouring lines lie far apart: k = 0, 1, 2 give 401000, 401014, 401005.
            // Serving them by account means jumping about the file.
            std::string line =
                fec_line(std::to_string(k / 2 + 1), "202301" + std::to_string(10 + k % 19),
                         std::to_string(401000 + (k * 37) % 23), amount, "0,00", valid);
            // Every fifth line gets one of AUX0, AUX1 or AUX2. The three tabs before the P are
            // replaced by three tabs with the text after the first, so an empty field is filled
            // and the number of fields stays the same. If the pattern were not found, replace
            // would throw std::out_of_range.
            if (k % 5 == 0)
                line.replace(line.find("\t\t\tP"), 3, "\tAUX" + std::to_string(k % 3) + "\t\tP");
            lines.push_back(line);
        }
        write_file("123456789FEC20231231.txt", fec_text(lines));
        ASSERT_EQ(outcome("FEC_CHARGER[\"123456789FEC20231231.txt\";\"v1\"]"),
                  "FEC importé avec succès (1200 lignes ajoutées à MULTIFEC).");
    }
    void expect_plain_copys_results(const char* query, long at_least) {
        // The minimum counts line ends, header included. It also catches a query that fails alike
        // on both sides, since the equality alone would accept that.
        const std::string vt = run_both_ways(table(), query, SqlSource::virtual_table);
        EXPECT_EQ(vt, run_both_ways(table(), query, SqlSource::plain_copy)) << query;
        EXPECT_GE(std::count(vt.begin(), vt.end(), '\n'), at_least) << query << "\n" << vt;
    }
};

TEST_F(SqlOrderTest, LinesServedInOrderGiveThePlainCopysResults) {
    load_spread_lines();
    // 21 is a floor and not an exact count: the grouped query, the shortest of the three, has 23
    // accounts and a header, so 24 lines.
    for (const char* q :
         {"SELECT CompteNum, COUNT(*), SUM(Débit), SUM(Crédit), SUM(Solde) FROM multifec GROUP "
          "BY CompteNum",
          "SELECT CompteAuxNum, Débit, Cpte3, EcritureDateComptable, rowid FROM multifec ORDER BY "
          "CompteNum DESC, Débit",
          "SELECT Débit, CompteAuxNum FROM multifec WHERE CompteNum >= '401010' ORDER BY "
          "CompteAuxNum, EcritureDateComptable DESC"})
        expect_plain_copys_results(q, 21);
}

// Every order the table serves itself, compared with a real table: up and down, NULLs first
// going up and last going down, several terms, with constraints, a LIMIT of a few lines or of
// many, groups and DISTINCT; more columns than the cells placed in the cursor's order hold, the
// others read ahead.
TEST_F(SqlOrderTest, EveryServedOrderGivesThePlainCopysResults) {
    load_spread_lines();
    // The minimums follow from load_spread_lines. Grouping by CompteAuxNum gives three codes, the
    // empty group and a header: 5. Grouping by weekday gives seven days, the empty group and a
    // header: 9, as the accounts all share the Cpte3 401. A LIMIT gives its own count plus one.
    const struct {
        const char* query;
        long at_least; // lines of the result, its header included
    } cases[] = {
        {"SELECT CompteNum, Débit, Crédit, Solde, Cpte3, NumJourSemValidDate, CompteAuxNum, "
         "EcritureNum, rowid FROM multifec ORDER BY CompteNum, Débit DESC",
         1201},
        {"SELECT NumJourSemValidDate, Débit, CompteAuxNum FROM multifec ORDER BY "
         "NumJourSemValidDate DESC, CompteAuxNum",
         1201},
        {"SELECT Débit, COUNT(*), SUM(Solde) FROM multifec GROUP BY Débit ORDER BY Débit DESC", 90},
        {"SELECT CompteAuxNum, COUNT(*), SUM(Débit), TOTAL(Solde) FROM multifec GROUP BY "
         "CompteAuxNum",
         5},
        {"SELECT DISTINCT CompteNum, CompteAuxNum FROM multifec ORDER BY CompteNum DESC, "
         "CompteAuxNum",
         40},
        {"SELECT DISTINCT CompteAuxNum FROM multifec", 5},
        {"SELECT * FROM multifec ORDER BY CompteAuxNum DESC, CompteNum LIMIT 37", 38},
        {"SELECT CompteNum, Débit, Solde, rowid FROM multifec ORDER BY CompteNum, Débit LIMIT 400 "
         "OFFSET 300",
         401},
        {"SELECT CompteNum, Débit, rowid FROM multifec WHERE Débit >= 10 ORDER BY CompteNum DESC "
         "LIMIT 50 OFFSET 20",
         51},
        {"SELECT Cpte3, NumJourSemValidDate, SUM(Débit) FROM multifec WHERE CompteNum < '401015' "
         "GROUP BY Cpte3, NumJourSemValidDate ORDER BY 2 DESC, 1",
         9},
        {"SELECT CompteNum, MIN(Débit), MAX(Débit) FROM multifec WHERE CompteAuxNum IS NULL GROUP "
         "BY CompteNum ORDER BY CompteNum DESC",
         24},
    };
    for (const auto& c : cases) expect_plain_copys_results(c.query, c.at_least);
}

} // namespace
