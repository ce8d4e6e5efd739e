#pragma once

#include "probe/Deadline.h"
#include "probe/Resolution.h"
#include "probe/ResolverCache.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Turns a probe's host into the addresses to try, within the probe's
// deadline. A numeric IPv4 or IPv6 address is used as it is. A name is looked
// up with c-ares, for both families, with the system's resolver configuration
// and hosts file, and its addresses come in the order the system prefers
// (RFC 6724, as getaddrinfo orders them). resolve() and reverseName() run
// the probes' own lookup (DnsLookup) on a loop of the calling thread and
// abandon it when the deadline passes, so no thread outlives a probe.
// Answers are kept in a cache shared by every thread that resolves.
class Resolver {
public:
    using Clock = ResolverCache::Clock;

    struct Options {
        // The resolver configuration to read; empty for the system's
        // (/etc/resolv.conf).
        std::string resolvConf;
        // The clock of the cache's expiry; the monotonic clock when empty.
        std::function<Clock::time_point()> clock;
        std::shared_ptr<ResolverCache> cache;
    };

    Resolver();
    explicit Resolver(Options options);

    // Safe to call from many threads at once.
    Resolution resolve(const std::string& host, const Deadline& deadline);

    // What a probe's loop needs to look names up itself (all safe from many
    // threads): the answer known without asking a name server (a literal, a
    // malformed name, a cached answer), or nothing when a lookup must go
    // out, which is then counted; keeping what a lookup found; and the
    // resolver configuration to read (empty: the system's).
    std::optional<Resolution> answerAtOnce(const std::string& host);
    // The address a probe of `host` goes to first, when it is known without
    // asking a name server (a literal, or a name with a cached answer);
    // nothing otherwise. Counts no lookup.
    std::optional<SocketAddress> knownAddress(const std::string& host) const;
    void keep(const std::string& host, const Resolution& resolution, std::chrono::seconds ttl);
    const std::string& resolvConf() const { return options_.resolvConf; }

    // The name a PTR record gives the numeric `address`, looked up with the
    // same configuration within the deadline; empty when there is none.
    // Safe from many threads; not cached.
    std::string reverseName(const std::string& address, const Deadline& deadline);

    // Lookups that went to the resolver library (cache misses), for tests
    // and benchmarks.
    std::uint64_t lookups() const { return lookups_.load(); }
    ResolverCache& cache() { return *options_.cache; }

private:
    Clock::time_point now() const;
    // Looks a name up on a loop of the calling thread; the answer is kept.
    Resolution lookUp(const std::string& name, const Deadline& deadline);

    Options options_;
    std::atomic<std::uint64_t> lookups_{0};
};

// The addresses of a c-ares answer, each host once and without a port, in
// the answer's order, with the smallest time to live among them in `ttl`;
// frees the answer.
std::vector<SocketAddress> collectAddresses(struct ares_addrinfo* answer, int& ttl);

// Whether `name` has the form of a host name: 1 to 253 characters, labels
// of 1 to 63 characters, at most one final dot. Names of any other form are
// failures without a lookup, so nothing is asked of a name server for them.
bool isWellFormedHostName(const std::string& name);
