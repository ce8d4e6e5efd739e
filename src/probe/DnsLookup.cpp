/*
 * Drives one c-ares channel from the probe loop. The library announces its sockets through
 * onSocketState, which has the loop watch them; socket events and the retry timer both lead to
 * process, which lets the library work and sets the timer again. The answer arrives in onAddresses
 * or onName, possibly while the constructor is still running, and the lookup is marked finished
 * before the caller's callback is called. Once finished_ is set, no new timer is started and later
 * answers are ignored.
 */
#include "probe/DnsLookup.h"

#include "probe/Resolver.h"

#include <ares.h>
#include <sys/epoll.h>

#include <algorithm>
#include <chrono>
#include <climits>

void DnsLookup::ChannelFree::operator()(ares_channeldata* channel) const {
    ares_destroy(channel);
}

DnsLookup::DnsLookup(ProbeLoop& loop, Resolver& resolver, const std::string& name, Done done)
    : loop_(loop), resolver_(resolver), name_(name), done_(std::move(done)) {
    if (!openChannel()) {
        complete(Resolution{Resolution::Outcome::Failed, {}}, 0);
        return;
    }
    ares_addrinfo_hints hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM; // one entry per address
    ares_getaddrinfo(channel_.get(), name_.c_str(), nullptr, &hints, &DnsLookup::onAddresses, this);
    if (!finished_) {
        scheduleTimer();
    }
}

DnsLookup::DnsLookup(ProbeLoop& loop, Resolver& resolver, const SocketAddress& address, NameDone done)
    : loop_(loop), resolver_(resolver), name_(address.text()), nameDone_(std::move(done)) {
    if (!openChannel()) {
        // This path does not go through complete, since names of addresses are not kept in the
        // cache; the callback gets an empty name.
        finished_ = true;
        NameDone finish = std::move(nameDone_);
        finish({});
        return;
    }
    // NAMEREQD: no name is no answer (the library would give the address's text).
    ares_getnameinfo(channel_.get(), address.get(), address.length(), ARES_NI_LOOKUPHOST | ARES_NI_NAMEREQD,
                     &DnsLookup::onName, this);
    if (!finished_) {
        scheduleTimer();
    }
}

bool DnsLookup::openChannel() {
    // A channel per lookup: it reads the resolver configuration afresh, so a
    // changed resolv.conf counts from the next lookup.
    ares_options options{};
    int mask = ARES_OPT_SOCK_STATE_CB;
    options.sock_state_cb = &DnsLookup::onSocketState;
    // The library holds this pointer for as long as the channel lives, so the object must not
    // move.
    options.sock_state_cb_data = this;
    const std::string& resolvConf = resolver_.resolvConf();
    if (!resolvConf.empty()) {
        options.resolvconf_path = const_cast<char*>(resolvConf.c_str());
        mask |= ARES_OPT_RESOLVCONF;
    }
    ares_channel raw = nullptr;
    if (ares_init_options(&raw, &options, mask) != ARES_SUCCESS) {
        if (raw != nullptr) {
            ares_destroy(raw);
        }
        return false;
    }
    channel_.reset(raw);
    return true;
}

DnsLookup::~DnsLookup() {
    // Destroying the channel calls the callback once more (a cancellation)
    // and closes its sockets through the state callback.
    finished_ = true;
    // The timer's function holds a pointer to this object and must not run after it is gone.
    if (timer_) {
        loop_.cancelTimer(*timer_);
    }
    channel_.reset();
}

void DnsLookup::onSocketState(void* data, int fd, int readable, int writable) {
    auto* self = static_cast<DnsLookup*>(data);
    // Neither direction wanted means the library is done with the socket and about to close it, so
    // the watch has to go now.
    if (!readable && !writable) {
        self->loop_.unwatch(fd);
        return;
    }
    const std::uint32_t events = (readable ? EPOLLIN : 0u) | (writable ? EPOLLOUT : 0u);
    self->loop_.watch(fd, events, [self, fd](std::uint32_t ready) {
        // epoll reports errors and hang-ups even when not asked for; counted as readable, they
        // make the library read and meet the error itself.
        const bool in = (ready & (EPOLLIN | EPOLLERR | EPOLLHUP)) != 0;
        const bool out = (ready & EPOLLOUT) != 0;
        self->process(in ? fd : ARES_SOCKET_BAD, out ? fd : ARES_SOCKET_BAD);
    });
}

void DnsLookup::onAddresses(void* arg, int status, int /*timeouts*/, ares_addrinfo* result) {
    auto* self = static_cast<DnsLookup*>(arg);
    int ttl = INT_MAX;
    std::vector<SocketAddress> addresses = collectAddresses(result, ttl);
    if (self->finished_) {
        return; // the channel goes with an abandoned lookup
    }
    // Success without a single address counts as Failed, so a Resolved outcome from here holds at
    // least one.
    if (status == ARES_SUCCESS && !addresses.empty()) {
        self->complete(Resolution{Resolution::Outcome::Resolved, std::move(addresses)}, ttl);
    } else if (status == ARES_ETIMEOUT) {
        // The library gave up on a name server that never answered: still no answer.
        self->complete(Resolution{Resolution::Outcome::TimedOut, {}}, 0);
    } else {
        self->complete(Resolution{Resolution::Outcome::Failed, {}}, 0);
    }
}

void DnsLookup::onName(void* arg, int status, int /*timeouts*/, char* node, char* /*service*/) {
    auto* self = static_cast<DnsLookup*>(arg);
    if (self->finished_) {
        return; // the channel goes with an abandoned lookup
    }
    self->finished_ = true;
    if (self->timer_) {
        self->loop_.cancelTimer(*self->timer_);
        self->timer_.reset();
    }
    NameDone done = std::move(self->nameDone_);
    done(status == ARES_SUCCESS && node != nullptr ? std::string(node) : std::string());
}

void DnsLookup::process(int readFd, int writeFd) {
    if (channel_ && !finished_) {
        ares_process_fd(channel_.get(), readFd, writeFd);
    }
    if (!finished_) {
        scheduleTimer();
    }
}

void DnsLookup::scheduleTimer() {
    if (timer_) {
        loop_.cancelTimer(*timer_);
        timer_.reset();
    }
    timeval cap{1, 0};
    timeval wanted{};
    // Gives the shorter of the cap and the time to the next query timeout: 1 s when 3 s are left,
    // 0.25 s when 0.25 s are left. The result points into cap or wanted, so both must live until
    // it is read.
    const timeval* next = ares_timeout(channel_.get(), &cap, &wanted);
    const auto wait = std::chrono::seconds(next->tv_sec) + std::chrono::microseconds(next->tv_usec);
    timer_ = loop_.addTimer(ProbeLoop::Clock::now() + wait, [this] {
        // This timer has fired, so its id is dropped first; otherwise scheduleTimer would try to
        // cancel it.
        timer_.reset();
        // With no socket named as ready, the library only deals with queries whose time ran out,
        // by a resend or by giving up.
        process(ARES_SOCKET_BAD, ARES_SOCKET_BAD);
    });
}

void DnsLookup::complete(Resolution resolution, int ttlSeconds) {
    finished_ = true;
    if (timer_) {
        loop_.cancelTimer(*timer_);
        timer_.reset();
    }
    // Failures are handed over too, with a lifetime of 0, and a negative lifetime is raised to 0.
    resolver_.keep(name_, resolution, std::chrono::seconds(std::max(ttlSeconds, 0)));
    Done done = std::move(done_);
    done(std::move(resolution));
}
