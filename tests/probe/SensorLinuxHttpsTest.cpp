/*
 * Checks what an HTTPS probe reports when the certificate, the handshake, the response or the time
 * limit decides the outcome. The servers run on loopback with certificates issued during the test,
 * and the fixture's sensor trusts only the CA whose certificate the environment named when it was
 * made. A probe passes through connecting, the handshake with its certificate check, then the
 * request and the reading of the status line; the cases stop it at each of these stages and
 * compare status and details. The last test sets the failure texts of the other probe kinds beside
 * those of HTTPS.
 */
#include "ProbeTestSupport.h"
#include "TlsTestServer.h"
#include "probe/SensorLinux.h"
#include "support/LoopbackServers.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace {

using namespace std::chrono_literals;
using test::TlsTestServer;

const std::string kOk = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";

// A CA generated for the test is the only trust root: SSL_CERT_FILE names its
// certificate and SSL_CERT_DIR an empty folder while the sensor is made.
class SensorLinuxHttpsTest : public ::testing::Test {
protected:
    SensorLinuxHttpsTest() {
        // The servers write to clients that may have gone.
        startSocketLayer();
        trustedCa.writePem(dir.file("ca.pem"));
        std::filesystem::create_directory(dir.file("certs"));
        // The file and the folder must exist and both variables be set when emplace() runs; once
        // the constructor ends, the sensor lives on what it has loaded.
        test::ScopedEnv certFile("SSL_CERT_FILE", dir.file("ca.pem").string());
        test::ScopedEnv certDir("SSL_CERT_DIR", dir.file("certs").string());
        sensor.emplace();
    }

    test::TempDir dir;
    test::TestCertificateAuthority trustedCa{"Vornelstead Test CA"};
    std::optional<SensorLinux> sensor;
};

// certifiedName is what the server's certificate is issued for and probedHost what the sensor is
// asked for. They differ in the cases that expect a complaint about the name, and trusted picks
// the CA that signs.
struct HttpsCase {
    const char* name;
    const char* certifiedName;
    bool trusted;
    const char* probedHost;
    std::string response;
    ProbeStatus status;
    const char* details;
};

TEST_F(SensorLinuxHttpsTest, OutcomeFollowsCertificateAndStatusLine) {
    ASSERT_TRUE(sensor->hasTlsContext());
    test::TestCertificateAuthority untrustedCa("Unknown CA");
    // The probe expects 200 in every case. A bad certificate gives Error even though the server
    // holds a good response, while 404 and 503 get past the handshake and are judged by their
    // code: Refused for the first and Error for the second.
    const HttpsCase cases[] = {
        {"trusted, matching name", "localhost", true, "localhost", kOk, ProbeStatus::Available,
         "HTTP 200 OK"},
        {"trusted, matching address", "127.0.0.1", true, "127.0.0.1", kOk, ProbeStatus::Available,
         "HTTP 200 OK"},
        {"404", "localhost", true, "localhost", "HTTP/1.1 404 Not Found\r\n\r\n", ProbeStatus::Refused,
         "HTTP 404 Not Found"},
        {"503", "localhost", true, "localhost", "HTTP/1.1 503 Busy\r\n\r\n", ProbeStatus::Error,
         "HTTP 503 Service Unavailable"},
        {"letters", "localhost", true, "localhost", "HTTP/1.1 OK\r\n\r\n", ProbeStatus::Error,
         "no HTTP status code"},
        {"empty response", "localhost", true, "localhost", "", ProbeStatus::Error, "no HTTP answer"},
        {"certificate for another name", "other.example", true, "localhost", kOk, ProbeStatus::Error,
         "certificate does not name the host: subject CN = other.example"},
        {"name certificate, address probed", "localhost", true, "127.0.0.1", kOk, ProbeStatus::Error,
         "certificate does not name the host: subject CN = localhost"},
        {"untrusted issuer", "localhost", false, "localhost", kOk, ProbeStatus::Error,
         "certificate untrusted: issuer CN = Unknown CA, subject CN = localhost"},
    };
    for (const HttpsCase& c : cases) {
        SCOPED_TRACE(c.name);
        const test::TestCertificateAuthority& ca = c.trusted ? trustedCa : untrustedCa;
        TlsTestServer server(ca.issue(c.certifiedName), c.response);
        ProbeResult r = sensor->probeHttps(c.probedHost, server.port(), 200, 1500);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.details, c.details);
        const std::string details = c.details;
        // A latency is reported whenever a status code was read, also for 404 and 503, and stays
        // below the 1,500 ms limit, which is 1,500,000 us. Without a code it is -1.
        if (details.starts_with("HTTP ")) {
            EXPECT_GE(r.latencyUs, 0);
            EXPECT_LT(r.latencyUs, 1'500'000);
        } else {
            EXPECT_EQ(r.latencyUs, -1);
        }
    }
}

