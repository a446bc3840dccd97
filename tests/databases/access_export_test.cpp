/*
 * Tests the export of Access queries to a text file and a workbook, first from end to end and then
 * piece by piece. The fixture builds a private folder with sample databases, an ODBC driver
 * registration and a settings file; its tests evaluate a call and inspect the files left there.
 * Workbooks are read back by a Python script that returns JSON, so the writer is not checked by
 * its own code. The tests without the fixture call the table, workbook, pattern and connection
 * helpers directly and need no driver.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "base/unicode.h"
#include "databases/detail/access_export.h"
#include "databases/detail/odbc_query.h"
#include "databases/detail/result_table.h"
#include "databases/detail/shell_pattern.h"
#include "support/evaluator.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using orv::Cell;
using orv::DateTime;
using orv::from_utf8;
using orv::ResultTable;
using orv::to_utf8;

// Set by the build to the folder that holds read_workbook.py.
const fs::path here = ORVANE_TEST_SOURCES;

json read_workbook(const fs::path& xlsx) {
    ProgramRun r =
        run_program({"/usr/bin/python3", (here / "read_workbook.py").string(), xlsx.string()});
    // Records a failed script together with its error output but goes on. If the script printed no
    // JSON, the parse below throws and the test fails there.
    EXPECT_EQ(r.status, 0) << r.err;
    return json::parse(r.out);
}

// Text after the last line break is dropped, so the counts below rely on the file ending with one.
// A line break inside a quoted field would also split it.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
        out.push_back(text.substr(start, nl - start));
    return out;
}

// Where Debian puts the MDB Tools driver for this machine's architecture.
std::string mdb_driver() {
    // With an error code, a folder that can't be read gives an empty loop instead of an exception.
    std::error_code ec;
    for (const auto& arch : fs::directory_iterator("/usr/lib", ec)) {
        fs::path candidate = arch.path() / "odbc" / "libmdbodbc.so";
        if (fs::exists(candidate, ec)) return candidate.string();
    }
    // The empty string means no driver was found; SetUp() stops on it with a clear message.
    return "";
}

// The MDB Tools driver registered, in a private odbcinst.ini, under the name the connection
// string uses, and under a second name that only the settings know.
struct AccessExportTest : TempDirTest {
    // Each test gets its own evaluator. Its session root is what relative paths in the calls are
    // resolved against, and its frontend keeps the last line displayed.
    orv::Evaluator ev;
    void SetUp() override {
        // Comes first, since everything below is built under dir.
        TempDirTest::SetUp();
        ORV_REQUIRE_SHARED_FIXTURES("access/ASampleDatabase.accdb", "access/DateTestDatabase.mdb");
        ev.session.root = dir;
        fs::create_directories(dir / "odbc");
        const std::string driver = mdb_driver();
        ASSERT_FALSE(driver.empty()) << "odbc-mdbtools n'est pas installé";
        // The section name is what a connection string gives as DRIVER. Both names lead to the
        // same library, so a test can change the setting and still reach a working driver.
        write_file(dir / "odbc" / "odbcinst.ini",
                   "[Microsoft Access Driver (*.mdb, *.accdb)]\nDriver = " + driver +
                       "\n\n[Pilote MDB de test]\nDriver = " + driver + "\n");
        // unixODBC looks for odbcinst.ini in the folder named by this variable, so the
        // registration on the machine itself is left alone. It has to be set before the first
        // connection.
        setenv("ODBCSYSINI", (dir / "odbc").c_str(), 1);
        // Starts from empty settings, so that nothing set by an earlier test in the same process
        // remains in force.
        settings("");
        fs::create_directories(dir / "Exports");
        fs::create_directories(dir / "bases");
        // The copies are chosen for name matching: two client files that differ in the case of the
        // name and the extension, a third .accdb file without the queried table, and one .mdb file
        // that the folder variant must ignore. A "*" therefore finds three databases.
        fs::copy_file(shared_fixture("access") / "ASampleDatabase.accdb",
                      dir / "bases" / "Clients 2023.accdb");
        fs::copy_file(shared_fixture("access") / "ASampleDatabase.accdb",
                      dir / "bases" / "clients 2024.ACCDB");
        fs::copy_file(shared_fixture("access") / "DateTestDatabase.mdb",
                      dir / "bases" / "dates.accdb");
        fs::copy_file(shared_fixture("access") / "ASampleDatabase.accdb",
                      dir / "bases" / "autre.mdb");
    }
    // May be called again during a test: the failure rows below change the file between two calls
    // on the same evaluator and expect the new value to count.
    void settings(const std::string& toml) {
        write_file(dir / "orvane.toml", toml);
        setenv("ORVANE_CONFIG", (dir / "orvane.toml").c_str(), 1);
    }
    orv::EvalResult eval(const std::string& text) { return ev.eval(from_utf8(text)); }
    // A failure carries its message in the value, while a success puts its message on the
    // frontend, so the tests read both through this one function.
    std::string shown(const orv::EvalResult& r) const {
        if (r.error) return to_utf8(std::get<orv::Text>(r.value));
        return to_utf8(ev.frontend.line);
    }
    std::vector<fs::path> exports() const {
        std::vector<fs::path> found;
        for (const auto& e : fs::directory_iterator(dir / "Exports")) found.push_back(e.path());
        // A directory is listed in no particular order, so the paths are sorted to allow
        // comparison with a fixed list.
        std::sort(found.begin(), found.end());
        return found;
    }
};

const char* asset_header = "Asset No\tAsset Category\tMake\tModel\tDescription\tOwner\tSerial "
                           "No\tAcquired\tCost\tWarranty\tTax Scale\tSupplier No\tComments";
// The last tab is followed by nothing because the Comments field is empty. The date shows no time
// here although the workbook cell holds midnight.
const char* asset_first = "30050\tComputer Hardware\tGEO Rocket\t220ZX\tComputer\tSales\t344-667\t"
                          "1997-09-02\t1995.5\t12\tA\t44577\t";

TEST_F(AccessExportTest, OneDatabaseGivesTheTextFileAndTheWorkbook) {
    // No extension and backslashes: ".ACCDB" is added and the file found whatever its case.
    orv::EvalResult r =
        eval(R"(ACCDB_SQL_EXPORT["bases\Clients 2023";"SELECT * FROM [Asset Items]";"actifs"])");
    ASSERT_FALSE(r.error) << shown(r);
    EXPECT_EQ(shown(r), "Info : ACCDB_SQL_EXPORT : export SQL généré.");
    // Comparing the whole folder also shows that no temporary file stays behind.
    ASSERT_EQ(exports(),
              (std::vector<fs::path>{dir / "Exports/actifs.txt", dir / "Exports/actifs.xlsx"}));
    std::vector<std::string> text = lines(read_file(dir / "Exports/actifs.txt"));
    ASSERT_GT(text.size(), 2u);
    EXPECT_EQ(text[0], asset_header);
    EXPECT_EQ(text[1], asset_first);

    json wb = read_workbook(dir / "Exports/actifs.xlsx");
    EXPECT_EQ(wb["sheets"], json::array({"DONNEES", "SOURCE"}));
    // One workbook row for each line of text, the header included.
    EXPECT_EQ(wb["rows"].size(), text.size());
    EXPECT_EQ(wb["rows"][0][0], "Asset No");
    for (const json& h : wb["header"]) {
        EXPECT_TRUE(h["bold"].get<bool>());
        EXPECT_EQ(h["borders"], json::array({"thin", "thin", "thin", "thin"}));
        EXPECT_EQ(h["horizontal"], "center");
        EXPECT_EQ(h["vertical"], "top");
    }
    // Asset No is text in the database and stays text in the workbook, even though it looks like a
    // number. Cost and Warranty below are real numbers.
    EXPECT_EQ(wb["rows"][1][0], "30050");
    EXPECT_EQ(wb["rows"][1][7]["datetime"], "1997-09-02 00:00:00");
    EXPECT_EQ(wb["formats"][1][7], "yyyy-mm-dd hh:mm:ss");
    EXPECT_EQ(wb["rows"][1][8], 1995.5);
    EXPECT_EQ(wb["rows"][1][9], 12);
    // A missing value gives an empty cell and not an empty string.
    EXPECT_TRUE(wb["rows"][1][12].is_null());
    // The second sheet keeps the query that produced the data.
    EXPECT_EQ(wb["source"], "SELECT * FROM [Asset Items]");
}

TEST_F(AccessExportTest, NameRules) {
    const struct {
        const char* call;
        // A bare name goes to Exports, whereas a name with a folder part is resolved from the
        // session root, which is why bases\sortie ends up beside the databases.
        std::vector<std::string> files;
    } rows[] = {
        // A name that already ends in .txt still gets both extensions.
        {R"(ACCDB_SQL_EXPORT["bases/Clients 2023.accdb";"SELECT * FROM [Asset Items]";"a.txt"])",
         {"Exports/a.txt.txt", "Exports/a.txt.xlsx"}},
        {R"(ACCDB_SQL_EXPORT["bases/clients 2024.ACCDB";"SELECT * FROM [Asset Items]";"bases\sortie"])",
         {"bases/sortie.txt", "bases/sortie.xlsx"}},
    };
    for (const auto& row : rows) {
        orv::EvalResult r = eval(row.call);
        EXPECT_FALSE(r.error) << shown(r);
        for (const std::string& f : row.files) EXPECT_TRUE(fs::exists(dir / f)) << f;
    }
    // The extension is recognised whatever its case and kept as written, and backslashes become
    // slashes. Any other extension, such as .mdb, counts as part of the name, so .ACCDB is added
    // after it.
    EXPECT_EQ(to_utf8(orv::accdb_database_name(U"C:\\bases\\x.AcCdB")), "C:/bases/x.AcCdB");
    EXPECT_EQ(to_utf8(orv::accdb_database_name(U"x.mdb")), "x.mdb.ACCDB");
    EXPECT_EQ(to_utf8(orv::accdb_pattern(U"*")), "*.ACCDB");
}

TEST_F(AccessExportTest, EmptyResultWritesNothingAndStillSaysGenerated) {
    // The capture is ended before the first check that can fail, because GoogleTest prints its own
    // failures on the standard output too.
    testing::internal::CaptureStdout();
    orv::EvalResult r = eval(
        R"(ACCDB_SQL_EXPORT["bases/Clients 2023";"SELECT * FROM [Asset Items] WHERE [Asset No] = 'aucun'";"vide"])");
    // The diagnostic line goes to the standard output, whether traces are on or not.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Aucune donnée trouvée selon les critères spécifiés.\n");
    ASSERT_FALSE(r.error) << shown(r);
    EXPECT_EQ(shown(r), "Info : ACCDB_SQL_EXPORT : export SQL généré.");
    EXPECT_TRUE(exports().empty());
}

TEST_F(AccessExportTest, FailuresAreReportedAsFailuresAndWriteNothing) {
    // Several rows export to this very name, so a failing call that emptied, replaced or removed
    // the file would be noticed.
    write_file(dir / "Exports" / "ancien.txt", "avant");
    const struct {
        std::string settings;
        std::string call;
        std::string starts;
        // Searched for anywhere in the message, mostly to check the path without writing out the
        // temporary folder. An empty string is found in any text, so those rows rest on the start
        // alone.
        std::string holds;
    } rows[] = {
        {"", R"(ACCDB_SQL_EXPORT["bases/absente";"SELECT * FROM [Asset Items]";"ancien"])",
         "Erreur : ACCDB_SQL_EXPORT : la base ", "absente.ACCDB n'a pas pu être ouverte"},
        {"", R"(ACCDB_SQL_EXPORT["bases/Clients 2023";"SELECT * FROM PasDeTable";"ancien"])",
         "Erreur : ACCDB_SQL_EXPORT : la requête a échoué sur la base ", "Clients 2023.accdb"},
        {"Pilote_ODBC_Access = \"Pilote inconnu\"\n",
         R"(ACCDB_SQL_EXPORT["bases/Clients 2023";"SELECT * FROM [Asset Items]";"ancien"])",
         "Erreur : ACCDB_SQL_EXPORT : la base ", "n'a pas pu être ouverte"},
        {"", R"(ACCDB_SQL_EXPORT["bases/Clients 2023";"SELECT * FROM [Asset Items]";"manque/x"])",
         "Erreur : ACCDB_SQL_EXPORT : le dossier ", "manque n'existe pas"},
        {"", R"(ACCDB_DOSSIER_SQL_EXPORT["pas_de_dossier";"*";"SELECT 1";"x"])",
         "Erreur : ACCDB_DOSSIER_SQL_EXPORT : le dossier ", "ne peut pas être lu"},
        {"", R"(ACCDB_SQL_EXPORT["a";"b"])",
         "Erreur : La fonction ACCDB_SQL_EXPORT nécessite trois arguments : bdd_accdb, "
         "requete_sql et fichier_export",
         ""},
        {"", R"(ACCDB_DOSSIER_SQL_EXPORT["a";"b";"c"])",
         "Erreur : La fonction ACCDB_DOSSIER_SQL_EXPORT nécessite quatre arguments : "
         "chemin_dossier, bdd_accdb, requete_sql et fichier_export",
         ""},
        {"", R"(ACCDB_SQL_EXPORT["a";INCONNUE[1];"c"])",
         "Erreur résolution argument Erreur : Fonction non définie : INCONNUE de la fonction "
         "ACCDB_SQL_EXPORT",
         ""},
    };
    for (const auto& row : rows) {
        // Written again for each row, so the unknown driver of one row does not affect the next.
        settings(row.settings);
        orv::EvalResult r = eval(row.call);
        EXPECT_TRUE(r.error) << row.call;
        std::string text = shown(r);
        // rfind() with position 0 can only match at the start of the text, which makes this a
        // prefix test.
        EXPECT_EQ(text.rfind(row.starts, 0), 0u) << text;
        EXPECT_NE(text.find(row.holds), std::string::npos) << text;
        // The old file must be the only one, so no half export such as ancien.xlsx may appear.
        EXPECT_EQ(exports(), std::vector<fs::path>{dir / "Exports/ancien.txt"}) << row.call;
        EXPECT_EQ(read_file(dir / "Exports/ancien.txt"), "avant");
    }
}

TEST_F(AccessExportTest, DriverNameIsASetting) {
    // Uses the second name registered by the fixture. It reaches the driver only if the setting
    // replaces the default name.
    settings("Pilote_ODBC_Access = \"Pilote MDB de test\"\n");
    orv::EvalResult r = eval(
        R"(ACCDB_SQL_EXPORT["bases/Clients 2023";"SELECT [Asset No] FROM [Asset Items]";"p"])");
    ASSERT_FALSE(r.error) << shown(r);
    EXPECT_EQ(lines(read_file(dir / "Exports/p.txt"))[1], "30050");
}

TEST_F(AccessExportTest, FolderVariantStacksTheMatchingDatabases) {
    orv::EvalResult one =
        eval(R"(ACCDB_SQL_EXPORT["bases/Clients 2023";"SELECT * FROM [Asset Items]";"un"])");
    ASSERT_FALSE(one.error) << shown(one);
    // The number of data rows in one database, without the header line.
    size_t single = lines(read_file(dir / "Exports/un.txt")).size() - 1;

    // "CLIENTS*" matches both client databases whatever their case, and neither other file.
    orv::EvalResult r = eval(
        R"(ACCDB_DOSSIER_SQL_EXPORT["bases";"CLIENTS*";"SELECT * FROM [Asset Items]";"tous"])");
    ASSERT_FALSE(r.error) << shown(r);
    EXPECT_EQ(shown(r), "Info : ACCDB_DOSSIER_SQL_EXPORT : export SQL généré.");
    std::vector<std::string> text = lines(read_file(dir / "Exports/tous.txt"));
    EXPECT_EQ(text[0], asset_header);
    // The rows of both databases follow one another under a single header: with n rows in each,
    // the file has 2n + 1 lines.
    EXPECT_EQ(text.size() - 1, 2 * single);
    json wb = read_workbook(dir / "Exports/tous.xlsx");
    EXPECT_EQ(wb["rows"].size(), 2 * single + 1);

    // Without a wildcard, only the file of that very name.
    orv::EvalResult exact = eval(
        R"(ACCDB_DOSSIER_SQL_EXPORT["bases";"CLIENTS 2024";"SELECT * FROM [Asset Items]";"exact"])");
    ASSERT_FALSE(exact.error) << shown(exact);
    EXPECT_EQ(lines(read_file(dir / "Exports/exact.txt")).size() - 1, single);
}

TEST_F(AccessExportTest, FolderVariantGoesOnAfterAFailureAndSaysSo) {
    // The query fails on dates.accdb, which has no such table; the two others still give rows.
    orv::EvalResult r = eval(
        R"(ACCDB_DOSSIER_SQL_EXPORT["bases";"*";"SELECT [Asset No] FROM [Asset Items]";"partiel"])");
    // The call counts as a failure even though files are written, so a caller can't take a partial
    // export for a complete one.
    ASSERT_TRUE(r.error);
    std::string text = shown(r);
    // The total is 3 and not 4 because "*" becomes "*.ACCDB" and leaves autre.mdb out.
    EXPECT_EQ(text.rfind("Erreur : ACCDB_DOSSIER_SQL_EXPORT : 1 base sur 3 en échec, la première "
                         ": dates.accdb",
                         0),
              0u)
        << text;
    EXPECT_NE(text.find("l'export ne contient que les autres bases."), std::string::npos);
    EXPECT_TRUE(fs::exists(dir / "Exports/partiel.txt"));
    EXPECT_TRUE(fs::exists(dir / "Exports/partiel.xlsx"));
}

TEST_F(AccessExportTest, FolderVariantWithoutMatch) {
    orv::EvalResult r =
        eval(R"(ACCDB_DOSSIER_SQL_EXPORT["bases";"autre";"SELECT * FROM [Asset Items]";"rien"])");
    ASSERT_FALSE(r.error) << shown(r);
    // autre.mdb exists, but the pattern becomes autre.ACCDB and does not match it. Finding no
    // database is reported as information, not as an error.
    EXPECT_EQ(shown(r), "Info : Aucune base de données Access (*.accdb) comportant l'expression "
                        "autre.ACCDB trouvée dans le dossier sélectionné.");
    EXPECT_EQ(ev.frontend.kind, orv::DisplayUpdate::Kind::Info);
    EXPECT_TRUE(exports().empty());
}

// Needs no driver: the database is missing before any connection is tried.
TEST(AccessDiagnostics, MissingDatabaseLineGoesToStandardOutput) {
    const fs::path folder = fs::temp_directory_path() / "orvane-access-diagnostic";
    fs::create_directories(folder);
    orv::Evaluator ev;
    // The relative name in the call is resolved against this folder, which gives the full path
    // expected in the output.
    ev.session.root = folder;
    testing::internal::CaptureStdout();
    orv::EvalResult r = ev.eval(U"ACCDB_SQL_EXPORT[\"absente\";\"SELECT 1\";\"x\"]");
    std::string out = testing::internal::GetCapturedStdout();
    // Removed before the checks, so the folder does not remain when one of them fails.
    fs::remove_all(folder);
    EXPECT_TRUE(r.error);
    EXPECT_EQ(out, "Erreur lors de la récupération des données dans " +
                       (folder / "absente.ACCDB").string() + ": fichier introuvable\n");
}

TEST(AccessTableText, ValueForms) {
    ResultTable t;
    t.columns = {"entier", "trou", "réel", "jour", "heure", "vrai", "texte"};
    auto row = [](Cell a, Cell b, Cell c, Cell d, Cell e, Cell f, Cell g) {
        return std::vector<Cell>{a, b, c, d, e, f, g};
    };
    t.rows.push_back(row(std::int64_t{3}, std::int64_t{4}, 12.345, DateTime{2024, 12, 31},
                         DateTime{2024, 12, 31, 14, 30, 0}, true, std::string("a\tb")));
    t.rows.push_back(row(std::int64_t{-7}, std::monostate{}, 0.1, DateTime{2025, 1, 1},
                         DateTime{2025, 1, 1}, false, std::string("dit \"oui\"")));
    t.rows.push_back(row(std::int64_t{0}, std::int64_t{5}, 1e16, std::monostate{}, std::monostate{},
                         std::monostate{}, std::string("deux\nlignes")));
    // The form depends on the whole column. "trou" has a missing value, so its integers are
    // written 4.0 and 5.0, while "entier" keeps 3. The dates of "jour" are all at midnight and
    // lose their time; a single 14:30 in "heure" makes the whole column show one. Fields holding a
    // tab, a quote or a line break are quoted, with inner quotes doubled.
    EXPECT_EQ(orv::table_text(t),
              "entier\ttrou\tréel\tjour\theure\tvrai\ttexte\n"
              "3\t4.0\t12.345\t2024-12-31\t2024-12-31 14:30:00\tTrue\t\"a\tb\"\n"
              "-7\t\t0.1\t2025-01-01\t2025-01-01 00:00:00\tFalse\t\"dit "
              "\"\"oui\"\"\"\n"
              "0\t5.0\t1e+16\t\t\t\t\"deux\nlignes\"\n");
}

TEST(AccessTableText, ColumnUnionInOrderOfFirstAppearance) {
    ResultTable all;
    orv::append_result(all, ResultTable{{"a", "b"}, {{std::int64_t{1}, std::string("x")}}});
    // Values follow their column name, not their position: the 2 comes second in its row but
    // belongs to "a". The new column "c" goes after the existing ones, and the cells that a table
    // does not provide stay empty.
    orv::append_result(all, ResultTable{{"c", "a"}, {{std::string("y"), std::int64_t{2}}}});
    EXPECT_EQ(orv::table_text(all), "a\tb\tc\n1\tx\t\n2\t\ty\n");
}

TEST(AccessWorkbook, FractionsStoredRoundedToTwoDecimals) {
    fs::path tmp = fs::temp_directory_path() / "orvane-accdb-wb.xlsx";
    ResultTable t{{"v", "b"}, {{12.345, true}, {2.675, false}, {-0.005, std::monostate{}}}};
    // The returned value tests false when the workbook was written.
    ASSERT_FALSE(orv::write_access_workbook(t, "SELECT 'x'", tmp));
    json wb = read_workbook(tmp);
    fs::remove(tmp);
    // From the doubles' exact values: 12.345 lies just above the halfway point, 2.675 just below.
    EXPECT_EQ(wb["rows"][1][0], 12.35);
    // Rounding has to work on the exact value of the double. Multiplying 2.675 by 100 first gives
    // exactly 267.5 in floating point, which would round up to 2.68.
    EXPECT_EQ(wb["rows"][2][0], 2.67);
    // The double nearest to -0.005 lies slightly beyond the halfway point, so it rounds away from
    // zero.
    EXPECT_EQ(wb["rows"][3][0], -0.01);
    EXPECT_EQ(wb["rows"][1][1], true);
    EXPECT_EQ(wb["rows"][2][1], false);
    // The rounding is in the stored number itself and not in a display format.
    EXPECT_EQ(wb["formats"][1][0], "General");
    EXPECT_EQ(wb["source"], "SELECT 'x'");
}

TEST(ShellPattern, CaseInsensitiveWildcards) {
    // "*" matches any run of characters, even an empty one, and "?" exactly one, so client?.ACCDB
    // refuses client.accdb. An opening bracket that is never closed stands for itself. The pattern
    // must cover the whole name, which is why base2.accdb fails, and case is also ignored for
    // accented letters.
    const struct {
        const char32_t* pattern;
        const char32_t* name;
        bool match;
    } rows[] = {
        {U"*.ACCDB", U"base.accdb", true},
        {U"CLIENTS*.ACCDB", U"clients 2024.AcCdB", true},
        {U"client?.ACCDB", U"clients.accdb", true},
        {U"client?.ACCDB", U"client.accdb", false},
        {U"[ab]*.accdb", U"B1.accdb", true},
        {U"[!ab]*.accdb", U"b1.accdb", false},
        {U"[a-c]x.accdb", U"Bx.accdb", true},
        {U"[x.accdb", U"[x.accdb", true},
        {U"base.ACCDB", U"base2.accdb", false},
        {U"**a*b*.accdb", U"xxaYYbZ.accdb", true},
        {U"été*.accdb", U"ÉTÉ 2024.accdb", true},
    };
    for (const auto& row : rows)
        EXPECT_EQ(orv::shell_match_nocase(row.pattern, row.name), row.match)
            << to_utf8(row.pattern) << " / " << to_utf8(row.name);
}

TEST(AccessConnection, PathsCannotAddAttributes) {
    EXPECT_EQ(orv::access_connection_string("D", "/a/b.accdb"), "DRIVER={D};DBQ=/a/b.accdb;");
    // A semicolon separates attributes, so an unquoted path would end at /a/x and add a UID.
    // Braces keep the path as one value, and they are used only when needed.
    EXPECT_EQ(orv::access_connection_string("D", "/a/x;UID=y.accdb"),
              "DRIVER={D};DBQ={/a/x;UID=y.accdb};");
    // A closing brace would end the braced value early, so no connection string is returned at
    // all. The driver name, which is always in braces, follows the same rule.
    EXPECT_FALSE(orv::access_connection_string("D", "/a/x}.accdb"));
    EXPECT_FALSE(orv::access_connection_string("D};X={", "/a.accdb"));
}

} // namespace
