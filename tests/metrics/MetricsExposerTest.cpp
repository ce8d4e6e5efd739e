// The exposer on loopback, asked as Prometheus and as other clients ask.
#include "metrics/MetricsExposer.h"
#include "metrics/ListenAddress.h"
#include "metrics/MetricsBoard.h"
#include "support/HttpClient.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace {

// The whole response to one request (the exposer closes the connection).
std::string request(std::uint16_t port, const std::string& method, const std::string& path) {
    // The request offers gzip on purpose: the first test then checks that the exposer still
    // answers with plain text of the announced length.
    return test::httpRequest(port, method, path, "Accept-Encoding: gzip\r\n");
}

std::string bodyOf(const std::string& response) {
    // The headers end at the first blank line, and its four characters are skipped. Without one
    // the result is "", the same as for an empty body.
    const std::size_t end = response.find("\r\n\r\n");
    return end == std::string::npos ? "" : response.substr(end + 4);
}

std::shared_ptr<MetricsBoard> boardWithOneResult() {
    auto board = std::make_shared<MetricsBoard>();
    // The result recorded below carries only the host and service names. The group, protocol and
    // port labels that the first test expects are set on this target alone, so the two names must
    // match on both sides.
    Target target;
    target.hostname = "db.test";
    target.group = "Lab";
    target.services = {Service("SQL", Protocol::TCP, 5432)};
    board->setCatalogue({target});
    ScanResult result;
    result.hostname = "db.test";
    result.serviceName = "SQL";
    result.status = ProbeStatus::Available;
    result.latencyUs = 3;
    result.scannedAt = 1000;
    board->record({result});
    return board;
}

TEST(MetricsExposerTest, ServesTheBoardsTextOnMetricsOnly) {
    const auto board = boardWithOneResult();
    // Port 0 lets the system pick a free port, so the test cannot collide with another listener.
    // The real port is known as soon as the constructor returns, and the URL must show it instead
    // of 0.
    const MetricsExposer exposer(parseListenAddress("127.0.0.1:0"), board);
    ASSERT_NE(exposer.port(), 0);
    EXPECT_EQ(exposer.url(), "http://127.0.0.1:" + std::to_string(exposer.port()) + "/metrics");

    const std::string response = request(exposer.port(), "GET", "/metrics");
    // rfind with position 0 is a prefix test: it yields 0 only if the response starts with this
    // status.
    ASSERT_EQ(response.rfind("HTTP/1.1 200", 0), 0u) << response;
    EXPECT_NE(response.find("Content-Type: text/plain; version=0.0.4"), std::string::npos) << response;
    // Comparing with a fresh exposition works because nothing is recorded on the board between the
    // request and this call.
    const std::string expected = board->exposition().text();
    EXPECT_NE(response.find("Content-Length: " + std::to_string(expected.size()) + "\r\n"), std::string::npos)
        << response;
    // Served as text even when the client would take gzip.
    EXPECT_EQ(bodyOf(response), expected);
    EXPECT_NE(
        expected.find(
            R"(vornelstead_probe_success{host="db.test",group="Lab",service="SQL",protocol="TCP",port="5432"} 1)"),
        std::string::npos);

    const std::string head = request(exposer.port(), "HEAD", "/metrics");
    EXPECT_EQ(head.rfind("HTTP/1.1 200", 0), 0u) << head;
    EXPECT_EQ(bodyOf(head), "");
    EXPECT_EQ(request(exposer.port(), "POST", "/metrics").rfind("HTTP/1.1 405", 0), 0u);
    EXPECT_EQ(request(exposer.port(), "GET", "/other").rfind("HTTP/1.1 404", 0), 0u);
}

TEST(MetricsExposerTest, TwoExposersServeTheirOwnBoardsAndATakenPortIsRefused) {
    const auto first = boardWithOneResult();
    // This board has no catalogue and no results, so "db.test" in its answer could only come from
    // the other exposer's board.
    const auto second = std::make_shared<MetricsBoard>();
    const MetricsExposer a(parseListenAddress("127.0.0.1:0"), first);
    const MetricsExposer b(parseListenAddress("127.0.0.1:0"), second);
    EXPECT_NE(bodyOf(request(a.port(), "GET", "/metrics")).find("db.test"), std::string::npos);
    EXPECT_EQ(bodyOf(request(b.port(), "GET", "/metrics")).find("db.test"), std::string::npos);

    try {
        // The first exposer still holds this port, so the constructor itself has to throw; the
        // message names the address and port that could not be bound.
        const MetricsExposer taken(parseListenAddress("127.0.0.1:" + std::to_string(a.port())), second);
        ADD_FAILURE() << "a taken port was bound";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("Cannot serve metrics on 127.0.0.1:" + std::to_string(a.port())),
                  std::string::npos)
            << e.what();
    }
    // The refused exposer leaves the first one serving its own board.
    EXPECT_NE(bodyOf(request(a.port(), "GET", "/metrics")).find("db.test"), std::string::npos);
}

} // namespace
