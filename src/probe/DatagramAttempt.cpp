/*
 * Sends one datagram from a connected, non-blocking UDP socket and reports the first thing that
 * comes back. begin opens the socket, has the loop watch it and sends; after that the loop calls
 * receive when the socket has data or an error. Each way out closes the socket before it reports:
 * begin and receive report through end, atDeadline by its return value, and cancel not at all.
 */
#include "probe/DatagramAttempt.h"

#include "probe/FailureReason.h"
#include "probe/ProbeLoop.h"

#include <sys/epoll.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string>

DatagramAttempt::DatagramAttempt(ProbeLoop& loop, Listener& listener, const SocketAddress& address,
                                 const std::vector<std::uint8_t>& datagram)
    : ProbeAttempt(loop, listener, address), datagram_(datagram) {}

DatagramAttempt::~DatagramAttempt() {
    close();
}

void DatagramAttempt::begin() {
    socket_ = ProbeLoop::openSocket(address_.family(), SOCK_DGRAM | SOCK_NONBLOCK);
    // Connecting a UDP socket sends nothing: it makes the kernel drop datagrams from other
    // addresses and report ICMP errors on this socket.
    if (!socket_.valid() || ::connect(socket_.fd(), address_.get(), address_.length()) != 0) {
        close();
        end(ProbeResult{ProbeStatus::Error, -1, {}}, false);
        return;
    }
    // Without this a connected IPv6 socket never hears that the host is
    // unreachable (only the port-unreachable answer), and the next address
    // would wait for nothing.
    int on = 1;
    if (address_.isIpv6()) {
        ::setsockopt(socket_.fd(), SOL_IPV6, IPV6_RECVERR, &on, sizeof on);
    } else {
        ::setsockopt(socket_.fd(), SOL_IP, IP_RECVERR, &on, sizeof on);
    }
    if (!loop_.watch(socket_.fd(), EPOLLIN, [this](std::uint32_t) { receive(); })) {
        close();
        end(ProbeResult{ProbeStatus::Error, -1, {}}, false);
        return;
    }
    // Stamping is switched on before the send, so that even a very quick answer arrives with a
    // stamp.
    ReceiveStamp::enable(socket_.fd());
    sent_ = ReceiveStamp::now();
    if (::send(socket_.fd(), datagram_.data(), datagram_.size(), MSG_NOSIGNAL) < 0) {
        // Saved at once, because the calls in close may change errno.
        const int error = errno;
        close();
        end(ProbeResult{ProbeStatus::Error, -1, std::string("send failed: ") + std::strerror(error)}, false);
    }
}

ProbeResult DatagramAttempt::atDeadline() {
    close();
    markOver();
    return ProbeResult{ProbeStatus::Timeout, -1, {}};
}

void DatagramAttempt::cancel() {
    close();
    markOver();
}

void DatagramAttempt::receive() {
    std::array<std::uint8_t, 512> buffer{};
    for (;;) {
        std::optional<timespec> stamp;
        const ssize_t n = ReceiveStamp::receive(socket_.fd(), buffer.data(), buffer.size(), 0, stamp);
        if (n >= 0) {
            const auto latency = ReceiveStamp::latencyUs(sent_, stamp, Deadline::Clock::now());
            close();
            markAnswered();
            end(ProbeResult{ProbeStatus::Available, latency, {}}, true);
            return;
        }
        if (errno == EINTR) {
            continue;
        }
        // A wake with nothing to read is no outcome: the watch stays and the attempt goes on
        // waiting.
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            return;
        }
        const int error = errno;
        const bool refused = error == ECONNREFUSED || error == ECONNRESET;
        close();
        // A refused datagram is the host's "port unreachable" answer.
        end(ProbeResult{refused ? ProbeStatus::Refused : ProbeStatus::Timeout, -1,
                        refused ? std::string("port unreachable") : FailureReason::socketError(error)},
            false);
        return;
    }
}

void DatagramAttempt::close() {
    if (socket_.valid()) {
        // The loop lets go of the descriptor while it is still open; once closed, its number may
        // belong to another socket.
        loop_.unwatch(socket_.fd());
        socket_.reset();
    }
}
