/*
 * Checks how long the sensor reuses a TLS session before it makes a full handshake again, by
 * comparing the server's handshake counts with the probes made. Time for the session cache comes
 * from a variable in the fixture, which tests move forward by hand, while handshakes and time
 * limits run in real time. The order is to build the server, probe, move the clock and then read
 * the counts. A full handshake verifies the certificate chain, so the counts also show when a
 * changed certificate can be noticed.
 */
#include "HandshakeCountingServer.h"
#include "ProbeTestSupport.h"
#include "TlsTestServer.h"
#include "probe/SensorLinux.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

using namespace std::chrono_literals;
using test::HandshakeCountingServer;
using Clock = TlsSessionCache::Clock;

constexpr std::int32_t kLimitMs = 3000;
// This is time on the test's clock; kLimitMs above is real time that a probe may take.
constexpr auto kPeriod = 60s;

// HTTPS probes of 127.0.0.1 against a Python server that counts its full and
// resumed handshakes, on a clock the test moves: a probe every minute costs
// no wait. The test's CA is the only trust root.
class TlsResumptionTest : public ::testing::Test {
protected:
    TlsResumptionTest() {
        startSocketLayer();
        trustedCa.writePem(dir.file("ca.pem"));
        // The directory stays empty, so pointing SSL_CERT_DIR at it adds no roots of the machine's
        // own.
        std::filesystem::create_directory(dir.file("certs"));
        test::writePem(trustedCa.issue("127.0.0.1"), dir.file("server.pem"), dir.file("server.key"));
        // These two objects live until the constructor ends, so the sensor has to be made after
        // them and inside this body. That is why it is an optional and not a plain member.
        test::ScopedEnv certFile("SSL_CERT_FILE", dir.file("ca.pem").string());
        test::ScopedEnv certDir("SSL_CERT_DIR", dir.file("certs").string());
        // The lambda reads the fixture's clock anew at each call, so moving "now" is enough to age
        // the kept sessions.
        sensor.emplace(Resolver::Options{}, [this] { return now; });
    }

    ProbeResult probe(const HandshakeCountingServer& server) {
        return sensor->probeHttps("127.0.0.1", server.port(), 200, kLimitMs);
    }

    // Probes `count` times, one period apart, starting one period after the
    // last probe; the statuses in order.
    std::vector<ProbeStatus> probeEveryMinute(const HandshakeCountingServer& server, int count) {
        std::vector<ProbeStatus> statuses;
        for (int i = 0; i < count; ++i) {
            statuses.push_back(probe(server).status);
            // The clock moves after the last probe too: ten calls from minute 0 probe at minutes 0
            // to 9 and leave it at minute 10.
            now += kPeriod;
        }
        return statuses;
    }

    static std::vector<ProbeStatus> all(ProbeStatus status, int count) {
        // Parentheses choose the constructor that takes a count and a value.
        return std::vector<ProbeStatus>(static_cast<std::size_t>(count), status);
    }

    test::TempDir dir;
    test::TestCertificateAuthority trustedCa{"Vornelstead Test CA"};
    // Declared before the sensor, whose clock reads it, so it is set up first and destroyed last.
    Clock::time_point now = Clock::time_point() + 24h;
    std::optional<SensorLinux> sensor;
};

TEST_F(TlsResumptionTest, TenMinutesOfProbesMakeOneFullHandshake) {
    HandshakeCountingServer server(dir.file("server.pem"), dir.file("server.key"));
    EXPECT_EQ(probeEveryMinute(server, 10), all(ProbeStatus::Available, 10));
    HandshakeCountingServer::Counts counts = server.counts();
    // Minute 0 makes the full handshake and minutes 1 to 9 resume it.
    EXPECT_EQ(counts.full, 1);
    EXPECT_EQ(counts.resumed, 9);

    // Ten minutes after the full handshake the chain is verified again.
    EXPECT_EQ(probe(server).status, ProbeStatus::Available);
    counts = server.counts();
    EXPECT_EQ(counts.full, 2);
    EXPECT_EQ(counts.resumed, 9);
    // The session from the second full handshake takes the place of the first, so the cache
    // doesn't grow with time.
    EXPECT_EQ(sensor->tlsSessions().size(), 1u);
}

