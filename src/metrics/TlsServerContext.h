#pragma once

#include <memory>
#include <string>

struct ssl_ctx_st;
struct ssl_st;

// The TLS side of the metrics endpoint: a server context with the
// certificate (chain) and key of the web configuration, TLS 1.2 at least.
class TlsServerContext {
public:
    // Throws std::runtime_error with a complete English message when the
    // certificate or the key cannot be read or do not belong together.
    TlsServerContext(const std::string& certFile, const std::string& keyFile);
    ~TlsServerContext();
    TlsServerContext(const TlsServerContext&) = delete;
    TlsServerContext& operator=(const TlsServerContext&) = delete;

    // A new server session on the connected socket `fd`; null when OpenSSL
    // has no memory for one.
    ssl_st* accept(int fd) const;

private:
    ssl_ctx_st* context_ = nullptr;
};
