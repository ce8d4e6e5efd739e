#include "probe/Resolver.h"

#include <ares.h>
#include <poll.h>

#include <algorithm>
#include <array>
#include <climits>
#include <mutex>
#include <vector>

namespace {

void initLibraryOnce() {
    static std::once_flag once;
    std::call_once(once, [] { ares_library_init(ARES_LIB_INIT_ALL); });
}

struct ChannelFree {
    void operator()(ares_channeldata* channel) const { ares_destroy(channel); }
};
using Channel = std::unique_ptr<ares_channeldata, ChannelFree>;

// What the lookup's callback hands back.
struct LookupState {
    bool done = false;
    int status = ARES_ENOTFOUND;
    std::vector<SocketAddress> addresses;
    int ttl = INT_MAX;
};

void onAddresses(void* arg, int status, int /*timeouts*/, ares_addrinfo* result) {
    auto& state = *static_cast<LookupState*>(arg);
    state.done = true;
    state.status = status;
    state.addresses = collectAddresses(result, state.ttl);
}

// Milliseconds until the library wants to act on its own (a retry), capped
// by the deadline.
int waitMs(ares_channel channel, const Deadline& deadline) {
    const int remaining = deadline.remainingMs();
    timeval cap{remaining / 1000, static_cast<suseconds_t>(remaining % 1000) * 1000};
    timeval wanted{};
    const timeval* next = ares_timeout(channel, &cap, &wanted);
    const long ms = next->tv_sec * 1000L + (next->tv_usec + 999) / 1000;
    return static_cast<int>(std::clamp<long>(ms, 0, remaining));
}

// Runs the channel's sockets until the callback has run or the deadline passes.
struct ReverseState {
    bool done = false;
    int status = ARES_ENOTFOUND;
    std::string name;
};

void onName(void* arg, int status, int /*timeouts*/, char* node, char* /*service*/) {
    auto& state = *static_cast<ReverseState*>(arg);
    state.done = true;
    state.status = status;
    if (status == ARES_SUCCESS && node != nullptr) {
        state.name = node;
    }
}

template <typename State>
void runUntilDone(ares_channel channel, const State& state, const Deadline& deadline) {
    while (!state.done && !deadline.passed()) {
        std::array<ares_socket_t, ARES_GETSOCK_MAXNUM> sockets{};
        const int mask = ares_getsock(channel, sockets.data(), ARES_GETSOCK_MAXNUM);
        std::vector<pollfd> fds;
        for (int i = 0; i < ARES_GETSOCK_MAXNUM; ++i) {
            short events = 0;
            if (ARES_GETSOCK_READABLE(mask, i)) {
                events |= POLLIN;
            }
            if (ARES_GETSOCK_WRITABLE(mask, i)) {
                events |= POLLOUT;
            }
            if (events != 0) {
                fds.push_back(pollfd{sockets[static_cast<std::size_t>(i)], events, 0});
            }
        }
        if (fds.empty()) {
            // Nothing in flight and no answer: only a retry can follow.
            ares_process_fd(channel, ARES_SOCKET_BAD, ARES_SOCKET_BAD);
            if (state.done) {
                break;
            }
        }
        const int ready = ::poll(fds.data(), fds.size(), waitMs(channel, deadline));
        if (ready <= 0) {
            // Time for the library's own time-outs and retries.
            ares_process_fd(channel, ARES_SOCKET_BAD, ARES_SOCKET_BAD);
            continue;
        }
        for (const pollfd& p : fds) {
            const bool readable = (p.revents & (POLLIN | POLLERR | POLLHUP)) != 0;
            const bool writable = (p.revents & POLLOUT) != 0;
            if (readable || writable) {
                ares_process_fd(channel, readable ? p.fd : ARES_SOCKET_BAD,
                                writable ? p.fd : ARES_SOCKET_BAD);
            }
        }
    }
}

} // namespace

Resolver::Resolver() : Resolver(Options{}) {}

Resolver::Resolver(Options options) : options_(std::move(options)) {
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
    std::chrono::seconds ttl{0};
    Resolution found = lookUp(host, deadline, ttl);
    keep(host, found, ttl);
    return found;
}

