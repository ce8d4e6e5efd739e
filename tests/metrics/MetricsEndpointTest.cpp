// The metrics endpoint under the connections a hostile local user can make:
// idle ones, slow ones, too many, oversized requests; and the ones a scraper
// makes: keep-alive, pipelined, IPv6, TLS with a password.
#include "metrics/ListenAddress.h"
#include "metrics/MetricsBoard.h"
#include "metrics/MetricsExposer.h"
#include "metrics/WebConfig.h"
#include "probe/Socket.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <crypt.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// No result is recorded, but a service in the catalogue has its counters from the start. That puts
// db.test into the text, and the tests below look for this name to tell whether metrics were
// served.
std::shared_ptr<MetricsBoard> board() {
    auto b = std::make_shared<MetricsBoard>();
    Target target;
    target.hostname = "db.test";
    target.services = {Service("SQL", Protocol::TCP, 5432)};
    b->setCatalogue({target});
    return b;
}

// A connected, blocking socket to `address` (IPv4 or IPv6 text) on `port`;
// invalid when nothing accepts.
Socket connectTo(const std::string& address, std::uint16_t port) {
    // A colon occurs in IPv6 text and not in dotted IPv4, so it is enough to choose the family.
    const bool v6 = address.find(':') != std::string::npos;
    Socket socket = Socket::open(v6 ? AF_INET6 : AF_INET, SOCK_STREAM);
    // Large enough and suitably aligned for either family. The length passed to connect is that of
    // the address actually filled in, not of this storage.
    sockaddr_storage storage{};
    socklen_t length = 0;
    if (v6) {
        auto* a = reinterpret_cast<sockaddr_in6*>(&storage);
        a->sin6_family = AF_INET6;
        a->sin6_port = htons(port);
        ::inet_pton(AF_INET6, address.c_str(), &a->sin6_addr);
        length = sizeof *a;
    } else {
        auto* a = reinterpret_cast<sockaddr_in*>(&storage);
        a->sin_family = AF_INET;
        a->sin_port = htons(port);
        ::inet_pton(AF_INET, address.c_str(), &a->sin_addr);
        length = sizeof *a;
    }
    if (!socket.valid() || ::connect(socket.fd(), reinterpret_cast<sockaddr*>(&storage), length) != 0) {
        return {};
    }
    timeval limit{3, 0}; // a test never hangs on a server that does not answer
    ::setsockopt(socket.fd(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    return socket;
}

bool sendAll(const Socket& socket, const std::string& text) {
    // A single send on a blocking socket; a partial write counts as a failure. MSG_NOSIGNAL turns
    // a write to a closed connection into an error, where SIGPIPE would end the whole test
    // program.
    return ::send(socket.fd(), text.data(), text.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(text.size());
}

// Reads responses off a connection one at a time, by their Content-Length.
class ResponseReader {
public:
    explicit ResponseReader(const Socket& socket) : socket_(socket) {}

    // The next whole response (head and body); "" when the connection ends first.
    std::string next(bool headRequest = false) {
        // Looks in the buffer before reading, so a pipelined response that came along with an
        // earlier one is returned without waiting for more bytes.
        for (;;) {
            const std::size_t end = buffer_.find("\r\n\r\n");
            if (end != std::string::npos) {
                std::size_t length = 0;
                const std::size_t field = buffer_.find("Content-Length: ");
                // The field must lie before this header's end, or the length of a following
                // response could be taken for this one's. An answer to HEAD may state a length but
                // carries no body, so there the length stays 0.
                if (field != std::string::npos && field < end && !headRequest) {
                    // 16 is the length of "Content-Length: ", and stoul stops at the carriage
                    // return behind the digits.
                    length = std::stoul(buffer_.substr(field + 16));
                }
                // The 4 is the blank line's "\r\n\r\n". With the header ending at 100 and a body
                // of 50, the response is whole at 154 bytes; whatever follows stays in the buffer
                // for the next call.
                if (buffer_.size() >= end + 4 + length) {
                    std::string response = buffer_.substr(0, end + 4 + length);
                    buffer_.erase(0, end + 4 + length);
                    return response;
                }
            }
            char chunk[65536];
            const ssize_t n = ::recv(socket_.fd(), chunk, sizeof chunk, 0);
            // Covers the end of the connection, an error and the three-second receive limit alike.
            // A partly received response is not returned.
            if (n <= 0) {
                return "";
            }
            buffer_.append(chunk, static_cast<std::size_t>(n));
        }
    }

private:
    // A reference, not a copy: the socket must outlive its reader.
    const Socket& socket_;
    std::string buffer_;
};

std::string get(const std::string& path, const std::string& extra = "") {
    return "GET " + path + " HTTP/1.1\r\nHost: test\r\n" + extra + "\r\n";
}

// Whether the server has closed `socket` (reads an end of file within `wait`).
bool closedWithin(const Socket& socket, std::chrono::milliseconds wait) {
    // Data waiting also wakes poll, so the read below has to tell the two apart. It takes a byte
    // off the connection if there is one, so callers read their responses first.
    pollfd p{socket.fd(), POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(wait.count())) != 1) {
        return false;
    }
    char byte = 0;
    // 0 is an orderly close and -1 a reset; both count as closed. A byte received means that the
    // server was still talking.
    return ::recv(socket.fd(), &byte, 1, MSG_DONTWAIT) <= 0;
}

// One scrape on a new connection, and how long it took.
std::pair<std::string, std::chrono::milliseconds> timedScrape(std::uint16_t port) {
    // Taken before connecting, so time spent waiting to be accepted is part of the result.
    const auto start = Clock::now();
    const Socket socket = connectTo("127.0.0.1", port);
    if (!socket.valid() || !sendAll(socket, get("/metrics", "Connection: close\r\n"))) {
        // The time of 0 would pass a check for speed, so a caller must check the response as well.
        return {"", 0ms};
    }
    ResponseReader reader(socket);
    std::string response = reader.next();
    return {response, std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start)};
}

// Lifts the soft limit to the hard one, which needs no privileges. The exposer runs in the test's
// own process, so a connection can take two descriptors here, one for each end, and 1500 of them
// go beyond a common soft limit of 1024.
void raiseDescriptorLimit() {
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit);
}

