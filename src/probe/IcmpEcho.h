#pragma once

#include "probe/Socket.h"
#include "probe/SocketAddress.h"

#include <sys/socket.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

// The facts of ICMP and ICMPv6 echo that the probes' shared ICMP socket
// (IcmpChannel) works with. An unprivileged "ping" datagram socket is used
// when the system allows it and a raw socket otherwise. A raw socket sees
// every echo reply of the host, the replies to other requests included, so
// each request carries an identifier and sequence of its own and only the
// reply that matches it in every field is accepted. The two families differ
// only in the few facts of `Family` in the source.
class IcmpEcho {
public:
    static constexpr std::string_view kPayload = "Vornelstead0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    static constexpr std::size_t kHeaderSize = 8;

    enum class SocketKind { Datagram, Raw };

    struct Id {
        std::uint16_t identifier = 0;
        std::uint16_t sequence = 0;
    };

    // An ICMP socket of `family` (AF_INET or AF_INET6) of either kind;
    // invalid when neither is permitted.
    static Socket openSocket(int family, SocketKind& kind);

    // A request identity no other request of this process has had recently.
    static Id nextId();
    // The echo request of `family`. The IPv4 request carries its checksum; the
    // kernel fills in that of ICMPv6, whose sum covers the IP addresses.
    static std::vector<std::uint8_t> buildRequest(Id id, int family = AF_INET);

    // Whether `packet`, received from `source`, is the reply to request `id`
    // sent to `target`. A raw IPv4 socket's packets start with the IP header;
    // a raw ICMPv6 socket's do not. The kernel rewrites the identifier of a
    // datagram socket's requests, so only a raw socket's replies are matched
    // on it.
    // A failed echo request reported by the error queue: the host it went
    // to, its identity and the errno of the failure.
    struct QueuedError {
        SocketAddress peer;
        Id id;
        int error = 0;
    };
    // Reads one message of the socket's error queue: false when the queue is
    // empty; otherwise true, with `found` set when the message reports the
    // failure of an echo request of `family`.
    static bool readQueuedError(const Socket& socket, int family, std::optional<QueuedError>& found);
    // The identity an echo reply from `source` carries, as the socket hands
    // the packet over; nothing when it is no echo reply of that host.
    static std::optional<Id> replyIdentity(std::span<const std::uint8_t> packet, SocketKind kind,
                                           const SocketAddress& source);

    static bool isReplyTo(std::span<const std::uint8_t> packet, SocketKind kind, const SocketAddress& source,
                          const SocketAddress& target, Id id);
};

// ICMP checksum: the ones' complement of the ones' complement sum of the
// 16-bit words of `data`.
std::uint16_t icmpChecksum(std::span<const std::uint8_t> data);
