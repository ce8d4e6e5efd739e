/*
 * Checks the status, details and latency that the Linux sensor reports, mostly against small
 * servers on the loopback interface. A test builds its peer as a local object first, so the port
 * exists before the probe asks for it and the peer outlives the call. The table-driven tests build
 * a new peer for each row, so no row sees another's traffic. Latency is in microseconds, with -1
 * expected where no usable answer came. Tests about waiting also measure the elapsed time of the
 * whole call, since latency alone can't show when a probe gave up.
 */
#include "probe/SensorLinux.h"
#include "ProbeTestSupport.h"
#include "support/LoopbackServers.h"

#include <gtest/gtest.h>

#include <csignal>

namespace {

using namespace std::chrono_literals;
using test::RawHttpServer;
using test::timed;
using test::UdpResponder;

// The sensors here are made directly, not through createSensor, so start the
// socket layer by hand: a peer that closes mid-send must not end the program.
const bool sigpipeIgnored = [] {
    // This is the initializer of a namespace-scope variable, so it runs before the first test; the
    // returned bool only gives that variable a value.
    startSocketLayer();
    return true;
}();

class SensorLinuxTest : public ::testing::Test {
protected:
    SensorLinux sensor;
};

TEST_F(SensorLinuxTest, CreateSensorMakesTheLinuxSensor) {
    std::unique_ptr<Sensor> made = createSensor();
    ASSERT_NE(made, nullptr);
    EXPECT_NE(dynamic_cast<SensorLinux*>(made.get()), nullptr);
}

TEST_F(SensorLinuxTest, UnresolvableNameIsAnErrorForEveryProtocol) {
    const std::string host = test::kUnresolvableHost;
    // The whole result is compared, so all five probes must agree on the text and on the -1
    // latency, not just on the status.
    const ProbeResult error{ProbeStatus::Error, -1, "name does not resolve"};
    EXPECT_EQ(sensor.probeIcmp(host, 1000), error);
    EXPECT_EQ(sensor.probeTcp(host, 80, 1000), error);
    EXPECT_EQ(sensor.probeUdp(host, 53, 1000), error);
    EXPECT_EQ(sensor.probeHttp(host, 80, 200, 1000), error);
    EXPECT_EQ(sensor.probeHttps(host, 443, 200, 1000), error);
}

TEST_F(SensorLinuxTest, TcpToListeningPortIsAvailable) {
    // The kernel completes the handshake for a listening socket, whether or not anyone calls
    // accept(), so the probe needs nothing more from its peer.
    test::TcpListener listener;
    ProbeResult r = sensor.probeTcp("127.0.0.1", listener.port(), 1000);
    EXPECT_EQ(r.status, ProbeStatus::Available);
    // Zero is allowed because a loopback connection may round down to 0 microseconds. The upper
    // bound is the 1000 ms limit in the same unit.
    EXPECT_GE(r.latencyUs, 0);
    EXPECT_LT(r.latencyUs, 1'000'000);
    EXPECT_EQ(r.details, "");
}

TEST_F(SensorLinuxTest, TcpByNameResolvesToIpv4) {
    test::TcpListener listener;
    EXPECT_EQ(sensor.probeTcp("localhost", listener.port(), 1000).status, ProbeStatus::Available);
}

TEST_F(SensorLinuxTest, TcpToClosedPortIsRefused) {
    EXPECT_EQ(sensor.probeTcp("127.0.0.1", test::closedTcpPort(), 1000),
              (ProbeResult{ProbeStatus::Refused, -1, "connection refused"}));
}

struct UdpCase {
    const char* name;
    UdpResponder::Mode mode;
    ProbeStatus status;
};

TEST_F(SensorLinuxTest, UdpOutcomeFollowsTheResponder) {
    // An empty datagram is still an answer: receiving 0 bytes must count as Available and not be
    // taken for silence.
    const UdpCase cases[] = {
        {"answer", UdpResponder::Mode::Answer, ProbeStatus::Available},
        {"empty answer", UdpResponder::Mode::Empty, ProbeStatus::Available},
        {"silent", UdpResponder::Mode::Silent, ProbeStatus::Timeout},
    };
    for (const UdpCase& c : cases) {
        SCOPED_TRACE(c.name);
        UdpResponder responder(c.mode);
        auto [r, elapsed] = timed([&] { return sensor.probeUdp("127.0.0.1", responder.port(), 400); });
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.details, c.status == ProbeStatus::Timeout ? "no answer within 400 ms" : "");
        // Exactly one datagram may arrive, even in the silent case, so a probe that resends while
        // it waits would fail here.
        EXPECT_EQ(responder.received(), 1);
        // A port without a known protocol gets the one zero byte.
        EXPECT_EQ(responder.lastDatagram(), std::vector<std::uint8_t>{0x00});
        if (c.status == ProbeStatus::Available) {
            EXPECT_GE(r.latencyUs, 0);
            EXPECT_LT(r.latencyUs, 400'000);
        } else {
            EXPECT_EQ(r.latencyUs, -1);
            // A silent peer must cost the full 400 ms limit. The upper bound leaves 1100 ms of
            // slack for a busy machine, yet still catches a wait that doesn't end.
            EXPECT_GE(elapsed, 400ms);
            EXPECT_LT(elapsed, 1500ms);
        }
    }
}

TEST_F(SensorLinuxTest, UdpToClosedPortIsRefused) {
    // The limit is well above the 1000 ms checked below, so a probe that ignores the refusal and
    // waits it out can't pass by chance.
    auto [r, elapsed] = timed([&] { return sensor.probeUdp("127.0.0.1", test::closedUdpPort(), 2000); });
    EXPECT_EQ(r, (ProbeResult{ProbeStatus::Refused, -1, "port unreachable"}));
    EXPECT_LT(elapsed, 1000ms) << "the port-unreachable answer ends the wait";
}

struct HttpCase {
    const char* name;
    std::string response;
    ProbeStatus status;
    const char* details;
};

TEST_F(SensorLinuxTest, HttpOutcomeFollowsTheStatusLine) {
    // All rows are probed with 200 expected. A 301 still counts as Available, a 404 as Refused and
    // a 503 as Error, while a reply without a numeric code is an Error with its own text.
    const HttpCase cases[] = {
        {"200", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nhi", ProbeStatus::Available, "HTTP 200 OK"},
        {"301", "HTTP/1.1 301 Moved Permanently\r\nLocation: /a\r\n\r\n", ProbeStatus::Available,
         "HTTP 301 Moved Permanently"},
        {"404", "HTTP/1.1 404 Not Found\r\n\r\n", ProbeStatus::Refused, "HTTP 404 Not Found"},
        {"503", "HTTP/1.1 503 Service Unavailable\r\n\r\n", ProbeStatus::Error,
         "HTTP 503 Service Unavailable"},
        {"letters", "HTTP/1.1 OK\r\n\r\n", ProbeStatus::Error, "no HTTP status code"},
        {"no space", "HTTP/1.1\r\n\r\n", ProbeStatus::Error, "no HTTP status code"},
        {"bare line feeds", "HTTP/1.1 404 Not Found\nServer: t\n\n", ProbeStatus::Refused,
         "HTTP 404 Not Found"},
        {"empty", "", ProbeStatus::Error, "no HTTP answer"},
    };
    for (const HttpCase& c : cases) {
        SCOPED_TRACE(c.name);
        RawHttpServer server(c.response);
        // The probe goes by name here, so that the Host header checked below must carry the name
        // and not the address it resolved to.
        ProbeResult r = sensor.probeHttp("localhost", server.port(), 200, 1500);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.details, c.details);
        // The expected text also tells whether a status code was read: "HTTP 404 Not Found" needs
        // a measured latency, while "no HTTP answer" needs -1.
        if (std::string(c.details).starts_with("HTTP ")) {
            EXPECT_GE(r.latencyUs, 0);
            EXPECT_LT(r.latencyUs, 1'500'000);
        } else {
            EXPECT_EQ(r.latencyUs, -1);
        }
        // The request is compared byte for byte, and also for the rows with a bad or empty
        // response, as it is sent before the answer is known. The Host header has no port,
        // although the server's port is not the default.
        EXPECT_EQ(server.lastRequest(), "GET / HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n");
    }
}

struct ExpectedStatusCase {
    const char* name;
    std::string response;
    std::int32_t expected;
    ProbeStatus status;
    const char* details;
};

// An exact match wins over the usual meaning of the code: 404 is Available when 404 is expected,
// but Refused when 200 is. With 0 expected, a 404 is Refused too.
const ExpectedStatusCase kExpectedStatusCases[] = {
    {"401 expected and received", "HTTP/1.1 401 Unauthorized\r\n\r\n", 401, ProbeStatus::Available,
     "HTTP 401 Unauthorized"},
    {"404 expected and received", "HTTP/1.1 404 Not Found\r\n\r\n", 404, ProbeStatus::Available,
     "HTTP 404 Not Found"},
    {"200 expected, 404 received", "HTTP/1.1 404 Not Found\r\n\r\n", 200, ProbeStatus::Refused,
     "HTTP 404 Not Found"},
    {"0 expected, 404 received", "HTTP/1.1 404 Not Found\r\n\r\n", 0, ProbeStatus::Refused,
     "HTTP 404 Not Found"},
};

TEST_F(SensorLinuxTest, HttpResponseWithTheExpectedStatusIsAvailable) {
    for (const ExpectedStatusCase& c : kExpectedStatusCases) {
        SCOPED_TRACE(c.name);
        RawHttpServer server(c.response);
        ProbeResult r = sensor.probeHttp("127.0.0.1", server.port(), c.expected, 1500);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.details, c.details);
        EXPECT_GE(r.latencyUs, 0);
    }
}

