/*
 * Makes short-lived X.509 certificates with OpenSSL and serves canned bytes over TLS with them. An
 * authority issues a Certificate holding the certificate, its key and the chain above it; writePem
 * puts that into files, and TlsTestServer loads it into an SSL_CTX. StreamServer passes connected
 * sockets to handle, which completes the handshake, reads the request head and answers by mode.
 * Connections share the context, response, mode and interval, which stay unchanged after
 * construction, and an atomic handshake count. A failed check during setup throws; a failure on a
 * connection ends only that connection.
 */
#include "TlsTestServer.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>
#include <poll.h>

#include <atomic>
#include <cstdio>
#include <stdexcept>
#include <thread>

namespace test {

namespace {

// Turns a failed step into an exception, so a test stops at the step that went wrong instead of
// using a half-made certificate.
void check(bool ok, const char* what) {
    if (!ok) {
        throw std::runtime_error(std::string("test certificate: ") + what + " failed");
    }
}

KeyPtr newKey() {
    KeyPtr key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
    check(key != nullptr, "key generation");
    return key;
}

// The context tells OpenSSL where to find what a value refers to: "hash" is computed from the
// public key of `cert`, "keyid" is copied from the subject key identifier of `issuer`. So the key
// must be set, and the issuer must already carry its identifier, before such a value is added.
void addExtension(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    check(ext != nullptr, "extension");
    // X509_add_ext stores a copy (-1 appends it at the end), so the local extension still has to
    // be freed here.
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

// The result has no issuer, extensions or signature yet. Callers add these and sign last, because
// the signature covers all the other fields.
X509Ptr newCertificate(const std::string& commonName, EVP_PKEY* key) {
    // Shared by all authorities in the process and atomic, so two certificates never get the same
    // serial number, even from parallel threads.
    static std::atomic<long> serial{1};
    X509Ptr cert(X509_new());
    check(cert != nullptr, "X509_new");
    // The version field counts from zero: 2 means X.509 v3, the version that allows extensions.
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial++);
    // Valid from an hour ago until 24 hours from now, a window of 25 hours.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 24L * 3600);
    X509_set_pubkey(cert.get(), key);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(commonName.c_str()), -1, -1, 0);
    return cert;
}

// Shares the certificate by raising its reference count; a change made through one pointer shows
// through the others.
X509Ptr copyOf(X509* cert) {
    X509_up_ref(cert);
    return X509Ptr(cert);
}

std::vector<X509Ptr> copiesOf(const std::vector<X509Ptr>& chain) {
    std::vector<X509Ptr> copies;
    for (const X509Ptr& cert : chain) {
        copies.push_back(copyOf(cert.get()));
    }
    return copies;
}

} // namespace

