#pragma once

#include <string>
#include <vector>

#include "engine/value.h"

namespace orv {

// A server reached with TLS from the first byte (SMTPS), whose certificate and host name are
// always checked.
struct SmtpServer {
    std::string host;
    long port = 465;
    std::string login;
    std::string password; // never traced, never put in a message
    // A PEM file of certificates trusted beside the system's; empty: the system's only.
    std::string extra_ca_file;
    double connect_timeout_seconds = 30;
    double total_timeout_seconds = 120;
};

struct SmtpOutcome {
    bool sent = false;
    Text reason; // French, when not sent
};

// Sends `mime` (CRLF lines) with the given envelope. Recipients the server refuses are skipped
// as long as one is accepted.
SmtpOutcome send_smtps(const SmtpServer& server, const std::string& envelope_from,
                       const std::vector<std::string>& envelope_to, const std::string& mime);

// A host name or address that can stand in the server's URL without changing what it names.
bool is_plain_host(std::string_view host);

} // namespace orv
