#include "probe/SensorLinux.h"

#include "app/Logger.h"
#include "probe/Deadline.h"
#include "probe/IcmpEcho.h"
#include "probe/Resolver.h"
#include "probe/Socket.h"
#include "probe/UdpPayloadStrategy.h"
#include "probe/WebResponse.h"

#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>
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

// What probing one of a host's addresses came to. An answer decides the
// probe; anything else lets the next address have the remaining time.
struct Attempt {
    ProbeResult result;
    bool answered = false;
};

// When no address answers, the outcome that tells the most: a refusal shows
// a live host, a time-out a silent or unreachable one.
int weight(ProbeStatus status) {
    switch (status) {
    case ProbeStatus::Refused:
        return 3;
    case ProbeStatus::Timeout:
        return 2;
    default:
        return 1;
    }
}

// Looks the host up within the deadline, then tries its addresses in order
// until one answers or the deadline passes. Shared by every probe kind and
// both address families.
template <typename TryAddress>
ProbeResult probeAddresses(Resolver& resolver, const std::string& host, const Deadline& deadline,
                           TryAddress tryAddress) {
    const Resolution resolution = resolver.resolve(host, deadline);
    if (!resolution.resolved()) {
        // A name server that did not answer in time is no answer; a name
        // that does not resolve is an error.
        return outcome(resolution.outcome == Resolution::Outcome::TimedOut ? ProbeStatus::Timeout
                                                                           : ProbeStatus::Error);
    }
    std::optional<ProbeResult> best;
    for (const SocketAddress& address : resolution.addresses) {
        Attempt attempt = tryAddress(address);
        if (attempt.answered) {
            return attempt.result;
        }
        if (!best || weight(attempt.result.status) > weight(best->status)) {
            best = attempt.result;
        }
        if (deadline.passed()) {
            break;
        }
    }
    return best ? *best : outcome(ProbeStatus::Error);
}

// A stream connection to one address, made before the deadline, or the
// outcome that ended the attempt.
struct StreamConnection {
    Socket socket;
    Clock::time_point started;
    std::optional<ProbeResult> failure;
};

StreamConnection connectStream(const SocketAddress& address, const Deadline& deadline) {
    StreamConnection c;
    c.socket = Socket::open(address.family(), SOCK_STREAM);
    if (!c.socket.valid()) {
        c.failure = outcome(ProbeStatus::Error);
        return c;
    }
    c.started = Clock::now();
    switch (connectWithin(c.socket, address, deadline)) {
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

// Connects to `address` and, once connected, lets `exchange` decide the
// outcome: a connection is an answer whatever follows on it.
template <typename Exchange>
Attempt connectThen(const SocketAddress& address, const Deadline& deadline, Exchange exchange) {
    StreamConnection c = connectStream(address, deadline);
    if (c.failure) {
        return Attempt{*c.failure, false};
    }
    return Attempt{exchange(c), true};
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

// Tells the TLS connection what the certificate must match: an address
// literal by its address (an IP entry of the certificate, and no server name
// indication, which carries names only), a name by its name, also sent as
// the server name indication.
bool setPeerIdentity(SSL* ssl, const std::string& host) {
    if (std::optional<SocketAddress> literal = SocketAddress::fromLiteral(host)) {
        return X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), literal->text().c_str()) == 1;
    }
    return SSL_set1_host(ssl, host.c_str()) == 1 && SSL_set_tlsext_host_name(ssl, host.c_str()) == 1;
}

// Classifies what the TLS exchange on a connected socket came to.
ProbeResult exchangeOverTls(ssl_ctx_st* context, const StreamConnection& connection, const std::string& host,
                            const std::string& request, std::int32_t expectedStatus,
                            const Deadline& deadline) {
    if (context == nullptr) {
        return outcome(ProbeStatus::Error);
    }
    TlsConnection ssl(SSL_new(context));
    if (!ssl || SSL_set_fd(ssl.get(), connection.socket.fd()) != 1 || !setPeerIdentity(ssl.get(), host)) {
        return outcome(ProbeStatus::Error);
    }
    const Socket& socket = connection.socket;
    if (runTls(ssl.get(), socket, deadline, [&] { return SSL_connect(ssl.get()); }) <= 0) {
        ERR_clear_error();
        return outcome(ProbeStatus::Error);
    }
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
    return response.classify(elapsedMs(connection.started, finished), expectedStatus);
}

// One UDP exchange with one address. A datagram back is an answer; a port
// unreachable answer (Refused) lets the next address try.
Attempt exchangeDatagram(const SocketAddress& address, const std::vector<std::uint8_t>& datagram,
                         const Deadline& deadline) {
    Socket socket = Socket::open(address.family(), SOCK_DGRAM | SOCK_NONBLOCK);
    if (!socket.valid() || ::connect(socket.fd(), address.get(), address.length()) != 0) {
        return Attempt{outcome(ProbeStatus::Error), false};
    }
    // Without this a connected IPv6 socket never hears that the host is
    // unreachable (only the port-unreachable answer), and the next address
    // would get no time.
    int on = 1;
    if (address.isIpv6()) {
        ::setsockopt(socket.fd(), SOL_IPV6, IPV6_RECVERR, &on, sizeof on);
    } else {
        ::setsockopt(socket.fd(), SOL_IP, IP_RECVERR, &on, sizeof on);
    }
    const auto t0 = Clock::now();
    (void)::send(socket.fd(), datagram.data(), datagram.size(), MSG_NOSIGNAL);
    std::array<std::uint8_t, 512> buffer{};
    for (;;) {
        ssize_t n = ::recv(socket.fd(), buffer.data(), buffer.size(), 0);
        if (n >= 0) {
            return Attempt{outcome(ProbeStatus::Available, elapsedMs(t0, Clock::now())), true};
        }
        if (errno == ECONNREFUSED || errno == ECONNRESET) {
            return Attempt{outcome(ProbeStatus::Refused), false};
        }
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            return Attempt{outcome(ProbeStatus::Timeout), false};
        }
        if (socket.waitFor(POLLIN, deadline) <= 0 || deadline.passed()) {
            return Attempt{outcome(ProbeStatus::Timeout), false};
        }
    }
}

} // namespace