TEST_F(SensorLinuxHttpsTest, SensorMadeWithoutTheCaTrustsNothingOfIt) {
    TlsTestServer server(trustedCa.issue("localhost"), kOk);
    // With a missing file and an empty folder the new sensor finds no root at all, so a
    // certificate the fixture's CA signed is untrusted to it.
    test::ScopedEnv certFile("SSL_CERT_FILE", dir.file("missing.pem").string());
    test::ScopedEnv certDir("SSL_CERT_DIR", dir.file("certs").string());
    SensorLinux plain;
    EXPECT_EQ(
        plain.probeHttps("localhost", server.port(), 200, 1500),
        (ProbeResult{ProbeStatus::Error, -1,
                     "certificate untrusted: issuer CN = Vornelstead Test CA, subject CN = localhost"}));
    // The fixture's sensor accepts the same server while the variables name the missing file: the
    // roots are settled when a sensor is made.
    EXPECT_EQ(sensor->probeHttps("localhost", server.port(), 200, 1500).status, ProbeStatus::Available);
}

TEST_F(SensorLinuxHttpsTest, ClosedPortIsRefused) {
    EXPECT_EQ(sensor->probeHttps("127.0.0.1", test::closedTcpPort(), 200, 1000),
              (ProbeResult{ProbeStatus::Refused, -1, "connection refused"}));
}

