#pragma once

#include "support/LoopbackServers.h"

#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace test {

struct X509Free {
    void operator()(X509* x) const { X509_free(x); }
};
struct KeyFree {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
using X509Ptr = std::unique_ptr<X509, X509Free>;
using KeyPtr = std::unique_ptr<EVP_PKEY, KeyFree>;

// A server certificate and its key, with the intermediates a server sends
// after it (none when a root issued it).
struct Certificate {
    X509Ptr cert;
    KeyPtr key;
    std::vector<X509Ptr> chain;
};

// Writes `certificate` and its key as PEM files (for servers in other
// processes).
void writePem(const Certificate& certificate, const std::filesystem::path& certFile,
              const std::filesystem::path& keyFile);

// A certificate authority made in memory for one test: it issues server
// certificates for a DNS name or an IPv4 address, and writes its own
// certificate as PEM so SSL_CERT_FILE can make it trusted.
class TestCertificateAuthority {
public:
    explicit TestCertificateAuthority(const std::string& commonName);

    // A certificate whose subject alternative name is `name`: an IPv4 or
    // IPv6 address when it parses as one, a DNS name otherwise.
    // With `expiredOn` ("20200630120000Z") it was valid until then.
    Certificate issue(const std::string& name, const char* expiredOn = nullptr) const;
    // The same, valid until `notAfter` (Unix seconds).
    Certificate issueUntil(const std::string& name, std::int64_t notAfter) const;
    // An intermediate authority this one signs, valid until `notAfter`; what
    // it issues comes with it (and with this one's own intermediates).
    TestCertificateAuthority intermediate(const std::string& commonName, std::int64_t notAfter) const;
    void writePem(const std::filesystem::path& file) const;

private:
    TestCertificateAuthority() = default;

    Certificate ca_; // its chain: the intermediates down to and with this one
};

// A TLS server on `address` (127.0.0.1 unless told) presenting `certificate`; after the handshake it
// reads the request head and answers with the raw `response`. By its mode it
// then closes (Respond), sends body bytes without end (Endless), sends one
// more byte every `interval` (Trickle), or answers nothing and holds the
// connection open (Silent).
class TlsTestServer {
public:
    enum class Mode { Respond, Endless, Trickle, Silent };

    TlsTestServer(const Certificate& certificate, std::string response, Mode mode = Mode::Respond,
                  std::chrono::milliseconds interval = std::chrono::milliseconds(200),
                  const std::string& address = "127.0.0.1");
    ~TlsTestServer();
    TlsTestServer(const TlsTestServer&) = delete;
    TlsTestServer& operator=(const TlsTestServer&) = delete;

    std::uint16_t port() const { return server_->port(); }
    int handshakes() const { return handshakes_.load(); }

private:
    void handle(int fd, const std::atomic<bool>& stopping);

    SSL_CTX* context_ = nullptr;
    std::string response_;
    Mode mode_;
    std::chrono::milliseconds interval_;
    std::atomic<int> handshakes_{0};
    std::unique_ptr<StreamServer> server_;
};

} // namespace test
