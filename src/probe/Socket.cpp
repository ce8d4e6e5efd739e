#include "probe/Socket.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

Socket Socket::open(int family, int type, int protocol) {
    // SOCK_CLOEXEC is set as the socket is created, so a program started by another thread at that
    // moment cannot inherit it.
    return Socket(::socket(family, type | SOCK_CLOEXEC, protocol));
}

bool Socket::setNonBlocking(bool on) {
    int flags = ::fcntl(fd_.get(), F_GETFL, 0);
    if (flags < 0) {
        return false;
    }
    flags = on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
    return ::fcntl(fd_.get(), F_SETFL, flags) == 0;
}

int Socket::waitFor(short events, const Deadline& deadline) const {
    for (;;) {
        pollfd p{fd_.get(), events, 0};
        int n = ::poll(&p, 1, deadline.remainingMs());
        if (n > 0) {
            return p.revents;
        }
        if (n == 0) {
            return 0;
        }
        if (errno != EINTR) {
            return -1;
        }
    }
}

ConnectOutcome connectWithin(Socket& socket, const SocketAddress& address, const Deadline& deadline) {
    if (!socket.setNonBlocking(true)) {
        return ConnectOutcome::Failed;
    }
    if (::connect(socket.fd(), address.get(), address.length()) == 0) {
        return ConnectOutcome::Connected;
    }
    if (errno != EINPROGRESS) {
        return connectFailure(errno);
    }
    int ready = socket.waitFor(POLLOUT, deadline);
    if (ready == 0) {
        return ConnectOutcome::TimedOut;
    }
    if (ready < 0) {
        return ConnectOutcome::Failed;
    }
    // A connection that failed while we waited shows up as writable with the
    // error pending on the socket.
    int error = 0;
    socklen_t length = sizeof error;
    if (::getsockopt(socket.fd(), SOL_SOCKET, SO_ERROR, &error, &length) != 0) {
        return ConnectOutcome::Failed;
    }
    return error == 0 ? ConnectOutcome::Connected : connectFailure(error);
}

ConnectOutcome connectFailure(int error) {
    switch (error) {
    case ECONNREFUSED:
        return ConnectOutcome::Refused;
    // A host that dropped off its network is as good as silent: the same role
    // as an ICMP "host unreachable", so that it raises alarms.
    case EHOSTUNREACH:
    case ENETUNREACH:
    case ETIMEDOUT:
        return ConnectOutcome::TimedOut;
    default:
        return ConnectOutcome::Failed;
    }
}
