/*
 * Binds sockets to free ports and runs small TCP, UDP and HTTP servers on threads of their own.
 * StreamServer's workers share one listening socket: whichever accepts a connection runs the
 * handler on it and closes it when the handler returns. TcpListener and both HTTP servers are
 * handlers plugged into that loop, while UdpResponder runs a similar loop on a single thread.
 * Destructors set a stop flag, join, and only then close the socket, so a handler that waits
 * without watching the flag delays them. What the tests read back is kept under a mutex or in an
 * atomic counter.
 */
#include "support/LoopbackServers.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace test {

namespace {

// Upper bound of one poll or sleep, so a loop that checks its stop flag notices it after about 20
// ms.
constexpr int kPollMs = 20;

// An IPv4 or IPv6 address in text, with port 0 (any free port).
sockaddr_storage loopbackAddress(const std::string& address, socklen_t& length) {
    // Zeroing the storage is what leaves the port at 0; the two pointers view the same bytes as
    // either address family.
    sockaddr_storage storage{};
    auto* v4 = reinterpret_cast<sockaddr_in*>(&storage);
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&storage);
    if (::inet_pton(AF_INET, address.c_str(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        length = sizeof *v4;
    } else if (::inet_pton(AF_INET6, address.c_str(), &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        length = sizeof *v6;
    } else {
        throw std::runtime_error("bad address " + address);
    }
    return storage;
}

// The port is stored in network byte order in both families, hence ntohs.
std::uint16_t portOf(const sockaddr_storage& a) {
    return ntohs(a.ss_family == AF_INET6 ? reinterpret_cast<const sockaddr_in6&>(a).sin6_port
                                         : reinterpret_cast<const sockaddr_in&>(a).sin_port);
}

// Binds a new socket of `type` to a free port of `address`.
int bindAny(int type, const std::string& address, std::uint16_t& port) {
    socklen_t length = 0;
    sockaddr_storage a = loopbackAddress(address, length);
    // `type` may already carry flags such as SOCK_NONBLOCK; the family follows from the parsed
    // address.
    int fd = ::socket(a.ss_family, type | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        throw std::runtime_error("socket failed");
    }
    int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (a.ss_family == AF_INET6) {
        // "::" then serves IPv6 only, like "0.0.0.0" serves IPv4 only.
        ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
    }
    // The kernel picks the port during bind, so getsockname must come second: it overwrites `a`
    // with the real number. On failure the socket is closed here, because the caller never
    // receives it.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), length) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length) != 0) {
        ::close(fd);
        throw std::runtime_error("bind failed");
    }
    port = portOf(a);
    return fd;
}

// Nothing reserves the number after the close, so a test should use it soon.
std::uint16_t closedPort(int type, const std::string& address) {
    std::uint16_t port = 0;
    ::close(bindAny(type, address, port));
    return port;
}

// send may take only part of the data: if 10000 of 16384 bytes go out, the next round starts at
// byte 10000 with 6384 left. MSG_NOSIGNAL turns a closed peer into an error return instead of a
// SIGPIPE that would end the test process. A send time-out also ends in false.
bool sendAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Whether the peer has closed (or reset) the connection.
bool peerGone(int fd) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 0) <= 0) {
        return false;
    }
    // Peeking leaves request bytes in place. A result of 0 is an orderly close and -1 a reset,
    // while a waiting byte gives 1 and counts as still connected.
    char c;
    return ::recv(fd, &c, 1, MSG_DONTWAIT | MSG_PEEK) <= 0;
}

} // namespace

std::uint16_t closedTcpPort(const std::string& address) {
    return closedPort(SOCK_STREAM, address);
}

std::uint16_t closedUdpPort(const std::string& address) {
    return closedPort(SOCK_DGRAM, address);
}

// Returns whatever had arrived when the blank line, the limit, a close or an error ended the loop,
// so the text may be empty or partial, and may run past the head into the body.
std::string readRequestHead(int fd, std::chrono::milliseconds limit) {
    std::string request;
    auto end = std::chrono::steady_clock::now() + limit;
    char buffer[1024];
    while (request.find("\r\n\r\n") == std::string::npos && std::chrono::steady_clock::now() < end) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, kPollMs) <= 0) {
            continue;
        }
        ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n <= 0) {
            break;
        }
        request.append(buffer, static_cast<std::size_t>(n));
    }
    return request;
}

StreamServer::StreamServer(Handler handler, int workers, const std::string& address)
    : handler_(std::move(handler)) {
    // Non-blocking: every worker wakes for a connection, and those that lose
    // the race to accept it must go back to waiting, not block in accept.
    listenFd_ = bindAny(SOCK_STREAM | SOCK_NONBLOCK, address, port_);
    // The destructor does not run when the constructor throws, so the socket must be closed here.
    if (::listen(listenFd_, 1024) != 0) {
        ::close(listenFd_);
        throw std::runtime_error("listen failed");
    }
    // Started last: a worker uses the listening socket and the handler from its first moment.
    for (int i = 0; i < workers; ++i) {
        workers_.emplace_back([this] { serve(); });
    }
}

StreamServer::~StreamServer() {
    // Closing the socket before the joins could let its number be reused while a worker still
    // polls it.
    stopping_ = true;
    for (std::thread& t : workers_) {
        t.join();
    }
    ::close(listenFd_);
}

void StreamServer::serve() {
    while (!stopping_) {
        pollfd p{listenFd_, POLLIN, 0};
        if (::poll(&p, 1, kPollMs) <= 0) {
            continue;
        }
        int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            continue;
        }
        // Counted before the handler runs, so accepted() includes connections still being served.
        ++accepted_;
        // The handler only borrows the descriptor and must not close it.
        handler_(fd, stopping_);
        ::close(fd);
    }
}

