// Ctrl+C in the headless runner stops the calculation, not the program.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "support/test_support.h"

namespace {

// status is the exit code, or 128 plus the signal number when a signal ended the program: 130 for
// SIGINT. It stays -1 when no pipe could be made.
struct Interrupted {
    int status = -1;
    std::string out;
};

// Starts the runner on `expression`, sends SIGINT after `delay`, and reads what it printed.
Interrupted interrupt_after(const std::string& expression, std::chrono::milliseconds delay) {
    int out[2];
    if (pipe(out) != 0) return {};
    const pid_t child = fork();
    if (child == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, STDERR_FILENO);
        execl(ORVANE_BIN, ORVANE_BIN, "--eval", expression.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    // The parent's copy of the write end must go, or the read loop below would never see the end
    // of the output.
    close(out[1]);
    // The wait lets the program start and enter its calculation; a signal that came too early
    // would test something else.
    std::this_thread::sleep_for(delay);
    kill(child, SIGINT);
    Interrupted r;
    char buf[512];
    for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;)
        r.out.append(buf, static_cast<size_t>(n));
    close(out[0]);
    int status = 0;
    waitpid(child, &status, 0);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return r;
}

struct InterruptRunnerTest : TempDirTest {};

} // namespace

TEST_F(InterruptRunnerTest, ControlCEndsARunawayLoopWithItsMessage) {
    const auto start = std::chrono::steady_clock::now();
    Interrupted r =
        interrupt_after("BOUCLE_COMPTEUR[i;1;1000000000;1;i]", std::chrono::milliseconds(700));
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(r.out, "Erreur : calcul interrompu par l'utilisateur.\n");
    EXPECT_EQ(r.status, 1);
    // A generous bound, yet enough to fail a program that ignores the signal and goes on for long
    // through its 1000000000 turns.
    EXPECT_LT(took, std::chrono::seconds(10));
}
