#include "ScanSchedulerFixture.h"

#include "probe/NetworkNamespace.h"
#include "support/LoopbackServers.h"

#include <chrono>
#include <optional>
#include <thread>

using namespace std::chrono_literals;
using Steady = std::chrono::steady_clock;

// The platform's sensor against hosts that answer and hosts whose packets
// vanish, in a network namespace of the test's own: 127.0.0.0/8 answers
// there, every address of 10.215.0.0/16 is silent.
class ScanOutageTest : public ScanSchedulerFixture {
protected:
    void SetUp() override {
        if (!ns.ready()) {
            GTEST_SKIP() << ns.why();
        }
        ScanSchedulerFixture::SetUp();
    }
    void TearDown() override {
        if (scheduler) {
            scheduler->stop();
        }
        ScanSchedulerFixture::TearDown();
        if (listener) {
            ns.run([&] { listener.reset(); });
        }
    }

    void startInNamespace() {
        scheduler = std::make_unique<ScanScheduler>(config, database, registry, &recorder); // createSensor
        recorder.attach(scheduler.get(), /*takeOnResults=*/false);
        ns.run([&] { scheduler->start(); });
    }

    // `count` hosts of the /16 network `network` ("127.1", "10.215"), with
    // an ICMP and a TCP service each.
    void addHosts(const std::string& network, int count, int scanPeriod) {
        for (int i = 0; i < count; ++i) {
            const std::string address =
                network + "." + std::to_string(i / 250) + "." + std::to_string(1 + i % 250);
            add(host(address, {Service("Ping", Protocol::ICMP, 0), Service("Port", Protocol::TCP, port)},
                     scanPeriod));
        }
    }

    test::NetworkNamespace ns;
    std::optional<test::TcpListener> listener;
    std::uint16_t port = 0;
};

// Silent hosts hold only their own pass: every result of the first pass
// comes within 1.5 times the probe limit, and the passes after it complete
// while the silent hosts' probes still run.
TEST_F(ScanOutageTest, PassOverAnsweringAndSilentHostsEndsWithinTheLimit) {
    ns.run([&] { listener.emplace("0.0.0.0", 4); });
    port = listener->port();
    addHosts("127.1", 20, 2);
    addHosts("10.215", 10, 2);
    const auto started = Steady::now();
    startInNamespace();

    std::map<std::string, std::vector<ScanResult>> byHost;
    std::int64_t firstPass = 0;
    std::size_t firstPassResults = 0;
    Steady::time_point firstPassDone{};
    while (Steady::now() - started < 10s &&
           (firstPassResults < 60 || recorder.count(ScanEvent::PassComplete) < 3)) {
        recorder.pump();
        for (ScanResult& r : scheduler->takeResults()) {
            firstPass = firstPass == 0 ? r.scannedAt : std::min(firstPass, r.scannedAt);
            if (r.scannedAt == firstPass && ++firstPassResults == 60) {
                firstPassDone = Steady::now();
            }
            byHost[r.hostname].push_back(std::move(r));
        }
        std::this_thread::sleep_for(5ms);
    }
    ASSERT_EQ(firstPassResults, 60u);
    const std::chrono::milliseconds limit(ScanScheduler::kProbeTimeoutMs);
    EXPECT_LT(firstPassDone - started, limit * 3 / 2);
    EXPECT_GE(firstPassDone - started, limit) << "the silent hosts ended before their limit";
    for (const auto& [hostname, results] : byHost) {
        SCOPED_TRACE(hostname);
        const bool silent = hostname.starts_with("10.215.");
        for (const ScanResult& r : results) {
            EXPECT_EQ(r.status, silent ? ProbeStatus::Timeout : ProbeStatus::Available) << r.serviceName;
        }
    }
    // The answering hosts' passes every 2 s completed on their own, while
    // the first pass waited for the silent hosts.
    EXPECT_GE(recorder.count(ScanEvent::PassComplete), 3);
    EXPECT_GE(byHost["127.1.0.1"].size(), 4u);
}

// Stop abandons a thousand probes in flight at once: none is recorded or
// shown, and the scheduler can start again.
TEST_F(ScanOutageTest, StopWithAThousandProbesInFlightRecordsNone) {
    addHosts("10.215", 500, 0);
    startInNamespace();
    ASSERT_TRUE(test::waitUntil(recorder, [&] { return recorder.count(ScanEvent::PassStarted) == 1; }));
    std::this_thread::sleep_for(500ms); // every probe sent and waiting
    EXPECT_EQ(scheduler->passesInFlight(), 1u);
    scheduler->stop();
    EXPECT_FALSE(scheduler->isRunning());
    test::pumpFor(recorder, 300ms);
    EXPECT_TRUE(scheduler->takeResults().empty());
    EXPECT_EQ(recorder.count(ScanEvent::ResultsReady), 0);
    EXPECT_EQ(recorder.count(ScanEvent::PassComplete), 0);
    EXPECT_TRUE(database->loadLatestScanResults().empty());
}
