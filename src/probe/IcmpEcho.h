#pragma once

#include "model/ProbeResult.h"
#include "probe/Socket.h"

#include <netinet/in.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

// One ICMP echo exchange with one host. Uses an unprivileged "ping" datagram
// socket when the system allows it and a raw socket otherwise. A raw socket
// sees every ICMP packet of the host, the replies to other requests included,
// so each request carries an identifier and sequence of its own and only the
// reply that matches it in every field is accepted.
class IcmpEcho {
public:
    static constexpr std::string_view kPayload = "Vornelstead0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    static constexpr std::size_t kHeaderSize = 8;

    enum class SocketKind { Datagram, Raw };

    struct Id {
        std::uint16_t identifier = 0;
        std::uint16_t sequence = 0;
    };

    // An ICMP socket of either kind; invalid when neither is permitted.
    static Socket openSocket(SocketKind& kind);

    // Sends one echo request and waits for its reply until the time limit:
    // Available with the round trip, Timeout when no reply came in time or the
    // host is unreachable, Error on any other failure.
    static ProbeResult probe(const sockaddr_in& target, std::int32_t timeoutMs);

    // A request identity no other request of this process has had recently.
    static Id nextId();
    static std::vector<std::uint8_t> buildRequest(Id id);

    // Whether `packet`, received from `source`, is the reply to request `id`
    // sent to `target`. A raw socket's packets start with the IP header. The
    // kernel rewrites the identifier of a datagram socket's requests, so only
    // a raw socket's replies are matched on it.
    static bool isReplyTo(std::span<const std::uint8_t> packet, SocketKind kind, const sockaddr_in& source,
                          const sockaddr_in& target, Id id);
};

// ICMP checksum: the ones' complement of the ones' complement sum of the
// 16-bit words of `data`.
std::uint16_t icmpChecksum(std::span<const std::uint8_t> data);