TcpListener::TcpListener(const std::string& address, int workers)
    : server_([](int, const std::atomic<bool>&) {}, workers, address) {}

UdpResponder::UdpResponder(Mode mode, const std::string& address) : mode_(mode) {
    fd_ = bindAny(SOCK_DGRAM, address, port_);
    thread_ = std::thread([this] { serve(); });
}

UdpResponder::~UdpResponder() {
    stopping_ = true;
    thread_.join();
    ::close(fd_);
}

// Empty until the first datagram arrives, and also after an empty one.
std::vector<std::uint8_t> UdpResponder::lastDatagram() const {
    std::lock_guard lock(mutex_);
    return last_;
}

void UdpResponder::serve() {
    std::uint8_t buffer[2048];
    while (!stopping_) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, kPollMs) <= 0) {
            continue;
        }
        sockaddr_storage peer{};
        socklen_t length = sizeof peer;
        ssize_t n =
            ::recvfrom(fd_, buffer, sizeof buffer, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&peer), &length);
        // Zero is a valid empty datagram and is recorded like any other; only a negative result is
        // skipped. Datagrams over 2048 bytes are cut to the buffer.
        if (n < 0) {
            continue;
        }
        {
            std::lock_guard lock(mutex_);
            last_.assign(buffer, buffer + n);
        }
        // Raised after the bytes are stored, so a test that sees the new count finds that
        // datagram, or a later one, in lastDatagram().
        ++received_;
        static const char kAnswer[] = "pong";
        // Without the terminating NUL the answer is 4 bytes. A length of 0 still sends a real
        // datagram, which is how Empty differs from Silent.
        if (mode_ == Mode::Answer) {
            ::sendto(fd_, kAnswer, sizeof kAnswer - 1, 0, reinterpret_cast<sockaddr*>(&peer), length);
        } else if (mode_ == Mode::Empty) {
            ::sendto(fd_, kAnswer, 0, 0, reinterpret_cast<sockaddr*>(&peer), length);
        }
    }
}

RawHttpServer::RawHttpServer(std::string response, Mode mode, std::chrono::milliseconds interval, int workers,
                             const std::string& address)
    : response_(std::move(response)), mode_(mode), interval_(interval),
      server_([this](int fd, const std::atomic<bool>& stopping) { handle(fd, stopping); }, workers, address) {
}

std::string RawHttpServer::lastRequest() const {
    std::lock_guard lock(mutex_);
    return lastRequest_;
}

void RawHttpServer::handle(int fd, const std::atomic<bool>& stopping) {
    std::string request = readRequestHead(fd, std::chrono::milliseconds(2000));
    {
        // Stored before anything is sent, so a client that has its answer can already look up its
        // request.
        std::lock_guard lock(mutex_);
        lastRequest_ = request;
    }
    if (mode_ == Mode::Silent) {
        while (!stopping && !peerGone(fd)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
        }
        return;
    }
    // Blocking sends keep up with the reader; the send time-out ends the
    // connection when the reader stops reading without closing.
    int off = 0;
    ::ioctl(fd, FIONBIO, &off);
    // One second per blocked send; when it passes, sendAll returns false and the connection ends.
    timeval sendLimit{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &sendLimit, sizeof sendLimit);
    if (!sendAll(fd, response_.data(), response_.size())) {
        return;
    }
    if (mode_ == Mode::Endless) {
        const std::string body(std::size_t{16} * 1024, 'x');
        while (!stopping && sendAll(fd, body.data(), body.size())) {
        }
    } else if (mode_ == Mode::Trickle) {
        // The first extra byte follows the response at once. The wait is cut into short sleeps, so
        // an interval of 1000 ms does not hold up the destructor for its full length.
        while (!stopping && !peerGone(fd) && sendAll(fd, "x", 1)) {
            auto until = std::chrono::steady_clock::now() + interval_;
            while (!stopping && std::chrono::steady_clock::now() < until) {
                std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
            }
        }
    }
}

PathHttpServer::PathHttpServer(std::map<std::string, std::string> responses, const std::string& address)
    : responses_(std::move(responses)),
      server_([this](int fd, const std::atomic<bool>& stopping) { handle(fd, stopping); }, 4, address) {}

std::vector<std::string> PathHttpServer::requestLines() const {
    std::lock_guard lock(mutex_);
    return requestLines_;
}

void PathHttpServer::handle(int fd, const std::atomic<bool>& /*stopping*/) {
    const std::string request = readRequestHead(fd, std::chrono::milliseconds(2000));
    // Without a line end, find gives npos and the whole text is taken; a connection that sent
    // nothing adds an empty line.
    const std::string line = request.substr(0, request.find("\r\n"));
    {
        std::lock_guard lock(mutex_);
        requestLines_.push_back(line);
    }
    // "GET /health HTTP/1.1": the target between the two spaces.
    const std::size_t first = line.find(' ');
    // For the example, the spaces are at 3 and 11, so substr(4, 7) gives "/health". With no space
    // at all, first + 1 wraps to 0 and the check below discards the result.
    const std::size_t second = line.find(' ', first + 1);
    const std::string target = first == std::string::npos || second == std::string::npos
                                   ? ""
                                   : line.substr(first + 1, second - first - 1);
    // Read by several workers without the lock, which holds because the map is const.
    const auto found = responses_.find(target);
    const std::string response =
        found != responses_.end() ? found->second : "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n";
    int off = 0;
    ::ioctl(fd, FIONBIO, &off);
    timeval sendLimit{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &sendLimit, sizeof sendLimit);
    sendAll(fd, response.data(), response.size());
}

} // namespace test
