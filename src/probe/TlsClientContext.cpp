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