struct Attack {
    const char* name;
    int connections;
    std::string opening; // what each sends, then nothing more
};

TEST(MetricsEndpointTest, IdleAndSlowConnectionsNeverHoldUpAScrape) {
    raiseDescriptorLimit();
    // None of the openings contains the blank line that ends a request, so the server never has a
    // whole one to answer. The last "X-a: " stops in the middle of a header.
    const std::vector<Attack> attacks = {
        {"2 idle", 2, ""},
        {"100 idle", 100, ""},
        {"100 half requests", 100, "GET /metrics HTTP/1.1\r\nHost: x\r\n"},
        {"1000 half requests", 1000, "GET /metrics HTTP/1.1\r\nX-a: "},
        {"1500 idle, beyond the limit", 1500, ""},
    };
    for (const Attack& attack : attacks) {
        SCOPED_TRACE(attack.name);
        // Port 0 lets the system pick a free one, which port() then tells. Each round has its own
        // exposer, so connections from the round before do not weigh on it.
        const MetricsExposer exposer(parseListenAddress("127.0.0.1:0"), board());
        // Keeps the connections open during the scrape. Declared after the exposer, it is
        // destroyed first.
        std::vector<Socket> held;
        for (int i = 0; i < attack.connections; ++i) {
            // connect succeeds as soon as the kernel has completed the handshake, before the
            // server accepts, so even those beyond its limit are valid here.
            held.push_back(connectTo("127.0.0.1", exposer.port()));
            ASSERT_TRUE(held.back().valid()) << i;
            if (!attack.opening.empty()) {
                ASSERT_TRUE(sendAll(held.back(), attack.opening));
            }
        }
        // Gives the server time to take in the waiting connections, so that the scrape meets them
        // already in place.
        std::this_thread::sleep_for(50ms);
        const auto [response, took] = timedScrape(exposer.port());
        EXPECT_EQ(response.rfind("HTTP/1.1 200 OK", 0), 0u) << response;
        EXPECT_NE(response.find("db.test"), std::string::npos);
        EXPECT_LT(took, 1000ms);
    }
}

