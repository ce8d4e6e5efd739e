/*
 * Sends an HTTP/1.1 POST over a non-blocking socket, with OpenSSL on top for https, and decides
 * whether to follow a redirect, repeat or give up. Control runs in two loops: the outer one counts
 * rounds separated by doubling pauses, the inner one follows redirects, calling post with a fresh
 * deadline and a new connection for each hop. Within post the order is fixed: resolve, connect,
 * handshake, write, read the head, parse the status. The result travels back in an Attempt, whose
 * status, error and retryable flag steer both loops.
 */
#include "actions/WebhookSend.h"

#include "actions/WebhookUrl.h"
#include "app/AppConfig.h"
#include "probe/Resolver.h"
#include "probe/Socket.h"

#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>

#include <poll.h>
#include <sys/socket.h>

#include <cctype>
#include <memory>
#include <thread>

namespace {

struct SslFree {
    // Frees only the SSL object: SSL_new took its own reference to the context, whose owner
    // releases it separately.
    void operator()(SSL* ssl) const { SSL_free(ssl); }
};
using SslPtr = std::unique_ptr<SSL, SslFree>;

// What one attempt came to.
struct Attempt {
    bool retryable = true; // false for an answer that a retry would not change
    // Stays 0 until a status line has been parsed, which is how send tells "no answer" from an
    // HTTP refusal.
    int status = 0;
    std::string location;
    std::string error;
};

std::string base64(const std::string& text) {
    // Four characters for each started group of three bytes, plus one for the NUL that
    // EVP_EncodeBlock appends. Five bytes need 4 * 2 + 1 = 9; the call then returns 8 and the
    // resize drops the NUL.
    std::string out(4 * ((text.size() + 2) / 3) + 1, '\0');
    const int n =
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                        reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    out.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return out;
}

// A header value without line breaks or other control characters.
std::string headerSafe(const std::string& text) {
    std::string out;
    for (unsigned char c : text) {
        // A CR or LF left in the text would end the header line and let the rest pass as further
        // headers.
        out += (c < 0x20 || c == 0x7f) ? ' ' : static_cast<char>(c);
    }
    return out.substr(0, 512);
}

// The connection of one attempt: a socket, with TLS on top for https.
class Connection {
public:
    Connection(Socket socket, Deadline deadline) : socket_(std::move(socket)), deadline_(deadline) {}

    std::string startTls(ssl_ctx_st* context, const std::string& host) {
        if (!context) {
            return "no TLS context";
        }
        ssl_.reset(SSL_new(context));
        if (!ssl_ || SSL_set_fd(ssl_.get(), socket_.fd()) != 1) {
            return "TLS set-up failed";
        }
        // A numeric host gets no server name indication, which by its standard carries DNS names
        // only. A named host is both checked against the certificate and announced to the server.
        if (auto literal = SocketAddress::fromLiteral(host)) {
            X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl_.get()), literal->text().c_str());
        } else if (SSL_set1_host(ssl_.get(), host.c_str()) != 1 ||
                   SSL_set_tlsext_host_name(ssl_.get(), host.c_str()) != 1) {
            return "TLS set-up failed";
        }
        // Has to precede SSL_connect: with SSL_VERIFY_PEER a certificate that fails the checks
        // aborts the handshake instead of merely being recorded.
        SSL_set_verify(ssl_.get(), SSL_VERIFY_PEER, nullptr);
        for (;;) {
            // On a non-blocking socket this returns before the handshake is done, so it is called
            // again after each successful wait.
            const int r = SSL_connect(ssl_.get());
            if (r == 1) {
                return {};
            }
            if (!waitForTls(r)) {
                // X509_V_OK is also the value when no certificate has been examined yet, so a
                // timeout or a broken connection falls through to the general messages below.
                const long verify = SSL_get_verify_result(ssl_.get());
                if (verify != X509_V_OK) {
                    return std::string("certificate not trusted: ") + X509_verify_cert_error_string(verify);
                }
                return deadline_.passed() ? "no answer in time" : "TLS handshake failed";
            }
        }
    }

    bool writeAll(const std::string& data) {
        std::size_t sent = 0;
        while (sent < data.size()) {
            int n = 0;
            if (ssl_) {
                // After a wait the call is repeated with the same pointer and length, because
                // `sent` has not moved; OpenSSL demands this of a retried write.
                n = SSL_write(ssl_.get(), data.data() + sent, static_cast<int>(data.size() - sent));
                if (n <= 0) {
                    if (!waitForTls(n)) {
                        return false;
                    }
                    continue;
                }
            } else {
                // MSG_NOSIGNAL turns writing to a closed connection into an EPIPE error; otherwise
                // SIGPIPE would by default end the whole process.
                const ssize_t w = ::send(socket_.fd(), data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
                if (w < 0) {
                    if ((errno != EAGAIN && errno != EINTR) || socket_.waitFor(POLLOUT, deadline_) <= 0) {
                        return false;
                    }
                    continue;
                }
                n = static_cast<int>(w);
            }
            sent += static_cast<std::size_t>(n);
        }
        return true;
    }

    // Reads until the end of the response's head (the blank line), at most 16 KB.
    bool readHead(std::string& head) {
        char buffer[2048];
        // The size is tested before each read, so the last one can take the head to 16383 + 2048
        // bytes. Bytes of the body may follow the blank line; readStatus stops before them.
        while (head.find("\r\n\r\n") == std::string::npos && head.size() < 16384) {
            int n = 0;
            if (ssl_) {
                n = SSL_read(ssl_.get(), buffer, sizeof buffer);
                if (n <= 0) {
                    if (SSL_get_error(ssl_.get(), n) == SSL_ERROR_ZERO_RETURN || !waitForTls(n)) {
                        return !head.empty();
                    }
                    continue;
                }
            } else {
                const ssize_t r = ::recv(socket_.fd(), buffer, sizeof buffer, 0);
                if (r < 0) {
                    if ((errno != EAGAIN && errno != EINTR) || socket_.waitFor(POLLIN, deadline_) <= 0) {
                        return false;
                    }
                    continue;
                }
                if (r == 0) {
                    // Zero means the peer has closed. Whatever arrived is handed on, since
                    // readStatus can judge an unfinished head; nothing at all counts as a failure.
                    return !head.empty();
                }
                n = static_cast<int>(r);
            }
            head.append(buffer, static_cast<std::size_t>(n));
        }
        return true;
    }

private:
    // Must directly follow the failed call whose result it is given. The direction to wait for
    // comes from OpenSSL, not from the caller, because a TLS write may first need to read and a
    // read may need to write.
    bool waitForTls(int result) {
        switch (SSL_get_error(ssl_.get(), result)) {
        case SSL_ERROR_WANT_READ:
            return socket_.waitFor(POLLIN, deadline_) > 0;
        case SSL_ERROR_WANT_WRITE:
            return socket_.waitFor(POLLOUT, deadline_) > 0;
        default:
            return false;
        }
    }

    Socket socket_;
    Deadline deadline_;
    // Declared after socket_ and therefore destroyed before it, so the TLS object never outlives
    // the descriptor it uses.
    SslPtr ssl_;
};

