/*
 * Turns socket errors, timeouts, lookup outcomes, certificate refusals and HTTP statuses into
 * short readable texts. A certificate's text takes two steps: watchCertificate is called before
 * the handshake, so that the verify callback can write the refusal into the caller's string, and
 * tlsHandshake is then given that string and prefers it to OpenSSL's error queue. Certificate
 * names and the phrases of HTTP statuses are cut to a fixed length.
 */
#include "probe/FailureReason.h"

#include <openssl/asn1.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <memory>

namespace {

// Reason phrases are capped so that a hostile server cannot fill the history with its text.
constexpr std::size_t kMaxPhrase = 60;
// Counted in bytes and without the ellipsis: a name of 200 bytes keeps its first 120 and gets the
// ellipsis after them.
constexpr std::size_t kMaxName = 120;

// Lets a unique_ptr own the BIO, so that each return from nameText frees it.
struct BioFree {
    void operator()(BIO* bio) const { BIO_free(bio); }
};

// A certificate name in one line ("CN=web.example.org, O=Example"), capped.
std::string nameText(const X509_NAME* name) {
    if (name == nullptr) {
        return "?";
    }
    std::unique_ptr<BIO, BioFree> bio(BIO_new(BIO_s_mem()));
    // Without the ESC_MSB flag, bytes above 127 stay as they are and are not written as backslash
    // escapes, so names in other scripts remain readable.
    if (!bio || X509_NAME_print_ex(bio.get(), name, 0, XN_FLAG_ONELINE & ~ASN1_STRFLGS_ESC_MSB) < 0) {
        return "?";
    }
    char* data = nullptr;
    // data points into the BIO's own memory and has no terminator, so the text is copied by length
    // while the BIO is alive.
    const long length = BIO_get_mem_data(bio.get(), &data);
    std::string text(data, static_cast<std::size_t>(std::max(length, 0L)));
    if (text.size() > kMaxName) {
        text.resize(kMaxName);
        text += "…";
    }
    return text;
}

// The day a certificate time falls on, "YYYY-MM-DD" (UTC).
std::string dayText(const ASN1_TIME* time) {
    std::tm tm{};
    if (time == nullptr || ASN1_TIME_to_tm(time, &tm) != 1) {
        return "?";
    }
    std::array<char, 16> text{};
    std::strftime(text.data(), text.size(), "%Y-%m-%d", &tm);
    return text.data();
}

// Accepts only ASCII from space to tilde. An empty text passes as well, so httpStatus tests for
// emptiness separately.
bool printable(std::string_view text) {
    for (const char c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7e) {
            return false;
        }
    }
    return true;
}

} // namespace

std::string FailureReason::socketError(int error) {
    switch (error) {
    case ECONNREFUSED:
        return "connection refused";
    case ECONNRESET:
        return "connection reset";
    case EHOSTUNREACH:
        return "host unreachable";
    case ENETUNREACH:
        return "network unreachable";
    case ETIMEDOUT:
        return "connection timed out";
    case EADDRNOTAVAIL:
        return "address not available";
    case EACCES:
    case EPERM:
        return "not permitted";
    default:
        break;
    }
    // strerror's text for the rest, in lower case as the others are.
    std::string text = std::strerror(error);
    // "Broken pipe" becomes "broken pipe"; only a leading ASCII capital is changed.
    if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') {
        text[0] = static_cast<char>(text[0] - 'A' + 'a');
    }
    return text;
}

std::string FailureReason::noAnswer(std::int32_t timeoutMs) {
    // Whole seconds are shown as such: 3000 gives "3 s", while 1500 stays "1500 ms".
    if (timeoutMs % 1000 == 0) {
        return "no answer within " + std::to_string(timeoutMs / 1000) + " s";
    }
    return "no answer within " + std::to_string(timeoutMs) + " ms";
}

std::string FailureReason::nameLookup(Resolution::Outcome outcome) {
    return outcome == Resolution::Outcome::TimedOut ? "name server did not answer in time"
                                                    : "name does not resolve";
}

