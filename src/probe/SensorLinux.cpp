#include "probe/SensorLinux.h"

#include "app/Logger.h"
#include "probe/Deadline.h"
#include "probe/IcmpEcho.h"
#include "probe/Socket.h"
#include "probe/UdpPayloadStrategy.h"
#include "probe/WebResponse.h"

#include <arpa/inet.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <mutex>
#include <optional>
#include <string_view>

namespace {

using Clock = Deadline::Clock;

ProbeResult outcome(ProbeStatus status, std::int64_t latencyMs = -1) {
    return ProbeResult{status, latencyMs, {}};
}

// A stream connection to a host, made within the time limit, or the outcome
// that ended the attempt.
struct StreamConnection {
    Socket socket;
    Clock::time_point started;
    std::optional<ProbeResult> failure;
};

StreamConnection connectStream(const std::string& host, std::uint16_t port, std::int32_t timeoutMs) {
    StreamConnection c;
    std::optional<sockaddr_in> address = resolveIpv4(host, port, SOCK_STREAM);
    if (!address) {
        c.failure = outcome(ProbeStatus::Error);
        return c;
    }
    c.socket = Socket::open(SOCK_STREAM);
    if (!c.socket.valid()) {
        c.failure = outcome(ProbeStatus::Error);
        return c;
    }
    const Deadline deadline(timeoutMs);
    c.started = Clock::now();
    switch (connectWithin(c.socket, *address, deadline)) {
    case ConnectOutcome::Connected:
        break;
    case ConnectOutcome::TimedOut:
        c.failure = outcome(ProbeStatus::Timeout);
        break;
    case ConnectOutcome::Refused:
        c.failure = outcome(ProbeStatus::Refused);
        break;
    case ConnectOutcome::Failed:
        c.failure = outcome(ProbeStatus::Error);
        break;
    }
    if (c.failure) {
        c.socket.reset();
    }
    return c;
}

// Sends all of `data` on a non-blocking socket before the deadline.
bool sendAll(const Socket& socket, std::string_view data, const Deadline& deadline) {
    while (!data.empty()) {
        ssize_t n = ::send(socket.fd(), data.data(), data.size(), MSG_NOSIGNAL);
        if (n > 0) {
            data.remove_prefix(static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            return false;
        }
        int ready = socket.waitFor(POLLOUT, deadline);
        if (ready <= 0 || (ready & (POLLERR | POLLHUP)) || deadline.passed()) {
            return false;
        }
    }
    return true;
}

// Reads until the peer closes, a read fails, the deadline passes or the
// response holds all that is kept.
void receiveResponse(const Socket& socket, WebResponse& response, const Deadline& deadline) {
    std::array<char, WebResponse::kReadChunk> chunk;
    while (!response.full()) {
        ssize_t n = ::recv(socket.fd(), chunk.data(), response.nextReadSize(), 0);
        if (n > 0) {
            response.append(std::string_view(chunk.data(), static_cast<std::size_t>(n)));
            continue;
        }
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
            return;
        }
        if (socket.waitFor(POLLIN, deadline) <= 0 || deadline.passed()) {
            return;
        }
    }
}

struct TlsConnectionFree {
    void operator()(SSL* ssl) const { SSL_free(ssl); }
};
using TlsConnection = std::unique_ptr<SSL, TlsConnectionFree>;

// Runs one TLS operation on a non-blocking socket, waiting for the socket
// whenever OpenSSL asks, until it succeeds, fails or the deadline passes.
// Returns the operation's last result.
template <typename Operation>
int runTls(SSL* ssl, const Socket& socket, const Deadline& deadline, Operation operation) {
    for (;;) {
        ERR_clear_error();
        int result = operation();
        if (result > 0) {
            return result;
        }
        short events = 0;
        switch (SSL_get_error(ssl, result)) {
        case SSL_ERROR_WANT_READ:
            events = POLLIN;
            break;
        case SSL_ERROR_WANT_WRITE:
            events = POLLOUT;
            break;
        default:
            return result;
        }
        if (socket.waitFor(events, deadline) <= 0 || deadline.passed()) {
            return -1;
        }
    }
}

bool isIpv4Literal(const std::string& host) {
    in_addr ignored{};
    return ::inet_pton(AF_INET, host.c_str(), &ignored) == 1;
}

// Classifies what the TLS exchange on a connected socket came to.
ProbeResult exchangeOverTls(ssl_ctx_st* context, const Socket& socket, const std::string& host,
                            Clock::time_point started, std::int32_t expectedStatus, std::int32_t timeoutMs) {
    if (context == nullptr) {
        return outcome(ProbeStatus::Error);
    }
    TlsConnection ssl(SSL_new(context));
    if (!ssl || SSL_set_fd(ssl.get(), socket.fd()) != 1 || SSL_set1_host(ssl.get(), host.c_str()) != 1) {
        return outcome(ProbeStatus::Error);
    }
    // Server name indication carries host names only, never address literals.
    if (!isIpv4Literal(host) && SSL_set_tlsext_host_name(ssl.get(), host.c_str()) != 1) {
        return outcome(ProbeStatus::Error);
    }

    // The handshake, the request and the reads share one time limit.
    const Deadline deadline(timeoutMs);
    if (runTls(ssl.get(), socket, deadline, [&] { return SSL_connect(ssl.get()); }) <= 0) {
        ERR_clear_error();
        return outcome(ProbeStatus::Error);
    }
    const std::string request = webRequest(host);
    bool written = runTls(ssl.get(), socket, deadline, [&] {
                       return SSL_write(ssl.get(), request.data(), static_cast<int>(request.size()));
                   }) > 0;
    WebResponse response;
    if (written) {
        std::array<char, WebResponse::kReadChunk> chunk;
        while (!response.full()) {
            int want = static_cast<int>(response.nextReadSize());
            int n =
                runTls(ssl.get(), socket, deadline, [&] { return SSL_read(ssl.get(), chunk.data(), want); });
            if (n <= 0) {
                break;
            }
            response.append(std::string_view(chunk.data(), static_cast<std::size_t>(n)));
        }
    }
    const auto finished = Clock::now();
    // One attempt at a polite close; a peer that does not read it costs nothing.
    ERR_clear_error();
    SSL_shutdown(ssl.get());
    ERR_clear_error();
    if (!written) {
        return outcome(ProbeStatus::Error);
    }
    return response.classify(elapsedMs(started, finished), expectedStatus);
}

} // namespace

