/*
 * Gives the earliest end of validity among a TLS peer's certificates as Unix seconds, by passing
 * its own certificate and then each one of the chain through the same comparison.
 */
#include "probe/CertificateExpiry.h"

#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <ctime>

std::int64_t CertificateExpiry::notAfterOf(const x509_st* certificate) {
    if (certificate == nullptr) {
        return 0;
    }
    const ASN1_TIME* notAfter = X509_get0_notAfter(certificate);
    std::tm fields{};
    if (notAfter == nullptr || ASN1_TIME_to_tm(notAfter, &fields) != 1) {
        return 0;
    }
    // The fields are in UTC, and timegm reads them so; mktime would shift them by the local time
    // zone.
    return static_cast<std::int64_t>(::timegm(&fields));
}

std::int64_t CertificateExpiry::earliestNotAfter(const ssl_st* ssl) {
    std::int64_t earliest = 0;
    const auto consider = [&earliest](const X509* certificate) {
        const std::int64_t end = notAfterOf(certificate);
        // A date that cannot be read is 0 and is skipped, so 300, 0 and 200 give 200.
        if (end > 0 && (earliest == 0 || end < earliest)) {
            earliest = end;
        }
    };
    if (ssl == nullptr) {
        return 0;
    }
    consider(SSL_get0_peer_certificate(ssl));
    // On the client's side the chain holds the peer's own certificate first, then what it sent with it.
    if (const STACK_OF(X509)* chain = SSL_get_peer_cert_chain(ssl); chain != nullptr) {
        for (int i = 0; i < sk_X509_num(chain); ++i) {
            consider(sk_X509_value(chain, i));
        }
    }
    return earliest;
}
