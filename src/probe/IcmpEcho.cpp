#include "probe/IcmpEcho.h"

#include <arpa/inet.h>
#include <linux/errqueue.h>
#include <linux/filter.h>
#include <netinet/icmp6.h>
#include <netinet/ip.h>
#include <poll.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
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

const Family& familyOf(int family) {
    return family == AF_INET6 ? kIpv6 : kIpv4;
}

std::uint16_t readBe16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
}

ProbeResult outcome(ProbeStatus status, std::int64_t latencyMs = -1) {
    return ProbeResult{status, latencyMs, {}};
}

// Host unreachable (including a neighbour that never answered address
// resolution) counts as no answer; every other failure is an error.
ProbeResult failure(int error) {
    return outcome(error == EHOSTUNREACH ? ProbeStatus::Timeout : ProbeStatus::Error);
}

// The ICMP header and payload of a packet as the socket hands it over.
std::span<const std::uint8_t> icmpPart(std::span<const std::uint8_t> packet, IcmpEcho::SocketKind kind,
                                       const SocketAddress& target) {
    if (kind == IcmpEcho::SocketKind::Datagram || !familyOf(target.family()).rawHasIpHeader) {
        return packet;
    }
    if (packet.size() < sizeof(iphdr)) {
        return {};
    }
    iphdr ip;
    std::memcpy(&ip, packet.data(), sizeof ip);
    std::size_t headerSize = static_cast<std::size_t>(ip.ihl) * 4;
    sockaddr_in headerSource{};
    headerSource.sin_family = AF_INET;
    headerSource.sin_addr.s_addr = ip.saddr;
    if (ip.version != 4 || headerSize < sizeof(iphdr) || packet.size() < headerSize ||
        ip.protocol != IPPROTO_ICMP ||
        !target.sameHost(reinterpret_cast<const sockaddr*>(&headerSource), sizeof headerSource)) {
        return {};
    }
    return packet.subspan(headerSize);
}

// Reads one message of the socket's error queue. Returns true with `error`
// set when it reports the failure of request `id`; messages about other
// requests (a raw socket gets those of every ICMP socket of the host) are
// consumed and ignored.
bool readOwnError(const Socket& socket, IcmpEcho::SocketKind kind, const SocketAddress& target,
                  IcmpEcho::Id id, int& error, bool& drained) {
    const Family& family = familyOf(target.family());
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
    ssize_t n = ::recvmsg(socket.fd(), &message, MSG_ERRQUEUE | MSG_DONTWAIT);
    if (n < 0) {
        drained = true;
        return false;
    }
    const sock_extended_err* extended = nullptr;
    for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c)) {
        if (c->cmsg_level == family.errorLevel && c->cmsg_type == family.errorType) {
            extended = reinterpret_cast<const sock_extended_err*>(CMSG_DATA(c));
        }
    }
    if (extended == nullptr) {
        return false;
    }
    // The queued data is the request that failed: its ICMP header and payload.
    std::size_t size = static_cast<std::size_t>(n);
    if (size < IcmpEcho::kHeaderSize || data[0] != family.echoRequest ||
        !target.sameHost(reinterpret_cast<const sockaddr*>(&offendedPeer), message.msg_namelen) ||
        readBe16(&data[6]) != id.sequence ||
        (kind == IcmpEcho::SocketKind::Raw && readBe16(&data[4]) != id.identifier)) {
        return false;
    }
    error = static_cast<int>(extended->ee_errno);
    return true;
}

// A raw socket gets a copy of every ICMP packet of the host. Under load, the
// replies to other workers could fill its receive buffer before its own
// reply arrives, and the kernel would drop that one. This kernel-side filter
// queues only packets that look like our reply; the full check stays in
// isReplyTo. Errors reach the error queue whatever the filter says.
void admitOnlyReplyTo(const Socket& socket, const SocketAddress& target, IcmpEcho::Id id) {
    const std::uint32_t identity = (static_cast<std::uint32_t>(id.identifier) << 16) | id.sequence;
    const Family& family = familyOf(target.family());
    const std::uint32_t replyType = static_cast<std::uint32_t>(family.echoReply) << 8;
    std::vector<sock_filter> code;
    if (family.rawHasIpHeader) {
        std::uint32_t source = 0;
        std::memcpy(&source, &reinterpret_cast<const sockaddr_in*>(target.get())->sin_addr, sizeof source);
        code = {
            BPF_STMT(BPF_LDX | BPF_B | BPF_MSH, 0), // X = IP header length
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, 12), // A = source address
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, ntohl(source), 0, 5),
            BPF_STMT(BPF_LD | BPF_H | BPF_IND, 0), // A = ICMP type and code
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, replyType, 0, 3),
            BPF_STMT(BPF_LD | BPF_W | BPF_IND, 4), // A = identifier and sequence
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, identity, 0, 1),
            BPF_STMT(BPF_RET | BPF_K, 0xFFFF), // queue it
            BPF_STMT(BPF_RET | BPF_K, 0),      // drop it
        };
    } else {
        // A raw ICMPv6 socket's packets start with the ICMPv6 header; the
        // source is checked on receipt.
        code = {
            BPF_STMT(BPF_LD | BPF_H | BPF_ABS, 0), // A = type and code
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, replyType, 0, 3),
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, 4), // A = identifier and sequence
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, identity, 0, 1),
            BPF_STMT(BPF_RET | BPF_K, 0xFFFF),
            BPF_STMT(BPF_RET | BPF_K, 0),
        };
    }
    sock_fprog program{static_cast<unsigned short>(code.size()), code.data()};
    ::setsockopt(socket.fd(), SOL_SOCKET, SO_ATTACH_FILTER, &program, sizeof program);
    // Packets queued before the filter was in place are not ours (nothing
    // has been sent yet) and would only take room from the reply.
    std::array<std::uint8_t, 128> discard;
    while (::recv(socket.fd(), discard.data(), discard.size(), MSG_DONTWAIT) >= 0) {
    }
}

