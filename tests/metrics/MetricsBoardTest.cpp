#include "metrics/MetricsBoard.h"
#include "metrics/MetricsCollectable.h"

#include <gtest/gtest.h>

#include <prometheus/text_serializer.h>

#include <cmath>
#include <memory>

namespace {

Target host(const std::string& name, const std::string& group, std::vector<Service> services) {
    Target t;
    t.hostname = name;
    t.group = group;
    t.services = std::move(services);
    return t;
}

ScanResult result(const std::string& hostname, const std::string& service, ProbeStatus status,
                  std::int64_t latency, std::int64_t at) {
    ScanResult r;
    r.hostname = hostname;
    r.serviceName = service;
    r.status = status;
    r.latencyMs = latency;
    r.scannedAt = at;
    return r;
}

class MetricsBoardTest : public ::testing::Test {
protected:
    std::string exposition() const {
        return prometheus::TextSerializer().Serialize(MetricsCollectable(board).Collect());
    }
    const MetricsBoard::ServiceFigures& figures(std::size_t index) const {
        static MetricsBoard::ServiceFigures copy;
        board->read([&](const MetricsBoard::Contents& c) { copy = c.services.at(index); });
        return copy;
    }

    std::shared_ptr<MetricsBoard> board = std::make_shared<MetricsBoard>();
};

TEST_F(MetricsBoardTest, CountsEveryOutcomeAndShowsTheNewestPassesResult) {
    board->setCatalogue({host("web.test", "Office", {Service("HTTP", Protocol::HTTP, 80)})});
    board->record({result("web.test", "HTTP", ProbeStatus::Available, 12, 1000),
                   result("web.test", "HTTP", ProbeStatus::Timeout, -1, 1060),
                   // A late result of an older pass is counted but not shown.
                   result("web.test", "HTTP", ProbeStatus::Refused, 3, 990),
                   // Results of services the board does not hold are dropped.
                   result("gone.test", "HTTP", ProbeStatus::Available, 1, 1000)});
    const auto& f = figures(0);
    EXPECT_EQ(f.status, ProbeStatus::Timeout);
    EXPECT_EQ(f.scannedAt, 1060);
    EXPECT_EQ(f.outcomes, (std::array<std::uint64_t, 4>{1, 1, 1, 0}));

    const std::string text = exposition();
    const std::string labels = R"({host="web.test",group="Office",service="HTTP",protocol="HTTP",port="80")";
    EXPECT_NE(text.find("vornelstead_probe_success" + labels + "} 0\n"), std::string::npos) << text;
    EXPECT_NE(text.find("vornelstead_probe_duration_seconds" + labels + "} Nan\n"), std::string::npos)
        << text;
    EXPECT_NE(text.find("vornelstead_probe_timestamp_seconds" + labels + "} 1060\n"), std::string::npos)
        << text;
    EXPECT_NE(text.find("vornelstead_probes_total" + labels + ",outcome=\"timeout\"} 1\n"), std::string::npos)
        << text;
    EXPECT_NE(text.find("vornelstead_probes_total" + labels + ",outcome=\"error\"} 0\n"), std::string::npos)
        << text;
}

TEST_F(MetricsBoardTest, ACatalogueChangeKeepsTheFiguresOfTheServicesThatStay) {
    const Service web("Web", Protocol::TCP, 443);
    board->setCatalogue({host("a.test", "", {web}), host("b.test", "", {web})});
    board->record({result("a.test", "Web", ProbeStatus::Available, 5, 100)});
    // b goes, a moves to a group, c comes; a second "a.test" is left out.
    board->setCatalogue({host("c.test", "", {web}), host("a.test", "Lab", {web}), host("a.test", "", {web})});
    board->read([](const MetricsBoard::Contents& c) {
        ASSERT_EQ(c.services.size(), 2u);
        EXPECT_EQ(c.services[0].hostname, "c.test");
        EXPECT_FALSE(c.services[0].hasResult);
        EXPECT_EQ(c.services[1].hostname, "a.test");
        EXPECT_EQ(c.services[1].group, "Lab");
        EXPECT_TRUE(c.services[1].hasResult);
        EXPECT_EQ(c.services[1].outcomes[0], 1u);
    });
    // A service with no result yet has counters but no state.
    const std::string text = exposition();
    EXPECT_EQ(text.find("vornelstead_probe_success{host=\"c.test\""), std::string::npos) << text;
    EXPECT_NE(text.find("vornelstead_probes_total{host=\"c.test\""), std::string::npos) << text;
}

TEST_F(MetricsBoardTest, UptimeIsARatioPerWindowAndAbsentWithoutProbes) {
    board->setCatalogue({host("a.test", "G", {}), host("b.test", "G", {})});
    board->setUptime({{"a.test", 75.0}}, {{"a.test", 50.0}, {"b.test", 100.0}});
    const std::string text = exposition();
    EXPECT_NE(text.find(R"(vornelstead_host_uptime_ratio{host="a.test",group="G",window="24h"} 0.75)"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find(R"(vornelstead_host_uptime_ratio{host="b.test",group="G",window="7d"} 1)"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find(R"(vornelstead_host_uptime_ratio{host="b.test",group="G",window="24h"})"),
              std::string::npos)
        << text;
}

TEST_F(MetricsBoardTest, SchedulerFiguresComeFromThePassesAndTheInFlightSource) {
    std::size_t inFlight = 7;
    board->setInFlightSource([&] { return inFlight; });
    board->passCompleted(2.5);
    const std::string text = exposition();
    EXPECT_NE(text.find("vornelstead_scan_probes_in_flight 7\n"), std::string::npos) << text;
    EXPECT_NE(text.find("vornelstead_scan_pass_duration_seconds 2.5\n"), std::string::npos) << text;
    EXPECT_NE(text.find("vornelstead_scan_passes_completed_total 1\n"), std::string::npos) << text;
    EXPECT_NE(text.find("vornelstead_build_info{version=\"" VORNELSTEAD_VERSION "\"} 1\n"), std::string::npos)
        << text;
}

} // namespace
