/*
 * Feeds a MetricsBoard results, uptimes and pass times, then compares the exposition text it
 * renders, line by line. Tests that feed results or uptimes call setCatalogue first, because the
 * board drops results of services it does not hold. The state series follow the result with the
 * newest scannedAt, while the counters add up recorded results whatever their age, and seeded ones
 * are not counted. The text is built at each exposition() call, so a test can feed, read and feed
 * again on the same board. The last test hands a whole text to promtool.
 */
#include "metrics/MetricsBoard.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace {

Target host(const std::string& name, const std::string& group, std::vector<Service> services) {
    Target t;
    t.hostname = name;
    t.group = group;
    t.services = std::move(services);
    return t;
}

// Fills in just the fields that the tests share; loss, certificate, web status and degradation
// keep their defaults unless a test sets them afterwards. A latency of -1 stands for no measured
// time.
ScanResult result(const std::string& hostname, const std::string& service, ProbeStatus status,
                  std::int64_t latency, std::int64_t at) {
    ScanResult r;
    r.hostname = hostname;
    r.serviceName = service;
    r.status = status;
    r.latencyUs = latency;
    r.scannedAt = at;
    return r;
}

class MetricsBoardTest : public ::testing::Test {
protected:
    std::string exposition() const { return board->exposition().text(); }

    // googletest builds a new fixture object for each test, so no test sees the figures of another
    // one.
    std::shared_ptr<MetricsBoard> board = std::make_shared<MetricsBoard>();
};

// Matches a whole line, not a part of one: looking for "x 1" does not find "x 10". The line feed
// put in front lets the very first line match too, and the one behind means that the text's last
// line must end in a line feed.
bool has(const std::string& text, const std::string& line) {
    return ("\n" + text).find("\n" + line + "\n") != std::string::npos;
}

