#include "probe/IcmpChannel.h"

#include "probe/ProbeLoop.h"

#include <sys/epoll.h>

#include <algorithm>
#include <array>
#include <optional>

namespace {

// Room for the replies of thousands of requests in flight: a raw socket
// also gets every other ICMP packet of the host. Root may go past the
// system's cap; others get what the cap allows.
constexpr int kReceiveBuffer = 8 * 1024 * 1024;

void enlargeReceiveBuffer(const Socket& socket) {
    int size = kReceiveBuffer;
    if (::setsockopt(socket.fd(), SOL_SOCKET, SO_RCVBUFFORCE, &size, sizeof size) != 0) {
        ::setsockopt(socket.fd(), SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    }
}

} // namespace

std::unique_ptr<IcmpChannel> IcmpChannel::open(ProbeLoop& loop, int family) {
    IcmpEcho::SocketKind kind;
    Socket socket = IcmpEcho::openSocket(family, kind);
    if (!socket.valid()) {
        if (isResourceShortage(errno)) {
            reportResourceShortage(errno);
        }
        return nullptr;
    }
    int on = 1;
    const bool six = family == AF_INET6;
    if (::setsockopt(socket.fd(), six ? SOL_IPV6 : SOL_IP, six ? IPV6_RECVERR : IP_RECVERR, &on, sizeof on) !=
        0) {
        return nullptr;
    }
    enlargeReceiveBuffer(socket);
    ReceiveStamp::enable(socket.fd());
    std::unique_ptr<IcmpChannel> channel(new IcmpChannel(loop, std::move(socket), kind, family));
    IcmpChannel* raw = channel.get();
    if (!loop.watch(raw->socket_.fd(), EPOLLIN, [raw](std::uint32_t events) { raw->onEvents(events); })) {
        return nullptr;
    }
    return channel;
}

IcmpChannel::IcmpChannel(ProbeLoop& loop, Socket socket, IcmpEcho::SocketKind kind, int family)
    : loop_(loop), socket_(std::move(socket)), kind_(kind), family_(family) {}

IcmpChannel::~IcmpChannel() {
    // Runs before socket_ is destroyed, so the loop lets go of the descriptor while it is still
    // open. The loop must outlive the channel.
    loop_.unwatch(socket_.fd());
}

int IcmpChannel::send(const SocketAddress& target, Waiter& waiter, std::uint16_t& sequence) {
    const IcmpEcho::Id id = IcmpEcho::nextId();
    const std::vector<std::uint8_t> request = IcmpEcho::buildRequest(id, family_);
    const SocketAddress destination = target.withPort(0);
    const ReceiveStamp::Sent sent = ReceiveStamp::now();
    if (::sendto(socket_.fd(), request.data(), request.size(), 0, destination.get(), destination.length()) <
        0) {
        return errno;
    }
    pending_[id.sequence] = Pending{&waiter, target, id, sent};
    sequence = id.sequence;
    return 0;
}

void IcmpChannel::forget(std::uint16_t sequence, const Waiter& waiter) {
    const auto it = pending_.find(sequence);
    // Sequences have 16 bits and come round after 65536 requests, so the entry is erased only
    // while it is still this waiter's.
    if (it != pending_.end() && it->second.waiter == &waiter) {
        pending_.erase(it);
    }
}

void IcmpChannel::onEvents(std::uint32_t events) {
    // epoll reports EPOLLERR unasked, though the watch names only EPOLLIN.
    if (events & EPOLLERR) {
        readErrors();
    }
    readReplies();
}

void IcmpChannel::readReplies() {
    // Room for the largest IP header, the ICMP header, the payload and some
    // spare, so that a longer packet shows as longer and is not ours.
    std::array<std::uint8_t, 60 + IcmpEcho::kHeaderSize + IcmpEcho::kPayload.size() + 8> buffer;
    int failures = 0;
    for (;;) {
        buffer.fill(0);
        sockaddr_storage from{};
        socklen_t fromLength = sizeof from;
        std::optional<timespec> stamp;
        const ssize_t n = ReceiveStamp::receive(socket_.fd(), buffer.data(), buffer.size(),
                                                MSG_DONTWAIT | MSG_TRUNC, stamp, &from, &fromLength);
        if (n < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                return;
            }
            // A pending error of some request: the queue says whose.
            readErrors();
            if (++failures > 4) {
                return;
            }
            continue;
        }
        if (static_cast<std::size_t>(n) > buffer.size()) {
            continue;
        }
        const std::span<const std::uint8_t> packet(buffer.data(), static_cast<std::size_t>(n));
        const SocketAddress source(reinterpret_cast<const sockaddr*>(&from), fromLength);
        const std::optional<IcmpEcho::Id> id = IcmpEcho::replyIdentity(packet, kind_, source);
        if (!id) {
            continue;
        }
        const auto it = pending_.find(id->sequence);
        if (it == pending_.end() ||
            !IcmpEcho::isReplyTo(packet, kind_, source, it->second.target, it->second.id)) {
            continue;
        }
        Waiter* waiter = it->second.waiter;
        const std::int64_t latency = ReceiveStamp::latencyUs(it->second.sent, stamp, Deadline::Clock::now());
        const std::uint16_t sequence = it->first;
        pending_.erase(it);
        waiter->replied(sequence, latency);
    }
}

void IcmpChannel::readErrors() {
    std::optional<IcmpEcho::QueuedError> queued;
    while (IcmpEcho::readQueuedError(socket_, family_, queued)) {
        if (!queued) {
            continue;
        }
        const auto it = pending_.find(queued->id.sequence);
        if (it == pending_.end() || !it->second.target.sameHost(queued->peer) ||
            (kind_ == IcmpEcho::SocketKind::Raw && queued->id.identifier != it->second.id.identifier)) {
            continue;
        }
        Waiter* waiter = it->second.waiter;
        const std::uint16_t sequence = it->first;
        pending_.erase(it);
        waiter->failed(sequence, queued->error);
    }
    // Clears the pending error that the queue's messages left on the socket.
    int ignored = 0;
    socklen_t length = sizeof ignored;
    ::getsockopt(socket_.fd(), SOL_SOCKET, SO_ERROR, &ignored, &length);
}