// Without `withSecrets` both the basic authentication and the configured header are left out,
// while the title and the body still go along.
std::string buildRequest(const WebhookUrl& url, const WebhookSend::Request& request, bool withSecrets) {
    std::string text = "POST " + url.target + " HTTP/1.1\r\n";
    text += "Host: " + url.hostHeader() + "\r\n";
    text += std::string("User-Agent: Vornelstead/") + VORNELSTEAD_VERSION + "\r\n";
    text += "Content-Type: " + request.contentType + "\r\n";
    text += "Content-Length: " + std::to_string(request.body.size()) + "\r\n";
    if (!request.title.empty()) {
        text += "Title: " + headerSafe(request.title) + "\r\n";
    }
    if (withSecrets && !url.userinfo.empty()) {
        text += "Authorization: Basic " + base64(url.userinfo) + "\r\n";
    }
    if (withSecrets && !request.header.empty()) {
        // Inserted as given, unlike the title, so it has to arrive as one complete "Name: value"
        // line.
        text += request.header + "\r\n";
    }
    // Each connection carries a single request, so the receiver is told to close it after
    // answering.
    text += "Connection: close\r\n\r\n";
    return text + request.body;
}

// The status code and the Location header of a response head.
void readStatus(const std::string& head, Attempt& attempt) {
    // "HTTP/1.x NNN reason"
    if (head.rfind("HTTP/1.", 0) != 0 || head.size() < 12 ||
        !std::isdigit(static_cast<unsigned char>(head[9]))) {
        // The status remains 0 and the attempt retryable, so such an answer is treated like an
        // unreachable receiver.
        attempt.error = "the answer is not HTTP";
        return;
    }
    // The code sits at offsets 9 to 11: "HTTP/1.1 204 No Content" gives 204.
    attempt.status = std::atoi(head.substr(9, 3).c_str());
    std::size_t line = head.find("\r\n");
    while (line != std::string::npos) {
        const std::size_t start = line + 2;
        const std::size_t end = head.find("\r\n", start);
        // An empty line ends the headers. A last line without its CRLF is ignored too, so a
        // Location cut off in the middle is not followed.
        if (end == std::string::npos || end == start) {
            break;
        }
        const std::string field = head.substr(start, end - start);
        // "location:" is nine characters long, so a shorter field cannot match and one of exactly
        // nine has no value. The name is lowered first because header names ignore case.
        if (field.size() > 9) {
            std::string name = field.substr(0, 9);
            for (char& c : name) {
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            }
            if (name == "location:") {
                std::size_t v = 9;
                while (v < field.size() && (field[v] == ' ' || field[v] == '\t')) {
                    ++v;
                }
                attempt.location = field.substr(v);
            }
        }
        line = end;
    }
}

