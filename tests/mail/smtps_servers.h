#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

// Real SMTPS servers on 127.0.0.1 for the mail tests: one with the test CA's certificate, one
// with a rogue self-signed certificate, and a listener that never answers.
struct SmtpsServers {
    SmtpsServers();
    ~SmtpsServers();
    SmtpsServers(const SmtpsServers&) = delete;
    SmtpsServers& operator=(const SmtpsServers&) = delete;

    std::filesystem::path root;    // CA files and one folder per server
    std::filesystem::path ca_file; // trusted by the client through the settings
    long good_port = 0;
    long rogue_port = 0;
    long silent_port = 0;
    std::filesystem::path good_dir; // where the good server saves messages
    std::filesystem::path rogue_dir;

    static constexpr const char* user = "expediteur@exemple.fr";
    static constexpr const char* password = "mot=de passe é";
    static constexpr const char* refused = "refuse@exemple.fr";

    // Saved messages (.eml) of a server folder, in arrival order.
    static std::vector<std::filesystem::path> messages(const std::filesystem::path& dir);
    // What Python's email package reads in a saved message, and its envelope.
    static nlohmann::json parse(const std::filesystem::path& eml);
    static nlohmann::json envelope(const std::filesystem::path& eml);

  private:
    std::vector<int> pids_;
    int silent_fd_ = -1;
    long start_server(const std::filesystem::path& dir, const std::string& cert,
                      const std::string& key);
};

// The servers of this test program, started at first use.
SmtpsServers& shared_smtps_servers();

// Writes a settings file trusting the test CA with short time-outs and points ORVANE_CONFIG at it.
void use_mail_settings(const std::filesystem::path& file, const SmtpsServers& servers,
                       const std::string& extra = "");
