#pragma once

#include <cstdint>

struct ssl_st;
struct x509_st;

// When the certificates a TLS server presented stop being valid.
class CertificateExpiry {
public:
    // Unix seconds of the earliest notAfter among the certificates the peer
    // of `ssl` presented, its own and the intermediates it sent with it;
    // 0 when it presented none (a resumed session keeps only the peer's own).
    static std::int64_t earliestNotAfter(const ssl_st* ssl);
    // Unix seconds of the notAfter of `certificate`; 0 when it cannot be read.
    static std::int64_t notAfterOf(const x509_st* certificate);
};
