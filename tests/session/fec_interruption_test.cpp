// Stopping a calculation from the frontend: the evaluation ends with one message, and what the
// interrupted step would have changed stays as it was.

#include <gtest/gtest.h>

#include <map>

#include "fec/fec_test_support.h"
#include "session/session.h"

using namespace orv;

namespace {

// Says stop at the first report whose step begins with `stop_at`.
struct StoppingFrontend : ScriptedFrontend {
    std::u32string stop_at;
    std::vector<ProgressReport> reports;
    int ended = 0;
    bool report_progress(const ProgressReport& report) override {
        reports.push_back(report);
        return !stop_at.empty() && report.step.rfind(stop_at, 0) == 0;
    }
    void end_progress() override { ++ended; }
};

struct InterruptionTest : TempDirTest {
    Session session;
    StoppingFrontend frontend;

    void SetUp() override {
        TempDirTest::SetUp();
        session.root = dir;
        std::filesystem::create_directory("Exports");
    }
    std::string evaluate(const std::u32string& input) {
        frontend.input = input;
        frontend.line.clear();
        bouton_evaluer(session, frontend);
        return to_utf8(frontend.line);
    }
    std::map<std::string, std::string> exports() const {
        std::map<std::string, std::string> files;
        for (const auto& e : std::filesystem::directory_iterator(dir / "Exports"))
            files[e.path().filename().string()] = read_file(e.path());
        return files;
    }
};

const std::vector<std::string> first_entry = {
    fec_line("1", "20230105", "411000", "120,00", ""),
    fec_line("1", "20230105", "706000", "", "100,00"),
    fec_line("1", "20230105", "445710", "", "20,00"),
};
const std::vector<std::string> second_entry = {
    fec_line("7", "20230210", "607000", "50,00", ""),
    fec_line("7", "20230210", "401000", "", "50,00"),
};

} // namespace

TEST_F(InterruptionTest, AnInterruptedLoadLeavesTheEntriesAndTheExportsAsTheyWere) {
    write_file("123456789FEC20231231.txt", fec_text(first_entry));
    ASSERT_EQ(evaluate(U"FEC_CHARGER[\"123456789FEC20231231.txt\";\"v1\"]"),
              "Info : FEC importé avec succès (3 lignes ajoutées à MULTIFEC).");
    // The file changes under the same name: its outputs would replace the first load's.
    write_file("123456789FEC20231231.txt", fec_text(second_entry));
    const auto before = exports();
    ASSERT_EQ(before.size(), 2u);

    for (const char32_t* step : {U"Lecture du fichier", U"Colonnes calculées", U"Classeur"}) {
        SCOPED_TRACE(to_utf8(step));
        frontend.stop_at = step;
        frontend.reports.clear();
        EXPECT_EQ(evaluate(U"FEC_CHARGER[\"123456789FEC20231231.txt\";\"v2\"]"),
                  "Erreur : calcul interrompu par l'utilisateur.");
        EXPECT_EQ(frontend.kind, DisplayUpdate::Kind::Error);
        EXPECT_EQ(multifec_of(session.fec).rows(), 3u);
        EXPECT_EQ(exports(), before);
        ASSERT_FALSE(frontend.reports.empty());
        EXPECT_EQ(frontend.reports.back().step, step);
    }
    // Nothing stays stopped: the same load goes through once nobody asks to stop.
    frontend.stop_at.clear();
    EXPECT_EQ(evaluate(U"FEC_CHARGER[\"123456789FEC20231231.txt\";\"v2\"]"),
              "Info : FEC importé avec succès (2 lignes ajoutées à MULTIFEC).");
    EXPECT_EQ(multifec_of(session.fec).rows(), 5u);
    EXPECT_NE(exports(), before);
}

TEST_F(InterruptionTest, ALongLoopStopsAtATurnAndNamesIt) {
    frontend.stop_at = U"Tour";
    EXPECT_EQ(evaluate(U"BOUCLE_COMPTEUR[i;1;100000000;1;i*2]:1+1"),
              "Erreur : calcul interrompu par l'utilisateur.");
    ASSERT_FALSE(frontend.reports.empty());
    const ProgressReport& last = frontend.reports.back();
    EXPECT_EQ(last.step.substr(0, 5), U"Tour ");
    EXPECT_GT(last.share, 0.0);
    EXPECT_LT(last.share, 0.5);
    // Asked now and then, not at every turn.
    EXPECT_GE(last.seconds, 0.04);
    EXPECT_EQ(frontend.ended, 1);
    // The highlight goes and the buttons follow the error as after any other one.
    EXPECT_TRUE(frontend.highlight.empty());
}

// Even when a built-in catches the interrupted step's failure, the request ends with the stop.
TEST_F(InterruptionTest, TheStopWinsOverWhatCatchesTheFailure) {
    frontend.stop_at = U"Tour";
    EXPECT_EQ(
        evaluate(U"SI[BOUCLE_COMPTEUR[i;1;100000000;1;i]=\"\";1;2]:BOUCLE_COMPTEUR[j;1;3;1;j]"),
        "Erreur : calcul interrompu par l'utilisateur.");
}

// A query whose rows hold large cells: SQLite's handler counts instructions, and one instruction
// builds a whole cell. The stop is asked between rows, and inside the writing of a large cell.
TEST_F(InterruptionTest, AQueryOfLargeCellsStopsBetweenRowsAndInsideACell) {
    std::vector<std::string> lines;
    for (int k = 0; k < 40; ++k) lines.push_back(fec_line("1", "20230105", "411000", "1,00", ""));
    write_file("123456789FEC20231231.txt", fec_text(lines));
    ASSERT_NE(evaluate(U"FEC_CHARGER[\"123456789FEC20231231.txt\";\"v1\"]").find("succès"),
              std::string::npos);
    // Names only: a failure must not print a file of a hundred megabytes.
    auto names = [this] {
        std::vector<std::string> out;
        for (const auto& e : std::filesystem::directory_iterator(dir / "Exports"))
            out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    };
    const auto before = names();
    const struct {
        const char32_t* step;
        const char32_t* query;
    } cases[] = {
        {U"Requête SQL", U"SELECT zeroblob(8000000) || EcritureNum AS z"},
        {U"Export", U"SELECT zeroblob(120000000) AS z GROUP BY JournalCode"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(to_utf8(c.step));
        frontend.stop_at = c.step;
        frontend.reports.clear();
        EXPECT_EQ(evaluate(U"FEC_SQL_EXPORT[\"" + std::u32string(c.query) + U"\";\"grand\"]"),
                  "Erreur : calcul interrompu par l'utilisateur.");
        ASSERT_FALSE(frontend.reports.empty());
        EXPECT_EQ(frontend.reports.back().step, c.step);
        EXPECT_EQ(names(), before);
    }
}

TEST(ProgressCount, TurnsAreGroupedByThousands) {
    EXPECT_EQ(grouped_count(0), U"0");
    EXPECT_EQ(grouped_count(999), U"999");
    EXPECT_EQ(grouped_count(1234567), U"1 234 567");
    EXPECT_EQ(grouped_count(100000), U"100 000");
}
