/*
 * Runs the SMTPS servers that the mail tests talk to and reads back what they saved. The
 * constructor builds a random temporary folder, has a script create the certificates there, then
 * starts two Python servers and opens a silent listening socket. That order matters, since each
 * server is given certificate files from the folder. Tests share one instance for the whole
 * process, and its destructor stops the servers before deleting the folder.
 */
#include "mail/smtps_servers.h"

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <netinet/in.h>
#include <random>
#include <spawn.h>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "support/test_support.h"

extern char** environ;

namespace {

const std::filesystem::path here = ORVANE_TEST_SOURCES;

// posix_spawn does not search PATH, so argv[0] must be a full path. The pointers borrow the
// strings of argv, which outlive the call.
int spawn(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0)
        throw std::runtime_error("cannot start " + argv[0]);
    return pid;
}

std::string slurp(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace

long SmtpsServers::start_server(const std::filesystem::path& dir, const std::string& cert,
                                const std::string& key) {
    std::filesystem::create_directories(dir);
    pids_.push_back(spawn({"/usr/bin/python3", (here / "smtps_server.py").string(), "--dir",
                           dir.string(), "--cert", cert, "--key", key, "--user", user, "--password",
                           password, "--refuse", refused}));
    // The port file doubles as the ready signal. 200 tries 50 ms apart give the server about 10
    // seconds before the start counts as failed.
    for (int i = 0; i < 200; ++i) {
        if (std::filesystem::exists(dir / "port")) return std::stol(slurp(dir / "port"));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    throw std::runtime_error("SMTPS test server did not start");
}

SmtpsServers::SmtpsServers() {
    std::random_device rd;
    root = std::filesystem::temp_directory_path() / ("orvane-smtps-" + std::to_string(rd()));
    std::filesystem::create_directories(root);
    ProgramRun ca = run_program({"/bin/sh", (here / "make_test_ca.sh").string(), root.string()});
    if (ca.status != 0) throw std::runtime_error("test CA: " + ca.err);
    ca_file = root / "ca.pem";
    good_dir = root / "good";
    rogue_dir = root / "rogue";
    good_port =
        start_server(good_dir, (root / "server.pem").string(), (root / "server.key").string());
    rogue_port =
        start_server(rogue_dir, (root / "rogue.pem").string(), (root / "rogue.key").string());

    // Listens and lets the kernel accept connections, but never says a word.
    silent_fd_ = socket(AF_INET, SOCK_STREAM, 0);
    // The zeroed address leaves the port at 0, which makes bind pick a free one; getsockname then
    // tells which.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(silent_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    listen(silent_fd_, 8);
    socklen_t len = sizeof addr;
    getsockname(silent_fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    silent_port = ntohs(addr.sin_port);
}

SmtpsServers::~SmtpsServers() {
    for (int pid : pids_) {
        kill(pid, SIGTERM);
        // Waiting reaps the child and makes sure it has ended before its folder is removed below.
        waitpid(pid, nullptr, 0);
    }
    if (silent_fd_ >= 0) close(silent_fd_);
    // With an error code, a failed removal is ignored instead of throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
}

std::vector<std::filesystem::path> SmtpsServers::messages(const std::filesystem::path& dir) {
    std::vector<std::filesystem::path> found;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        if (e.path().extension() == ".eml") found.push_back(e.path());
    // Directory iteration has no defined order, so arrival order rests on the servers giving file
    // names that sort in that order.
    std::sort(found.begin(), found.end());
    return found;
}

nlohmann::json SmtpsServers::parse(const std::filesystem::path& eml) {
    ProgramRun r =
        run_program({"/usr/bin/python3", (here / "check_mail.py").string(), eml.string()});
    if (r.status != 0) throw std::runtime_error("check_mail.py: " + r.err);
    return nlohmann::json::parse(r.out);
}

nlohmann::json SmtpsServers::envelope(const std::filesystem::path& eml) {
    std::filesystem::path j = eml;
    // The envelope sits beside the message under the same stem: x.eml goes with x.json.
    j.replace_extension(".json");
    return nlohmann::json::parse(slurp(j));
}

SmtpsServers& shared_smtps_servers() {
    // Built on the first call and destroyed at normal program exit, so tests that never call this
    // start no server.
    static SmtpsServers s;
    return s;
}

void use_mail_settings(const std::filesystem::path& file, const SmtpsServers& servers,
                       const std::string& extra) {
    std::ofstream out(file);
    out << "Certificats_CA_supplementaires = \"" << servers.ca_file.string() << "\"\n"
        << "Delai_connexion_mel = 2\nDelai_total_mel = 4\n"
        << extra;
    // Closing flushes the text to disk before the variable points readers at the file. The
    // variable stays set for later tests in the same process.
    out.close();
    setenv("ORVANE_CONFIG", file.c_str(), 1);
}
