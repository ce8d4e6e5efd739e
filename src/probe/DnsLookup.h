#pragma once

#include "probe/ProbeLoop.h"
#include "probe/Resolution.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

struct ares_channeldata;
class Resolver;

// One name lookup of a probe on its loop, through c-ares: its sockets are
// watched by the loop and its retries run on the loop's timers. The answer
// is kept in the resolver's cache. `done` may run before the constructor
// returns (an answer from the hosts file). Dropping the object abandons
// the lookup.
class DnsLookup {
public:
    using Done = std::function<void(Resolution)>;

    DnsLookup(ProbeLoop& loop, Resolver& resolver, const std::string& name, Done done);
    ~DnsLookup();
    DnsLookup(const DnsLookup&) = delete;
    DnsLookup& operator=(const DnsLookup&) = delete;

private:
    struct ChannelFree {
        void operator()(ares_channeldata* channel) const;
    };

    static void onSocketState(void* data, int fd, int readable, int writable);
    static void onAddresses(void* arg, int status, int timeouts, struct ares_addrinfo* result);
    void process(int readFd, int writeFd);
    void scheduleTimer();
    void complete(Resolution resolution, int ttlSeconds);

    ProbeLoop& loop_;
    Resolver& resolver_;
    std::string name_;
    Done done_;
    bool finished_ = false;
    std::unique_ptr<ares_channeldata, ChannelFree> channel_;
    std::optional<ProbeLoop::TimerId> timer_;
};
