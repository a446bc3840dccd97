/*
 * Gives tests a private working directory, whole-file reading and writing, a way to run a program
 * with captured output, and access to shared fixture files. The directory fixture changes the
 * working directory of the whole process and restores it at teardown, so relative paths in a test
 * body land in the temporary folder.
 */
#include "support/test_support.h"

#include <fstream>
#include <random>
#include <sstream>

void TempDirTest::SetUp() {
    previous_ = std::filesystem::current_path();
    std::random_device rd;
    dir = std::filesystem::temp_directory_path() /
          ("orvane-test-" + std::to_string(rd()) + "-" + std::to_string(rd()));
    std::filesystem::create_directories(dir);
    std::filesystem::current_path(dir);
}

void TempDirTest::TearDown() {
    // The working directory is left before it is deleted, and the error code overload keeps a
    // failed removal from throwing during teardown.
    std::filesystem::current_path(previous_);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

// A file that cannot be opened reads as an empty string, so callers cannot tell it from an empty
// file. Binary mode keeps line endings as they are.
std::string read_file(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Replaces any earlier content; the parent folder must already exist.
void write_file(const std::filesystem::path& p, const std::string& content) {
    std::ofstream out(p, std::ios::binary);
    out << content;
}

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

// Input and output go through files rather than pipes, so the child cannot block on a full pipe
// while this function waits for it to end.
ProgramRun run_program(const std::vector<std::string>& argv, const std::string& input,
                       const std::vector<std::string>& extra_env) {
    auto scratch =
        std::filesystem::temp_directory_path() /
        ("orvane-run-" + std::to_string(::getpid()) + "-" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(scratch);
    write_file(scratch / "in", input);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, (scratch / "in").c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, (scratch / "out").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, (scratch / "err").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<std::string> env_strings;
    for (char** e = environ; *e; ++e) env_strings.emplace_back(*e);
    for (const auto& e : extra_env) env_strings.push_back(e);
    std::vector<char*> env;
    // Pointers are taken only once env_strings is complete, since adding to the vector could
    // reallocate it and leave earlier pointers dangling.
    for (auto& e : env_strings) env.push_back(e.data());
    env.push_back(nullptr);
    ProgramRun run;
    pid_t pid;
    // posix_spawn does not search PATH, so argv[0] must be a usable path. If the spawn fails,
    // status keeps its initial value.
    if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), env.data()) == 0) {
        int wstatus = 0;
        waitpid(pid, &wstatus, 0);
        // Death by signal is reported the way shells do: signal 9 gives 128 + 9 = 137.
        run.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    }
    posix_spawn_file_actions_destroy(&actions);
    run.out = read_file(scratch / "out");
    run.err = read_file(scratch / "err");
    std::error_code ec;
    std::filesystem::remove_all(scratch, ec);
    return run;
}

std::filesystem::path shared_fixture(const std::string& relative) {
    return std::filesystem::path(ORVANE_SHARED_FIXTURES) / relative;
}

// Returns an empty string when all the files exist. Otherwise the paths are joined after a
// singular or plural heading: the first is preceded by a space and later ones by a comma, as in
// "fichiers partagés absents : a, b".
std::string missing_shared_fixtures(const std::vector<std::string>& relatives) {
    std::string missing;
    size_t count = 0;
    for (const std::string& r : relatives) {
        if (std::filesystem::exists(shared_fixture(r))) continue;
        missing += (count++ ? ", " : " ") + shared_fixture(r).lexically_normal().string();
    }
    if (count == 0) return {};
    return (count == 1 ? "fichier partagé absent :" : "fichiers partagés absents :") + missing;
}
