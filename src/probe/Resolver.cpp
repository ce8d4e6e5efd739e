/*
 * Finds a host's addresses, first from what is known without asking and otherwise through a
 * DnsLookup. The blocking calls resolve() and reverseName() run that lookup on a ProbeLoop made
 * for the one call, whereas a probe already on a loop calls answerAtOnce() and starts the lookup
 * itself. Threads share the cache and the atomic lookup counter; the options are set in the
 * constructor and only read afterwards.
 */
#include "probe/Resolver.h"

#include "probe/DnsLookup.h"
#include "probe/ProbeLoop.h"

#include <ares.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace {

void initLibraryOnce() {
    // Threads that make resolvers at the same moment wait here until the one initialisation is
    // complete.
    static std::once_flag once;
    std::call_once(once, [] { ares_library_init(ARES_LIB_INIT_ALL); });
}

// Runs a lookup that `start` begins on a loop of the calling thread until
// `done` holds or the deadline passes; the lookup is dropped (abandoned) then.
void runLookup(const std::function<std::unique_ptr<DnsLookup>(ProbeLoop&)>& start, const bool& done,
               const Deadline& deadline) {
    // Declared before the lookup and so destroyed after it: a lookup abandoned at the deadline
    // still has its loop while it is torn down.
    ProbeLoop loop(ProbeContext{});
    const std::unique_ptr<DnsLookup> lookup = start(loop);
    // Wakes the loop at the deadline even when nothing else is due then.
    loop.addTimer(deadline.end(), [] {});
    loop.runUntil([&] { return done || deadline.passed(); });
}

} // namespace

Resolver::Resolver() : Resolver(Options{}) {}

Resolver::Resolver(Options options) : options_(std::move(options)) {
    // From here on the cache pointer is set, which the other methods rely on without checking.
    // Resolvers given the same cache share their answers.
    if (!options_.cache) {
        options_.cache = std::make_shared<ResolverCache>();
    }
    initLibraryOnce();
}

Resolver::Clock::time_point Resolver::now() const {
    return options_.clock ? options_.clock() : Clock::now();
}

Resolution Resolver::resolve(const std::string& host, const Deadline& deadline) {
    if (std::optional<Resolution> known = answerAtOnce(host)) {
        return *known;
    }
    // The lookup keeps its answer in the cache.
    return lookUp(host, deadline);
}

std::optional<Resolution> Resolver::answerAtOnce(const std::string& host) {
    // Checked before the form of the name, because a dotted IPv4 address also passes as a host
    // name and would otherwise lead to a lookup.
    if (std::optional<SocketAddress> literal = SocketAddress::fromLiteral(host)) {
        return Resolution{Resolution::Outcome::Resolved, {*literal}};
    }
    if (!isWellFormedHostName(host)) {
        return Resolution{Resolution::Outcome::Failed, {}};
    }
    if (std::optional<Resolution> kept = options_.cache->find(host, now())) {
        return kept;
    }
    // Counted when the answer is nothing, on the understanding that the caller now starts a
    // lookup.
    ++lookups_;
    return std::nullopt;
}

std::optional<SocketAddress> Resolver::knownAddress(const std::string& host) const {
    if (std::optional<SocketAddress> literal = SocketAddress::fromLiteral(host)) {
        return literal;
    }
    if (!isWellFormedHostName(host)) {
        return std::nullopt;
    }
    const std::optional<Resolution> kept = options_.cache->find(host, now());
    // The cache can also hold a failure, which answerAtOnce() hands back as an answer but which
    // gives no address here.
    if (!kept || !kept->resolved() || kept->addresses.empty()) {
        return std::nullopt;
    }
    return kept->addresses.front();
}

void Resolver::keep(const std::string& host, const Resolution& resolution, std::chrono::seconds ttl) {
    options_.cache->store(host, resolution, ttl, now());
}

Resolution Resolver::lookUp(const std::string& name, const Deadline& deadline) {
    bool done = false;
    // Starts as TimedOut, so that this is the result if the callback never runs.
    Resolution found{Resolution::Outcome::TimedOut, {}};
    runLookup(
        [&](ProbeLoop& loop) {
            // The callback writes to locals of this call; runLookup() destroys the lookup before
            // it returns, so they outlive it.
            return std::make_unique<DnsLookup>(loop, *this, name, [&](Resolution resolution) {
                found = std::move(resolution);
                done = true;
            });
        },
        done, deadline);
    if (!done) {
        // No answer by the deadline: kept as the lookup would keep one, for no time.
        keep(name, found, std::chrono::seconds(0));
    }
    return found;
}

// `ttl` is only ever lowered, so the caller must set it first: from 300, records of 600 and 60
// give 60. A null answer leaves it as it was.
std::vector<SocketAddress> collectAddresses(ares_addrinfo* answer, int& ttl) {
    std::vector<SocketAddress> addresses;
    if (answer == nullptr) {
        return addresses;
    }
    for (const ares_addrinfo_node* node = answer->nodes; node != nullptr; node = node->ai_next) {
        SocketAddress address(node->ai_addr, node->ai_addrlen);
        if (address.family() == AF_UNSPEC) {
            continue;
        }
        // Answers carry no port of their own for a probe; each try sets the one it needs with
        // withPort().
        address.setPort(0);
        // The library lists each address once per socket type unless told;
        // keep the first of each.
        if (std::none_of(addresses.begin(), addresses.end(),
                         [&](const SocketAddress& a) { return a.sameHost(address); })) {
            addresses.push_back(address);
            ttl = std::min(ttl, node->ai_ttl);
        }
    }
    // The answer belongs to this function once passed in; the caller must not use or free it
    // afterwards.
    ares_freeaddrinfo(answer);
    return addresses;
}

bool isWellFormedHostName(const std::string& name) {
    std::string_view rest = name;
    // One final dot is allowed and not counted in the length. A lone dot leaves nothing and fails,
    // and two final dots fail on the empty label between them.
    if (!rest.empty() && rest.back() == '.') {
        rest.remove_suffix(1);
    }
    if (rest.empty() || rest.size() > 253) {
        return false;
    }
    while (true) {
        const std::size_t dot = rest.find('.');
        // Without a further dot, `dot` is npos and the label is all that remains, so the last
        // label is checked like the others before the name passes.
        const std::string_view label = rest.substr(0, dot);
        if (label.empty() || label.size() > 63) {
            return false;
        }
        if (dot == std::string_view::npos) {
            return true;
        }
        rest.remove_prefix(dot + 1);
    }
}

std::string Resolver::reverseName(const std::string& address, const Deadline& deadline) {
    const std::optional<SocketAddress> literal = SocketAddress::fromLiteral(address);
    // Anything but a numeric address gives an empty name without a lookup, the same result as when
    // no name arrives by the deadline.
    if (!literal) {
        return {};
    }
    bool done = false;
    std::string name;
    runLookup(
        [&](ProbeLoop& loop) {
            return std::make_unique<DnsLookup>(loop, *this, *literal, [&](std::string found) {
                name = std::move(found);
                done = true;
            });
        },
        done, deadline);
    return name;
}
