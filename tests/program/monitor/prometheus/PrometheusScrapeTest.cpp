// A real Prometheus server scrapes two monitors, as one Prometheus watching
// monitors in two places would: a silent service's gauge reads 0 through the
// query API and an alert rule on it fires. Slow: about 15 s.
#include "program/monitor/MonitorFixture.h"
#include "support/HttpClient.h"
#include "support/LoopbackServers.h"

#include <nlohmann/json.hpp>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>

#include <memory>

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using test::MonitorProcess;

// Two monitor processes serve metrics on loopback ports, and a Prometheus child process scrapes
// both; the test reads the outcome back through the Prometheus HTTP API, not from the monitors.
// Ports are picked first because they go into the monitors' arguments and into the configuration
// that must be on disk before Prometheus starts. Queries are percent-encoded into the request
// target, and their JSON answers are polled until a series or an alert state appears, since
// scraping and rule evaluation run on their own clock.
std::string urlEncode(const std::string& text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    // Reading bytes as unsigned matters: a negative char would be undefined for isalnum and would
    // give a negative index into the digit table.
    for (const unsigned char c : text) {
        if (std::isalnum(c) != 0 || c == '_' || c == '-' || c == '.') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            // The high four bits come first, then the low four: '{' is 0x7B, so it becomes %7B.
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// Prometheus started on a free loopback port with its own data folder.
class PrometheusServer {
public:
    // Writes both YAML files before forking, because the child reads them as soon as it starts.
    // The constructor returns without waiting for the server, so callers poll ready() before they
    // query.
    PrometheusServer(const fs::path& folder, const std::vector<std::uint16_t>& targets)
        : port_(test::closedTcpPort()) {
        std::string targetList;
        for (const std::uint16_t t : targets) {
            targetList +=
                (targetList.empty() ? "" : ", ") + std::string("'127.0.0.1:") + std::to_string(t) + "'";
        }
        test::writeFile(folder / "prom.yml", "global: {scrape_interval: 1s, evaluation_interval: 1s}\n"
                                             "rule_files: ['" +
                                                 (folder / "rules.yml").string() +
                                                 "']\n"
                                                 "scrape_configs:\n"
                                                 "  - job_name: vornelstead\n"
                                                 "    static_configs: [{targets: [" +
                                                 targetList + "]}]\n");
        // The alert rule the README suggests, with a short hold for the test.
        test::writeFile(folder / "rules.yml", "groups:\n"
                                              "  - name: vornelstead\n"
                                              "    rules:\n"
                                              "      - alert: ServiceDown\n"
                                              "        expr: vornelstead_probe_success == 0\n"
                                              "        for: 2s\n");
        fs::create_directories(folder / "tsdb");
        pid_ = ::fork();
        if (pid_ == 0) {
            // The strings are named variables so that the pointers from c_str() are still valid
            // when execlp reads them.
            const std::string config = "--config.file=" + (folder / "prom.yml").string();
            const std::string storage = "--storage.tsdb.path=" + (folder / "tsdb").string();
            const std::string listen = "--web.listen-address=127.0.0.1:" + std::to_string(port_);
            const std::string log = (folder / "prometheus.log").string();
            // Without its log the server still runs; the test reads its API.
            [[maybe_unused]] const std::FILE* out = std::freopen(log.c_str(), "w", stdout);
            // Append mode keeps this second opening from emptying the log that standard output has
            // just opened.
            [[maybe_unused]] const std::FILE* err = std::freopen(log.c_str(), "a", stderr);
            ::execlp("prometheus", "prometheus", config.c_str(), storage.c_str(), listen.c_str(),
                     static_cast<char*>(nullptr));
            ::_exit(127);
        }
    }
    // Waiting after the kill reaps the child, so no zombie is left behind and the process has
    // ended before the test's folders go.
    ~PrometheusServer() {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    // A copy would hold the same process id, and its destructor would kill and reap the server a
    // second time.
    PrometheusServer(const PrometheusServer&) = delete;
    PrometheusServer& operator=(const PrometheusServer&) = delete;

    bool ready() const { return test::httpGet(port_, "/-/ready").has_value(); }
    nlohmann::json get(const std::string& target) const {
        const auto body = test::httpGet(port_, target);
        // Parsing with exceptions off turns malformed text into a discarded value, and no answer
        // gives null. Neither is an object, which is what callers check before they look inside.
        return body ? nlohmann::json::parse(*body, nullptr, false) : nlohmann::json();
    }
    // The result vector of an instant query.
    nlohmann::json query(const std::string& expression) const {
        const nlohmann::json answer = get("/api/v1/query?query=" + urlEncode(expression));
        // An empty array for an unusable answer has size 0, so a polling caller simply tries
        // again.
        return answer.is_object() ? answer["data"]["result"] : nlohmann::json::array();
    }

private:
    std::uint16_t port_;
    pid_t pid_ = -1;
};

class PrometheusScrapeTest : public test::MonitorFixture {};

TEST_F(PrometheusScrapeTest, TwoMonitorsFeedOnePrometheusAndASilentServiceFiresTheAlert) {
    ASSERT_EQ(std::system("command -v prometheus > /dev/null"), 0)
        << "the prometheus package is not installed";
    // Monitor one, in its own folders: a web server that answers.
    test::TcpListener web("127.0.0.2");
    // Monitor two: a UDP service that never answers, its probe a Timeout.
    test::UdpResponder silent(test::UdpResponder::Mode::Silent, "127.0.0.3");

    importTargets({target("127.0.0.2", {Service("Web", Protocol::TCP, web.port())}, "Site A")});
    const std::uint16_t portA = test::closedTcpPort();
    auto monitorA = start({"--metrics-listen", "127.0.0.1:" + std::to_string(portA)});

    // The second monitor needs a data folder of its own, because a monitor refuses to run on a
    // database that another one already holds.
    const fs::path dataB = dir.path() / "site-b";
    const fs::path catalogueB = dir.path() / "b.json";
    saveConfiguration(catalogueB.string(), {},
                      {target("127.0.0.3", {Service("Sync", Protocol::UDP, silent.port())}, "Site B")});
    ASSERT_EQ(run({"--data-dir", dataB.string(), "--import", catalogueB.string()}).exitCode, 0);
    const std::uint16_t portB = test::closedTcpPort();
    auto monitorB =
        start({"--data-dir", dataB.string(), "--metrics-listen", "127.0.0.1:" + std::to_string(portB)});

    const fs::path promFolder = dir.path() / "prometheus";
    fs::create_directories(promFolder);
    // Declared after both monitors, so it is destroyed first and stops scraping before they go
    // away.
    PrometheusServer prometheus(promFolder, {portA, portB});
    ASSERT_TRUE(test::waitUntil([&] { return prometheus.ready(); }, 30s))
        << test::readFile(promFolder / "prometheus.log");

    // Each monitor is its own scrape target, told apart by `instance`.
    nlohmann::json down;
    // The result is empty until Prometheus has scraped the series. Exactly one match also shows
    // that only one of the two monitors reports this service.
    ASSERT_TRUE(test::waitUntil(
        [&] {
            down = prometheus.query("vornelstead_probe_success{service=\"Sync\"}");
            return down.size() == 1;
        },
        30s))
        << monitorB->err();
    // Prometheus returns a sample as a pair of timestamp and value, with the value as a string,
    // hence "0" in quotes.
    EXPECT_EQ(down[0]["value"][1], "0");
    // Prometheus derives this label from the scraped address, so the port tells which monitor the
    // sample came from.
    EXPECT_EQ(down[0]["metric"]["instance"], "127.0.0.1:" + std::to_string(portB));
    EXPECT_EQ(down[0]["metric"]["host"], "127.0.0.3");
    EXPECT_EQ(down[0]["metric"]["group"], "Site B");
    nlohmann::json up;
    ASSERT_TRUE(test::waitUntil(
        [&] {
            up = prometheus.query("vornelstead_probe_success{service=\"Web\"}");
            return up.size() == 1;
        },
        30s))
        << monitorA->err();
    EXPECT_EQ(up[0]["value"][1], "1");
    EXPECT_EQ(up[0]["metric"]["instance"], "127.0.0.1:" + std::to_string(portA));

    std::string state;
    // The alert is first pending and fires once the expression has held for the rule's 2 seconds,
    // so the loop polls past the pending answers.
    EXPECT_TRUE(test::waitUntil(
        [&] {
            const nlohmann::json alerts = prometheus.get("/api/v1/alerts");
            if (!alerts.is_object()) {
                return false;
            }
            for (const auto& alert : alerts["data"]["alerts"]) {
                if (alert["labels"]["service"] == "Sync") {
                    // Kept outside the lambda so that a timeout can report the last state seen; it
                    // stays empty if the alert never appeared.
                    state = alert["state"];
                }
                // The answering service never alerts.
                EXPECT_NE(alert["labels"]["service"], "Web");
            }
            return state == "firing";
        },
        30s))
        << "last state: " << state;
}

} // namespace
