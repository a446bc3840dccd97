/*
 * Hooks into libcurl's TLS setup to load an extra PEM file into the certificate store of each new
 * context.
 */
#include "base/tls_trust.h"

#include <curl/curl.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

namespace orv {

namespace {

CURLcode load_extra(CURL*, void* ssl_ctx, void* user) {
    const auto* file = static_cast<const std::string*>(user);
    X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(ssl_ctx));
    // Loading adds to what the store already holds. An error code returned from here makes libcurl
    // abandon the connection.
    if (!store || X509_STORE_load_file(store, file->c_str()) != 1) return CURLE_SSL_CACERT_BADFILE;
    return CURLE_OK;
}

} // namespace

void add_extra_authorities(void* curl_handle, const std::string* pem_file) {
    CURL* h = static_cast<CURL*>(curl_handle);
    curl_easy_setopt(h, CURLOPT_SSL_CTX_FUNCTION, load_extra);
    // Only the pointer is stored; load_extra reads the string later, during the transfer.
    curl_easy_setopt(h, CURLOPT_SSL_CTX_DATA, pem_file);
}

} // namespace orv