// One deadline covers the lookup, all connection tries, the handshake and the exchange. Addresses
// are tried in turn only until one connects; a failure after that ends the attempt, and repeating
// it is left to send.
Attempt post(const WebhookUrl& url, const WebhookSend::Request& request, bool withSecrets,
             const WebhookSend::Options& options) {
    Attempt attempt;
    Deadline deadline(static_cast<std::int32_t>(options.limit.count()));
    // Built on the first call and shared by all later ones, from whichever thread they come.
    static Resolver resolver;
    const Resolution found = resolver.resolve(url.host, deadline);
    if (!found.resolved()) {
        attempt.error =
            found.outcome == Resolution::Outcome::TimedOut ? "no answer in time" : "name does not resolve";
        return attempt;
    }
    for (const SocketAddress& address : found.addresses) {
        Socket socket = Socket::open(address.family(), SOCK_STREAM | SOCK_CLOEXEC);
        if (!socket.valid() || !socket.setNonBlocking(true)) {
            attempt.error = "no socket";
            continue;
        }
        const ConnectOutcome outcome = connectWithin(socket, address.withPort(url.port), deadline);
        if (outcome != ConnectOutcome::Connected) {
            attempt.error = outcome == ConnectOutcome::Refused    ? "connection refused"
                            : outcome == ConnectOutcome::TimedOut ? "no answer in time"
                                                                  : "connection failed";
            continue;
        }
        Connection connection(std::move(socket), deadline);
        if (url.https) {
            // An unset `tls` function yields a null context, which startTls reports as an error,
            // so https never falls back to plain text.
            if (std::string why = connection.startTls(options.tls ? options.tls() : nullptr, url.host);
                !why.empty()) {
                attempt.error = why;
                return attempt;
            }
        }
        std::string head;
        if (!connection.writeAll(buildRequest(url, request, withSecrets)) || !connection.readHead(head)) {
            attempt.error = deadline.passed() ? "no answer in time" : "the connection broke";
            return attempt;
        }
        readStatus(head, attempt);
        if (attempt.status >= 400 && attempt.status < 500) {
            // Covers every 4xx, 429 included.
            attempt.retryable = false;
        }
        return attempt;
    }
    // Only reached with an empty text when the lookup succeeded but listed no address.
    if (attempt.error.empty()) {
        attempt.error = "connection failed";
    }
    return attempt;
}

// 300 and 304 are not followed; send then treats them as final answers.
bool isRedirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

} // namespace

WebhookSend::Outcome WebhookSend::send(const Request& request, const Options& options) {
    Outcome outcome;
    std::string why;
    const auto first = WebhookUrl::parse(request.url, &why);
    if (!first) {
        outcome.error = why;
        return outcome;
    }
    auto pause = options.firstPause;
    // Round 0 is the first try, so three retries make at most four rounds, with default pauses of
    // 1, 2 and 4 seconds between them.
    for (int round = 0; round <= options.retries; ++round) {
        if (round > 0) {
            // Pauses in small steps, so that an ending program is not held up.
            const auto until = std::chrono::steady_clock::now() + pause;
            while (std::chrono::steady_clock::now() < until) {
                // Asked only during pauses; a post under way runs until it finishes or meets its
                // deadline. The outcome returned is that of the round before.
                if (options.stopping && options.stopping()) {
                    return outcome;
                }
                std::this_thread::sleep_for(
                    std::min<std::chrono::milliseconds>(pause, std::chrono::milliseconds(50)));
            }
            pause *= 2;
        }
        // Each round starts again at the configured address, not where the last redirect led.
        WebhookUrl url = *first;
        Attempt attempt;
        // Counts rounds, not requests: one round that follows two redirects sends three POSTs and
        // adds 1.
        ++outcome.attempts;
        for (int hop = 0;; ++hop) {
            // The token and the address's password go only to the configured host.
            const bool sameHost =
                url.host == first->host && url.port == first->port && url.https == first->https;
            // Compared with the first address, not the previous hop, so a redirect back to it gets
            // the secrets again. A move from http to https on the same host loses them.
            attempt = post(url, request, sameHost, options);
            if (!isRedirect(attempt.status)) {
                break;
            }
            // With a limit of 3, hops 0 to 2 are followed and a fourth redirect answer ends the
            // delivery.
            if (hop >= options.redirects) {
                attempt.error = "too many redirects";
                attempt.retryable = false;
                break;
            }
            // Relative targets are resolved against the current hop. A redirect without a Location
            // gives an empty string, which resolve refuses.
            auto next = url.resolve(attempt.location, &why);
            if (!next) {
                attempt.error = "redirected to an address that cannot be used: " + why;
                attempt.retryable = false;
                break;
            }
            url = *next;
        }
        outcome.status = attempt.status;
        if (attempt.error.empty() && attempt.status >= 200 && attempt.status < 300) {
            outcome.delivered = true;
            outcome.error.clear();
            return outcome;
        }
        outcome.error = attempt.error.empty() ? "answered " + std::to_string(attempt.status) : attempt.error;
        // No answer (status 0) and 5xx go on to the next round; 404, for instance, returns here.
        if (!attempt.retryable ||
            (attempt.status > 0 && attempt.status < 500 && !isRedirect(attempt.status))) {
            return outcome;
        }
    }
    return outcome;
}
