// The request target and the expected text of the web probes, against real
// servers on loopback that answer by path.
#include "ProbeTestSupport.h"
#include "TlsTestServer.h"
#include "model/DegradationRule.h"
#include "probe/SensorLinux.h"
#include "support/LoopbackServers.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using test::TlsTestServer;

const std::string kHealthy = "HTTP/1.1 200 OK\r\nContent-Length: 20\r\n\r\n{\"status\": \"all ok\"}";
const std::string kMaintenance = "HTTP/1.1 200 OK\r\nContent-Length: 17\r\n\r\nUnder maintenance";
// The first chunk holds the 9 bytes of {"status" and the second, b in hex, the 11 bytes from the
// colon on. A search for "status": "all ok" therefore has to match across the chunk boundary.
const std::string kChunkedHealthy = "HTTP/1.1 200 OK\r\nTransfer-Encoding: "
                                    "chunked\r\n\r\n9\r\n{\"status\"\r\nb\r\n: \"all ok\"}\r\n0\r\n\r\n";

// An empty contains asks for no text, so the HTTP status alone decides.
ProbeRequest web(Protocol protocol, const std::string& host, std::uint16_t port, std::string path,
                 std::string contains = {}) {
    ProbeRequest request;
    request.protocol = protocol;
    request.host = host;
    request.port = port;
    request.httpPath = std::move(path);
    request.httpContains = std::move(contains);
    request.timeoutMs = 2000;
    return request;
}

class HttpPathTest : public ::testing::Test {
protected:
    // The sensor is an optional so that it can be made here, after the test's CA is on disk and
    // named by the two variables OpenSSL takes its trust roots from. Made earlier, it would not
    // trust the servers of the HTTPS test.
    HttpPathTest() {
        startSocketLayer();
        trustedCa.writePem(dir.file("ca.pem"));
        std::filesystem::create_directory(dir.file("certs"));
        test::ScopedEnv certFile("SSL_CERT_FILE", dir.file("ca.pem").string());
        test::ScopedEnv certDir("SSL_CERT_DIR", dir.file("certs").string());
        sensor.emplace();
    }

    test::TempDir dir;
    test::TestCertificateAuthority trustedCa{"Vornelstead Test CA"};
    std::optional<SensorLinux> sensor;
};

TEST_F(HttpPathTest, TheRequestLineSendsThePathWithItsQuery) {
    // The server matches the whole target, query included. Had the probe cut the query or decoded
    // %C3%BC, this path would be unknown and the answer a 404.
    test::PathHttpServer server({{"/health?deep=1&who=%C3%BC", kHealthy}});
    const ProbeResult r =
        sensor->probe(web(Protocol::HTTP, "127.0.0.1", server.port(), "/health?deep=1&who=%C3%BC"));
    EXPECT_EQ(r.status, ProbeStatus::Available) << r.details;
    EXPECT_EQ(r.httpStatus, 200);
    // Fatal on a wrong count, as the next line reads element 0.
    ASSERT_EQ(server.requestLines().size(), 1U);
    EXPECT_EQ(server.requestLines()[0], "GET /health?deep=1&who=%C3%BC HTTP/1.1");

    // The default path asks for the root, which this server does not serve.
    const ProbeResult root = sensor->probe(web(Protocol::HTTP, "127.0.0.1", server.port(), "/"));
    // The server did answer, so a 404 is a refusal that keeps its HTTP status, not an error of the
    // probe.
    EXPECT_EQ(root.status, ProbeStatus::Refused);
    EXPECT_EQ(root.httpStatus, 404);
    EXPECT_EQ(root.details, "HTTP 404 Not Found");
}

TEST_F(HttpPathTest, HealthAnsweredWithAndWithoutTheExpectedText) {
    test::PathHttpServer server(
        {{"/health", kHealthy}, {"/maintenance", kMaintenance}, {"/chunked", kChunkedHealthy}});
    const DegradationRule rule(Service("Health", Protocol::HTTP, server.port()));
    const struct {
        const char* path;
        const char* contains;
        Degradation degradation;
        const char* reason;
    } cases[] = {
        {"/health", "\"all ok\"", Degradation::None, ""},
        {"/maintenance", "\"all ok\"", Degradation::TextMissing, "expected text not found"},
        {"/chunked", "\"status\": \"all ok\"", Degradation::None, ""},
        {"/maintenance", "", Degradation::None, ""}, // no text wanted: the status decides
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " for '" + c.contains + "'");
        // Not const: the sensor reports just whether the text was there, and apply below writes
        // the degradation and its reason into the result.
        ProbeResult r = sensor->probe(web(Protocol::HTTP, "127.0.0.1", server.port(), c.path, c.contains));
        EXPECT_EQ(r.status, ProbeStatus::Available) << "a missing text is degraded, never down";
        EXPECT_EQ(r.httpStatus, 200);
        EXPECT_EQ(r.details, "HTTP 200 OK");
        rule.apply(r, 0);
        EXPECT_EQ(r.degradation, c.degradation);
        EXPECT_EQ(r.degradedReason, c.reason);
    }
}

TEST_F(HttpPathTest, HttpsLooksForTheTextThroughTls) {
    TlsTestServer healthy(trustedCa.issue("localhost"), kHealthy);
    // These servers are given one response and no paths, so the same /health brings the
    // maintenance page here.
    TlsTestServer maintenance(trustedCa.issue("localhost"), kMaintenance);
    const ProbeResult found =
        sensor->probe(web(Protocol::HTTPS, "localhost", healthy.port(), "/health", "all ok"));
    EXPECT_EQ(found.status, ProbeStatus::Available) << found.details;
    // Read straight from the result, before a DegradationRule turns it into a degradation.
    EXPECT_FALSE(found.textMissing);
    EXPECT_GT(found.certificateNotAfter, 0);
    const ProbeResult missing =
        sensor->probe(web(Protocol::HTTPS, "localhost", maintenance.port(), "/health", "all ok"));
    EXPECT_EQ(missing.status, ProbeStatus::Available) << missing.details;
    EXPECT_TRUE(missing.textMissing);
}

TEST_F(HttpPathTest, APathThatWouldBreakTheRequestIsNeverSent) {
    test::PathHttpServer server({{"/health", kHealthy}});
    // A space would end the target early in the request line, and a line break would start a
    // header of its own. The last two lack the leading slash a target begins with.
    for (const char* path : {"/a b", "/a\r\nX-Injected: 1", "health", ""}) {
        SCOPED_TRACE(path);
        const ProbeResult r = sensor->probe(web(Protocol::HTTP, "127.0.0.1", server.port(), path));
        EXPECT_EQ(r.status, ProbeStatus::Error);
        EXPECT_EQ(r.details, "HTTP path unusable in a request");
    }
    // The errors alone would not show that nothing went out; the server's empty log does.
    EXPECT_TRUE(server.requestLines().empty());
}

} // namespace
