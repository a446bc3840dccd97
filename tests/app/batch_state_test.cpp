// A batch killed at any moment (kill -9) leaves the current expression file whole: the text of one
// of its requests, never a piece of one, never an empty file; the journal holds whole entries,
// and the next run starts from there.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <regex>
#include <sstream>
#include <string>
#include <thread>

#include "support/test_support.h"

namespace {

const std::filesystem::path data = std::filesystem::path(u8"Données ORV");
const std::filesystem::path expression_file = data / "EXPRESSION_EN_COURS.EXP";
constexpr int requests = 200000;

std::string request(int k) { return "1000+" + std::to_string(k); }

// The request number a state file's text names, or 0 when it is not one request whole.
int request_of(const std::string& text) {
    static const std::regex whole("1000\\+([1-9][0-9]*)");
    std::smatch m;
    if (!std::regex_match(text, m, whole)) return 0;
    const int k = std::stoi(m[1]);
    return k <= requests ? k : 0;
}

struct BatchStateTest : TempDirTest {
    // Starts `orvane --batch` on `requests` lines, reads its results, looks at the current
    // expression file now and then while it runs, and kills it once `seen` results came back.
    void run_and_kill(int seen) {
        int in[2], out[2];
        ASSERT_EQ(pipe(in), 0);
        ASSERT_EQ(pipe(out), 0);
        const pid_t child = fork();
        if (child == 0) {
            dup2(in[0], STDIN_FILENO);
            dup2(out[1], STDOUT_FILENO);
            for (int fd : {in[0], in[1], out[0], out[1]}) close(fd);
            int null = open("/dev/null", O_WRONLY);
            dup2(null, STDERR_FILENO);
            execl(ORVANE_BIN, ORVANE_BIN, "--batch", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(in[0]);
        close(out[1]);
        std::thread feeder([fd = in[1]] {
            std::string all;
            for (int k = 1; k <= requests; ++k) all += request(k) + "\n";
            for (size_t done = 0; done < all.size();) {
                const ssize_t n = write(fd, all.data() + done, all.size() - done);
                if (n <= 0) break; // the child is gone
                done += static_cast<size_t>(n);
            }
            close(fd);
        });
        FILE* results = fdopen(out[0], "r");
        char line[256];
        int got = 0;
        while (got < seen && std::fgets(line, sizeof line, results)) {
            ++got;
            if (got % 97 == 0) {
                const std::string now = read_file(expression_file);
                EXPECT_GE(request_of(now), got) << "while running: \"" << now << "\"";
            }
        }
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        feeder.join();
        std::fclose(results);
        ASSERT_EQ(got, seen);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "finished first";
    }
};

} // namespace

TEST_F(BatchStateTest, AKilledBatchLeavesEachFileWhole) {
    signal(SIGPIPE, SIG_IGN);
    for (int seen : {1, 60, 1500, 6000}) {
        std::filesystem::remove_all(data);
        run_and_kill(seen);
        const std::string left = read_file(expression_file);
        EXPECT_GE(request_of(left), seen) << seen << ": \"" << left << "\"";
        // The journal: the requests in order, each entry whole, the last one at most cut off.
        std::istringstream journal(read_file(data / "JOURNALISATION.ORV"));
        int k = 0;
        for (std::string entry; std::getline(journal, entry);) {
            ++k;
            if (journal.eof()) break;
            EXPECT_EQ(entry, request(k) + " = " + std::to_string(1000 + k)) << seen;
        }
        EXPECT_GE(k, seen);
        // The next run takes over from there.
        ProgramRun next = run_program({ORVANE_BIN, "--batch"}, "2+2\n");
        EXPECT_EQ(next.out, "Résultat : 4.0\n") << seen;
        EXPECT_EQ(read_file(expression_file), "2+2");
        // The killed run's temporary went with the next write in the folder.
        for (const auto& e : std::filesystem::directory_iterator(data))
            EXPECT_NE(e.path().extension(), ".tmp") << seen << ": " << e.path();
    }
}