TEST(MetricsEndpointTest, ATrickledRequestIsCutAfterFiveSecondsAndAnIdleConnectionToo) {
    const MetricsExposer exposer(parseListenAddress("127.0.0.1:0"), board());
    const Socket trickle = connectTo("127.0.0.1", exposer.port());
    const Socket idle = connectTo("127.0.0.1", exposer.port());
    const Socket keptAlive = connectTo("127.0.0.1", exposer.port());
    // This one has been served once and then falls silent, which covers the idle time between two
    // requests as well as that before a first one.
    ASSERT_TRUE(sendAll(keptAlive, get("/metrics")));
    ResponseReader reader(keptAlive);
    ASSERT_EQ(reader.next().rfind("HTTP/1.1 200 OK", 0), 0u);

    // One byte every half second: never idle, but the request is never whole.
    const std::string request = get("/metrics");
    const auto start = Clock::now();
    bool cut = false;
    // Stops short of the final "\r\n", so the request stays unfinished. It is 37 bytes long, and
    // 35 bytes at half a second each would take over 17 seconds, so the 7-second bound ends the
    // loop if the server does not.
    for (std::size_t i = 0; i < request.size() - 2 && Clock::now() - start < 7s; ++i) {
        // closedWithin also sets the pace: it waits the full half second unless the connection
        // ends sooner. A failed send means the same as a close.
        if (!sendAll(trickle, request.substr(i, 1)) || closedWithin(trickle, 500ms)) {
            cut = true;
            break;
        }
    }
    const auto cutAfter = Clock::now() - start;
    EXPECT_TRUE(cut);
    // The lower bound shows that the cut is not early, and the upper one that the single bytes do
    // not restart the five seconds.
    EXPECT_GT(cutAfter, 4500ms);
    EXPECT_LT(cutAfter, 6500ms);
    // Both have been silent since before the trickle began, so their time is up as well, give or
    // take the second allowed here.
    EXPECT_TRUE(closedWithin(idle, 1000ms));
    EXPECT_TRUE(closedWithin(keptAlive, 1000ms));
}

TEST(MetricsEndpointTest, OversizedOrBrokenRequestsAreRefusedAndClosed) {
    const MetricsExposer exposer(parseListenAddress("127.0.0.1:0"), board());
    const struct {
        const char* name;
        std::string request;
        const char* status;
    } cases[] = {
        {"9 KB of headers", get("/metrics", "X-Big: " + std::string(9000, 'a') + "\r\n"), "431"},
        {"no end of headers within 8 KB", std::string(9000, 'a'), "431"},
        {"not HTTP", "HELLO\r\n\r\n", "400"},
        {"HTTP/2 preface", "PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n", "400"},
        {"a chunked body", get("/metrics", "Transfer-Encoding: chunked\r\n"), "400"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Socket socket = connectTo("127.0.0.1", exposer.port());
        // The result is left unchecked; the status read next decides the case.
        sendAll(socket, c.request);
        ResponseReader reader(socket);
        EXPECT_EQ(reader.next().rfind(std::string("HTTP/1.1 ") + c.status, 0), 0u);
        EXPECT_TRUE(closedWithin(socket, 1000ms));
    }
}

TEST(MetricsEndpointTest, KeepAliveAnswersAHundredRequestsAndPipelinedOnesInOrder) {
    const MetricsExposer exposer(parseListenAddress("127.0.0.1:0"), board());
    const Socket socket = connectTo("127.0.0.1", exposer.port());
    ResponseReader reader(socket);
    // All hundred requests use one connection, so a server that closed after some number of
    // answers would fail at that index.
    for (int i = 0; i < 100; ++i) {
        ASSERT_TRUE(sendAll(socket, get("/metrics")));
        const std::string response = reader.next();
        ASSERT_EQ(response.rfind("HTTP/1.1 200 OK", 0), 0u) << i << ": " << response;
        ASSERT_NE(response.find("Connection: keep-alive"), std::string::npos);
    }

    // Three requests in one write: three answers, in that order.
    const Socket pipelined = connectTo("127.0.0.1", exposer.port());
    // The last request asks for the connection to close, which must happen after the third answer
    // and not before it.
    ASSERT_TRUE(sendAll(pipelined, get("/metrics") + get("/other") +
                                       "HEAD /metrics HTTP/1.1\r\nHost: t\r\nConnection: close\r\n\r\n"));
    ResponseReader answers(pipelined);
    const std::string first = answers.next();
    EXPECT_EQ(first.rfind("HTTP/1.1 200 OK", 0), 0u) << first;
    EXPECT_NE(first.find("db.test"), std::string::npos);
    EXPECT_EQ(answers.next().rfind("HTTP/1.1 404", 0), 0u);
    // Tells the reader that no body follows; otherwise it would wait for one until the connection
    // ends and return "".
    const std::string head = answers.next(true);
    EXPECT_EQ(head.rfind("HTTP/1.1 200 OK", 0), 0u) << head;
    EXPECT_NE(head.find("Connection: close"), std::string::npos);
    EXPECT_TRUE(closedWithin(pipelined, 1000ms));
}

TEST(MetricsEndpointTest, ServesOnIPv6LoopbackAndOnEveryAddress) {
    const MetricsExposer loopback6(parseListenAddress("[::1]:0"), board());
    EXPECT_EQ(loopback6.url(), "http://[::1]:" + std::to_string(loopback6.port()) + "/metrics");
    // The IPv4 case below connects to this one too, so its socket has to accept both families and
    // not be limited to IPv6.
    const MetricsExposer any(parseListenAddress("[::]:0"), board());
    const struct {
        std::string address;
        std::uint16_t port;
    } cases[] = {{"::1", loopback6.port()}, {"::1", any.port()}, {"127.0.0.1", any.port()}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address + " port " + std::to_string(c.port));
        const Socket socket = connectTo(c.address, c.port);
        ASSERT_TRUE(socket.valid());
        ASSERT_TRUE(sendAll(socket, get("/metrics")));
        ResponseReader reader(socket);
        EXPECT_EQ(reader.next().rfind("HTTP/1.1 200 OK", 0), 0u);
    }
}