// Reports the failure of our own request from the error queue, if one is
// there; clears a pending error left by another request's failure.
bool ownFailure(const Socket& socket, IcmpEcho::SocketKind kind, const SocketAddress& target, IcmpEcho::Id id,
                int& error) {
    bool drained = false;
    while (!drained) {
        if (readOwnError(socket, kind, target, id, error, drained)) {
            return true;
        }
    }
    int ignored = 0;
    socklen_t length = sizeof ignored;
    ::getsockopt(socket.fd(), SOL_SOCKET, SO_ERROR, &ignored, &length);
    return false;
}

} // namespace

std::uint16_t icmpChecksum(std::span<const std::uint8_t> data) {
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i + 1 < data.size(); i += 2) {
        sum += readBe16(&data[i]);
    }
    if (data.size() % 2 != 0) {
        sum += static_cast<std::uint32_t>(data.back()) << 8;
    }
    while (sum >> 16) {
        sum = (sum & 0xFFFF) + (sum >> 16);
    }
    return static_cast<std::uint16_t>(~sum);
}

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
    if (icmp.size() != kHeaderSize + kPayload.size() || icmp[0] != familyOf(target.family()).echoReply ||
        icmp[1] != 0) {
        return false;
    }
    if (readBe16(&icmp[6]) != id.sequence ||
        (kind == SocketKind::Raw && readBe16(&icmp[4]) != id.identifier)) {
        return false;
    }
    return std::equal(kPayload.begin(), kPayload.end(), icmp.begin() + kHeaderSize);
}

ProbeResult IcmpEcho::probe(const SocketAddress& target, const Deadline& deadline) {
    const Family& family = familyOf(target.family());
    SocketKind kind;
    Socket socket = openSocket(target.family(), kind);
    if (!socket.valid()) {
        return outcome(ProbeStatus::Error);
    }
    int on = 1;
    if (::setsockopt(socket.fd(), family.errorLevel, family.errorType, &on, sizeof on) != 0) {
        return outcome(ProbeStatus::Error);
    }
    const Id id = nextId();
    if (kind == SocketKind::Raw) {
        admitOnlyReplyTo(socket, target, id);
    }
    const std::vector<std::uint8_t> request = buildRequest(id, target.family());
    const auto t0 = Deadline::Clock::now();
    const SocketAddress destination = target.withPort(0);
    if (::sendto(socket.fd(), request.data(), request.size(), 0, destination.get(), destination.length()) <
        0) {
        return failure(errno);
    }

    // Room for the largest IP header, the ICMP header, the payload and some
    // spare, so that a longer packet shows as longer and is not ours.
    std::array<std::uint8_t, 60 + kHeaderSize + kPayload.size() + 8> buffer;
    for (;;) {
        int ready = socket.waitFor(POLLIN, deadline);
        if (ready == 0) {
            return outcome(ProbeStatus::Timeout);
        }
        if (ready < 0) {
            return outcome(ProbeStatus::Error);
        }
        int error = 0;
        if ((ready & POLLERR) && ownFailure(socket, kind, target, id, error)) {
            return failure(error);
        }
        if (ready & POLLIN) {
            for (;;) {
                buffer.fill(0);
                sockaddr_storage source{};
                socklen_t sourceLength = sizeof source;
                ssize_t n = ::recvfrom(socket.fd(), buffer.data(), buffer.size(), MSG_DONTWAIT | MSG_TRUNC,
                                       reinterpret_cast<sockaddr*>(&source), &sourceLength);
                if (n < 0) {
                    break; // nothing more queued, or a pending error the error queue will report
                }
                std::size_t size = std::min(static_cast<std::size_t>(n), buffer.size());
                if (static_cast<std::size_t>(n) <= buffer.size() &&
                    isReplyTo(std::span(buffer.data(), size), kind,
                              SocketAddress(reinterpret_cast<const sockaddr*>(&source), sourceLength), target,
                              id)) {
                    return outcome(ProbeStatus::Available, elapsedMs(t0, Deadline::Clock::now()));
                }
            }
        }
        // Other hosts' traffic may keep the socket busy; it never extends the wait.
        if (deadline.passed()) {
            return outcome(ProbeStatus::Timeout);
        }
    }
}
