#pragma once

#include "metrics/HttpRequest.h"
#include "probe/Socket.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>

struct ssl_st;

// One answer of the endpoint: the head, then a body shared with every other
// scrape of the same text, then a part of its own.
struct HttpResponse {
    std::string head;
    std::shared_ptr<const std::string> body;
    std::string tail;
};

// One accepted connection of the metrics endpoint, driven by its event loop:
// reads requests, has them answered in the order they came (keep-alive and
// pipelining), writes the answers without blocking, and knows when it has
// been given too long.
class HttpConnection {
public:
    using Clock = std::chrono::steady_clock;
    // Answers one request; sets `close` when the connection is to end after it.
    using Handler = std::function<HttpResponse(const HttpRequest& request, bool& close)>;

    struct Limits {
        std::size_t headBytes;             // request line and headers
        std::chrono::milliseconds request; // from a request's first byte to its end
        std::chrono::milliseconds idle;    // between requests, and without progress while writing
    };

    // `tls` (owned from here on) is null for plain HTTP.
    HttpConnection(Socket socket, ssl_st* tls, Clock::time_point now);
    ~HttpConnection();
    HttpConnection(const HttpConnection&) = delete;
    HttpConnection& operator=(const HttpConnection&) = delete;

    int fd() const { return socket_.fd(); }
    // Does whatever can be done without waiting. False: close it now.
    bool service(Clock::time_point now, const Limits& limits, const Handler& handler);
    // The events (EPOLLIN, EPOLLOUT) it waits for.
    std::uint32_t wanted() const { return wanted_; }
    // Whether a limit has run out by `now`.
    bool expired(Clock::time_point now, const Limits& limits) const;
    // The last time bytes went either way (or it was accepted).
    Clock::time_point lastActivity() const { return lastActivity_; }

private:
    enum class Io { Done, Blocked, Closed };

    Io handshake();
    Io writeOutput(Clock::time_point now);
    Io readInput(Clock::time_point now);
    // Answers the requests already read, one at a time: false when none is whole yet.
    bool answerNext(Clock::time_point now, const Limits& limits, const Handler& handler);
    void queue(HttpResponse response);
    void refuse(const char* status);
    // Bytes moved, 0 at the peer's end, -1 when it would block (wanted_ set), -2 on failure.
    long transfer(bool write, char* data, std::size_t size);

    struct Chunk {
        std::shared_ptr<const std::string> text;
        std::size_t offset = 0;
    };

    Socket socket_;
    std::unique_ptr<ssl_st, void (*)(ssl_st*)> tls_;
    bool handshakeDone_;
    std::string input_;
    std::deque<Chunk> output_;
    bool closeAfterOutput_ = false;
    std::uint32_t wanted_;
    Clock::time_point accepted_;
    Clock::time_point lastActivity_;
    Clock::time_point requestStarted_;
};
