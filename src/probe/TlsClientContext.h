#pragma once

#include <memory>
#include <mutex>
#include <string>

struct ssl_ctx_st;

// The TLS client context of one sensor's HTTPS probes, made at the first
// HTTPS probe rather than with the sensor: OpenSSL's set-up and the system's
// roots cost some megabytes of resident memory that a catalogue without HTTPS
// never needs. Safe to ask from any thread.
class TlsClientContext {
public:
    // Takes where the system's roots are now (SSL_CERT_FILE and SSL_CERT_DIR
    // when set, else OpenSSL's defaults), as a context made at once would.
    TlsClientContext();
    TlsClientContext(const TlsClientContext&) = delete;
    TlsClientContext& operator=(const TlsClientContext&) = delete;

    // The context, verifying the peer against those roots; null when OpenSSL
    // could not make one (every HTTPS probe then ends as an error).
    ssl_ctx_st* get();

private:
    void make();

    std::string rootsFile_;
    std::string rootsFolder_;
    std::once_flag made_;
    std::unique_ptr<ssl_ctx_st, void (*)(ssl_ctx_st*)> context_{nullptr, nullptr};
};