TestCertificateAuthority::TestCertificateAuthority(const std::string& commonName) {
    ca_.key = newKey();
    ca_.cert = newCertificate(commonName, ca_.key.get());
    // Issuer and subject are the same name and the key signs its own certificate, which makes this
    // a self-signed root.
    X509_set_issuer_name(ca_.cert.get(), X509_get_subject_name(ca_.cert.get()));
    addExtension(ca_.cert.get(), ca_.cert.get(), NID_basic_constraints, "critical,CA:TRUE");
    addExtension(ca_.cert.get(), ca_.cert.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
    // Needed by issue and intermediate, whose "keyid" extension reads this identifier.
    addExtension(ca_.cert.get(), ca_.cert.get(), NID_subject_key_identifier, "hash");
    check(X509_sign(ca_.cert.get(), ca_.key.get(), EVP_sha256()) > 0, "CA signature");
}

Certificate TestCertificateAuthority::issue(const std::string& name, const char* expiredOn) const {
    Certificate c;
    c.key = newKey();
    c.cert = newCertificate(name, c.key.get());
    if (expiredOn != nullptr) {
        // The start moves to 2020 as well: with the default start of an hour ago, the period would
        // end before it began.
        check(ASN1_TIME_set_string(X509_getm_notBefore(c.cert.get()), "20200101000000Z") == 1 &&
                  ASN1_TIME_set_string(X509_getm_notAfter(c.cert.get()), expiredOn) == 1,
              "validity in the past");
    }
    X509_set_issuer_name(c.cert.get(), X509_get_subject_name(ca_.cert.get()));
    in6_addr ignored{};
    const bool isAddress = ::inet_pton(AF_INET, name.c_str(), &ignored) == 1 ||
                           ::inet_pton(AF_INET6, name.c_str(), &ignored) == 1;
    addExtension(c.cert.get(), ca_.cert.get(), NID_subject_alt_name,
                 ((isAddress ? "IP:" : "DNS:") + name).c_str());
    addExtension(c.cert.get(), ca_.cert.get(), NID_basic_constraints, "CA:FALSE");
    addExtension(c.cert.get(), ca_.cert.get(), NID_ext_key_usage, "serverAuth");
    addExtension(c.cert.get(), ca_.cert.get(), NID_authority_key_identifier, "keyid");
    check(X509_sign(c.cert.get(), ca_.key.get(), EVP_sha256()) > 0, "certificate signature");
    c.chain = copiesOf(ca_.chain);
    return c;
}

// issue has already signed the certificate, and changing its end date makes that signature
// invalid, so it is signed a second time. The start stays an hour ago, so `notAfter` has to lie
// after that.
Certificate TestCertificateAuthority::issueUntil(const std::string& name, std::int64_t notAfter) const {
    Certificate c = issue(name);
    check(ASN1_TIME_set(X509_getm_notAfter(c.cert.get()), static_cast<time_t>(notAfter)) != nullptr,
          "end of validity");
    check(X509_sign(c.cert.get(), ca_.key.get(), EVP_sha256()) > 0, "certificate signature");
    return c;
}

TestCertificateAuthority TestCertificateAuthority::intermediate(const std::string& commonName,
                                                                std::int64_t notAfter) const {
    TestCertificateAuthority sub;
    sub.ca_.key = newKey();
    sub.ca_.cert = newCertificate(commonName, sub.ca_.key.get());
    X509* cert = sub.ca_.cert.get();
    X509_set_issuer_name(cert, X509_get_subject_name(ca_.cert.get()));
    check(ASN1_TIME_set(X509_getm_notAfter(cert), static_cast<time_t>(notAfter)) != nullptr,
          "end of validity");
    addExtension(cert, ca_.cert.get(), NID_basic_constraints, "critical,CA:TRUE");
    addExtension(cert, ca_.cert.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
    addExtension(cert, cert, NID_subject_key_identifier, "hash");
    addExtension(cert, ca_.cert.get(), NID_authority_key_identifier, "keyid");
    check(X509_sign(cert, ca_.key.get(), EVP_sha256()) > 0, "intermediate signature");
    // The chain runs upwards from the new authority. If a root makes A and A makes B, then B's
    // chain is {B, A}; the root's own chain is empty, so the root is never in it.
    sub.ca_.chain.push_back(copyOf(cert));
    for (X509Ptr& above : copiesOf(ca_.chain)) {
        sub.ca_.chain.push_back(std::move(above));
    }
    return sub;
}

void TestCertificateAuthority::writePem(const std::filesystem::path& file) const {
    std::FILE* f = std::fopen(file.c_str(), "w");
    check(f != nullptr, "opening the PEM file");
    // The result is kept until the file is closed, because check may throw and would leave it
    // open.
    bool ok = PEM_write_X509(f, ca_.cert.get()) == 1;
    std::fclose(f);
    check(ok, "writing the PEM file");
}

void writePem(const Certificate& certificate, const std::filesystem::path& certFile,
              const std::filesystem::path& keyFile) {
    std::FILE* c = std::fopen(certFile.c_str(), "w");
    check(c != nullptr, "opening the certificate file");
    const bool certWritten = PEM_write_X509(c, certificate.cert.get()) == 1;
    std::fclose(c);
    std::FILE* k = std::fopen(keyFile.c_str(), "w");
    check(k != nullptr, "opening the key file");
    // With no cipher and no passphrase, the key is written unencrypted.
    const bool keyWritten =
        PEM_write_PrivateKey(k, certificate.key.get(), nullptr, nullptr, 0, nullptr, nullptr) == 1;
    std::fclose(k);
    check(certWritten && keyWritten, "writing the PEM files");
}

TlsTestServer::TlsTestServer(const Certificate& certificate, std::string response, Mode mode,
                             std::chrono::milliseconds interval, const std::string& address)
    : response_(std::move(response)), mode_(mode), interval_(interval) {
    context_ = SSL_CTX_new(TLS_server_method());
    check(context_ != nullptr, "server context");
    // The certificate goes in first, so that OpenSSL compares the key with it and refuses a pair
    // that does not match. The context takes its own references, so `certificate` need not outlive
    // the constructor.
    check(SSL_CTX_use_certificate(context_, certificate.cert.get()) == 1 &&
              SSL_CTX_use_PrivateKey(context_, certificate.key.get()) == 1,
          "server certificate");
    for (const X509Ptr& intermediate : certificate.chain) {
        check(SSL_CTX_add1_chain_cert(context_, intermediate.get()) == 1, "server chain");
    }
    // Created last, because its handler uses context_, which must be complete by then.
    server_ = std::make_unique<StreamServer>(
        [this](int fd, const std::atomic<bool>& stopping) { handle(fd, stopping); }, 4, address);
}

TlsTestServer::~TlsTestServer() {
    // The server goes before the context, because its handler makes SSL objects from context_.
    server_.reset();
    SSL_CTX_free(context_);
}

void TlsTestServer::handle(int fd, const std::atomic<bool>& stopping) {
    std::unique_ptr<SSL, decltype(&SSL_free)> ssl(SSL_new(context_), &SSL_free);
    if (!ssl || SSL_set_fd(ssl.get(), fd) != 1) {
        return;
    }
    // The socket is non-blocking: retry each step until it completes, the
    // client gives up or the server stops.
    auto run = [&](auto operation) {
        // Each poll waits up to 20 ms, so 200 rounds give one operation at most about 4 seconds
        // before it counts as failed.
        for (int rounds = 0; rounds < 200 && !stopping; ++rounds) {
            // SSL_get_error also looks at this thread's error queue, where a stale entry would
            // make a plain retry look like a failure.
            ERR_clear_error();
            int r = operation();
            if (r > 0) {
                return r;
            }
            int e = SSL_get_error(ssl.get(), r);
            if (e != SSL_ERROR_WANT_READ && e != SSL_ERROR_WANT_WRITE) {
                return r;
            }
            // Waits for the direction OpenSSL names, which may differ from the operation: a read
            // can have to write first.
            pollfd p{fd, static_cast<short>(e == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT), 0};
            ::poll(&p, 1, 20);
        }
        return -1;
    };
    if (run([&] { return SSL_accept(ssl.get()); }) <= 0) {
        ERR_clear_error();
        return;
    }
    ++handshakes_;
    std::string request;
    char buffer[1024];
    // Searches all the bytes so far, so a blank line split over two reads is found. A read that
    // fails or runs out of time also leaves the loop, and the mode's behaviour still follows.
    while (request.find("\r\n\r\n") == std::string::npos) {
        int n = run([&] { return SSL_read(ssl.get(), buffer, sizeof buffer); });
        if (n <= 0) {
            break;
        }
        request.append(buffer, static_cast<std::size_t>(n));
    }
    if (mode_ == Mode::Silent) {
        // Hold the connection until the client gives up (its close or close_notify).
        pollfd p{fd, POLLIN, 0};
        // poll returns 0 only on a timeout; arriving data, a close or an error ends the wait.
        while (!stopping && ::poll(&p, 1, 20) == 0) {
        }
        ERR_clear_error();
        return;
    }
    // An empty response counts as sent, since writing no bytes cannot give the positive result
    // that run takes as success. Retries pass the same pointer and length, as OpenSSL expects of a
    // repeated write.
    auto write = [&](const std::string& bytes) {
        return bytes.empty() ||
               run([&] { return SSL_write(ssl.get(), bytes.data(), static_cast<int>(bytes.size())); }) > 0;
    };
    bool open = write(response_);
    if (mode_ == Mode::Endless) {
        // 16384 bytes is the most plaintext one TLS record holds.
        const std::string body(std::size_t{16} * 1024, 'x');
        while (open && !stopping) {
            open = write(body);
        }
    } else if (mode_ == Mode::Trickle) {
        while (open && !stopping) {
            open = write("x");
            const auto until = std::chrono::steady_clock::now() + interval_;
            // Sleeps in steps of 20 ms, so a stop is noticed even during a long interval.
            while (!stopping && std::chrono::steady_clock::now() < until) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        }
    }
    // Sends close_notify without waiting for the client's.
    SSL_shutdown(ssl.get());
    ERR_clear_error();
}

} // namespace test
