// The end of the certificates a TLS server presents: HTTPS probes and TCP
// probes through TLS record the earliest notAfter of the chain, over real
// servers on loopback with certificates made by the test.
#include "ProbeTestSupport.h"
#include "TlsTestServer.h"
#include "model/DegradationRule.h"
#include "probe/SensorLinux.h"
#include "support/LoopbackServers.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <ctime>
#include <optional>

namespace {

using test::TlsTestServer;

constexpr std::int64_t kDay = 86400;
const std::string kOk = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";

std::int64_t now() {
    return static_cast<std::int64_t>(std::time(nullptr));
}

// The test's CA is the only trust root while the sensor is made.
class CertificateExpiryTest : public ::testing::Test {
protected:
    // OpenSSL reads SSL_CERT_FILE and SSL_CERT_DIR when the default trust store is loaded, so both
    // must be set before the sensor exists. That is why the sensor is an optional: a plain member
    // would be built before this body runs. The empty certs directory keeps the machine's own
    // certificates out. Both variables are scoped to this constructor.
    CertificateExpiryTest() {
        startSocketLayer();
        trustedCa.writePem(dir.file("ca.pem"));
        std::filesystem::create_directory(dir.file("certs"));
        test::ScopedEnv certFile("SSL_CERT_FILE", dir.file("ca.pem").string());
        test::ScopedEnv certDir("SSL_CERT_DIR", dir.file("certs").string());
        sensor.emplace();
    }

    ProbeResult probe(Protocol protocol, const std::string& host, std::uint16_t port, bool tls = false,
                      std::int32_t limitMs = 2000) {
        ProbeRequest request;
        request.protocol = protocol;
        request.host = host;
        request.port = port;
        request.tls = tls;
        request.timeoutMs = limitMs;
        return sensor->probe(request);
    }

    test::TempDir dir;
    test::TestCertificateAuthority trustedCa{"Vornelstead Test CA"};
    std::optional<SensorLinux> sensor;
};

TEST_F(CertificateExpiryTest, HttpsRecordsTheEarliestEndOfThePresentedChain) {
    ASSERT_TRUE(sensor->hasTlsContext());
    // Taken once, so that the certificates and the expected ends count from the same second.
    const std::int64_t start = now();
    // Ends before the leaf it signs: the leaf has 60 days left and would give no warning alone, so
    // the expected 3 days can come from the intermediate only.
    const test::TestCertificateAuthority shortLived =
        trustedCa.intermediate("Short-lived Intermediate", start + 3 * kDay);
    const struct {
        const char* name;
        test::Certificate certificate;
        std::int64_t earliest;
        Degradation degradation;
        const char* reason;
    } cases[] = {
        {"leaf in 5 days", trustedCa.issueUntil("localhost", start + 5 * kDay), start + 5 * kDay,
         Degradation::CertificateExpiring, "certificate expires in 5 days"},
        {"leaf in 30 days", trustedCa.issueUntil("localhost", start + 30 * kDay), start + 30 * kDay,
         Degradation::None, ""},
        {"intermediate ends before its leaf", shortLived.issueUntil("localhost", start + 60 * kDay),
         start + 3 * kDay, Degradation::CertificateExpiring, "certificate expires in 3 days"},
    };
    const DegradationRule rule(Service("Secure", Protocol::HTTPS, 443)); // warns 14 days ahead
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TlsTestServer server(c.certificate, kOk);
        // Twice: the second resumes the first's session, which no longer holds the chain.
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round == 0 ? "full handshake" : "resumed");
            const ProbeResult r = probe(Protocol::HTTPS, "localhost", server.port());
            ASSERT_EQ(r.status, ProbeStatus::Available) << r.details;
            // ASN.1 times hold whole seconds.
            EXPECT_NEAR(static_cast<double>(r.certificateNotAfter), static_cast<double>(c.earliest), 1.0);
            // The clock is read again here, so a second or more may have passed since start. A
            // leaf of 5 days then has slightly less than that left, and the reason must still say
            // 5 and not 4.
            const DegradationRule::Verdict verdict = rule.judge(r, now());
            EXPECT_EQ(verdict.degradation, c.degradation);
            EXPECT_EQ(verdict.reason, c.reason);
            // Compared exactly, unlike the check against the wanted end: the session store and the
            // result must hold the same recorded value, in the full handshake and in the resumed
            // one.
            EXPECT_EQ(sensor->tlsSessions().earliestNotAfter("localhost", server.port()),
                      r.certificateNotAfter)
                << "kept for the resumed sessions";
        }
    }
}