TEST_F(TlsResumptionTest, ServerThatRefusesResumptionGetsFullHandshakes) {
    // Refused resumption must not hurt the result: the four probes are still Available, each at
    // the price of a full handshake.
    HandshakeCountingServer server(dir.file("server.pem"), dir.file("server.key"),
                                   HandshakeCountingServer::Options{.resumption = false});
    EXPECT_EQ(probeEveryMinute(server, 4), all(ProbeStatus::Available, 4));
    const HandshakeCountingServer::Counts counts = server.counts();
    EXPECT_EQ(counts.full, 4);
    EXPECT_EQ(counts.resumed, 0);
}

TEST_F(TlsResumptionTest, ChangedCertificateIsSeenWithinTenMinutes) {
    HandshakeCountingServer server(dir.file("server.pem"), dir.file("server.key"));
    ASSERT_EQ(probe(server).status, ProbeStatus::Available);
    // Half a period puts the change between two probes, at 0:30, with the next probe at 1:00.
    now += kPeriod / 2;
    const Clock::time_point changedAt = now;
    // This authority is not in ca.pem, so its certificate fails once a full handshake verifies it.
    test::TestCertificateAuthority otherCa("Unknown CA");
    test::writePem(otherCa.issue("127.0.0.1"), dir.file("other.pem"), dir.file("other.key"));
    server.changeCertificate(dir.file("other.pem"), dir.file("other.key"));
    now += kPeriod / 2;

    std::optional<Clock::time_point> seenAt;
    // The 11 minute bound ends the loop if the change is never noticed. It lies past the 10
    // minutes allowed, so late detection is told apart from none.
    while (!seenAt && now - changedAt <= 11min) {
        if (probe(server).status == ProbeStatus::Error) {
            seenAt = now;
        }
        now += kPeriod;
    }
    ASSERT_TRUE(seenAt) << "the untrusted certificate was never seen";
    // Probes at minutes 1 to 9 resume, and the one at minute 10 makes a full handshake and fails.
    // That is 9.5 minutes after the change.
    EXPECT_LE(*seenAt - changedAt, 10min);
    // Until then the kept session hid the change: the probes resumed it.
    EXPECT_EQ(server.counts().resumed, 9);
}

TEST_F(TlsResumptionTest, FailedResumptionFallsBackToAFullHandshake) {
    HandshakeCountingServer server(dir.file("server.pem"), dir.file("server.key"));
    ASSERT_EQ(probe(server).status, ProbeStatus::Available);
    now += kPeriod;
    server.dropNext(1); // the connection that offers the session
    auto [result, elapsed] = test::timed([&] { return probe(server); });
    EXPECT_EQ(result.status, ProbeStatus::Available);
    // The dropped connection and the second attempt together must fit in one time limit.
    EXPECT_LT(elapsed, std::chrono::milliseconds(kLimitMs));
    HandshakeCountingServer::Counts counts = server.counts();
    EXPECT_EQ(counts.dropped, 1);
    // One full handshake is from the first probe and one from the fallback; the dropped connection
    // counts as neither full nor resumed.
    EXPECT_EQ(counts.full, 2);
    EXPECT_EQ(counts.resumed, 0);

    // The fallback's session resumes next time.
    now += kPeriod;
    EXPECT_EQ(probe(server).status, ProbeStatus::Available);
    counts = server.counts();
    EXPECT_EQ(counts.full, 2);
    EXPECT_EQ(counts.resumed, 1);
}

TEST_F(TlsResumptionTest, SessionsAreKeptPerPort) {
    HandshakeCountingServer first(dir.file("server.pem"), dir.file("server.key"));
    HandshakeCountingServer second(dir.file("server.pem"), dir.file("server.key"));
    // Both servers share the address and differ only in port. Taking turns means that a session
    // kept by address alone would be overwritten before it could be used again.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(probe(first).status, ProbeStatus::Available);
        EXPECT_EQ(probe(second).status, ProbeStatus::Available);
        now += kPeriod;
    }
    for (HandshakeCountingServer* server : {&first, &second}) {
        const HandshakeCountingServer::Counts counts = server->counts();
        // Each server is probed at minutes 0, 1 and 2: one full handshake, then two resumed ones.
        EXPECT_EQ(counts.full, 1);
        EXPECT_EQ(counts.resumed, 2);
    }
    EXPECT_EQ(sensor->tlsSessions().size(), 2u);
}

} // namespace
