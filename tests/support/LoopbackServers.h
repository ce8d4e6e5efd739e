#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Real servers on this machine's loopback for probe and scheduler tests. Each
// picks a free port itself, serves from its own threads and stops and joins
// them when it goes.
namespace test {

// A port of `address` that nothing listens on: bound, then released.
// Every server here takes an IPv4 or an IPv6 address ("::1").
std::uint16_t closedTcpPort(const std::string& address = "127.0.0.1");
std::uint16_t closedUdpPort(const std::string& address = "127.0.0.1");

// Accepts TCP connections and hands each to `handler` on one of `workers`
// threads. A handler that may wait long must watch `stopping`.
class StreamServer {
public:
    using Handler = std::function<void(int fd, const std::atomic<bool>& stopping)>;

    explicit StreamServer(Handler handler, int workers = 4, const std::string& address = "127.0.0.1");
    ~StreamServer();
    StreamServer(const StreamServer&) = delete;
    StreamServer& operator=(const StreamServer&) = delete;

    std::uint16_t port() const { return port_; }
    int accepted() const { return accepted_.load(); }

private:
    void serve();

    Handler handler_;
    int listenFd_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<int> accepted_{0};
    std::vector<std::thread> workers_;
};

// Accepts every connection and closes it at once.
class TcpListener {
public:
    explicit TcpListener(const std::string& address = "127.0.0.1", int workers = 2);
    std::uint16_t port() const { return server_.port(); }
    int accepted() const { return server_.accepted(); }

private:
    StreamServer server_;
};

// Receives datagrams and, by its mode, answers each with a short datagram, with
// an empty one, or not at all.
class UdpResponder {
public:
    enum class Mode { Answer, Empty, Silent };

    explicit UdpResponder(Mode mode, const std::string& address = "127.0.0.1");
    ~UdpResponder();
    UdpResponder(const UdpResponder&) = delete;
    UdpResponder& operator=(const UdpResponder&) = delete;

    std::uint16_t port() const { return port_; }
    int received() const { return received_.load(); }
    std::vector<std::uint8_t> lastDatagram() const;

private:
    void serve();

    Mode mode_;
    int fd_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<int> received_{0};
    mutable std::mutex mutex_;
    std::vector<std::uint8_t> last_;
    std::thread thread_;
};

// An HTTP server that reads the request and answers with the given raw bytes,
// however malformed. By its mode it then closes (Respond), sends body bytes
// without end (Endless), sends one more byte every `interval` (Trickle), or
// answers nothing at all and holds the connection open (Silent).
class RawHttpServer {
public:
    enum class Mode { Respond, Endless, Trickle, Silent };

    explicit RawHttpServer(std::string response, Mode mode = Mode::Respond,
                           std::chrono::milliseconds interval = std::chrono::milliseconds(1000),
                           int workers = 4, const std::string& address = "127.0.0.1");

    std::uint16_t port() const { return server_.port(); }
    int accepted() const { return server_.accepted(); }
    // The request text of the latest connection, as far as it was read.
    std::string lastRequest() const;

private:
    void handle(int fd, const std::atomic<bool>& stopping);

    std::string response_;
    Mode mode_;
    std::chrono::milliseconds interval_;
    mutable std::mutex mutex_;
    std::string lastRequest_;
    StreamServer server_; // last: its threads use the members above
};

// Reads an HTTP request head (up to the blank line) from a blocking or
// non-blocking socket, waiting at most `limit`.
std::string readRequestHead(int fd, std::chrono::milliseconds limit);

// An HTTP server that answers each request by the target of its request
// line ("/health?deep=1"): the raw response the table holds for it, or a 404
// for any other; it keeps the request lines it was sent.
class PathHttpServer {
public:
    explicit PathHttpServer(std::map<std::string, std::string> responses,
                            const std::string& address = "127.0.0.1");

    std::uint16_t port() const { return server_.port(); }
    std::vector<std::string> requestLines() const;

private:
    void handle(int fd, const std::atomic<bool>& stopping);

    const std::map<std::string, std::string> responses_;
    mutable std::mutex mutex_;
    std::vector<std::string> requestLines_;
    StreamServer server_; // last: its threads use the members above
};

} // namespace test
