#pragma once

#include "probe/IcmpEcho.h"
#include "probe/ReceiveStamp.h"
#include "probe/Socket.h"
#include "probe/SocketAddress.h"

#include <cstdint>
#include <memory>
#include <unordered_map>

class ProbeLoop;

// One ICMP (or ICMPv6) socket that all ICMP probes of a loop share. Each
// request carries an identity of its own; a reply goes to the probe whose
// request it answers in every field (sequence, identifier on a raw socket,
// host and payload), and an error of the error queue to the probe whose
// request failed. Everything else on the socket is read and dropped.
class IcmpChannel {
public:
    // Told what became of one request.
    class Waiter {
    public:
        virtual ~Waiter() = default;
        // The echo of `sequence` came back after `latencyUs`, by the kernel's
        // stamp of its arrival.
        virtual void replied(std::uint16_t sequence, std::int64_t latencyUs) = 0;
        virtual void failed(std::uint16_t sequence, int error) = 0;
    };

    // The channel of `family` on `loop`; null when no ICMP socket may be
    // opened (errno tells why).
    static std::unique_ptr<IcmpChannel> open(ProbeLoop& loop, int family);
    ~IcmpChannel();
    IcmpChannel(const IcmpChannel&) = delete;
    IcmpChannel& operator=(const IcmpChannel&) = delete;

    // Sends an echo request to `target` for `waiter`, which hears of it
    // until it is forgotten by the `sequence` it was given. Returns 0, or
    // the errno of a failed send.
    int send(const SocketAddress& target, Waiter& waiter, std::uint16_t& sequence);
    void forget(std::uint16_t sequence, const Waiter& waiter);

private:
    struct Pending {
        Waiter* waiter;
        SocketAddress target;
        IcmpEcho::Id id;
        ReceiveStamp::Sent sent;
    };

    IcmpChannel(ProbeLoop& loop, Socket socket, IcmpEcho::SocketKind kind, int family);
    void onEvents(std::uint32_t events);
    void readReplies();
    void readErrors();

    ProbeLoop& loop_;
    Socket socket_;
    IcmpEcho::SocketKind kind_;
    int family_;
    // By sequence: unique among the requests in flight, since every request
    // takes the next identity of a process-wide counter.
    std::unordered_map<std::uint16_t, Pending> pending_;
};
