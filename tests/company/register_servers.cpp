/*
 * Provides the local HTTPS servers the company tests talk to, and the fixture that points the
 * executable at them. The first call of register_servers() makes a folder, certificates signed by
 * a throwaway authority and one self-signed certificate, then starts three Python processes and
 * waits for each to publish its port. Later calls return the same servers, which are stopped when
 * the test program exits. Since the tests share one request log, each RegisterTest empties it in
 * SetUp before sending anything. A setup step that fails aborts the whole program, as no test
 * could run without it.
 */
#include "company/register_servers.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves the declaration of environ to the program; it hands the servers this process's
// environment.
extern char** environ;

namespace {

const char* python = "/usr/bin/python3";
const char* openssl = "/usr/bin/openssl";

// Needs at least two arguments: the message names argv[1], the openssl subcommand.
void must_run(const std::vector<std::string>& argv) {
    ProgramRun r = run_program(argv);
    if (r.status != 0) {
        std::fprintf(stderr, "échec de %s : %s\n", argv[1].c_str(), r.err.c_str());
        std::abort();
    }
}

// The order matters: the authority's key and certificate must exist before the server's request
// can be signed with them. The -nodes option leaves the keys without a passphrase, so nothing
// waits for one to be typed.
void make_certificates(const std::filesystem::path& d) {
    const std::string ec = "-newkey", curve = "ec", param = "-pkeyopt",
                      p256 = "ec_paramgen_curve:prime256v1";
    must_run({openssl,   "req",
              "-x509",   ec,
              curve,     param,
              p256,      "-nodes",
              "-keyout", d / "ca.key",
              "-out",    d / "ca.pem",
              "-days",   "2",
              "-subj",   "/CN=Orvane test CA",
              "-addext", "basicConstraints=critical,CA:TRUE",
              "-addext", "keyUsage=critical,keyCertSign,cRLSign"});
    must_run({openssl, "req", "-new", ec, curve, param, p256, "-nodes", "-keyout", d / "server.key",
              "-out", d / "server.csr", "-subj", "/CN=localhost"});
    write_file(d / "server.ext", "subjectAltName=DNS:localhost,IP:127.0.0.1\n"
                                 "basicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n");
    must_run({openssl, "x509", "-req", "-in", d / "server.csr", "-CA", d / "ca.pem", "-CAkey",
              d / "ca.key", "-CAcreateserial", "-out", d / "server.pem", "-days", "2", "-extfile",
              d / "server.ext"});
    // Carries the same names as the trusted certificate, so a client that refuses it does so for
    // its issuer and not for a name mismatch.
    must_run({openssl, "req", "-x509", ec, curve, param, p256, "-nodes", "-keyout", d / "rogue.key",
              "-out", d / "rogue.pem", "-days", "2", "-subj", "/CN=localhost", "-addext",
              "subjectAltName=DNS:localhost,IP:127.0.0.1"});
}

std::vector<pid_t>& started() {
    static std::vector<pid_t> pids;
    return pids;
}

// Waiting after each signal reaps the child, so none is left as a zombie.
void stop_servers() {
    for (pid_t pid : started()) {
        ::kill(pid, SIGTERM);
        ::waitpid(pid, nullptr, 0);
    }
    started().clear();
}

int start_server(const std::filesystem::path& d, const std::string& mode, const std::string& cert,
                 const std::string& log) {
    // Mode and certificate together make the name unique, so the three servers do not read each
    // other's port.
    const std::filesystem::path port_file = d / (mode + "-" + cert + ".port");
    const std::string script = std::string(ORVANE_TEST_SOURCES) + "/register_server.py";
    std::vector<std::string> argv = {
        python, script, mode, d / (cert + ".pem"), d / (cert + ".key"), port_file, d / log};
    // These pointers lead into the strings of argv, which must stay unchanged until posix_spawn
    // returns; the list has to end with a null.
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string err = d / (mode + "-" + cert + ".err");
    // Sends the server's stderr to its own file, which keeps it out of the test output.
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    if (posix_spawn(&pid, python, &actions, nullptr, args.data(), environ) != 0) std::abort();
    posix_spawn_file_actions_destroy(&actions);
    started().push_back(pid);
    // Polls up to 200 times, 50 ms apart, so about 10 seconds. A file that is missing or still
    // empty fails the extraction and counts as not ready.
    for (int i = 0; i < 200; ++i) {
        std::ifstream in(port_file);
        int port = 0;
        if (in >> port && port > 0) return port;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::fprintf(stderr, "le serveur de test %s n'a pas démarré\n", mode.c_str());
    std::abort();
}

RegisterServers start_all() {
    RegisterServers s;
    // The process id and a random number keep test programs running at the same time out of each
    // other's folder.
    s.folder =
        std::filesystem::temp_directory_path() / ("orvane-registers-" + std::to_string(::getpid()) +
                                                  "-" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(s.folder);
    make_certificates(s.folder);
    s.ca_file = s.folder / "ca.pem";
    s.request_log = s.folder / "requests.log";
    // Requests to the local servers must never go through a proxy of the environment.
    ::setenv("no_proxy", "127.0.0.1,localhost", 1);
    ::setenv("NO_PROXY", "127.0.0.1,localhost", 1);
    // Only this server writes to requests.log; the other two log elsewhere, so take_requests()
    // sees trusted traffic alone.
    s.trusted_port = start_server(s.folder, "registers", "server", "requests.log");
    s.rogue_port = start_server(s.folder, "registers", "rogue", "rogue.log");
    s.silent_port = start_server(s.folder, "silent", "server", "silent.log");
    // Registered after started() has built its vector: exit runs these in reverse order, so the
    // servers are stopped before the vector is destroyed.
    std::atexit([] { stop_servers(); });
    return s;
}

} // namespace

// The static runs start_all once, on first use. start_all must not call this function, since
// re-entering the initialisation of a static is undefined.
const RegisterServers& register_servers() {
    static const RegisterServers servers = start_all();
    return servers;
}

// Reading empties the log, so a second call returns only newer requests. Call it when no request
// is under way: a line written between the read and the truncation would be lost.
std::vector<std::string> RegisterServers::take_requests() const {
    std::vector<std::string> lines;
    std::ifstream in(request_log);
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    std::ofstream(request_log, std::ios::trunc).close();
    return lines;
}

std::filesystem::path write_register_settings(const std::filesystem::path& file,
                                              const std::string& base, double connect_seconds,
                                              double total_seconds, const std::string& extra) {
    // The extra text goes last and must be whole TOML lines that do not repeat a key above, since
    // TOML forbids defining a key twice. The base is pasted between quotes without escaping.
    std::ostringstream toml;
    toml << "Base_API_SIRENE = \"" << base << "\"\n"
         << "Base_avis_SIRENE = \"" << base << "/\"\n"
         << "Base_API_RNE = \"" << base << "\"\n"
         << "Certificats_CA_supplementaires = \"" << register_servers().ca_file.string() << "\"\n"
         << "Delai_connexion_secondes = " << connect_seconds << "\n"
         << "Delai_total_secondes = " << total_seconds << "\n"
         << "Mention_droits = \"© Essai\"\n"
         << "Adresse_page_infos = \"https://exemple.invalid/infos\"\n"
         << extra;
    write_file(file, toml.str());
    return file;
}

// The base class goes first because it provides dir. Dropping old requests lets a test count its
// own from zero.
void RegisterTest::SetUp() {
    TempDirTest::SetUp();
    const RegisterServers& s = register_servers();
    s.take_requests();
    config = write_register_settings(dir / "orvane.toml", s.trusted_base());
    ::setenv("ORVANE_CONFIG", config.c_str(), 1);
}

void RegisterTest::TearDown() {
    ::unsetenv("ORVANE_CONFIG");
    TempDirTest::TearDown();
}

// Names the settings file for the child explicitly. Each run is a new process, so a test may
// rewrite config beforehand to change the settings.
ProgramRun RegisterTest::batch(const std::string& lines) const {
    return run_program({std::getenv("ORVANE_BIN"), "--batch"}, lines,
                       {"ORVANE_CONFIG=" + config.string()});
}