TEST_F(SensorLinuxHttpsTest, HandshakeWithASilentPeerIsBounded) {
    constexpr std::int32_t kLimitMs = 700;
    const struct {
        const char* name;
        test::RawHttpServer::Mode mode;
        std::string response;
    } cases[] = {
        {"never answers", test::RawHttpServer::Mode::Silent, ""},
        {"trickles bytes that are not TLS", test::RawHttpServer::Mode::Trickle, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::RawHttpServer server(c.response, c.mode, 200ms);
        auto [r, elapsed] =
            test::timed([&] { return sensor->probeHttps("127.0.0.1", server.port(), 200, kLimitMs); });
        // The TCP connection is made, so a peer that never finishes the handshake is an Error,
        // where a host that never accepts the connection is a Timeout.
        EXPECT_EQ(r, (ProbeResult{ProbeStatus::Error, -1, "TLS handshake unfinished at the time limit"}));
        // Twice the limit plus 400 ms, so 1,800 ms for a limit of 700.
        EXPECT_LT(elapsed, std::chrono::milliseconds(2 * kLimitMs + 400));
    }
}

TEST_F(SensorLinuxHttpsTest, ResponseWithTheExpectedStatusIsAvailable) {
    const struct {
        const char* name;
        std::string response;
        // An expected code is Available whatever its class, so 401 and 503 pass here; 404 falls
        // back to its usual outcome when 200 was asked for.
        std::int32_t expected;
        ProbeStatus status;
        const char* details;
    } cases[] = {
        {"401 expected and received", "HTTP/1.1 401 Unauthorized\r\n\r\n", 401, ProbeStatus::Available,
         "HTTP 401 Unauthorized"},
        {"200 expected, 404 received", "HTTP/1.1 404 Not Found\r\n\r\n", 200, ProbeStatus::Refused,
         "HTTP 404 Not Found"},
        {"503 expected and received", "HTTP/1.1 503 Busy\r\n\r\n", 503, ProbeStatus::Available,
         "HTTP 503 Service Unavailable"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TlsTestServer server(trustedCa.issue("localhost"), c.response);
        ProbeResult r = sensor->probeHttps("localhost", server.port(), c.expected, 1500);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.details, c.details);
    }
}

// After the handshake the request and every read share the one time limit,
// and at most 64 KiB of the response is read, whatever the server does.
TEST_F(SensorLinuxHttpsTest, ExchangeAfterTheHandshakeIsBounded) {
    constexpr std::int32_t kLimitMs = 800;
    const struct {
        const char* name;
        std::string response;
        TlsTestServer::Mode mode;
        ProbeStatus status;
        const char* details;
        // These bounds are written out by hand and follow kLimitMs: a case that waits for the
        // limit needs at least its 800 ms, so change them together.
        std::chrono::milliseconds atLeast;
        std::chrono::milliseconds below;
    } cases[] = {
        {"never answers", "", TlsTestServer::Mode::Silent, ProbeStatus::Error, "no HTTP answer", 800ms,
         2000ms},
        {"trickles the body", "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n",
         TlsTestServer::Mode::Trickle, ProbeStatus::Available, "HTTP 200 OK", 800ms, 2000ms},
        {"trickles the status line", "HTTP/1.1 20", TlsTestServer::Mode::Trickle, ProbeStatus::Error,
         "no HTTP status line", 800ms, 2000ms},
        // Reading stops at the cap, long before the time limit.
        {"endless body", "HTTP/1.1 503 Busy\r\n\r\n", TlsTestServer::Mode::Endless, ProbeStatus::Error,
         "HTTP 503 Service Unavailable", 0ms, 800ms},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TlsTestServer server(trustedCa.issue("localhost"), c.response, c.mode, 300ms);
        auto [r, elapsed] =
            test::timed([&] { return sensor->probeHttps("localhost", server.port(), 200, kLimitMs); });
        EXPECT_EQ(r.status, c.status);
        // Nothing received gives "no HTTP answer", a line still incomplete at the limit gives "no
        // HTTP status line", and a complete line counts even if the body never ends.
        EXPECT_EQ(r.details, c.details);
        EXPECT_GE(elapsed, c.atLeast);
        EXPECT_LT(elapsed, c.below);
        // The handshake completes in every case, so it is the exchange after it that runs into the
        // limit or the cap.
        EXPECT_EQ(server.handshakes(), 1);
        // This picks the case that trickles the body: the probe runs for 800 ms, but the latency
        // must stay under 100 ms.
        if (c.mode == TlsTestServer::Mode::Trickle && c.status == ProbeStatus::Available) {
            EXPECT_GE(r.latencyUs, 0);
            EXPECT_LT(r.latencyUs, 100'000) << "timed to the record of the status line, not to the end";
        }
    }
}

// Every failure says why, in the words the cell, the statistics, the CSV and the log show.
TEST_F(SensorLinuxHttpsTest, EveryFailureSaysWhy) {
    test::TestCertificateAuthority untrustedCa("Unknown CA");
    // The second argument puts the end of validity in the past; the details show only its date.
    TlsTestServer expired(trustedCa.issue("localhost", "20200630120000Z"), kOk);
    TlsTestServer untrusted(untrustedCa.issue("localhost"), kOk);
    test::RawHttpServer busy("HTTP/1.1 503 Busy\r\n\r\n");
    test::UdpResponder silent(test::UdpResponder::Mode::Silent);
    const struct {
        const char* name;
        // The functions refer to the servers above, which outlive the table. A closed port is
        // looked up only when its case runs, which leaves little time for another program to take
        // it.
        std::function<ProbeResult()> probe;
        ProbeStatus status;
        std::string details;
    } cases[] = {
        {"closed TCP port", [&] { return sensor->probeTcp("127.0.0.1", test::closedTcpPort(), 1000); },
         ProbeStatus::Refused, "connection refused"},
        {"closed UDP port", [&] { return sensor->probeUdp("127.0.0.1", test::closedUdpPort(), 1000); },
         ProbeStatus::Refused, "port unreachable"},
        {"silent UDP service", [&] { return sensor->probeUdp("127.0.0.1", silent.port(), 400); },
         ProbeStatus::Timeout, "no answer within 400 ms"},
        {"web server busy", [&] { return sensor->probeHttp("127.0.0.1", busy.port(), 200, 1000); },
         ProbeStatus::Error, "HTTP 503 Service Unavailable"},
        {"expired certificate", [&] { return sensor->probeHttps("localhost", expired.port(), 200, 1500); },
         ProbeStatus::Error, "certificate expired on 2020-06-30"},
        {"untrusted certificate",
         [&] { return sensor->probeHttps("localhost", untrusted.port(), 200, 1500); }, ProbeStatus::Error,
         "certificate untrusted: issuer CN = Unknown CA, subject CN = localhost"},
        {"name that does not resolve", [&] { return sensor->probeTcp(test::kUnresolvableHost, 80, 1000); },
         ProbeStatus::Error, "name does not resolve"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ProbeResult r = c.probe();
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.details, c.details);
    }
}

} // namespace
