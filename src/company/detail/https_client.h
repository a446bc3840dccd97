#pragma once

#include <string>
#include <utility>
#include <vector>

#include "engine/value.h"

// The one web client of the company register built-ins. Certificates and host names are always
// verified; only https:// addresses are accepted, so that a bearer token or a password never
// leaves the machine in clear; redirects are not followed. The proxies of the environment
// (https_proxy, no_proxy…) apply as libcurl reads them.

namespace orv {

struct Settings;

struct HttpsOptions {
    // A PEM file trusted in addition to the system's certificate authorities; empty for none.
    std::string extra_ca_file;
    double connect_timeout_seconds = 30;
    double total_timeout_seconds = 300;
    // An answer longer than this is cut off and refused, so that a server or a proxy that never
    // ends its answer cannot fill the memory.
    long max_answer_megabytes = 200;
    // The authorities trusted by default; empty for those libcurl was built with (the system's).
    // Tests put a file of their own here.
    std::string default_ca_file;
};

HttpsOptions https_options(const Settings& settings);

struct HttpsRequest {
    std::string method = "GET"; // "GET" or "POST"
    std::string url;
    // Sent exactly as given, and nothing else besides what HTTP itself needs (Host, length).
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body; // POST only
};

struct HttpsResponse {
    // False when no complete answer came back (connection, TLS, time-out); `failure` says why,
    // in French, and never quotes the request's headers or body.
    bool answered = false;
    long status = 0;
    std::string reason; // the status line's reason phrase, or the usual one when none was sent
    std::string body;
    Text failure;
};

HttpsResponse https_request(const HttpsRequest& request, const HttpsOptions& options);

// A piece of a path, with everything but unreserved characters percent-encoded.
std::string url_path_segment(std::string_view text);

// The usual reason phrase of a status, for answers that carry none (HTTP/2).
std::string standard_reason_phrase(long status);

} // namespace orv
