/*
 * Sends real HTTPS requests to local test servers and checks the answers, the refusals and the
 * size and time limits. register_servers() gives the ports, the certificate files and a log of
 * received requests, which the tests share. One port has a certificate signed by the extra
 * authority, one has a certificate unknown to it, and one never completes a connection.
 * https_request reports trouble in its result: answered is false and failure holds the French
 * message, while an HTTP error status still counts as an answer.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>

#include <nlohmann/json.hpp>

#include "base/unicode.h"
#include "company/detail/https_client.h"
#include "company/register_servers.h"

using namespace orv;

namespace {

// Options that let the trusted test server pass verification. Tests copy them and change one
// point, so that point alone explains a different outcome.
HttpsOptions trusted_options() {
    HttpsOptions options;
    options.extra_ca_file = register_servers().ca_file.string();
    options.connect_timeout_seconds = 5;
    options.total_timeout_seconds = 10;
    return options;
}

// Address by port, needed for the servers other than the trusted one.
std::string base(int port) { return "https://127.0.0.1:" + std::to_string(port); }

} // namespace

TEST(HttpsClient, StatusReasonAndBodyComeBack) {
    const RegisterServers& s = register_servers();
    HttpsRequest request;
    request.url = s.trusted_base() + "/identification/pdf/00000000000000";
    HttpsResponse r = https_request(request, trusted_options());
    // A 404 still counts as answered; the failure text is printed if the connection itself went
    // wrong.
    ASSERT_TRUE(r.answered) << to_utf8(r.failure);
    EXPECT_EQ(r.status, 404);
    EXPECT_EQ(r.reason, "Not Found");
    EXPECT_EQ(r.body, "Aucun établissement 'trouvé'");

    request.url = s.trusted_base() + "/entreprises/sirene/V3.11/siren/542065479";
    // The request object is reused, and this assignment replaces its whole header list.
    request.headers = {{"Authorization", "Bearer jeton-insee-0123"}};
    r = https_request(request, trusted_options());
    EXPECT_EQ(r.status, 500);
    EXPECT_EQ(r.reason, "Internal Server Error");
}

TEST(HttpsClient, OnlyTheGivenHeadersAreSent) {
    const RegisterServers& s = register_servers();
    // Empties the log first: requests left by earlier tests would break the count of one below.
    s.take_requests();
    HttpsRequest request;
    request.url = s.trusted_base() + "/identification/pdf/55210055400013";
    request.headers = {{"Content-Type", "application/json"}};
    ASSERT_TRUE(https_request(request, trusted_options()).answered);
    std::vector<std::string> sent = s.take_requests();
    ASSERT_EQ(sent.size(), 1u);
    nlohmann::json line = nlohmann::json::parse(sent[0]);
    // The comparison covers the whole header object, so an extra header such as the Accept that
    // libcurl adds by default would fail it. Host is the one header present without being asked
    // for.
    EXPECT_EQ(line["headers"],
              (nlohmann::json{{"Host", "127.0.0.1:" + std::to_string(s.trusted_port)},
                              {"Content-Type", "application/json"}}));
}

TEST(HttpsClient, RefusalsAndTimeOuts) {
    const RegisterServers& s = register_servers();
    const std::string path = "/identification/pdf/55210055400013";
    HttpsOptions untrusted_ca = trusted_options();
    untrusted_ca.extra_ca_file.clear();
    // With both limits at one second, the silent port fails while connecting and /lent fails
    // later, waiting for the full answer. The two cases must give different messages.
    HttpsOptions quick = trusted_options();
    quick.connect_timeout_seconds = 1;
    quick.total_timeout_seconds = 1;
    HttpsOptions missing_ca = trusted_options();
    missing_ca.extra_ca_file = "/nonexistent/ca.pem";
    const struct {
        std::string url;
        HttpsOptions options;
        std::string failure;
    } rows[] = {
        {base(s.rogue_port) + path, trusted_options(),
         "le certificat du serveur 127.0.0.1:" + std::to_string(s.rogue_port) +
             " n'est pas reconnu ; connexion refusée (vérification TLS)"},
        // Without the extra authority, the test server is as unknown as any other.
        {s.trusted_base() + path, untrusted_ca,
         "le certificat du serveur 127.0.0.1:" + std::to_string(s.trusted_port) +
             " n'est pas reconnu ; connexion refusée (vérification TLS)"},
        {base(s.silent_port) + path, quick,
         "délai d'attente dépassé : le serveur 127.0.0.1:" + std::to_string(s.silent_port) +
             " n'a pas établi la connexion en 1 secondes"},
        {s.trusted_base() + "/lent", quick,
         "délai d'attente dépassé : pas de réponse complète de 127.0.0.1:" +
             std::to_string(s.trusted_port) + " en 1 secondes"},
        {"http://127.0.0.1:" + std::to_string(s.trusted_port) + path, trusted_options(),
         "adresse http://127.0.0.1:" + std::to_string(s.trusted_port) + path +
             " refusée : seules les adresses https:// sont admises"},
        {s.trusted_base() + path, missing_ca,
         "le fichier de certificats d'autorité supplémentaires /nonexistent/ca.pem n'a pas pu "
         "être lu"},
    };
    for (const auto& row : rows) {
        HttpsRequest request;
        request.url = row.url;
        auto start = std::chrono::steady_clock::now();
        HttpsResponse r = https_request(request, row.options);
        // Rows using the ordinary options have a total limit of 10 seconds, so one that merely ran
        // out of time would miss this bound: a refusal has to come from the check itself.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(8)) << row.url;
        EXPECT_FALSE(r.answered) << row.url;
        EXPECT_EQ(to_utf8(r.failure), row.failure) << row.url;
        EXPECT_EQ(r.body, "");
    }
}

TEST(HttpsClient, PathSegmentsAreEncoded) {
    // A slash inside a value becomes %2F, so it cannot add a level to the path. Dots are kept
    // within a longer segment, but a segment made of just two dots is encoded, because it would
    // otherwise mean the parent folder.
    EXPECT_EQ(url_path_segment("55210055400013"), "55210055400013");
    EXPECT_EQ(url_path_segment("../a b?c#"), "..%2Fa%20b%3Fc%23");
    EXPECT_EQ(url_path_segment(".."), "%2E%2E");
}

TEST(HttpsClient, ProxiesOfTheEnvironmentAreHonoured) {
    const RegisterServers& s = register_servers();
    HttpsRequest request;
    request.url = s.trusted_base() + "/identification/pdf/55210055400013";
    // Shows that the direct route works, so the failure further down can be put down to the proxy.
    ASSERT_TRUE(https_request(request, trusted_options()).answered);
    // A proxy nobody listens on: the same request now goes to it, and fails.
    ::setenv("https_proxy", "http://127.0.0.1:9", 1);
    ::unsetenv("no_proxy");
    ::unsetenv("NO_PROXY");
    // The variables are put back before anything is checked, because an early return in between
    // would send the requests of later tests to the dead proxy. The no_proxy pair had to go first,
    // as it exempts 127.0.0.1.
    HttpsResponse r = https_request(request, trusted_options());
    ::unsetenv("https_proxy");
    ::setenv("no_proxy", "127.0.0.1,localhost", 1);
    ::setenv("NO_PROXY", "127.0.0.1,localhost", 1);
    EXPECT_FALSE(r.answered);
    // The message names the server that was asked for, not the proxy that refused.
    EXPECT_EQ(to_utf8(r.failure),
              "connexion impossible au serveur 127.0.0.1:" + std::to_string(s.trusted_port));
}

TEST(HttpsClient, AnswersPastTheSizeLimitAreCut) {
    const RegisterServers& s = register_servers();
    HttpsOptions one_megabyte = trusted_options();
    // One megabyte here is 1048576 bytes: exactly that many are accepted, and 1048577 are refused.
    one_megabyte.max_answer_megabytes = 1;
    // Both sizes are requested through two paths, and the limit must fall on the same byte for
    // each. The last path must be cut as well.
    const struct {
        const char* path;
        bool kept;
    } rows[] = {
        {"/octets/1048576/longueur", true},
        {"/octets/1048577/longueur", false},
        {"/octets/1048576/morceaux", true},
        {"/octets/1048577/morceaux", false},
        {"/sans-fin", false},
    };
    for (const auto& row : rows) {
        HttpsRequest request;
        request.url = s.trusted_base() + row.path;
        HttpsResponse r = https_request(request, one_megabyte);
        EXPECT_EQ(r.answered, row.kept) << row.path;
        if (row.kept) {
            EXPECT_EQ(r.body.size(), size_t{1} << 20) << row.path;
        } else {
            EXPECT_EQ(to_utf8(r.failure), "la réponse dépasse 1 Mo.") << row.path;
            // What arrived before the cut is thrown away, so a caller cannot mistake a partial
            // body for a whole one.
            EXPECT_TRUE(r.body.empty()) << row.path;
        }
    }
}

TEST(HttpsClient, ExtraAuthorityIsAddedToTheDefaultOnes) {
    // The rogue server's own certificate stands for the authorities libcurl trusts by default:
    // with the extra file given as well, both servers must still be trusted.
    const RegisterServers& s = register_servers();
    HttpsOptions both = trusted_options();
    both.default_ca_file = (s.folder / "rogue.pem").string();
    // The first port passes through the extra file and the second through default_ca_file, so
    // losing either list fails one turn of the loop.
    for (int port : {s.trusted_port, s.rogue_port}) {
        HttpsRequest request;
        request.url = base(port) + "/identification/pdf/55210055400013";
        HttpsResponse r = https_request(request, both);
        EXPECT_TRUE(r.answered) << port << " " << to_utf8(r.failure);
        EXPECT_EQ(r.status, 200) << port;
    }
}