void SensorLinux::TlsContextFree::operator()(ssl_ctx_st* context) const {
    SSL_CTX_free(context);
}

SensorLinux::SensorLinux() : SensorLinux(Resolver::Options{}) {}

SensorLinux::SensorLinux(Resolver::Options resolverOptions) : resolver_(std::move(resolverOptions)) {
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
    const Deadline deadline(timeoutMs);
    return probeAddresses(resolver_, host, deadline, [&](const SocketAddress& address) {
        ProbeResult r = IcmpEcho::probe(address, deadline);
        return Attempt{r, r.status == ProbeStatus::Available};
    });
}

ProbeResult SensorLinux::probeTcp(const std::string& host, std::uint16_t port, std::int32_t timeoutMs) {
    const Deadline deadline(timeoutMs);
    return probeAddresses(resolver_, host, deadline, [&](const SocketAddress& address) {
        return connectThen(address.withPort(port), deadline, [](const StreamConnection& c) {
            return outcome(ProbeStatus::Available, elapsedMs(c.started, Clock::now()));
        });
    });
}

ProbeResult SensorLinux::probeUdp(const std::string& host, std::uint16_t port, std::int32_t timeoutMs) {
    const Deadline deadline(timeoutMs);
    const std::vector<std::uint8_t> datagram = payloadForPort(port);
    return probeAddresses(resolver_, host, deadline, [&](const SocketAddress& address) {
        return exchangeDatagram(address.withPort(port), datagram, deadline);
    });
}

ProbeResult SensorLinux::probeHttp(const std::string& host, std::uint16_t port, std::int32_t expectedStatus,
                                   std::int32_t timeoutMs) {
    const Deadline deadline(timeoutMs);
    const std::string request = webRequest(webHost(host, port, 80));
    return probeAddresses(resolver_, host, deadline, [&](const SocketAddress& address) {
        return connectThen(address.withPort(port), deadline, [&](StreamConnection& c) {
            if (!sendAll(c.socket, request, deadline)) {
                return outcome(ProbeStatus::Error);
            }
            WebResponse response;
            receiveResponse(c.socket, response, deadline);
            const auto finished = Clock::now();
            c.socket.reset();
            return response.classify(elapsedMs(c.started, finished), expectedStatus);
        });
    });
}

ProbeResult SensorLinux::probeHttps(const std::string& host, std::uint16_t port, std::int32_t expectedStatus,
                                    std::int32_t timeoutMs) {
    const Deadline deadline(timeoutMs);
    const std::string request = webRequest(webHost(host, port, 443));
    return probeAddresses(resolver_, host, deadline, [&](const SocketAddress& address) {
        return connectThen(address.withPort(port), deadline, [&](const StreamConnection& c) {
            return exchangeOverTls(tlsContext_.get(), c, host, request, expectedStatus, deadline);
        });
    });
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
    return IcmpEcho::openSocket(AF_INET, kind).valid();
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