namespace {

// Where a TLS connection's certificate watch writes, as the connection's own data.
int sinkIndex() {
    // Reserved once for the whole process, as each call would otherwise claim a new slot and the
    // writer and the reader would not meet. A negative index means that none could be had, and
    // watchCertificate then does nothing.
    static const int index = SSL_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
    return index;
}

// The text is never empty, which noteRefusal relies on: an empty sink means that nothing has been
// noted yet. cert may be null, and the text then leaves out the names or shows "?" for the day.
std::string certificateReason(int error, X509* cert) {
    switch (error) {
    case X509_V_ERR_CERT_HAS_EXPIRED:
        return "certificate expired on " + (cert ? dayText(X509_get0_notAfter(cert)) : std::string("?"));
    case X509_V_ERR_CERT_NOT_YET_VALID:
        return "certificate not valid before " +
               (cert ? dayText(X509_get0_notBefore(cert)) : std::string("?"));
    case X509_V_ERR_HOSTNAME_MISMATCH:
    case X509_V_ERR_IP_ADDRESS_MISMATCH:
        return "certificate does not name the host" +
               (cert ? ": subject " + nameText(X509_get_subject_name(cert)) : std::string());
    // These errors share one meaning, that no chain to a trusted root could be confirmed, so they
    // share a text that names the issuer to look for.
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
    case X509_V_ERR_CERT_UNTRUSTED:
        if (cert != nullptr) {
            return "certificate untrusted: issuer " + nameText(X509_get_issuer_name(cert)) + ", subject " +
                   nameText(X509_get_subject_name(cert));
        }
        return "certificate untrusted";
    default:
        return std::string("certificate refused: ") + X509_verify_cert_error_string(error);
    }
}

// Keeps the verification's verdict; notes the first refusal.
int noteRefusal(int preverified, X509_STORE_CTX* store) {
    // Returning the value as it came leaves the decision with OpenSSL; returning 1 for a refusal
    // would accept the certificate.
    if (preverified != 0) {
        return preverified;
    }
    // The callback is given only the store context. OpenSSL keeps the connection in it under an
    // index of its own, and the connection leads to the sink.
    auto* ssl = static_cast<SSL*>(X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
    auto* sink = ssl != nullptr ? static_cast<std::string*>(SSL_get_ex_data(ssl, sinkIndex())) : nullptr;
    if (sink != nullptr && sink->empty()) {
        *sink = certificateReason(X509_STORE_CTX_get_error(store), X509_STORE_CTX_get_current_cert(store));
    }
    return preverified;
}

} // namespace

// Only the pointer is stored, so the sink must outlive every verification on this connection, and
// it must start empty or no refusal is written.
void FailureReason::watchCertificate(ssl_st* ssl, std::string* sink) {
    if (ssl == nullptr || sinkIndex() < 0 || SSL_set_ex_data(ssl, sinkIndex(), sink) != 1) {
        return;
    }
    // The mode is read and set back unchanged, so only the callback is replaced. Setting another
    // verify callback later would end the watch.
    SSL_set_verify(ssl, SSL_get_verify_mode(ssl), noteRefusal);
}

std::string FailureReason::tlsHandshake(const std::string& certificate) {
    if (!certificate.empty()) {
        return certificate;
    }
    // Reads the oldest error in the calling thread's queue and leaves it there, so this must run
    // on the thread that did the handshake, before the queue is cleared.
    const unsigned long error = ERR_peek_error();
    if (error != 0) {
        const char* reason = ERR_reason_error_string(error);
        if (reason != nullptr) {
            return std::string("TLS handshake failed: ") + reason;
        }
    }
    return "TLS handshake failed";
}

// A known code ignores the server's words: 404 with "Nope" gives "HTTP 404 Not Found". A code
// without a standard phrase uses them: 299 with "Fine " gives "HTTP 299 Fine", and with an
// unprintable phrase just "HTTP 299".
std::string FailureReason::httpStatus(std::int32_t code, std::string_view serverPhrase) {
    while (!serverPhrase.empty() && serverPhrase.back() == ' ') {
        serverPhrase.remove_suffix(1);
    }
    std::string text = "HTTP " + std::to_string(code);
    // The standard phrase where the code has one, so that the history does not keep what a server
    // chose to say; the server's own (when printable) for a code without one.
    std::string_view phrase = httpPhrase(code);
    if (phrase.empty() && printable(serverPhrase)) {
        phrase = serverPhrase;
    }
    if (!phrase.empty()) {
        text += ' ';
        text += phrase.substr(0, kMaxPhrase);
    }
    return text;
}

// The views point at string literals, so they stay valid for the whole run. An empty one tells
// httpStatus that the code has no phrase here and the server's may be used.
std::string_view FailureReason::httpPhrase(std::int32_t code) {
    switch (code) {
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 202:
        return "Accepted";
    case 204:
        return "No Content";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 303:
        return "See Other";
    case 304:
        return "Not Modified";
    case 307:
        return "Temporary Redirect";
    case 308:
        return "Permanent Redirect";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 408:
        return "Request Timeout";
    case 410:
        return "Gone";
    case 429:
        return "Too Many Requests";
    case 500:
        return "Internal Server Error";
    case 501:
        return "Not Implemented";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    case 504:
        return "Gateway Timeout";
    default:
        return {};
    }
}
