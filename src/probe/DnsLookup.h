#pragma once

#include "probe/ProbeLoop.h"
#include "probe/Resolution.h"
#include "probe/SocketAddress.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

struct ares_channeldata;
class Resolver;

// One lookup on a loop, through c-ares: its sockets are watched by the loop
// and its retries run on the loop's timers. The program's one driver of the
// library: the probes look names up with it on the engine's loops, and the
// resolver's blocking calls run it on a loop of their own. A name's
// addresses are kept in the resolver's cache; an address's name (PTR) is
// not. `done` may run before the constructor returns (an answer from the
// hosts file). Dropping the object abandons the lookup.
class DnsLookup {
public:
    using Done = std::function<void(Resolution)>;
    // The name of a reverse lookup; empty when there is none.
    using NameDone = std::function<void(std::string)>;

    // The addresses of `name`, both families.
    DnsLookup(ProbeLoop& loop, Resolver& resolver, const std::string& name, Done done);
    // The name the PTR record of `address` gives.
    DnsLookup(ProbeLoop& loop, Resolver& resolver, const SocketAddress& address, NameDone done);
    ~DnsLookup();
    DnsLookup(const DnsLookup&) = delete;
    DnsLookup& operator=(const DnsLookup&) = delete;

private:
    struct ChannelFree {
        void operator()(ares_channeldata* channel) const;
    };

    // Opens the channel; false (nothing to run) when the library refuses one.
    bool openChannel();
    static void onSocketState(void* data, int fd, int readable, int writable);
    static void onAddresses(void* arg, int status, int timeouts, struct ares_addrinfo* result);
    static void onName(void* arg, int status, int timeouts, char* node, char* service);
    void process(int readFd, int writeFd);
    void scheduleTimer();
    void complete(Resolution resolution, int ttlSeconds);

    ProbeLoop& loop_;
    Resolver& resolver_;
    std::string name_;
    Done done_;
    NameDone nameDone_;
    bool finished_ = false;
    std::unique_ptr<ares_channeldata, ChannelFree> channel_;
    std::optional<ProbeLoop::TimerId> timer_;
};