void SensorLinux::TlsContextFree::operator()(ssl_ctx_st* context) const {
    SSL_CTX_free(context);
}

SensorLinux::SensorLinux() {
    tlsContext_.reset(SSL_CTX_new(TLS_client_method()));
    if (tlsContext_) {
        SSL_CTX_set_verify(tlsContext_.get(), SSL_VERIFY_PEER, nullptr);
        // Without the system's roots every handshake fails verification, which
        // is the outcome wanted when the store cannot be read.
        SSL_CTX_set_default_verify_paths(tlsContext_.get());
    }
    ERR_clear_error();
}

SensorLinux::~SensorLinux() = default;

ProbeResult SensorLinux::probeIcmp(const std::string& host, std::int32_t timeoutMs) {
    std::optional<sockaddr_in> address = resolveIpv4(host, 0, SOCK_DGRAM);
    if (!address) {
        return outcome(ProbeStatus::Error);
    }
    return IcmpEcho::probe(*address, timeoutMs);
}

ProbeResult SensorLinux::probeTcp(const std::string& host, std::uint16_t port, std::int32_t timeoutMs) {
    StreamConnection c = connectStream(host, port, timeoutMs);
    if (c.failure) {
        return *c.failure;
    }
    const auto connected = Clock::now();
    return outcome(ProbeStatus::Available, elapsedMs(c.started, connected));
}

ProbeResult SensorLinux::probeUdp(const std::string& host, std::uint16_t port, std::int32_t timeoutMs) {
    std::optional<sockaddr_in> address = resolveIpv4(host, port, SOCK_DGRAM);
    if (!address) {
        return outcome(ProbeStatus::Error);
    }
    const std::vector<std::uint8_t> datagram = payloadForPort(port);
    Socket socket = Socket::open(SOCK_DGRAM | SOCK_NONBLOCK);
    if (!socket.valid()) {
        return outcome(ProbeStatus::Error);
    }
    if (::connect(socket.fd(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0) {
        return outcome(ProbeStatus::Error);
    }
    const Deadline deadline(timeoutMs);
    const auto t0 = Clock::now();
    (void)::send(socket.fd(), datagram.data(), datagram.size(), MSG_NOSIGNAL);
    std::array<std::uint8_t, 512> buffer{};
    for (;;) {
        ssize_t n = ::recv(socket.fd(), buffer.data(), buffer.size(), 0);
        if (n >= 0) {
            return outcome(ProbeStatus::Available, elapsedMs(t0, Clock::now()));
        }
        if (errno == ECONNREFUSED || errno == ECONNRESET) {
            return outcome(ProbeStatus::Refused);
        }
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            return outcome(ProbeStatus::Timeout);
        }
        if (socket.waitFor(POLLIN, deadline) <= 0 || deadline.passed()) {
            return outcome(ProbeStatus::Timeout);
        }
    }
}

ProbeResult SensorLinux::probeHttp(const std::string& host, std::uint16_t port, std::int32_t expectedStatus,
                                   std::int32_t timeoutMs) {
    StreamConnection c = connectStream(host, port, timeoutMs);
    if (c.failure) {
        return *c.failure;
    }
    // The request and the reads share one time limit after the connection.
    const Deadline deadline(timeoutMs);
    if (!sendAll(c.socket, webRequest(host), deadline)) {
        return outcome(ProbeStatus::Error);
    }
    WebResponse response;
    receiveResponse(c.socket, response, deadline);
    const auto finished = Clock::now();
    c.socket.reset();
    return response.classify(elapsedMs(c.started, finished), expectedStatus);
}

ProbeResult SensorLinux::probeHttps(const std::string& host, std::uint16_t port, std::int32_t expectedStatus,
                                    std::int32_t timeoutMs) {
    StreamConnection c = connectStream(host, port, timeoutMs);
    if (c.failure) {
        return *c.failure;
    }
    return exchangeOverTls(tlsContext_.get(), c.socket, host, c.started, expectedStatus, timeoutMs);
}

void startSocketLayer() {
    std::signal(SIGPIPE, SIG_IGN);
}

std::unique_ptr<Sensor> createSensor() {
    startSocketLayer();
    // The sensor is made without ICMP sockets too (its ICMP probes then end
    // in Error); the user learns once, at start-up, what they need.
    warnOnceIfIcmpNotPermitted();
    return std::make_unique<SensorLinux>();
}

bool icmpSocketsPermitted() {
    IcmpEcho::SocketKind kind;
    return IcmpEcho::openSocket(kind).valid();
}

bool warnOnceIfIcmpNotPermitted() {
    static const bool permitted = [] {
        bool ok = icmpSocketsPermitted();
        if (!ok) {
            logMessage(LogLevel::WARN,
                       "Probe sensor: ICMP probes need the net.ipv4.ping_group_range setting to include the "
                       "user's group, or the CAP_NET_RAW capability; every ICMP probe will end in an error");
        }
        return ok;
    }();
    return permitted;
}