TEST_F(MetricsBoardTest, CountsEveryOutcomeAndShowsTheNewestPassesResult) {
    board->setCatalogue({host("web.test", "Office", {Service("HTTP", Protocol::HTTP, 80)})});
    // The order within the batch does not decide what is shown. The refused result comes after the
    // timeout but carries 990 against 1060, so the timeout stays the shown one, while all three
    // outcomes are counted.
    board->record({result("web.test", "HTTP", ProbeStatus::Available, 12'345, 1000),
                   result("web.test", "HTTP", ProbeStatus::Timeout, -1, 1060),
                   // A late result of an older pass is counted but not shown.
                   result("web.test", "HTTP", ProbeStatus::Refused, 3, 990),
                   // Results of services the board does not hold are dropped.
                   result("gone.test", "HTTP", ProbeStatus::Available, 1, 1000)});

    const std::string text = exposition();
    // The closing brace is left off on purpose, so that a check can either close the label set or
    // append the outcome label first.
    const std::string labels = R"({host="web.test",group="Office",service="HTTP",protocol="HTTP",port="80")";
    EXPECT_TRUE(has(text, "vornelstead_probe_success" + labels + "} 0")) << text;
    // The timeout measured nothing: the series keeps the last measured time, to the microsecond.
    EXPECT_TRUE(has(text, "vornelstead_probe_duration_seconds" + labels + "} 0.012345")) << text;
    EXPECT_EQ(text.find("NaN"), std::string::npos) << text;
    EXPECT_TRUE(has(text, "vornelstead_probe_timestamp_seconds" + labels + "} 1060")) << text;
    EXPECT_TRUE(has(text, "vornelstead_probes_total" + labels + ",outcome=\"available\"} 1")) << text;
    EXPECT_TRUE(has(text, "vornelstead_probes_total" + labels + ",outcome=\"timeout\"} 1")) << text;
    EXPECT_TRUE(has(text, "vornelstead_probes_total" + labels + ",outcome=\"refused\"} 1")) << text;
    // An outcome that has not occurred still has its series, at 0.
    EXPECT_TRUE(has(text, "vornelstead_probes_total" + labels + ",outcome=\"error\"} 0")) << text;
    EXPECT_EQ(text.find("gone.test"), std::string::npos) << text;

    // A newer result shows at the next scrape: nothing of the earlier text is kept.
    board->record({result("web.test", "HTTP", ProbeStatus::Available, 7000, 1120)});
    const std::string next = exposition();
    // The newest result now succeeded, so the gauge turns to 1 and 7000 microseconds read as 0.007
    // seconds. The available counter goes from 1 to 2, since the earlier results still count.
    EXPECT_TRUE(has(next, "vornelstead_probe_success" + labels + "} 1")) << next;
    EXPECT_TRUE(has(next, "vornelstead_probe_duration_seconds" + labels + "} 0.007")) << next;
    EXPECT_TRUE(has(next, "vornelstead_probes_total" + labels + ",outcome=\"available\"} 2")) << next;
}

TEST_F(MetricsBoardTest, SeededResultsAreShownButNotCountedUnlessOlderThanTheShownOne) {
    board->setCatalogue({host("a.test", "", {Service("Ping", Protocol::ICMP, 0)})});
    // Seeding gives the board a state to show before any pass has run. The counter stays at 0,
    // because it counts what was recorded, not what was read back.
    board->seedLatest({result("a.test", "Ping", ProbeStatus::Timeout, -1, 500)});
    const std::string labels = R"({host="a.test",group="",service="Ping",protocol="ICMP",port="0")";
    std::string text = exposition();
    EXPECT_TRUE(has(text, "vornelstead_probe_success" + labels + "} 0")) << text;
    EXPECT_TRUE(has(text, "vornelstead_probes_total" + labels + ",outcome=\"timeout\"} 0")) << text;
    // No response time measured yet: no duration series rather than NaN.
    EXPECT_FALSE(has(text, "vornelstead_probe_duration_seconds" + labels)) << text;

    // Recorded at 600, so the seed of 500 that follows is older and must change neither the
    // success gauge nor the timestamp.
    board->record({result("a.test", "Ping", ProbeStatus::Available, 2, 600)});
    // A reload reads the store's newest, which may lag behind the board's.
    board->seedLatest({result("a.test", "Ping", ProbeStatus::Timeout, -1, 500)});
    text = exposition();
    EXPECT_TRUE(has(text, "vornelstead_probe_success" + labels + "} 1")) << text;
    EXPECT_TRUE(has(text, "vornelstead_probe_timestamp_seconds" + labels + "} 600")) << text;
}

TEST_F(MetricsBoardTest, ACatalogueChangeKeepsTheFiguresOfTheServicesThatStay) {
    const Service web("Web", Protocol::TCP, 443);
    // Both hosts have a service of the same name, so figures have to be kept by host and service
    // together.
    board->setCatalogue({host("a.test", "", {web}), host("b.test", "", {web})});
    board->record({result("a.test", "Web", ProbeStatus::Available, 5, 100),
                   result("b.test", "Web", ProbeStatus::Available, 5, 100)});
    // b goes, a moves to a group, c comes; a second "a.test" is left out.
    board->setCatalogue({host("c.test", "", {web}), host("a.test", "Lab", {web}), host("a.test", "", {web})});
    const std::string text = exposition();
    // The group is now Lab, yet the result and the count from before are still there: the group is
    // a label of the series, not part of what identifies the service.
    const std::string a = R"({host="a.test",group="Lab",service="Web",protocol="TCP",port="443")";
    EXPECT_TRUE(has(text, "vornelstead_probe_success" + a + "} 1")) << text;
    EXPECT_TRUE(has(text, "vornelstead_probes_total" + a + ",outcome=\"available\"} 1")) << text;
    // Of two entries with the same hostname the first one wins. A second set of series for that
    // host would show here with an empty group.
    EXPECT_EQ(text.find(R"(host="a.test",group="")"), std::string::npos) << text;
    EXPECT_EQ(text.find("b.test"), std::string::npos) << text;
    // A service with no result yet has counters but no state.
    EXPECT_EQ(text.find("vornelstead_probe_success{host=\"c.test\""), std::string::npos) << text;
    EXPECT_TRUE(has(
        text,
        R"(vornelstead_probes_total{host="c.test",group="",service="Web",protocol="TCP",port="443",outcome="available"} 0)"))
        << text;
    // Catalogue order: c before a.
    EXPECT_LT(text.find("vornelstead_probes_total{host=\"c.test\""),
              text.find("vornelstead_probes_total{host=\"a.test\""));

    // A host that left and comes back starts without its old result.
    board->setCatalogue({host("b.test", "", {web})});
    // b.test had a result at 100 before it was left out of the catalogue. Dropping a host also
    // drops its state, so its return shows no success series until something new is recorded.
    EXPECT_EQ(exposition().find("vornelstead_probe_success{host=\"b.test\""), std::string::npos);
}

TEST_F(MetricsBoardTest, UptimeIsARatioPerWindowAndAbsentWithoutProbes) {
    board->setCatalogue({host("a.test", "G", {}), host("b.test", "G", {})});
    // The first map holds the 24h figures and the second the 7d ones, both in percent; the series
    // are ratios, so 75.0 becomes 0.75. b.test is not in the first map and gets no 24h series,
    // rather than a 0 that would read as an outage.
    board->setUptime({{"a.test", 75.0}}, {{"a.test", 50.0}, {"b.test", 100.0}});
    const std::string text = exposition();
    EXPECT_TRUE(has(text, R"(vornelstead_host_uptime_ratio{host="a.test",group="G",window="24h"} 0.75)"))
        << text;
    EXPECT_TRUE(has(text, R"(vornelstead_host_uptime_ratio{host="a.test",group="G",window="7d"} 0.5)"))
        << text;
    EXPECT_TRUE(has(text, R"(vornelstead_host_uptime_ratio{host="b.test",group="G",window="7d"} 1)")) << text;
    EXPECT_EQ(text.find(R"(vornelstead_host_uptime_ratio{host="b.test",group="G",window="24h"})"),
              std::string::npos)
        << text;
}

TEST_F(MetricsBoardTest, SchedulerFiguresComeFromThePassesAndTheInFlightSource) {
    std::size_t inFlight = 7;
    // The lambda refers to a local variable while the fixture's board lives on past the test body,
    // so the board must not be asked for its text once this test has returned.
    board->setInFlightSource([&] { return inFlight; });
    std::string text = exposition();
    // Anchored at the line start and ended by a space, so that the search finds a sample line and
    // not a comment line that mentions the name.
    EXPECT_EQ(("\n" + text).find("\nvornelstead_scan_pass_duration_seconds "), std::string::npos)
        << "no sample before the first pass: " << text;
    board->passCompleted(2.5);
    text = exposition();
    EXPECT_TRUE(has(text, "vornelstead_scan_probes_in_flight 7")) << text;
    EXPECT_TRUE(has(text, "vornelstead_scan_pass_duration_seconds 2.5")) << text;
    EXPECT_TRUE(has(text, "vornelstead_scan_passes_completed_total 1")) << text;
    // The macro must be a string literal, because it is joined to its neighbours by literal
    // concatenation.
    EXPECT_TRUE(has(text, "vornelstead_build_info{version=\"" VORNELSTEAD_VERSION "\"} 1")) << text;
    // The probes in flight are read at every scrape, with or without a change.
    inFlight = 0;
    EXPECT_TRUE(has(exposition(), "vornelstead_scan_probes_in_flight 0"));
}

// Names a user typed go into label values with quotes, backslashes and line
// feeds escaped, and promtool reads the result.
// Loss, the degraded flag, the certificate's expiry and the web status, as the probing exporters
// name them: the newest result's, the expiry kept through a failed handshake.
TEST_F(MetricsBoardTest, LossDegradationCertificateAndStatusOfTheNewestResult) {
    board->setCatalogue({host("gw", "",
                              {Service("Ping", Protocol::ICMP, 0), Service("Site", Protocol::HTTPS, 443),
                               Service("SSH", Protocol::TCP, 22)})});
    ScanResult ping = result("gw", "Ping", ProbeStatus::Available, 900, 1000);
    // Given in percent and exposed as a ratio: 40 becomes 0.4.
    ping.lossPercent = 40;
    ping.degradation = Degradation::Loss;
    ping.degradedReason = "loss 40 %";
    ScanResult site = result("gw", "Site", ProbeStatus::Available, 2000, 1000);
    site.httpStatus = 200;
    site.certificateNotAfter = 1'800'000'000;
    site.degradation = Degradation::CertificateExpiring;
    board->record({ping, site, result("gw", "SSH", ProbeStatus::Available, 300, 1000)});
    // These label sets are closed, unlike those of the tests above, because no outcome label is
    // appended to them here.
    const std::string ping_ = R"({host="gw",group="",service="Ping",protocol="ICMP",port="0"})";
    const std::string site_ = R"({host="gw",group="",service="Site",protocol="HTTPS",port="443"})";
    const std::string ssh_ = R"({host="gw",group="",service="SSH",protocol="TCP",port="22"})";
    std::string text = exposition();
    EXPECT_TRUE(has(text, "vornelstead_probe_packet_loss_ratio" + ping_ + " 0.4")) << text;
    EXPECT_EQ(text.find("vornelstead_probe_packet_loss_ratio" + site_), std::string::npos) << "ICMP only";
    // A service can be available and degraded at once: Ping loses echoes and Site has a
    // certificate about to expire, and both were recorded as Available.
    EXPECT_TRUE(has(text, "vornelstead_probe_degraded" + ping_ + " 1")) << text;
    EXPECT_TRUE(has(text, "vornelstead_probe_degraded" + site_ + " 1")) << text;
    EXPECT_TRUE(has(text, "vornelstead_probe_degraded" + ssh_ + " 0")) << text;
    EXPECT_TRUE(has(text, "vornelstead_tls_earliest_cert_expiry_timestamp_seconds" + site_ + " 1800000000"))
        << text;
    EXPECT_EQ(text.find("vornelstead_tls_earliest_cert_expiry_timestamp_seconds" + ssh_), std::string::npos);
    EXPECT_TRUE(has(text, "vornelstead_probe_http_status_code" + site_ + " 200")) << text;
    EXPECT_EQ(text.find("vornelstead_probe_http_status_code" + ssh_), std::string::npos)
        << "web services only";

    // Every echo lost; the web server stops answering: no status, the expiry stays.
    ping = result("gw", "Ping", ProbeStatus::Timeout, -1, 1060);
    // The line above replaced the whole result, so the degradation and its reason from the first
    // round are gone and only the loss is set again.
    ping.lossPercent = 100;
    board->record({ping, result("gw", "Site", ProbeStatus::Timeout, -1, 1060)});
    text = exposition();
    EXPECT_TRUE(has(text, "vornelstead_probe_packet_loss_ratio" + ping_ + " 1")) << text;
    EXPECT_TRUE(has(text, "vornelstead_probe_degraded" + ping_ + " 0")) << "a failure is not degraded";
    // The web service keeps its status series, at 0 for no answer, whereas SSH has none at all.
    // The expiry is treated differently: the new result brings none, so the last known one stays.
    EXPECT_TRUE(has(text, "vornelstead_probe_http_status_code" + site_ + " 0")) << text;
    EXPECT_TRUE(has(text, "vornelstead_tls_earliest_cert_expiry_timestamp_seconds" + site_ + " 1800000000"))
        << text;
}

TEST_F(MetricsBoardTest, LabelValuesAreEscapedAndTheTextPassesPromtool) {
    // The names hold a quote, a backslash, a real line feed and letters outside ASCII, which are
    // the characters a label value can go wrong on.
    board->setCatalogue(
        {host("odd\"name", "Back\\slash\nLine", {Service("Web \"main\"", Protocol::HTTPS, 8443)}),
         host("plain.test", "Ünïcode", {Service("Ping", Protocol::ICMP, 0)})});
    ScanResult lossy = result("plain.test", "Ping", ProbeStatus::Available, 1, 10);
    lossy.lossPercent = 33;
    lossy.degradation = Degradation::Loss;
    // A failed probe that still brought a status and an expiry, so the text given to promtool has
    // those series beside a success of 0.
    ScanResult web = result("odd\"name", "Web \"main\"", ProbeStatus::Error, -1, 10);
    web.httpStatus = 503;
    web.certificateNotAfter = 1'800'000'000;
    board->record({web, lossy});
    board->setUptime({{"plain.test", 100.0}}, {{"plain.test", 99.25}});
    board->passCompleted(0.25);
    const std::string text = exposition();
    // In the raw string \n is a backslash and an n, two characters, while the group name above
    // holds a real line feed. An unescaped one would split the sample over two lines.
    EXPECT_TRUE(has(
        text,
        R"(vornelstead_probe_success{host="odd\"name",group="Back\\slash\nLine",service="Web \"main\"",protocol="HTTPS",port="8443"} 0)"))
        << text;

    const test::TempDir dir;
    test::writeFile(dir.path() / "exposition.txt", text);
    // promtool reads the text from standard input, and both its output streams go to a file that
    // is printed on failure. It has to be on the PATH: the shell returns a nonzero status when it
    // cannot find a command, and the test then fails.
    const std::string promtool = "promtool check metrics < " + (dir.path() / "exposition.txt").string() +
                                 " > " + (dir.path() / "promtool.txt").string() + " 2>&1";
    EXPECT_EQ(std::system(promtool.c_str()), 0) << test::readFile(dir.path() / "promtool.txt") << text;
}

} // namespace