// --- TLS and basic authentication from a web configuration file ---

std::string bcrypt(const std::string& password) {
    char salt[CRYPT_GENSALT_OUTPUT_SIZE];
    // Cost 5 is near bcrypt's minimum of 4 and keeps the tests quick. With no random bytes passed
    // in, the library takes them from the system.
    EXPECT_NE(crypt_gensalt_rn("$2b$", 5, nullptr, 0, salt, sizeof salt), nullptr);
    crypt_data data{};
    // crypt_r returns a pointer into data, which is copied into the returned string before data
    // goes away.
    return crypt_r(password.c_str(), salt, &data);
}

std::string base64(const std::string& text) {
    // Four characters for every three bytes begun, plus one for the zero that EVP_EncodeBlock
    // appends. For 11 bytes that is 4 * 4 + 1 = 17, cut to 16 below.
    std::string out(4 * ((text.size() + 2) / 3) + 1, '\0');
    const int n =
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                        reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    out.resize(static_cast<std::size_t>(n));
    return out;
}

struct SslCtxFree {
    void operator()(SSL_CTX* c) const { SSL_CTX_free(c); }
};
struct SslFree {
    void operator()(SSL* s) const { SSL_free(s); }
};

// One request over TLS, trusting `caFile`; the whole answer, or "" when the
// handshake fails.
std::string tlsRequest(std::uint16_t port, const std::string& caFile, const std::string& request) {
    const std::unique_ptr<SSL_CTX, SslCtxFree> context(SSL_CTX_new(TLS_client_method()));
    SSL_CTX_load_verify_locations(context.get(), caFile.c_str(), nullptr);
    // Without this a client accepts any certificate, and the handshake would prove nothing about
    // the file the server was given.
    SSL_CTX_set_verify(context.get(), SSL_VERIFY_PEER, nullptr);
    const Socket socket = connectTo("127.0.0.1", port);
    const std::unique_ptr<SSL, SslFree> ssl(SSL_new(context.get()));
    // The descriptor still belongs to the Socket; SSL_free does not close it.
    SSL_set_fd(ssl.get(), socket.fd());
    // The name is checked against the certificate, which is made for localhost, although the
    // connection goes to 127.0.0.1.
    SSL_set1_host(ssl.get(), "localhost");
    if (SSL_connect(ssl.get()) != 1) {
        // OpenSSL keeps its errors in a queue for each thread, and leftovers could be taken for
        // the failure of a later call.
        ERR_clear_error();
        return "";
    }
    SSL_write(ssl.get(), request.data(), static_cast<int>(request.size()));
    std::string response;
    char chunk[16384];
    int n = 0;
    // Reads until the server ends the connection, so requests sent this way ask for Connection:
    // close.
    while ((n = SSL_read(ssl.get(), chunk, sizeof chunk)) > 0) {
        response.append(chunk, static_cast<std::size_t>(n));
    }
    ERR_clear_error();
    return response;
}

