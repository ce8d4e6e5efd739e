/*
 * Keeps one encoded TLS session per host and port, so that a later connection can resume it. offer
 * runs before a handshake and puts a kept session on the connection; keep runs after it, stores
 * what the connection now holds and restarts the session's age only if the handshake was full. The
 * mutex guards the map, while the OpenSSL encoding and decoding work on local copies outside it.
 */
#include "probe/TlsSessionCache.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <memory>

namespace {

struct SessionFree {
    void operator()(SSL_SESSION* session) const { SSL_SESSION_free(session); }
};
using SessionPtr = std::unique_ptr<SSL_SESSION, SessionFree>;

// The first i2d call, with no output, returns only the length; the second writes and moves `out`
// forward, so `der` needs its own pointer. A failure gives an empty string, which offer treats as
// no session.
std::string encode(SSL_SESSION* session) {
    const int length = i2d_SSL_SESSION(session, nullptr);
    if (length <= 0) {
        return {};
    }
    std::string der(static_cast<std::size_t>(length), '\0');
    auto* out = reinterpret_cast<unsigned char*>(der.data());
    if (i2d_SSL_SESSION(session, &out) != length) {
        return {};
    }
    return der;
}

SessionPtr decode(const std::string& der) {
    const auto* in = reinterpret_cast<const unsigned char*>(der.data());
    return SessionPtr(d2i_SSL_SESSION(nullptr, &in, static_cast<long>(der.size())));
}

} // namespace

TlsSessionCache::TlsSessionCache(std::function<Clock::time_point()> clock) : clock_(std::move(clock)) {}

std::string TlsSessionCache::keyOf(const std::string& host, std::uint16_t port) {
    return host + ':' + std::to_string(port);
}

// Runs with mutex_ held in offer and keep, so a given clock must not call back into the cache.
TlsSessionCache::Clock::time_point TlsSessionCache::now() const {
    return clock_ ? clock_() : Clock::now();
}

bool TlsSessionCache::offer(SSL* ssl, const std::string& host, std::uint16_t port) {
    std::string der;
    {
        const std::lock_guard lock(mutex_);
        auto it = entries_.find(keyOf(host, port));
        // An entry can exist without a session. At exactly 10 minutes the session is already too
        // old.
        if (it == entries_.end() || it->second.session.empty() ||
            now() - it->second.fullHandshakeAt >= kFullHandshakeEvery) {
            return false;
        }
        der = it->second.session;
    }
    // Decoded outside the lock: it parses the peer's certificate.
    SessionPtr session = decode(der);
    // SSL_set_session takes its own reference, so `session` may be freed on return.
    const bool set = session && SSL_set_session(ssl, session.get()) == 1;
    ERR_clear_error();
    return set;
}

void TlsSessionCache::keep(SSL* ssl, const std::string& host, std::uint16_t port,
                           std::int64_t earliestNotAfter) {
    const bool full = SSL_session_reused(ssl) == 0;
    SessionPtr session(SSL_get1_session(ssl));
    std::string der;
    if (session && SSL_SESSION_is_resumable(session.get()) == 1) {
        der = encode(session.get());
    }
    ERR_clear_error();
    const std::lock_guard lock(mutex_);
    auto it = entries_.find(keyOf(host, port));
    if (full) {
        // Replaces the entry even when `der` is empty, so a session from before this handshake is
        // not offered again.
        entries_.insert_or_assign(keyOf(host, port), Entry{std::move(der), now(), earliestNotAfter});
    } else if (it != entries_.end() && !der.empty()) {
        // A resumed connection may bring a fresh ticket; the chain was last
        // seen at the full handshake, whose time stays.
        it->second.session = std::move(der);
    }
}

std::int64_t TlsSessionCache::earliestNotAfter(const std::string& host, std::uint16_t port) const {
    const std::lock_guard lock(mutex_);
    const auto it = entries_.find(keyOf(host, port));
    return it == entries_.end() ? 0 : it->second.earliestNotAfter;
}

void TlsSessionCache::forget(const std::string& host, std::uint16_t port) {
    const std::lock_guard lock(mutex_);
    entries_.erase(keyOf(host, port));
}

std::size_t TlsSessionCache::size() const {
    const std::lock_guard lock(mutex_);
    return entries_.size();
}
