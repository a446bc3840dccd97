#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

// Every core test runs in a fresh temporary working directory of its own.
class TempDirTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;
    std::filesystem::path dir;

  private:
    std::filesystem::path previous_;
};

std::string read_file(const std::filesystem::path& p);
void write_file(const std::filesystem::path& p, const std::string& content);

struct ProgramRun {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs a program with an argument vector (no shell) in the current directory.
ProgramRun run_program(const std::vector<std::string>& argv, const std::string& input = "",
                       const std::vector<std::string>& extra_env = {});

// The real exports of other programs (FEC files, Access databases) live beside the repository, in
// ../shared/fixtures, on the project's own machines only. Returns the path of one of them.
std::filesystem::path shared_fixture(const std::string& relative);

// Empty when every named shared file is there; otherwise a sentence naming the missing ones.
std::string missing_shared_fixtures(const std::vector<std::string>& relatives);

// A test that needs shared files skips, naming them, where they are missing; under CI, where
// they must be present, it fails instead. Usable in a test body or in SetUp.
#define ORV_REQUIRE_SHARED_FIXTURES(...)                                                           \
    do {                                                                                           \
        const std::string orv_missing_ = missing_shared_fixtures({__VA_ARGS__});                   \
        if (!orv_missing_.empty()) {                                                               \
            if (std::getenv("CI")) FAIL() << orv_missing_ << " (CI est défini)";                   \
            GTEST_SKIP() << orv_missing_;                                                          \
        }                                                                                          \
    } while (0)
