/*
 * Checks how a text file argument, quoted or numeric, becomes a path.
 */
#include "base/unicode.h"
#include "support/workspace_fixture.h"
#include "workspace/detail/text_files.h"

using namespace orv;
using namespace orv::testing;

TEST(TextFilePaths, RulesAppliedInOrder) {
    // A bare name goes under Exports, while one with a folder stays put. ".TXT" is added unless
    // the name already ends so in any case, hence `rapport.csv.TXT`.
    const struct {
        const char32_t* argument;
        const char* path;
    } cases[] = {
        {U"\"notes\"", "Exports/notes.TXT"},
        {U"\"C:\\Temp\\a.txt\"", "C:/Temp/a.txt"},
        {U"\"rapport.csv\"", "Exports/rapport.csv.TXT"},
        {U"\"sous/dossier/x.Txt\"", "sous/dossier/x.Txt"},
        {U"12", "Exports/12.TXT"},
    };
    for (const auto& c : cases) EXPECT_EQ(to_utf8(ftxt_path(c.argument)), c.path);
}