std::optional<Resolution> Resolver::answerAtOnce(const std::string& host) {
    if (std::optional<SocketAddress> literal = SocketAddress::fromLiteral(host)) {
        return Resolution{Resolution::Outcome::Resolved, {*literal}};
    }
    if (!isWellFormedHostName(host)) {
        return Resolution{Resolution::Outcome::Failed, {}};
    }
    if (std::optional<Resolution> kept = options_.cache->find(host, now())) {
        return kept;
    }
    ++lookups_;
    return std::nullopt;
}

void Resolver::keep(const std::string& host, const Resolution& resolution, std::chrono::seconds ttl) {
    options_.cache->store(host, resolution, ttl, now());
}

Resolution Resolver::lookUp(const std::string& name, const Deadline& deadline, std::chrono::seconds& ttl) {
    // A channel per lookup: it reads the resolver configuration afresh, so a
    // changed resolv.conf counts from the next lookup, and no channel is
    // shared between threads.
    ares_options options{};
    int mask = 0;
    if (!options_.resolvConf.empty()) {
        options.resolvconf_path = const_cast<char*>(options_.resolvConf.c_str());
        mask |= ARES_OPT_RESOLVCONF;
    }
    ares_channel raw = nullptr;
    if (ares_init_options(&raw, &options, mask) != ARES_SUCCESS) {
        if (raw != nullptr) {
            ares_destroy(raw);
        }
        return Resolution{Resolution::Outcome::Failed, {}};
    }
    Channel channel(raw);

    LookupState state;
    ares_addrinfo_hints hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM; // one entry per address
    ares_getaddrinfo(channel.get(), name.c_str(), nullptr, &hints, &onAddresses, &state);
    runUntilDone(channel.get(), state, deadline);
    if (!state.done) {
        // Destroying the channel ends the query; its callback then reports
        // the cancellation into `state`, which is still alive here.
        channel.reset();
        return Resolution{Resolution::Outcome::TimedOut, {}};
    }
    if (state.status == ARES_SUCCESS && !state.addresses.empty()) {
        ttl = std::chrono::seconds(std::max(state.ttl, 0));
        return Resolution{Resolution::Outcome::Resolved, std::move(state.addresses)};
    }
    // The library gave up on a name server that never answered before the
    // probe's own deadline: that is still no answer.
    if (state.status == ARES_ETIMEOUT) {
        return Resolution{Resolution::Outcome::TimedOut, {}};
    }
    return Resolution{Resolution::Outcome::Failed, {}};
}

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
        address.setPort(0);
        // The library lists each address once per socket type unless told;
        // keep the first of each.
        if (std::none_of(addresses.begin(), addresses.end(),
                         [&](const SocketAddress& a) { return a.sameHost(address); })) {
            addresses.push_back(address);
            ttl = std::min(ttl, node->ai_ttl);
        }
    }
    ares_freeaddrinfo(answer);
    return addresses;
}

bool isWellFormedHostName(const std::string& name) {
    std::string_view rest = name;
    if (!rest.empty() && rest.back() == '.') {
        rest.remove_suffix(1);
    }
    if (rest.empty() || rest.size() > 253) {
        return false;
    }
    while (true) {
        const std::size_t dot = rest.find('.');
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
    if (!literal) {
        return {};
    }
    ares_options options{};
    int mask = 0;
    if (!options_.resolvConf.empty()) {
        options.resolvconf_path = const_cast<char*>(options_.resolvConf.c_str());
        mask |= ARES_OPT_RESOLVCONF;
    }
    ares_channel raw = nullptr;
    if (ares_init_options(&raw, &options, mask) != ARES_SUCCESS) {
        if (raw != nullptr) {
            ares_destroy(raw);
        }
        return {};
    }
    Channel channel(raw);
    ReverseState state;
    // NAMEREQD: no name is no answer (c-ares would give the address's text).
    ares_getnameinfo(channel.get(), literal->get(), literal->length(), ARES_NI_LOOKUPHOST | ARES_NI_NAMEREQD,
                     &onName, &state);
    runUntilDone(channel.get(), state, deadline);
    if (!state.done) {
        channel.reset();
        return {};
    }
    return state.status == ARES_SUCCESS ? state.name : std::string();
}
