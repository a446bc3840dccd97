/*
 * Feeds raw journal bytes to read_journal_entries() and compares the expression and result pairs
 * that come back, in order. The rows centre on where an entry splits and where it ends, since " =
 * " and line ends can also occur inside an expression or a result. Others cover line end styles,
 * incomplete or blank lines and bytes that aren't UTF-8.
 */
#include <gtest/gtest.h>

#include "base/file_io.h"
#include "base/unicode.h"
#include "support/workspace_fixture.h"
#include "workspace/journal.h"
#include "workspace/journal_reader.h"

using namespace orv;
using namespace orv::testing;

namespace {

// Holds both parts as UTF-8, so that the rows can be written as plain literals.
struct Expected {
    std::string expression;
    std::string result;
};

std::vector<Expected> read(std::string_view bytes) {
    std::vector<Expected> out;
    for (const JournalEntry& e : read_journal_entries(bytes))
        out.push_back({to_utf8(e.expression), to_utf8(e.result)});
    return out;
}

} // namespace

TEST(JournalReader, EntriesAreFoundWhereverTheSeparatorAlsoStands) {
    // In `SI[A = 1;2;3] = 2` the first " = " stands inside an open bracket and is passed over, so
    // the split falls at the second. Line ends follow the same idea: "1+" has no separator yet and
    // joins the next line, and a result with an open quote runs on until the quote closes. CR LF
    // inside an expression comes back as a single LF.
    const struct {
        const char* name;
        const char* bytes;
        std::vector<Expected> entries;
    } cases[] = {
        {"plain",
         "2+2 = 4\n1/3 = 0,3333333333333333\n",
         {{"2+2", "4"}, {"1/3", "0,3333333333333333"}}},
        {"empty result", "FEC_CHARGER[\"a\";\"b\"] = \n", {{"FEC_CHARGER[\"a\";\"b\"]", ""}}},
        {"two lines", "1+\n2 = 3\n", {{"1+\n2", "3"}}},
        {"CR LF", "1+\r\n2 = 3\r\n4 = 4\r\n", {{"1+\n2", "3"}, {"4", "4"}}},
        // An " = " inside brackets or a quoted text belongs to the expression.
        {"separator in brackets", "SI[A = 1;2;3] = 2\n", {{"SI[A = 1;2;3]", "2"}}},
        {"separator in a text", "\"x = y\" = \"x = y\"\n", {{"\"x = y\"", "\"x = y\""}}},
        // The first balanced separator ends the expression: the result may hold one too.
        {"separator in the result", "A = B = Erreur : x = y\n", {{"A", "B = Erreur : x = y"}}},
        {"text result on two lines",
         "\"a\n\" = \"a\nb\"\n3 = 3\n",
         {{"\"a\n\"", "\"a\nb\""}, {"3", "3"}}},
        {"no line end at the end", "1 = 1\n2 = 2", {{"1", "1"}, {"2", "2"}}},
        {"error with points made commas",
         "1+ZZZ = Erreur : variable inconnue : ZZZ,\n",
         {{"1+ZZZ", "Erreur : variable inconnue : ZZZ,"}}},
        // Lines that never make an entry are left out.
        {"cut last entry", "1 = 1\n(2\n", {{"1", "1"}}},
        {"blank lines", "\n\n1 = 1\n", {{"1", "1"}}},
        {"empty file", "", {}},
        // A journal written on the other platform, in its code page.
        {"not UTF-8", "\xe9t\xe9 = 1\n", {{"\xc3\xa9t\xc3\xa9", "1"}}},
    };
    for (const auto& c : cases) {
        const std::vector<Expected> got = read(c.bytes);
        // A wrong count has to stop the test here, since the loop below indexes both lists with
        // the same k. The rows after it are then not run.
        ASSERT_EQ(got.size(), c.entries.size()) << c.name;
        for (size_t k = 0; k < got.size(); ++k) {
            EXPECT_EQ(got[k].expression, c.entries[k].expression) << c.name;
            EXPECT_EQ(got[k].result, c.entries[k].result) << c.name;
        }
    }
}
