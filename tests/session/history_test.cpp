#include <gtest/gtest.h>

#include "base/unicode.h"
#include "base/workspace_paths.h"
#include "engine/text_form.h"
#include "session/history.h"
#include "session/operations.h"
#include "support/session_fixture.h"
#include "workspace/journal.h"
#include "workspace/journal_reader.h"
#include "workspace/memory_registers.h"

using namespace orv;

namespace {

RequestRecord record(const char32_t* expression, const char32_t* line, const char32_t* journaled,
                     bool written = true) {
    return {expression, line, journaled, written, std::chrono::system_clock::now()};
}

std::vector<std::string> expressions(const std::vector<HistoryEntry>& entries) {
    std::vector<std::string> out;
    for (const HistoryEntry& e : entries) out.push_back(to_utf8(e.expression));
    return out;
}

} // namespace

TEST(History, TheJournalsLastEntriesOfThisRunAreShownOnceWithTheirTime) {
    const std::deque<RequestRecord> run = {record(U"3+3", U"Résultat : 6.0", U"6"),
                                           record(U"1/4", U"Résultat : 0.25", U"0,25", false),
                                           record(U"4+4", U"Résultat : 8.0", U"8")};
    const struct {
        const char* name;
        std::vector<JournalEntry> journal;
        std::vector<std::string> shown; // newest first
    } cases[] = {
        {"earlier runs, then this run's",
         {{U"1+1", U"2"}, {U"2+2", U"4"}, {U"3+3", U"6"}, {U"4+4", U"8"}},
         {"4+4", "1/4", "3+3", "2+2", "1+1"}},
        // The journal emptied in the middle of the run: what is left is this run's.
        {"journal emptied", {{U"4+4", U"8"}}, {"4+4", "1/4", "3+3"}},
        // Another writer's entry after this run's: nothing is taken as this run's.
        {"foreign last entry",
         {{U"3+3", U"6"}, {U"4+4", U"8"}, {U"9", U"9"}},
         {"4+4", "1/4", "3+3", "9", "4+4", "3+3"}},
        {"no journal", {}, {"4+4", "1/4", "3+3"}},
    };
    for (const auto& c : cases) {
        const auto entries = merge_history(c.journal, run);
        EXPECT_EQ(expressions(entries), c.shown) << c.name;
        for (const HistoryEntry& e : entries) {
            // This run's requests carry their time and result line; earlier ones neither.
            const bool this_run = !e.time.empty();
            EXPECT_EQ(this_run, e.result.starts_with(U"Résultat")) << c.name;
        }
    }
    const auto entries = merge_history({}, run);
    EXPECT_EQ(entries[1].result, U"Résultat : 0.25");
    // Copied as "Copier le résultat" copies the line.
    EXPECT_EQ(entries[1].copied, U"0,25");
    EXPECT_EQ(entries[1].time.size(), 8u);
}

namespace {

// A fresh working directory with its data folder, a session and a scripted window.
struct HistoryRequestTest : orv::testing::WorkspaceTest {};

} // namespace

TEST_F(HistoryRequestTest, TheJournalIsReadWhileJournalingIsOnAndThisRunIsKeptAlways) {
    write_file(journal_file(), "10*1,5 = 15,0\nSI[1 = 1;\"a = b\";2] = \"a = b\"\n");
    evaluate(U"2+2");
    // Stopped by the check of quotes and brackets: no request, journaled or kept.
    evaluate(U"(1+");
    auto entries = request_history(session);
    EXPECT_EQ(expressions(entries),
              (std::vector<std::string>{"2+2", "SI[1 = 1;\"a = b\";2]", "10*1,5"}));
    EXPECT_EQ(entries[0].result, U"Résultat : 4.0");
    EXPECT_EQ(entries[1].result, U"\"a = b\"");

    session.options.enable_logging = false;
    evaluate(U"5*5");
    // Nothing is read from the journal, nothing new written to it.
    entries = request_history(session);
    EXPECT_EQ(expressions(entries), (std::vector<std::string>{"5*5", "2+2"}));
    EXPECT_EQ(read_file(journal_file()),
              "10*1,5 = 15,0\nSI[1 = 1;\"a = b\";2] = \"a = b\"\n2+2 = 4\n");
}

// A register read back as a constant: an error stored there made every later request fail.
TEST_F(HistoryRequestTest, ARegisterNeverTakesAnErrorOrAnInfoMessage) {
    const struct {
        const char32_t* formula;
        bool storable;
    } cases[] = {
        {U"1+ZZZ", false},
        {U"1+1", true},
        {U"\"texte\"", true},
        // An Info message: the dialog is cancelled.
        {U"EXP_SELECT[\"\"]", false},
    };
    for (const auto& c : cases) {
        write_file(memory_file(), "");
        evaluate(c.formula);
        EXPECT_TRUE(frontend.result_buttons) << to_utf8(c.formula);
        EXPECT_EQ(frontend.store_buttons, c.storable) << to_utf8(c.formula);
        const auto stored = save_to_memory(session, frontend, 3);
        EXPECT_EQ(stored.has_value(), c.storable) << to_utf8(c.formula);
        EXPECT_EQ(read_file(memory_file()),
                  c.storable ? "\n\n" + text_form_utf8(session.eval.result_stored) + "\n\n\n" : "")
            << to_utf8(c.formula);
        evaluate(U"2*3");
        EXPECT_EQ(to_utf8(frontend.line), "Résultat : 6.0") << to_utf8(c.formula);
    }
}
