#pragma once

#include "app/FileDescriptor.h"
#include "probe/Deadline.h"
#include "probe/SocketAddress.h"

#include <cstdint>

// One socket descriptor, owned (closed when it goes, on every path), with
// what the probes do on it.
class Socket {
public:
    Socket() = default;
    explicit Socket(int fd) : fd_(fd) {}
    ~Socket() = default;
    Socket(Socket&& other) noexcept = default;
    Socket& operator=(Socket&& other) noexcept = default;
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    // A new socket of `family` (AF_INET or AF_INET6); invalid when the
    // system refuses one (errno tells why).
    static Socket open(int family, int type, int protocol = 0);

    bool valid() const { return fd_.valid(); }
    int fd() const { return fd_.get(); }
    int release() { return fd_.release(); }
    void reset() { fd_.reset(); }

    bool setNonBlocking(bool on);

    // Waits until one of `events` is ready or the deadline passes. Returns
    // the ready events, 0 on time-out, -1 when the wait itself failed.
    int waitFor(short events, const Deadline& deadline) const;

private:
    FileDescriptor fd_;
};

// What a non-blocking connection attempt came to.
enum class ConnectOutcome {
    Connected,
    TimedOut, // no answer in time, or the host or its network is unreachable
    Refused,  // the peer refused the connection
    Failed,   // any other failure
};

// The outcome of a connection that failed with `error` (an errno value).
ConnectOutcome connectFailure(int error);

// Starts a non-blocking connection and waits for it until the deadline.
ConnectOutcome connectWithin(Socket& socket, const SocketAddress& address, const Deadline& deadline);