TEST(MetricsEndpointTest, TlsAndAPasswordFromAWebConfiguration) {
    const test::TempDir dir;
    // A self-signed certificate serves as its own authority, so the client can check it against
    // the same file. -nodes leaves the key without a passphrase that someone would have to type.
    const std::string make =
        "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 "
        "-subj /CN=localhost -addext subjectAltName=DNS:localhost -keyout '" +
        dir.file("server.key").string() + "' -out '" + dir.file("server.crt").string() + "' 2>/dev/null";
    ASSERT_EQ(std::system(make.c_str()), 0) << "openssl cannot make a test certificate";
    // The file names are relative, and the check on certFile below shows that they are taken from
    // the configuration's own directory, not the working one.
    test::writeFile(dir.file("web.yml"), "# the endpoint of the office monitor\n"
                                         "tls_server_config:\n"
                                         "  cert_file: server.crt\n"
                                         "  key_file: server.key\n"
                                         "basic_auth_users:\n"
                                         "  prometheus: '" +
                                             bcrypt("s3cret") + "'\n");
    const WebConfig config = WebConfig::load(dir.file("web.yml").string());
    EXPECT_EQ(config.certFile, dir.file("server.crt").string());
    const MetricsExposer exposer(parseListenAddress("127.0.0.1:0"), board(), &config);
    EXPECT_EQ(exposer.url().rfind("https://127.0.0.1:", 0), 0u);

    const std::string ca = dir.file("server.crt").string();
    const auto withAuth = [](const std::string& credentials) {
        return get("/metrics", "Authorization: Basic " + base64(credentials) + "\r\nConnection: close\r\n");
    };
    const std::string ok = tlsRequest(exposer.port(), ca, withAuth("prometheus:s3cret"));
    EXPECT_EQ(ok.rfind("HTTP/1.1 200 OK", 0), 0u) << ok;
    EXPECT_NE(ok.find("db.test"), std::string::npos);
    // Each request fails for one reason; the unknown user, for one, comes with the right password.
    // All must get the same 401 with a challenge and without metrics.
    const struct {
        const char* name;
        std::string request;
    } refused[] = {
        {"no credentials", get("/metrics", "Connection: close\r\n")},
        {"a wrong password", withAuth("prometheus:guess")},
        {"an unknown user", withAuth("root:s3cret")},
        {"not base64", get("/metrics", "Authorization: Basic !!!!\r\nConnection: close\r\n")},
        {"another scheme", get("/metrics", "Authorization: Bearer s3cret\r\nConnection: close\r\n")},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        const std::string response = tlsRequest(exposer.port(), ca, c.request);
        EXPECT_EQ(response.rfind("HTTP/1.1 401 Unauthorized", 0), 0u) << response;
        EXPECT_NE(response.find("WWW-Authenticate: Basic"), std::string::npos);
        EXPECT_EQ(response.find("db.test"), std::string::npos);
    }
    // Plain HTTP on the TLS port gets no metrics.
    const Socket plain = connectTo("127.0.0.1", exposer.port());
    sendAll(plain, get("/metrics", "Connection: close\r\n"));
    ResponseReader reader(plain);
    // No answer at all passes too: what counts is that the host name does not come through
    // unencrypted.
    EXPECT_EQ(reader.next().find("db.test"), std::string::npos);
}

TEST(MetricsEndpointTest, AWebConfigurationThatCannotBeUsedIsNamed) {
    const test::TempDir dir;
    const struct {
        const char* name;
        std::string text;
        const char* says;
    } cases[] = {
        {"not YAML", "tls_server_config: [\n", "not YAML"},
        {"an unknown key", "basic_auth: {}\n", "unknown key \"basic_auth\""},
        {"a plain password", "basic_auth_users:\n  prometheus: s3cret\n",
         "user \"prometheus\" is not a bcrypt hash"},
        {"a certificate without its key", "tls_server_config:\n  cert_file: a.crt\n",
         "needs both cert_file and key_file"},
        {"an unknown TLS key", "tls_server_config:\n  client_ca_file: ca.crt\n",
         "unsupported key \"client_ca_file\""},
        {"users as a list", "basic_auth_users:\n  - prometheus\n", "must be a mapping"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The same path is written anew for each case, so the message must name that path along
        // with the case's own complaint.
        test::writeFile(dir.file("web.yml"), c.text);
        try {
            WebConfig::load(dir.file("web.yml").string());
            // Reached when load returns instead of throwing, which would otherwise let the case
            // pass in silence.
            ADD_FAILURE() << "accepted";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find("The web configuration " + dir.file("web.yml").string()),
                      std::string::npos)
                << e.what();
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
        }
    }
    // An empty file asks for nothing; a missing one is named.
    test::writeFile(dir.file("empty.yml"), "");
    const WebConfig empty = WebConfig::load(dir.file("empty.yml").string());
    EXPECT_FALSE(empty.tls());
    EXPECT_TRUE(empty.users.empty());
    EXPECT_THROW(WebConfig::load(dir.file("missing.yml").string()), std::runtime_error);
    // A certificate file that is not one.
    test::writeFile(dir.file("bad.crt"), "not a certificate");
    // Filled in by hand and not loaded, so the exception has to come from the exposer's
    // constructor, when it tries to use the file.
    WebConfig bad;
    bad.certFile = dir.file("bad.crt").string();
    bad.keyFile = dir.file("bad.crt").string();
    EXPECT_THROW(MetricsExposer(parseListenAddress("127.0.0.1:0"), board(), &bad), std::runtime_error);
}

} // namespace
