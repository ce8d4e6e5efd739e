/*
 * Builds one OpenSSL server context and turns connected sockets into sessions on it. The
 * constructor loads the certificate chain before the key, so that the key can be checked against
 * it, and puts OpenSSL's own reason into what it throws.
 */
#include "metrics/TlsServerContext.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <stdexcept>

namespace {

// Takes the oldest queued error and drops the rest, so that a later failure is not explained by a
// leftover.
std::string lastError() {
    const unsigned long code = ERR_get_error();
    ERR_clear_error();
    if (code == 0) {
        return "unknown error";
    }
    char text[256];
    ERR_error_string_n(code, text, sizeof text);
    return text;
}

} // namespace

TlsServerContext::TlsServerContext(const std::string& certFile, const std::string& keyFile)
    : context_(SSL_CTX_new(TLS_server_method())) {
    if (context_ == nullptr) {
        throw std::runtime_error("Cannot serve metrics over TLS: " + lastError());
    }
    SSL_CTX_set_min_proto_version(context_, TLS1_2_VERSION);
    SSL_CTX_set_mode(context_, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    if (SSL_CTX_use_certificate_chain_file(context_, certFile.c_str()) != 1) {
        // A destructor does not run when its constructor throws, so the context is freed by hand;
        // the reason is fetched first.
        const std::string why = lastError();
        SSL_CTX_free(context_);
        throw std::runtime_error("Cannot read the certificate " + certFile + ": " + why);
    }
    if (SSL_CTX_use_PrivateKey_file(context_, keyFile.c_str(), SSL_FILETYPE_PEM) != 1 ||
        SSL_CTX_check_private_key(context_) != 1) {
        const std::string why = lastError();
        SSL_CTX_free(context_);
        throw std::runtime_error("Cannot use the key " + keyFile + " with the certificate " + certFile +
                                 ": " + why);
    }
}

TlsServerContext::~TlsServerContext() {
    SSL_CTX_free(context_);
}

ssl_st* TlsServerContext::accept(int fd) const {
    SSL* ssl = SSL_new(context_);
    if (ssl != nullptr && SSL_set_fd(ssl, fd) != 1) {
        SSL_free(ssl);
        return nullptr;
    }
    if (ssl != nullptr) {
        // No handshake happens here; it runs with the session's first reads or writes.
        SSL_set_accept_state(ssl);
    }
    return ssl;
}
