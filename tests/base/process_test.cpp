/*
 * Starts real programs and checks how their end, or their failure to start, is reported, then how
 * names are looked up. A program that starts gives an exit status and no failure text; one that
 * cannot start gives status 0 and a message, so started must be read before the status.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "base/process.h"
#include "base/unicode.h"

using namespace orv;

TEST(Process, ProgramsRunFromAnArgumentVectorAndGiveTheirExitStatus) {
    const struct {
        std::vector<std::string> argv;
        bool started;
        int status;
        const char* failure;
    } cases[] = {
        {{"true"}, true, 0, ""},
        {{"sh", "-c", "exit 7"}, true, 7, ""},
        // Each argument arrives whole: no shell reads it on the way.
        {{"sh", "-c", "test \"$1\" = 'a b; $(c)'", "sh", "a b; $(c)"}, true, 0, ""},
        // Ended by a signal: 128 and its number, as a shell would say.
        {{"sh", "-c", "kill -TERM $$"}, true, 128 + SIGTERM, ""},
        {{"/nonexistent/program"},
         false,
         0,
         "impossible de lancer /nonexistent/program : fichier ou dossier introuvable"},
        {{"programme-absent-du-path"},
         false,
         0,
         "programme introuvable : programme-absent-du-path"},
        {{}, false, 0, "aucun programme indiqué"},
    };
    for (const auto& c : cases) {
        // Calling back() on the empty vector of the last case would be undefined.
        const std::string shown = c.argv.empty() ? "(rien)" : c.argv.back();
        EditorRun run = run_and_wait(c.argv);
        EXPECT_EQ(run.started, c.started) << shown;
        EXPECT_EQ(run.exit_status, c.status) << shown;
        EXPECT_EQ(to_utf8(run.failure), c.failure) << shown;
    }
    // Stops the test here if sh is missing, since the next line dereferences the result.
    ASSERT_TRUE(find_program("sh"));
    EXPECT_TRUE(find_program("sh")->ends_with("/sh"));
    // A name with a slash is returned as given, without a PATH search.
    EXPECT_EQ(find_program("./ici/outil"), "./ici/outil");
    EXPECT_FALSE(find_program("programme-absent-du-path"));
}
