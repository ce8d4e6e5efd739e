#pragma once

#include "probe/Deadline.h"

#include <netinet/in.h>

#include <cstdint>
#include <optional>
#include <string>

// Owns one socket descriptor and closes it when it goes, on every path.
class Socket {
public:
    Socket() = default;
    explicit Socket(int fd) : fd_(fd) {}
    ~Socket() { reset(); }
    Socket(Socket&& other) noexcept : fd_(other.release()) {}
    Socket& operator=(Socket&& other) noexcept;
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    // A new socket of the IPv4 family; invalid when the system refuses one
    // (errno tells why).
    static Socket open(int type, int protocol = 0);

    bool valid() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    int release();
    void reset();

    bool setNonBlocking(bool on);

    // Waits until one of `events` is ready or the deadline passes. Returns
    // the ready events, 0 on time-out, -1 when the wait itself failed.
    int waitFor(short events, const Deadline& deadline) const;

private:
    int fd_ = -1;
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
ConnectOutcome connectWithin(Socket& socket, const sockaddr_in& address, const Deadline& deadline);

// Resolves a host name or dotted IPv4 text to its first IPv4 address, with
// `port` filled in. Empty when the lookup fails or finds nothing.
std::optional<sockaddr_in> resolveIpv4(const std::string& host, std::uint16_t port, int socketType);
