/*
 * Answers HTTP or HTTPS requests for the board's text from a single epoll loop on its own thread.
 * The constructor binds the listener, learns its port and builds the loop's state before it starts
 * the thread; the destructor wakes the loop through an eventfd and joins. An accepted socket
 * passes through admit() to serve(), which lets the connection do its I/O and calls back into
 * answer() with a request. The connection maps belong to the loop's thread and need no lock, since
 * stop() is the one call made from outside while it runs.
 */
#include "metrics/MetricsExposer.h"

#include "app/Logger.h"
#include "metrics/BasicAuth.h"
#include "metrics/HttpConnection.h"
#include "metrics/MetricsBoard.h"
#include "metrics/TlsServerContext.h"
#include "metrics/WebConfig.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <pthread.h>
#include <stdexcept>
#include <unordered_map>
#include <utility>

namespace {

using Clock = HttpConnection::Clock;

constexpr HttpConnection::Limits kLimits{8192, std::chrono::seconds(5), std::chrono::seconds(5)};
constexpr std::size_t kMaxConnections = 1024;
// How often the loop looks for connections whose time has run out.
constexpr auto kSweep = std::chrono::milliseconds(100);
// Events taken per epoll_wait call, not a limit on connections: when more are ready, later calls
// report the rest.
constexpr int kEvents = 256;

bool isLoopback(const ListenAddress& listen) {
    if (listen.ipv6) {
        return listen.address == "::1";
    }
    return listen.address.rfind("127.", 0) == 0;
}

Socket bindListener(const ListenAddress& listen) {
    const int family = listen.ipv6 ? AF_INET6 : AF_INET;
    Socket socket(::socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    // Takes the error as an argument so that errno is read before the string building here can
    // overwrite it.
    const auto refuse = [&listen](int error) {
        const std::string why = error == EADDRINUSE      ? "the port is taken"
                                : error == EADDRNOTAVAIL ? "the address is not one of this host's"
                                                         : std::strerror(error);
        return std::runtime_error("Cannot serve metrics on " + listen.text() + ": " + why);
    };
    if (!socket.valid()) {
        throw refuse(errno);
    }
    // Lets a restarted monitor bind while old connections on the port still linger in TIME_WAIT.
    const int on = 1;
    ::setsockopt(socket.fd(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    int bound = -1;
    if (listen.ipv6) {
        // "[::]" serves IPv4 as well, as it does for every other server.
        const int v6only = listen.address == "::" ? 0 : 1;
        ::setsockopt(socket.fd(), IPPROTO_IPV6, IPV6_V6ONLY, &v6only, sizeof v6only);
        sockaddr_in6 address{};
        address.sin6_family = AF_INET6;
        address.sin6_port = htons(listen.port);
        ::inet_pton(AF_INET6, listen.address.c_str(), &address.sin6_addr);
        bound = ::bind(socket.fd(), reinterpret_cast<const sockaddr*>(&address), sizeof address);
    } else {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(listen.port);
        ::inet_pton(AF_INET, listen.address.c_str(), &address.sin_addr);
        bound = ::bind(socket.fd(), reinterpret_cast<const sockaddr*>(&address), sizeof address);
    }
    // When bind fails, listen is not tried, so errno still holds the error of the call that
    // failed.
    if (bound != 0 || ::listen(socket.fd(), SOMAXCONN) != 0) {
        throw refuse(errno);
    }
    return socket;
}

// Asks the kernel instead of reusing the requested port, because a request for port 0 makes the
// system choose one.
std::uint16_t boundPort(const Socket& socket) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    ::getsockname(socket.fd(), reinterpret_cast<sockaddr*>(&address), &length);
    return ntohs(address.ss_family == AF_INET6 ? reinterpret_cast<const sockaddr_in6*>(&address)->sin6_port
                                               : reinterpret_cast<const sockaddr_in*>(&address)->sin_port);
}

// The extra text goes in as it stands, so it must be empty or whole header lines, each ending in
// CRLF. The zero length tells a keep-alive client where the answer ends.
std::string emptyAnswer(const char* status, const char* extra, bool close) {
    return std::string("HTTP/1.1 ") + status + "\r\n" + extra +
           "Content-Length: 0\r\nConnection: " + (close ? "close" : "keep-alive") + "\r\n\r\n";
}

} // namespace

// The loop's state; everything in it belongs to the loop's thread once it runs.
class MetricsExposer::Server {
public:
    // Runs on the creator's thread, so a bad certificate or a failed registration reaches the
    // caller as an exception. Without a configuration the user map is empty and tls_ stays null,
    // which makes admit() set up plain connections.
    Server(Socket listener, std::shared_ptr<const MetricsBoard> board, const WebConfig* config)
        : listener_(std::move(listener)), board_(std::move(board)),
          auth_(config != nullptr ? config->users : std::map<std::string, std::string>{}),
          epoll_(::epoll_create1(EPOLL_CLOEXEC)), wake_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
        if (config != nullptr && config->tls()) {
            tls_ = std::make_unique<TlsServerContext>(config->certFile, config->keyFile);
        }
        if (!epoll_.valid() || !wake_.valid() || !watch(listener_.fd(), EPOLLIN) ||
            !watch(wake_.fd(), EPOLLIN)) {
            throw std::runtime_error(std::string("Cannot serve metrics: ") + std::strerror(errno));
        }
    }

    // Called from another thread. The loop never reads the eventfd's counter, so a write made
    // before the loop first waits is not lost: the descriptor stays readable.
    void stop() {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(wake_.fd(), &one, sizeof one);
    }

    void run() {
        // A peer gone while TLS writes to it must not end the process.
        sigset_t pipe;
        // The mask applies to this thread alone; the rest of the process keeps its own handling of
        // SIGPIPE.
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
        std::array<epoll_event, kEvents> events{};
        Clock::time_point lastSweep = Clock::now();
        for (;;) {
            // With no connection open and the listener watched, nothing can expire, so the wait
            // has no limit. Otherwise the loop must wake for sweep(), which is also what resumes a
            // paused listener.
            const int timeout = connections_.empty() && listening_ ? -1 : static_cast<int>(kSweep.count());
            // An interrupted wait returns -1, which skips the event loop below and goes on to the
            // sweep check.
            const int n = ::epoll_wait(epoll_.fd(), events.data(), kEvents, timeout);
            const Clock::time_point now = Clock::now();
            for (int i = 0; i < n; ++i) {
                const int fd = events[static_cast<std::size_t>(i)].data.fd;
                if (fd == wake_.fd()) {
                    return;
                }
                if (fd == listener_.fd()) {
                    acceptAll(now);
                } else if (const auto found = connections_.find(fd); found != connections_.end()) {
                    // Looked up afresh because accepting earlier in the same batch may have
                    // evicted this connection.
                    serve(*found->second, now);
                }
            }
            // A busy loop comes round far more often than this; the check keeps the walk over the
            // connections to once per 100 ms.
            if (now - lastSweep >= kSweep) {
                sweep(now);
                lastSweep = now;
            }
        }
    }

private:
    // Registers level-triggered, so readiness that is not used up is reported again by the next
    // wait.
    bool watch(int fd, std::uint32_t events) {
        epoll_event event{};
        event.events = events;
        event.data.fd = fd;
        return ::epoll_ctl(epoll_.fd(), EPOLL_CTL_ADD, fd, &event) == 0;
    }

    // Destroys the connection, so callers must not touch a reference to it afterwards. The mask
    // goes too, as the kernel may give the same descriptor number to a later connection.
    void close(int fd) {
        ::epoll_ctl(epoll_.fd(), EPOLL_CTL_DEL, fd, nullptr);
        connections_.erase(fd);
        watched_.erase(fd);
    }

    // Closes the connection idle longest, to make room for a new one.
    bool evictOne() {
        if (connections_.empty()) {
            return false;
        }
        const auto oldest =
            std::min_element(connections_.begin(), connections_.end(), [](const auto& a, const auto& b) {
                return a.second->lastActivity() < b.second->lastActivity();
            });
        close(oldest->first);
        return true;
    }

    void acceptAll(Clock::time_point now) {
        for (;;) {
            const int fd = ::accept4(listener_.fd(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0) {
                if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                    // No descriptor for it: make one free, or stop accepting until the next sweep.
                    if (!evictOne()) {
                        pauseListening();
                        return;
                    }
                    // Every retry has cost one connection, so the loop ends at the latest when
                    // none is left to evict and listening pauses.
                    continue;
                }
                return; // EAGAIN, or a connection that was reset before it was taken
            }
            // Evicting before admitting keeps the map at 1,024 entries or fewer.
            if (connections_.size() >= kMaxConnections) {
                evictOne();
            }
            admit(Socket(fd), now);
        }
    }

    // The waiting connection stays in the backlog, so a listener left registered would be reported
    // again at once and the loop would spin.
    void pauseListening() {
        ::epoll_ctl(epoll_.fd(), EPOLL_CTL_DEL, listener_.fd(), nullptr);
        listening_ = false;
    }

    void admit(Socket socket, Clock::time_point now) {
        ssl_st* tls = nullptr;
        if (tls_) {
            tls = tls_->accept(socket.fd());
            if (tls == nullptr) {
                return;
            }
        }
        // Read before the socket is moved into the connection.
        const int fd = socket.fd();
        const int on = 1; // an answer's last segment leaves at once
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        auto connection = std::make_unique<HttpConnection>(std::move(socket), tls, now);
        if (!watch(fd, EPOLLIN)) {
            return;
        }
        // Must equal the mask just registered, since serve() compares against it to decide whether
        // epoll needs a change.
        watched_[fd] = EPOLLIN;
        HttpConnection& admitted = *connection;
        connections_.emplace(fd, std::move(connection));
        // Served without waiting for an event, as the request may already have arrived. This can
        // close the connection, so nothing may use it afterwards.
        serve(admitted, now);
    }

    void serve(HttpConnection& connection, Clock::time_point now) {
        // Copied first because close() needs it to erase the connection that holds it.
        const int fd = connection.fd();
        const auto handler = [this](const HttpRequest& request, bool& close) {
            return answer(request, close);
        };
        if (!connection.service(now, kLimits, handler)) {
            close(fd);
            return;
        }
        std::uint32_t& watched = watched_[fd];
        // The system call is made only when the wanted events differ from those registered.
        if (watched != connection.wanted()) {
            epoll_event event{};
            event.events = connection.wanted();
            event.data.fd = fd;
            ::epoll_ctl(epoll_.fd(), EPOLL_CTL_MOD, fd, &event);
            watched = connection.wanted();
        }
    }

    void sweep(Clock::time_point now) {
        // Collected first, because close() erases from the map being walked.
        std::vector<int> expired;
        for (const auto& [fd, connection] : connections_) {
            if (connection->expired(now, kLimits)) {
                expired.push_back(fd);
            }
        }
        for (const int fd : expired) {
            close(fd);
        }
        // Tried after the expired connections are closed. If registering fails, listening_ stays
        // false and the next sweep tries again.
        if (!listening_ && watch(listener_.fd(), EPOLLIN)) {
            listening_ = true;
        }
    }

    // The password is checked before the path, so a client without one gets 401 for any path. The
    // path comes before the method: a POST to another path gets 404, not 405.
    HttpResponse answer(const HttpRequest& request, bool& close) {
        if (!auth_.allows(request.authorization)) {
            return {
                emptyAnswer("401 Unauthorized", "WWW-Authenticate: Basic realm=\"vornelstead\"\r\n", close),
                {},
                {}};
        }
        if (request.path != "/metrics") {
            return {emptyAnswer("404 Not Found", "", close), {}, {}};
        }
        const bool head = request.method == "HEAD";
        if (!head && request.method != "GET") {
            return {emptyAnswer("405 Method Not Allowed", "Allow: GET, HEAD\r\n", close), {}, {}};
        }
        // One snapshot supplies both the length and the text, so they agree even if the board
        // changes meanwhile. The size must be taken before the body is moved out, since size()
        // dereferences it. HEAD gets the same length with no text.
        MetricsBoard::Exposition exposition = board_->exposition();
        HttpResponse response;
        response.head = "HTTP/1.1 200 OK\r\nContent-Type: text/plain; version=0.0.4; charset=utf-8\r\n"
                        "Content-Length: " +
                        std::to_string(exposition.size()) +
                        "\r\nConnection: " + (close ? "close" : "keep-alive") + "\r\n\r\n";
        if (!head) {
            response.body = std::move(exposition.body);
            response.tail = std::move(exposition.live);
        }
        return response;
    }

    Socket listener_;
    std::shared_ptr<const MetricsBoard> board_;
    BasicAuth auth_;
    std::unique_ptr<TlsServerContext> tls_;
    Socket epoll_;
    Socket wake_;
    bool listening_ = true;
    // Declared after tls_, so the connections are destroyed before the TLS context.
    std::unordered_map<int, std::unique_ptr<HttpConnection>> connections_;
    // The event mask last registered for each connection's descriptor.
    std::unordered_map<int, std::uint32_t> watched_;
};

MetricsExposer::MetricsExposer(const ListenAddress& listen, std::shared_ptr<const MetricsBoard> board,
                               const WebConfig* webConfig)
    : listen_(listen), tls_(webConfig != nullptr && webConfig->tls()) {
    Socket listener = bindListener(listen_);
    port_ = boundPort(listener);
    server_ = std::make_unique<Server>(std::move(listener), std::move(board), webConfig);
    // Started after everything that can refuse the address or the certificate, so those failures
    // leave no thread to join. The raw pointer holds because the destructor joins before server_
    // is released.
    thread_ = std::thread([server = server_.get()] { server->run(); });
    if (!isLoopback(listen_)) {
        logMessage(LogLevel::WARN,
                   "Metrics: served on %s, which other hosts can reach; the metrics name every monitored "
                   "host. Serve them on loopback (127.0.0.1 or [::1]), allow only the Prometheus server in "
                   "the firewall, or require TLS and a password with a web configuration file%s",
                   url().c_str(),
                   webConfig != nullptr && !webConfig->users.empty() ? " (a password is required)" : "");
    }
}

// Without the wake-up the join could wait forever. The loop returns as soon as it sees the event,
// so answers still being sent are cut off.
MetricsExposer::~MetricsExposer() {
    server_->stop();
    thread_.join();
}

std::string MetricsExposer::url() const {
    ListenAddress bound = listen_;
    bound.port = port_;
    return (tls_ ? "https://" : "http://") + bound.text() + "/metrics";
}