TEST_F(SensorLinuxTest, HttpToClosedPortIsRefused) {
    EXPECT_EQ(sensor.probeHttp("127.0.0.1", test::closedTcpPort(), 200, 1000),
              (ProbeResult{ProbeStatus::Refused, -1, "connection refused"}));
}

// Servers that never finish their answer: the probe still ends within about
// twice its time limit (connection, then everything after it).
struct SlowCase {
    const char* name;
    std::string response;
    RawHttpServer::Mode mode;
    ProbeStatus status;
    const char* details;
    // Lower bound on the elapsed time: 800 ms where the probe has to run into its limit, and 0 ms
    // where it may stop earlier.
    std::chrono::milliseconds atLeast;
};

TEST_F(SensorLinuxTest, HttpIsBoundedWhateverThePeerDoes) {
    constexpr std::int32_t kLimitMs = 800;
    // What counts is whether the status line was complete. "HTTP/1.1 20" never gets its line end
    // and is an Error, while a full line followed by an unfinished body is Available.
    const SlowCase cases[] = {
        {"never answers", "", RawHttpServer::Mode::Silent, ProbeStatus::Error, "no HTTP answer", 800ms},
        {"trickles the body", "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n",
         RawHttpServer::Mode::Trickle, ProbeStatus::Available, "HTTP 200 OK", 800ms},
        {"trickles the status line", "HTTP/1.1 20", RawHttpServer::Mode::Trickle, ProbeStatus::Error,
         "no HTTP status line", 800ms},
        {"endless body", "HTTP/1.1 200 OK\r\n\r\n", RawHttpServer::Mode::Endless, ProbeStatus::Available,
         "HTTP 200 OK", 0ms},
    };
    for (const SlowCase& c : cases) {
        SCOPED_TRACE(c.name);
        RawHttpServer server(c.response, c.mode, 300ms);
        auto [r, elapsed] =
            timed([&] { return sensor.probeHttp("127.0.0.1", server.port(), 200, kLimitMs); });
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.details, c.details);
        EXPECT_GE(elapsed, c.atLeast);
        // With a limit of 800 ms this allows 2 * 800 + 400 = 2000 ms: one limit to connect, one
        // for the rest, and 400 ms of slack.
        EXPECT_LT(elapsed, std::chrono::milliseconds(2 * kLimitMs + 400));
        // Endless data must end the probe by its amount and not by the clock, hence the tighter
        // bound of a single limit.
        if (c.mode == RawHttpServer::Mode::Endless) {
            EXPECT_LT(elapsed, std::chrono::milliseconds(kLimitMs)) << "reading stops at the cap";
        }
        // The call lasts at least 800 ms in this row, but the latency must stay under 100 ms, so
        // the two must not be taken from the same end point.
        if (c.mode == RawHttpServer::Mode::Trickle && c.status == ProbeStatus::Available) {
            EXPECT_GE(r.latencyUs, 0);
            EXPECT_LT(r.latencyUs, 100'000) << "timed to the status line, not to the end of the body";
        }
    }
}

} // namespace

TEST(SocketLayer, CreatingTheSensorIgnoresSigpipe) {
    // The initializer at the top has already ignored the signal, so the default is put back first;
    // otherwise the check would pass without createSensor doing anything. Later tests in this
    // process rely on the signal being ignored again.
    std::signal(SIGPIPE, SIG_DFL);
    const auto sensor = createSensor();
    // The keyword "struct" is needed because a function has the same name. Passing a null new
    // action below only reads the current one.
    struct sigaction current {};
    ASSERT_EQ(sigaction(SIGPIPE, nullptr, &current), 0);
    EXPECT_EQ(current.sa_handler, SIG_IGN);
}
