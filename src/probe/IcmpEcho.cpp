/*
 * Builds echo requests, recognises their replies and decodes the error queue, for both families
 * and both kinds of socket. The differences between families sit in two constant tables, and
 * icmpPart() strips the IP header where there is one, so the later checks see the same layout:
 * type, code, checksum, identifier, sequence, payload. A receiver first takes the identity from
 * replyIdentity() to find its request, then has isReplyTo() check the whole packet against it.
 */
#include "probe/IcmpEcho.h"

#include <arpa/inet.h>
#include <linux/errqueue.h>
#include <netinet/icmp6.h>
#include <netinet/ip.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <optional>
#include <random>

namespace {

// What sets ICMP and ICMPv6 echo apart; everything else is shared.
struct Family {
    int protocol;
    std::uint8_t echoRequest;
    std::uint8_t echoReply;
    int errorLevel; // where the error queue's messages come from
    int errorType;
    bool rawHasIpHeader;
};

constexpr Family kIpv4{IPPROTO_ICMP, 8, 0, SOL_IP, IP_RECVERR, true};
constexpr Family kIpv6{IPPROTO_ICMPV6, ICMP6_ECHO_REQUEST, ICMP6_ECHO_REPLY, SOL_IPV6, IPV6_RECVERR, false};

// Any family other than AF_INET6 is treated as IPv4.
const Family& familyOf(int family) {
    return family == AF_INET6 ? kIpv6 : kIpv4;
}

std::uint16_t readBe16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
}

// The ICMP header and payload of a packet as the socket hands it over.
std::span<const std::uint8_t> icmpPart(std::span<const std::uint8_t> packet, IcmpEcho::SocketKind kind,
                                       const SocketAddress& target) {
    if (kind == IcmpEcho::SocketKind::Datagram || !familyOf(target.family()).rawHasIpHeader) {
        return packet;
    }
    // An empty span stands for a packet that is not acceptable; both callers turn it down by its
    // size.
    if (packet.size() < sizeof(iphdr)) {
        return {};
    }
    iphdr ip;
    std::memcpy(&ip, packet.data(), sizeof ip);
    // The header length is counted in 32-bit words: 5 means 20 bytes, and the largest value, 15,
    // means 60.
    std::size_t headerSize = static_cast<std::size_t>(ip.ihl) * 4;
    sockaddr_in headerSource{};
    headerSource.sin_family = AF_INET;
    headerSource.sin_addr.s_addr = ip.saddr;
    // The length must be checked against both ends: below 20 it is no valid header, and beyond the
    // packet subspan() would be undefined.
    if (ip.version != 4 || headerSize < sizeof(iphdr) || packet.size() < headerSize ||
        ip.protocol != IPPROTO_ICMP ||
        !target.sameHost(reinterpret_cast<const sockaddr*>(&headerSource), sizeof headerSource)) {
        return {};
    }
    return packet.subspan(headerSize);
}

} // namespace

// Example: the bytes 08 00 ff ff add up to 0x0800 + 0xffff = 0x107ff, the carry folds back to
// 0x0800, and the complement is 0xf7ff.
std::uint16_t icmpChecksum(std::span<const std::uint8_t> data) {
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i + 1 < data.size(); i += 2) {
        sum += readBe16(&data[i]);
    }
    if (data.size() % 2 != 0) {
        // An odd last byte counts as the high half of a word padded with zero, so 0x12 adds
        // 0x1200.
        sum += static_cast<std::uint32_t>(data.back()) << 8;
    }
    while (sum >> 16) {
        sum = (sum & 0xFFFF) + (sum >> 16);
    }
    return static_cast<std::uint16_t>(~sum);
}

// Tries the datagram socket first. `kind` is set even when both attempts fail, so the caller must
// look at the socket's validity.
Socket IcmpEcho::openSocket(int family, SocketKind& kind) {
    const int protocol = familyOf(family).protocol;
    Socket socket = Socket::open(family, SOCK_DGRAM | SOCK_NONBLOCK, protocol);
    kind = SocketKind::Datagram;
    if (!socket.valid()) {
        socket = Socket::open(family, SOCK_RAW | SOCK_NONBLOCK, protocol);
        kind = SocketKind::Raw;
    }
    return socket;
}

IcmpEcho::Id IcmpEcho::nextId() {
    // One atomic counter serves all threads, and its random start makes a restarted process
    // unlikely to repeat recent identities. The low half is the sequence and the high half the
    // identifier: 0x0001ffff gives identifier 1, sequence 0xffff, and the next gives identifier 2,
    // sequence 0.
    static std::atomic<std::uint32_t> counter{std::random_device{}()};
    std::uint32_t n = counter.fetch_add(1, std::memory_order_relaxed);
    return Id{static_cast<std::uint16_t>(n >> 16), static_cast<std::uint16_t>(n)};
}

