/*
 * Drives one non-blocking HTTP connection, plain or TLS, as a state machine that an epoll loop
 * resumes. service() finishes the handshake, then loops: it empties output_, answers one request
 * from input_, and reads from the socket only when neither has work left. Reads and writes pass
 * through transfer(), whose results the callers turn into Done, Blocked or Closed. A step that
 * blocks leaves the awaited event in wanted_, and the next service() call picks up from the stored
 * handshake flag, buffers and chunk offsets.
 */
#include "metrics/HttpConnection.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <sys/epoll.h>
#include <sys/socket.h>

#include <array>
#include <cerrno>
#include <climits>

namespace {

constexpr std::size_t kReadChunk = 16384;

void freeTls(ssl_st* tls) {
    if (tls != nullptr) {
        SSL_free(tls);
    }
}

std::shared_ptr<const std::string> shared(std::string text) {
    return std::make_shared<const std::string>(std::move(text));
}

} // namespace

HttpConnection::HttpConnection(Socket socket, ssl_st* tls, Clock::time_point now)
    : socket_(std::move(socket)), tls_(tls, freeTls), handshakeDone_(tls == nullptr), wanted_(EPOLLIN),
      accepted_(now), lastActivity_(now), requestStarted_(now) {}

HttpConnection::~HttpConnection() = default;

long HttpConnection::transfer(bool write, char* data, std::size_t size) {
    if (!tls_) {
        // MSG_MORE while more of the answer follows: the head and a short body
        // leave in one segment instead of waiting for the peer's delayed ACK.
        const int more = output_.size() > 1 ? MSG_MORE : 0;
        // MSG_NOSIGNAL turns a write to a closed peer into an error instead of a SIGPIPE, which by
        // default ends the process.
        const ssize_t n = write ? ::send(socket_.fd(), data, size, MSG_NOSIGNAL | MSG_DONTWAIT | more)
                                : ::recv(socket_.fd(), data, size, MSG_DONTWAIT);
        if (n >= 0) {
            return n;
        }
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
            wanted_ = write ? EPOLLOUT : EPOLLIN;
            return -1;
        }
        return -2;
    }
    const int length = static_cast<int>(std::min<std::size_t>(size, INT_MAX));
    const int n = write ? SSL_write(tls_.get(), data, length) : SSL_read(tls_.get(), data, length);
    if (n > 0) {
        return n;
    }
    // TLS may need the other direction, such as a read that must first write, so wanted_ follows
    // what the library asks for and not the `write` argument.
    switch (SSL_get_error(tls_.get(), n)) {
    case SSL_ERROR_WANT_READ:
        wanted_ = EPOLLIN;
        return -1;
    case SSL_ERROR_WANT_WRITE:
        wanted_ = EPOLLOUT;
        return -1;
    case SSL_ERROR_ZERO_RETURN:
        return 0;
    default:
        // SSL_get_error also looks at the thread's error queue, so entries left here could spoil
        // the verdict on another connection served by the same thread.
        ERR_clear_error();
        return -2;
    }
}

HttpConnection::Io HttpConnection::handshake() {
    const int done = SSL_do_handshake(tls_.get());
    if (done == 1) {
        handshakeDone_ = true;
        return Io::Done;
    }
    switch (SSL_get_error(tls_.get(), done)) {
    case SSL_ERROR_WANT_READ:
        wanted_ = EPOLLIN;
        return Io::Blocked;
    case SSL_ERROR_WANT_WRITE:
        wanted_ = EPOLLOUT;
        return Io::Blocked;
    default:
        ERR_clear_error(); // a client that speaks no TLS, or one this side does not accept
        return Io::Closed;
    }
}

HttpConnection::Io HttpConnection::writeOutput(Clock::time_point now) {
    while (!output_.empty()) {
        Chunk& chunk = output_.front();
        const std::size_t left = chunk.text->size() - chunk.offset;
        if (left == 0) {
            output_.pop_front();
            continue;
        }
        // The text is not changed: send() and SSL_write() only read it.
        char* data = const_cast<char*>(chunk.text->data()) + chunk.offset;
        const long n = transfer(true, data, left);
        // The offset stays put, so the next attempt passes the same address and length, as
        // SSL_write by default requires when a blocked write is repeated.
        if (n == -1) {
            return Io::Blocked;
        }
        if (n <= 0) {
            return Io::Closed;
        }
        chunk.offset += static_cast<std::size_t>(n);
        lastActivity_ = now;
    }
    return Io::Done;
}

