#pragma once

#include <string>

// One way for every TLS client of the program (mail, web calls) to trust an extra authority:
// added to the store libcurl has already filled from its default bundle, never in its place, so
// both behave the same whatever the libcurl build finds by default.

namespace orv {

// Sets the TLS context hook of a libcurl handle (a CURL*); `pem_file` must outlive the transfer.
// A file that cannot be loaded fails the transfer with CURLE_SSL_CACERT_BADFILE.
void add_extra_authorities(void* curl_handle, const std::string* pem_file);

} // namespace orv
