#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "support/test_support.h"

// Local HTTPS servers for the company tests, started once per test program on 127.0.0.1: the
// canned register answers behind a certificate of a test authority made at run time, the same
// answers behind a self-signed certificate nobody trusts, and a server that never says a word.
struct RegisterServers {
    std::filesystem::path folder; // certificates, logs
    std::filesystem::path ca_file;
    std::filesystem::path request_log;
    int trusted_port = 0;
    int rogue_port = 0;
    int silent_port = 0;

    std::string trusted_base() const { return "https://127.0.0.1:" + std::to_string(trusted_port); }
    // The JSON lines of the requests the trusted server received since the last call.
    std::vector<std::string> take_requests() const;
};

const RegisterServers& register_servers();

// A settings file naming `base` for the three services, the test authority and short delays.
std::filesystem::path write_register_settings(const std::filesystem::path& file,
                                              const std::string& base, double connect_seconds = 5,
                                              double total_seconds = 10,
                                              const std::string& extra = "");

// Test fixture: a temporary working directory whose settings point at the trusted server.
struct RegisterTest : TempDirTest {
    void SetUp() override;
    void TearDown() override;
    std::filesystem::path config;
    // Runs the executable with one request per line, with these settings.
    ProgramRun batch(const std::string& lines) const;
};