std::vector<std::uint8_t> IcmpEcho::buildRequest(Id id, int family) {
    std::vector<std::uint8_t> packet(kHeaderSize + kPayload.size(), 0);
    packet[0] = familyOf(family).echoRequest;
    packet[4] = static_cast<std::uint8_t>(id.identifier >> 8);
    packet[5] = static_cast<std::uint8_t>(id.identifier);
    packet[6] = static_cast<std::uint8_t>(id.sequence >> 8);
    packet[7] = static_cast<std::uint8_t>(id.sequence);
    std::memcpy(packet.data() + kHeaderSize, kPayload.data(), kPayload.size());
    if (family != AF_INET6) {
        // The sum must be taken while bytes 2 and 3 are still zero, and is then stored there high
        // byte first.
        std::uint16_t sum = icmpChecksum(packet);
        packet[2] = static_cast<std::uint8_t>(sum >> 8);
        packet[3] = static_cast<std::uint8_t>(sum);
    }
    return packet;
}

bool IcmpEcho::isReplyTo(std::span<const std::uint8_t> packet, SocketKind kind, const SocketAddress& source,
                         const SocketAddress& target, Id id) {
    if (!source.sameHost(target)) {
        return false;
    }
    std::span<const std::uint8_t> icmp = icmpPart(packet, kind, target);
    // The length must be exact: 8 bytes of header and 47 of payload, 55 in all once any IP header
    // is gone.
    if (icmp.size() != kHeaderSize + kPayload.size() || icmp[0] != familyOf(target.family()).echoReply ||
        icmp[1] != 0) {
        return false;
    }
    if (readBe16(&icmp[6]) != id.sequence ||
        (kind == SocketKind::Raw && readBe16(&icmp[4]) != id.identifier)) {
        return false;
    }
    // The payload tells our reply from one to another program's request that happens to carry the
    // same numbers.
    return std::equal(kPayload.begin(), kPayload.end(), icmp.begin() + kHeaderSize);
}

bool IcmpEcho::readQueuedError(const Socket& socket, int family, std::optional<QueuedError>& found) {
    const Family& f = familyOf(family);
    found.reset();
    std::array<std::uint8_t, 128> data{};
    std::array<char, 512> control{};
    sockaddr_storage offendedPeer{};
    iovec io{data.data(), data.size()};
    msghdr message{};
    message.msg_name = &offendedPeer;
    message.msg_namelen = sizeof offendedPeer;
    message.msg_iov = &io;
    message.msg_iovlen = 1;
    message.msg_control = control.data();
    message.msg_controllen = control.size();
    // On the error queue the name filled in is the destination of the failed request, not the host
    // that reported the failure.
    ssize_t n = ::recvmsg(socket.fd(), &message, MSG_ERRQUEUE | MSG_DONTWAIT);
    // Any failure to read, not just an empty queue, ends the caller's loop.
    if (n < 0) {
        return false;
    }
    const sock_extended_err* extended = nullptr;
    for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c)) {
        if (c->cmsg_level == f.errorLevel && c->cmsg_type == f.errorType) {
            extended = reinterpret_cast<const sock_extended_err*>(CMSG_DATA(c));
        }
    }
    // The queued data is the request that failed: its ICMP header and payload.
    const std::size_t size = static_cast<std::size_t>(n);
    // The message has been consumed even though it is of no use, so the answer is true with
    // `found` empty, and the caller reads on.
    if (extended == nullptr || size < kHeaderSize || data[0] != f.echoRequest) {
        return true;
    }
    found = QueuedError{SocketAddress(reinterpret_cast<const sockaddr*>(&offendedPeer), message.msg_namelen),
                        Id{readBe16(&data[4]), readBe16(&data[6])}, static_cast<int>(extended->ee_errno)};
    return true;
}

std::optional<IcmpEcho::Id> IcmpEcho::replyIdentity(std::span<const std::uint8_t> packet, SocketKind kind,
                                                    const SocketAddress& source) {
    // The source stands in for the target, so a raw IPv4 packet must name the same sender in its
    // header as the socket did. Code, exact length and payload are left to isReplyTo().
    std::span<const std::uint8_t> icmp = icmpPart(packet, kind, source);
    if (icmp.size() < kHeaderSize || icmp[0] != familyOf(source.family()).echoReply) {
        return std::nullopt;
    }
    return Id{readBe16(&icmp[4]), readBe16(&icmp[6])};
}
