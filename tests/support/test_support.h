#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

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
