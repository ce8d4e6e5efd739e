/*
 * Runs the TCP, UDP, HTTP and HTTPS probes of SensorLinux against servers in the same process,
 * once on each loopback address, with one set of expectations for both families. Each test starts
 * servers on host(), probes that address and the server's port, and compares the outcome; ports
 * with no listener give the refusals. Before each test the fixture writes a CA certificate and
 * builds the sensor while the environment names it, so the HTTPS cases depend on that order.
 */
#include "ProbeTestSupport.h"
#include "TlsTestServer.h"
#include "probe/SensorLinux.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using namespace std::chrono_literals;
using test::RawHttpServer;
using test::TlsTestServer;
using test::UdpResponder;

// name becomes the suffix of the test name and is what ipv6() compares, so changing it changes
// both.
struct Family {
    const char* name;
    const char* loopback; // what the probes are given and the servers listen on
};

// The probe cases of loopback servers, over both families: every outcome over
// ::1 must be the one over 127.0.0.1. A CA made for the test is the only
// trust root of the sensor.
class SensorFamiliesTest : public ::testing::TestWithParam<Family> {
protected:
    SensorFamiliesTest() {
        startSocketLayer();
        trustedCa.writePem(dir.file("ca.pem"));
        std::filesystem::create_directory(dir.file("certs"));
        // Both variables last only to the end of the constructor, so the sensor must be made
        // before they go, and after the file and folder they name exist.
        test::ScopedEnv certFile("SSL_CERT_FILE", dir.file("ca.pem").string());
        test::ScopedEnv certDir("SSL_CERT_DIR", dir.file("certs").string());
        sensor.emplace();
    }

    std::string host() const { return GetParam().loopback; }
    bool ipv6() const { return std::string(GetParam().name) == "IPv6"; }

    test::TempDir dir;
    test::TestCertificateAuthority trustedCa{"Vornelstead Test CA"};
    // Optional so that it can be made in the constructor's body; a plain member would be built
    // before the environment is set.
    std::optional<SensorLinux> sensor;
};

TEST_P(SensorFamiliesTest, TcpOpenAndClosed) {
    test::TcpListener listener(host());
    ProbeResult open = sensor->probeTcp(host(), listener.port(), 1000);
    EXPECT_EQ(open.status, ProbeStatus::Available);
    EXPECT_GE(open.latencyUs, 0);
    EXPECT_EQ(sensor->probeTcp(host(), test::closedTcpPort(host()), 1000),
              (ProbeResult{ProbeStatus::Refused, -1, "connection refused"}));
}

TEST_P(SensorFamiliesTest, UdpAnsweredSilentAndClosed) {
    const struct {
        const char* name;
        UdpResponder::Mode mode;
        ProbeStatus status;
    } cases[] = {
        {"answer", UdpResponder::Mode::Answer, ProbeStatus::Available},
        {"empty answer", UdpResponder::Mode::Empty, ProbeStatus::Available},
        {"silent", UdpResponder::Mode::Silent, ProbeStatus::Timeout},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UdpResponder responder(c.mode, host());
        ProbeResult r = sensor->probeUdp(host(), responder.port(), 400);
        EXPECT_EQ(r.status, c.status);
        // One datagram of a single zero byte is all that is sent, even when the full 400 ms pass
        // in silence.
        EXPECT_EQ(responder.received(), 1);
        EXPECT_EQ(responder.lastDatagram(), std::vector<std::uint8_t>{0x00});
    }
    // A closed port is told by an ICMP port unreachable message, so this ends as a refusal and not
    // as a timeout.
    EXPECT_EQ(sensor->probeUdp(host(), test::closedUdpPort(host()), 2000),
              (ProbeResult{ProbeStatus::Refused, -1, "port unreachable"}));
}

TEST_P(SensorFamiliesTest, HttpOutcomeFollowsTheStatusLine) {
    const struct {
        const char* code;
        ProbeStatus status;
        const char* details;
    } cases[] = {
        {"200", ProbeStatus::Available, "HTTP 200 OK"},
        {"301", ProbeStatus::Available, "HTTP 301 Moved Permanently"},
        {"404", ProbeStatus::Refused, "HTTP 404 Not Found"},
        {"503", ProbeStatus::Error, "HTTP 503 Service Unavailable"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        // The server sends X as its reason phrase, yet the details carry the standard one: the
        // words come from the code number. 200 is expected throughout, and 301 still counts as
        // Available.
        RawHttpServer server(std::string("HTTP/1.1 ") + c.code + " X\r\n\r\n", RawHttpServer::Mode::Respond,
                             1000ms, 2, host());
        ProbeResult r = sensor->probeHttp(host(), server.port(), 200, 1500);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.details, c.details);
        EXPECT_GE(r.latencyUs, 0);
        // A literal IPv6 address goes in brackets with its port, as a URL has it.
        const std::string expectedHost =
            ipv6() ? "[::1]:" + std::to_string(server.port()) : std::string("127.0.0.1");
        EXPECT_EQ(server.lastRequest(),
                  "GET / HTTP/1.1\r\nHost: " + expectedHost + "\r\nConnection: close\r\n\r\n");
    }
    EXPECT_EQ(sensor->probeHttp(host(), test::closedTcpPort(host()), 200, 1000),
              (ProbeResult{ProbeStatus::Refused, -1, "connection refused"}));
}

// A literal address is checked against the certificate's IP entry.
TEST_P(SensorFamiliesTest, HttpsChecksTheCertificateAgainstTheAddress) {
    ASSERT_TRUE(sensor->hasTlsContext());
    test::TestCertificateAuthority untrustedCa("Unknown CA");
    const std::string other = ipv6() ? "::2" : "127.0.0.2";
    // The last case certifies the right address under an unknown CA, so trust is checked apart
    // from the name.
    const struct {
        const char* name;
        std::string certifiedName;
        bool trusted;
        ProbeStatus status;
        std::string details;
    } cases[] = {
        {"trusted, matching address", host(), true, ProbeStatus::Available, "HTTP 200 OK"},
        {"trusted, another address", other, true, ProbeStatus::Error,
         "certificate does not name the host: subject CN = " + other},
        {"trusted, a name", "localhost", true, ProbeStatus::Error,
         "certificate does not name the host: subject CN = localhost"},
        {"untrusted issuer", host(), false, ProbeStatus::Error,
         "certificate untrusted: issuer CN = Unknown CA, subject CN = " + host()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const test::TestCertificateAuthority& ca = c.trusted ? trustedCa : untrustedCa;
        TlsTestServer server(ca.issue(c.certifiedName), "HTTP/1.1 200 OK\r\n\r\n",
                             TlsTestServer::Mode::Respond, 200ms, host());
        ProbeResult r = sensor->probeHttps(host(), server.port(), 200, 1500);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.details, c.details);
        // A client that rejects the certificate breaks off the handshake, so the server counts one
        // only where the probe succeeds.
        EXPECT_EQ(server.handshakes(), c.status == ProbeStatus::Available ? 1 : 0);
    }
    EXPECT_EQ(sensor->probeHttps(host(), test::closedTcpPort(host()), 200, 1000),
              (ProbeResult{ProbeStatus::Refused, -1, "connection refused"}));
}

// The suffix must be letters, digits or underscores to be a valid test name, which IPv4 and IPv6
// are.
INSTANTIATE_TEST_SUITE_P(Families, SensorFamiliesTest,
                         ::testing::Values(Family{"IPv4", "127.0.0.1"}, Family{"IPv6", "::1"}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