HttpConnection::Io HttpConnection::readInput(Clock::time_point now) {
    std::array<char, kReadChunk> buffer{};
    const long n = transfer(false, buffer.data(), buffer.size());
    if (n == -1) {
        return Io::Blocked;
    }
    if (n <= 0) {
        return Io::Closed;
    }
    // The request clock starts with the first byte and is not moved by later ones, so headers that
    // trickle in do not extend their time.
    if (input_.empty()) {
        requestStarted_ = now;
    }
    input_.append(buffer.data(), static_cast<std::size_t>(n));
    lastActivity_ = now;
    return Io::Done;
}

void HttpConnection::queue(HttpResponse response) {
    output_.push_back({shared(std::move(response.head))});
    if (response.body && !response.body->empty()) {
        output_.push_back({std::move(response.body)});
    }
    if (!response.tail.empty()) {
        output_.push_back({shared(std::move(response.tail))});
    }
}

void HttpConnection::refuse(const char* status) {
    queue({std::string("HTTP/1.1 ") + status + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n", {}, {}});
    closeAfterOutput_ = true;
    // Where a request could not be parsed, the start of the next one is unknown, so the remaining
    // bytes are dropped.
    input_.clear();
}

bool HttpConnection::answerNext(Clock::time_point now, const Limits& limits, const Handler& handler) {
    if (input_.empty()) {
        return false;
    }
    HttpRequest request;
    switch (HttpRequest::parse(input_, limits.headBytes, request)) {
    case HttpRequest::Parse::Incomplete:
        return false;
    case HttpRequest::Parse::Bad:
        refuse("400 Bad Request");
        return true;
    case HttpRequest::Parse::TooLarge:
        refuse("431 Request Header Fields Too Large");
        return true;
    case HttpRequest::Parse::Complete:
        break;
    }
    // Bytes behind this request stay in input_ and are parsed on the next round, before any
    // further read.
    input_.erase(0, request.consumed);
    requestStarted_ = now; // a pipelined request behind it starts its time now
    bool close = !request.keepAlive;
    queue(handler(request, close));
    if (close) {
        closeAfterOutput_ = true;
        input_.clear();
    }
    return true;
}

bool HttpConnection::service(Clock::time_point now, const Limits& limits, const Handler& handler) {
    if (!handshakeDone_) {
        const Io shaken = handshake();
        if (shaken != Io::Done) {
            return shaken == Io::Blocked;
        }
        lastActivity_ = now;
    }
    // The loop runs until a step blocks or the connection ends. Stopping earlier could strand
    // bytes that OpenSSL has already taken off the socket, for which epoll reports nothing.
    for (;;) {
        const Io written = writeOutput(now);
        if (written != Io::Done) {
            return written == Io::Blocked;
        }
        // Tested once output_ is empty, so the last answer or refusal is handed over whole before
        // the close.
        if (closeAfterOutput_) {
            return false;
        }
        // One answer at a time, written before the next request is read:
        // the answers go out in the order of the requests, and a client that
        // sends requests without reading the answers holds no more than one.
        if (answerNext(now, limits, handler)) {
            continue;
        }
        const Io read = readInput(now);
        if (read != Io::Done) {
            return read == Io::Blocked;
        }
    }
}

// The state picks the clock: a handshake counts from acceptance, an unsent answer from the last
// progress, a partly received request from its first byte. With a request limit of 10 s, headers
// begun 11 s ago have expired even if a byte arrived just now.
bool HttpConnection::expired(Clock::time_point now, const Limits& limits) const {
    if (!handshakeDone_) {
        return now - accepted_ > limits.request;
    }
    if (!output_.empty()) {
        return now - lastActivity_ > limits.idle;
    }
    if (!input_.empty()) {
        return now - requestStarted_ > limits.request;
    }
    return now - lastActivity_ > limits.idle;
}
