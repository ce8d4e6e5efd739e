#include "probe/TlsClientContext.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <cstdlib>

namespace {

// The environment's setting, else OpenSSL's built-in path.
std::string locationOf(const char* variable, const char* builtIn) {
    const char* set = std::getenv(variable);
    return set != nullptr ? set : builtIn;
}

} // namespace

TlsClientContext::TlsClientContext()
    : rootsFile_(locationOf(X509_get_default_cert_file_env(), X509_get_default_cert_file())),
      rootsFolder_(locationOf(X509_get_default_cert_dir_env(), X509_get_default_cert_dir())) {}

ssl_ctx_st* TlsClientContext::get() {
    std::call_once(made_, [this] { make(); });
    return context_.get();
}

void TlsClientContext::make() {
    context_ = {SSL_CTX_new(TLS_client_method()), &SSL_CTX_free};
    if (context_) {
        SSL_CTX_set_verify(context_.get(), SSL_VERIFY_PEER, nullptr);
        // X25519 first, whatever the machine's OpenSSL configuration
        // prefers: its key share is the cheapest to make, and nearly every
        // server takes it, so the first ClientHello rarely needs a retry.
        SSL_CTX_set1_groups_list(context_.get(), "X25519:P-256:P-384:X448:P-521");
        // A probe's connection is idle between its few reads: its record
        // buffers go back whenever they are empty, so thousands of probes in
        // flight do not each hold some 34 KB of them.
        SSL_CTX_set_mode(context_.get(), SSL_MODE_RELEASE_BUFFERS);
        // Servers that close after the response without a close_notify are
        // common; their connection ends as cleanly as one with it, and the
        // session stays resumable.
        SSL_CTX_set_options(context_.get(), SSL_OP_IGNORE_UNEXPECTED_EOF);
        // The probes keep their sessions themselves (TlsSessionCache).
        SSL_CTX_set_session_cache_mode(context_.get(), SSL_SESS_CACHE_OFF);
        // A missing file or folder is no error here: without the system's
        // roots every handshake fails verification, which is the outcome
        // wanted when they cannot be read.
        X509_STORE* store = SSL_CTX_get_cert_store(context_.get());
        if (X509_LOOKUP* file = X509_STORE_add_lookup(store, X509_LOOKUP_file())) {
            X509_LOOKUP_load_file(file, rootsFile_.c_str(), X509_FILETYPE_PEM);
        }
        if (X509_LOOKUP* folder = X509_STORE_add_lookup(store, X509_LOOKUP_hash_dir())) {
            X509_LOOKUP_add_dir(folder, rootsFolder_.c_str(), X509_FILETYPE_PEM);
        }
    }
    ERR_clear_error();
}