TEST_F(CertificateExpiryTest, AnExpiredOrUntrustedCertificateStaysAnError) {
    test::TestCertificateAuthority untrustedCa("Unknown CA");
    // The fixed end, noon UTC on 30 June 2020, lets the test compare the whole message with its
    // date.
    TlsTestServer expired(trustedCa.issue("localhost", "20200630120000Z"), kOk);
    // With 5 days left this leaf would fall inside the 14 days of warning, but a failed
    // verification must give an error and not a degraded success.
    TlsTestServer untrusted(untrustedCa.issueUntil("localhost", now() + 5 * kDay), kOk);
    // The leaf is good for 60 days and its issuer ended yesterday, so the check has to cover the
    // chain and not the leaf alone. The date in the message moves with the day of the run; below,
    // rfind from position 0 therefore compares the start of the message and nothing after it.
    const test::TestCertificateAuthority lapsed = trustedCa.intermediate("Lapsed Intermediate", now() - kDay);
    TlsTestServer lapsedChain(lapsed.issueUntil("localhost", now() + 60 * kDay), kOk);
    for (const bool tcp : {false, true}) {
        SCOPED_TRACE(tcp ? "TCP through TLS" : "HTTPS");
        const Protocol protocol = tcp ? Protocol::TCP : Protocol::HTTPS;
        const ProbeResult e = probe(protocol, "localhost", expired.port(), tcp);
        EXPECT_EQ(e.status, ProbeStatus::Error);
        EXPECT_EQ(e.details, "certificate expired on 2020-06-30");
        const ProbeResult u = probe(protocol, "localhost", untrusted.port(), tcp);
        EXPECT_EQ(u.status, ProbeStatus::Error);
        EXPECT_EQ(u.details, "certificate untrusted: issuer CN = Unknown CA, subject CN = localhost");
        const ProbeResult l = probe(protocol, "localhost", lapsedChain.port(), tcp);
        EXPECT_EQ(l.status, ProbeStatus::Error);
        EXPECT_EQ(l.details.rfind("certificate expired on ", 0), 0U) << l.details;
    }
}

TEST_F(CertificateExpiryTest, TcpMarkedTlsShakesHandsAfterTheConnection) {
    const std::int64_t end = now() + 9 * kDay;
    TlsTestServer server(trustedCa.issueUntil("127.0.0.1", end), kOk);
    const ProbeResult r = probe(Protocol::TCP, "127.0.0.1", server.port(), true);
    ASSERT_EQ(r.status, ProbeStatus::Available) << r.details;
    EXPECT_GE(r.latencyUs, 0);
    EXPECT_NEAR(static_cast<double>(r.certificateNotAfter), static_cast<double>(end), 1.0);
    // Port 993 need not match the test server: the verdict comes from the result and the time
    // handed to judge. 9 days lie inside the default warning of 14.
    EXPECT_EQ(DegradationRule(Service("IMAPS", Protocol::TCP, 993)).judge(r, now()).reason,
              "certificate expires in 9 days");

    // The same port without TLS: a connection, and no certificate.
    const ProbeResult plain = probe(Protocol::TCP, "127.0.0.1", server.port(), false);
    EXPECT_EQ(plain.status, ProbeStatus::Available);
    EXPECT_EQ(plain.certificateNotAfter, 0);

    // A port that does not speak TLS: the handshake never completes.
    test::RawHttpServer http(kOk);
    // The TCP connection succeeds and just the handshake hangs, so the outcome is an error that
    // names the handshake, not a plain time-out. The probe runs to its limit here, and 500 ms
    // keeps that wait short.
    const ProbeResult notTls = probe(Protocol::TCP, "127.0.0.1", http.port(), true, 500);
    EXPECT_EQ(notTls.status, ProbeStatus::Error);
    EXPECT_EQ(notTls.details, "TLS handshake unfinished at the time limit");
    EXPECT_EQ(notTls.certificateNotAfter, 0);
}

} // namespace
