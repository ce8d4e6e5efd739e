#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>

struct ssl_st;
struct ssl_session_st;

// The TLS sessions of the HTTPS probes, one per host and port, so that a
// probe resumes its service's session instead of decoding and verifying the
// whole certificate chain again every period. A session is offered only
// while the last full handshake of its service (the one that verified the
// chain and the host name) is less than kFullHandshakeEvery old: after that
// the probe makes a full handshake, so the chain a service presents is
// never known from longer ago than that.
//
// Sessions are kept encoded (a few hundred bytes and the peer's
// certificate), not as OpenSSL's decoded objects, which hold the whole
// parsed chain. Every operation takes the one mutex, so all threads may use
// one cache at once. The clock is given, so tests step over the limit
// without waiting.
class TlsSessionCache {
public:
    using Clock = std::chrono::steady_clock;

    static constexpr std::chrono::minutes kFullHandshakeEvery{10};

    explicit TlsSessionCache(std::function<Clock::time_point()> clock = {});

    // Sets on `ssl` the session of host:port to resume, when one is kept and
    // no full handshake is due. Whether it set one.
    bool offer(ssl_st* ssl, const std::string& host, std::uint16_t port);

    // After a handshake that completed on `ssl` (and the response read, since
    // TLS 1.3 sends its tickets after the handshake): keeps its session when
    // it can be resumed; a full handshake starts the service's period anew
    // and its chain's earliest notAfter (Unix seconds) is remembered.
    void keep(ssl_st* ssl, const std::string& host, std::uint16_t port, std::int64_t earliestNotAfter = 0);

    // The earliest notAfter of the chain host:port presented at its last
    // full handshake (a resumed session no longer holds the chain); 0: none.
    std::int64_t earliestNotAfter(const std::string& host, std::uint16_t port) const;

    // Drops host:port's session (its resumption failed); the next handshake
    // is a full one.
    void forget(const std::string& host, std::uint16_t port);

    std::size_t size() const;

private:
    struct Entry {
        std::string session; // DER; empty when the server gave none to resume
        Clock::time_point fullHandshakeAt;
        std::int64_t earliestNotAfter = 0;
    };

    static std::string keyOf(const std::string& host, std::uint16_t port);
    Clock::time_point now() const;

    std::function<Clock::time_point()> clock_;
    mutable std::mutex mutex_;
    std::unordered_map<std::string, Entry> entries_;
};
