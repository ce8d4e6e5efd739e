#include "ScanSchedulerFixture.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <map>
#include <thread>

using namespace std::chrono_literals;
using test::FakeSensor;

namespace {

std::vector<std::string> serviceNames(const std::vector<ScanResult>& results, const std::string& hostname) {
    std::vector<std::string> names;
    for (const ScanResult& r : results) {
        if (r.hostname == hostname) {
            names.push_back(r.serviceName);
        }
    }
    return names;
}

} // namespace

TEST(ScanSchedulerWorkers, InFlightCapStaysBelowTheOpenFileLimit) {
    const struct {
        std::uint64_t openFiles;
        std::size_t cap;
    } cases[] = {{0, 1}, {256, 1}, {1024, 256}, {4096, 1280}, {12544, 4096}, {1'048'576, 4096}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.openFiles);
        EXPECT_EQ(ScanScheduler::inFlightCapFor(c.openFiles), c.cap);
    }
}

TEST(ScanSchedulerWorkers, CountFollowsTheHardwareThreads) {
    const struct {
        unsigned hardwareThreads;
        unsigned workers;
    } cases[] = {{0, 4}, {1, 4}, {2, 4}, {3, 6}, {8, 16}, {12, 16}, {20, 16}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hardwareThreads);
        EXPECT_EQ(ScanScheduler::workerCountFor(c.hardwareThreads), c.workers);
    }
}

using ScanSchedulerTest = ScanSchedulerFixture;

// The due test, at exact times: the first pass queues a host at once, the
// next at the host's own start within its period (the target's own period
// when it is 1 or more, else the global one).
TEST_F(ScanSchedulerTest, HostIsDueAtItsStartInItsPeriod) {
    const struct {
        const char* name;
        int targetPeriod;
        int globalPeriod;
        int period;
    } cases[] = {
        {"global period", 0, 60, 60},
        {"own period", 45, 60, 45},
        {"own period of 1 under a long global one", 1, 600, 1},
        {"negative own period falls back to the global one", -5, 30, 30},
    };
    const std::int64_t t0 = 1'700'000'000;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        registry.load(nullptr);
        add(host("h", tcpServices(2), c.targetPeriod));
        config->setScanPeriod(c.globalPeriod);
        test::LogCapture log;
        ScanScheduler& s = makeScheduler();
        const int before = recorder.count(ScanEvent::PassStarted);

        s.runPassAt(t0);
        recorder.pump();
        EXPECT_EQ(recorder.count(ScanEvent::PassStarted), before + 1);
        EXPECT_EQ(log.count(LogLevel::INFO, "Scan scheduler: scan pass starting (2 probes)"), 1);
        s.stop(); // drops the queued jobs; the pass times stay

        const std::int64_t next = ScanSpread::nextStart("h", c.period, t0);
        EXPECT_GE(next - t0, std::max(1, c.period / 2));
        EXPECT_LT(next - t0, std::max(2, c.period * 3 / 2));
        s.runPassAt(next - 1);
        recorder.pump();
        EXPECT_EQ(recorder.count(ScanEvent::PassStarted), before + 1) << "queued before its start";

        s.runPassAt(next);
        recorder.pump();
        EXPECT_EQ(recorder.count(ScanEvent::PassStarted), before + 2) << "not queued at its start";
        s.stop();

        s.runPassAt(next + c.period - 1);
        recorder.pump();
        EXPECT_EQ(recorder.count(ScanEvent::PassStarted), before + 2) << "queued again within its period";
        s.runPassAt(next + c.period);
        recorder.pump();
        EXPECT_EQ(recorder.count(ScanEvent::PassStarted), before + 3) << "a period after its start";
        s.stop();
    }
    EXPECT_TRUE(sensor->calls().empty());
}

TEST_F(ScanSchedulerTest, ProbesEachServiceWithItsOperationAndRecordsTheResult) {
    Target alpha = host("alpha", {Service("Ping", Protocol::ICMP, 0), Service("SSH", Protocol::TCP, 22),
                                  Service("DNS", Protocol::UDP, 53), Service("Web", Protocol::HTTP, 80),
                                  Service("Secure", Protocol::HTTPS, 443, false, 204)});
    alpha.httpProbeOverrides = {{"Web", 301}};
    alpha.ipAddress = "192.0.2.1"; // probed; the web probes keep the hostname
    Target byAddress = host("", {Service("SSH", Protocol::TCP, 22)});
    byAddress.ipAddress = "127.0.0.9";
    add(alpha);
    add(byAddress);
    sensor->script("alpha", {ProbeStatus::Refused, 12'300, "details"});
    sensor->script("192.0.2.1", {ProbeStatus::Refused, 12'300, "details"});
    sensor->script("127.0.0.9", {ProbeStatus::Timeout, -1, ""});

    test::LogCapture log;
    ScanScheduler& s = makeScheduler();
    s.start();
    ASSERT_TRUE(test::waitUntil(recorder, [&] { return recorder.count(ScanEvent::PassComplete) == 1; }));
    s.stop();

    std::vector<FakeSensor::Call> alphaCalls;
    for (const FakeSensor::Call& call : sensor->calls()) {
        if (call.host == "alpha" || call.host == "192.0.2.1") {
            alphaCalls.push_back(call);
        }
    }
    const std::vector<FakeSensor::Call> expected = {
        {"icmp", "192.0.2.1", 0, -1, 5000}, {"tcp", "192.0.2.1", 22, -1, 5000},
        {"udp", "192.0.2.1", 53, -1, 5000}, {"http", "alpha", 80, 301, 5000},
        {"https", "alpha", 443, 204, 5000},
    };
    // One host's probes may run at the same time, so they start in any order.
    EXPECT_THAT(alphaCalls, ::testing::UnorderedElementsAreArray(expected));
    EXPECT_EQ(sensor->started("127.0.0.9"), 1) << "an empty hostname probes the address";

    const std::vector<ScanResult>& results = recorder.taken();
    ASSERT_EQ(results.size(), 6u);
    EXPECT_THAT(serviceNames(results, "alpha"),
                ::testing::UnorderedElementsAre("Ping", "SSH", "DNS", "Web", "Secure"));
    const std::int64_t passTime = results[0].scannedAt;
    EXPECT_EQ(passTime, clock->now()) << "stamped with the scheduler's clock";
    EXPECT_EQ(s.lastPassCompletedAt(), clock->now());
    for (const ScanResult& r : results) {
        SCOPED_TRACE(r.hostname + " / " + r.serviceName);
        EXPECT_EQ(r.scannedAt, passTime) << "every result carries the time of its pass";
        if (r.hostname == "alpha") {
            EXPECT_EQ(r.status, ProbeStatus::Refused);
            EXPECT_EQ(r.latencyUs, 12'300);
            EXPECT_EQ(r.details, "details");
        } else {
            EXPECT_EQ(r, (ScanResult{"", "SSH", Protocol::TCP, 22, ProbeStatus::Timeout, -1, passTime, ""}));
        }
    }
    const auto web = std::find_if(results.begin(), results.end(),
                                  [](const ScanResult& r) { return r.serviceName == "Web"; });
    ASSERT_NE(web, results.end());
    EXPECT_EQ(*web, (ScanResult{"alpha", "Web", Protocol::HTTP, 80, ProbeStatus::Refused, 12'300, passTime,
                                "details"}));

    // Every result reached the store before the window saw it.
    const std::vector<ScanResult> latest = database->loadLatestScanResults();
    EXPECT_EQ(latest.size(), 6u);
    EXPECT_EQ(log.count(LogLevel::INFO, "Scan probe: alpha / Web: Refused, 12.3 ms, details"), 1);
    EXPECT_EQ(log.count(LogLevel::INFO, "Scan scheduler: scan pass complete"), 1);
}

// The host's own copy of a service carries its thresholds: the result is
// judged by them before the store and the window see it.
TEST_F(ScanSchedulerTest, JudgesEachResultByTheHostsOwnThresholdsBeforeItIsSaved) {
    Service slowWeb("Web", Protocol::TCP, 80);
    slowWeb.warnLatencyMs = 10;
    Service relaxedWeb = slowWeb;
    relaxedWeb.warnLatencyMs = 0;
    add(host("strict", {slowWeb}));
    add(host("relaxed", {relaxedWeb}));
    add(host("down", {slowWeb}));
    sensor->script("strict", {ProbeStatus::Available, 12'300, ""});
    sensor->script("relaxed", {ProbeStatus::Available, 12'300, ""});
    sensor->script("down", {ProbeStatus::Refused, 12'300, "connection refused"});

    ScanScheduler& s = makeScheduler();
    s.start();
    ASSERT_TRUE(test::waitUntil(recorder, [&] { return recorder.count(ScanEvent::PassComplete) == 1; }));
    s.stop();

    std::map<std::string, ScanResult> byHost;
    for (const ScanResult& r : recorder.taken()) {
        byHost[r.hostname] = r;
    }
    ASSERT_EQ(byHost.size(), 3U);
    EXPECT_EQ(byHost["strict"].status, ProbeStatus::Available) << "degraded still counts as up";
    EXPECT_EQ(byHost["strict"].degradation, Degradation::Slow);
    EXPECT_EQ(byHost["strict"].degradedReason, "slow: 12 ms > 10 ms");
    EXPECT_EQ(byHost["relaxed"].degradation, Degradation::None);
    EXPECT_EQ(byHost["relaxed"].degradedReason, "");
    EXPECT_EQ(byHost["down"].degradation, Degradation::None) << "a failure is never degraded";

    for (const ScanResult& saved : database->loadLatestScanResults()) {
        SCOPED_TRACE(saved.hostname);
        EXPECT_EQ(saved, byHost[saved.hostname]) << "the store keeps the same judgement";
    }
}

// The host's own copy of each service says how it is probed: the echoes
// (ICMP only), TLS (TCP only), the path and the expected text.
TEST_F(ScanSchedulerTest, EachRequestCarriesTheQualitySettingsOfTheHostsOwnService) {
    Service ping("Ping", Protocol::ICMP, 0);
    ping.echoCount = 7;
    Service imaps("IMAPS", Protocol::TCP, 993);
    imaps.tls = true;
    imaps.echoCount = 5; // not ICMP: one
    Service health("Health", Protocol::HTTPS, 8443);
    health.httpPath = "/health?deep=1";
    health.httpContains = "all good";
    health.tls = true; // not TCP: no extra handshake
    add(host("mail", {ping, imaps, health}));

    ScanScheduler& s = makeScheduler();
    s.start();
    ASSERT_TRUE(test::waitUntil(recorder, [&] { return recorder.count(ScanEvent::PassComplete) == 1; }));
    s.stop();

    std::map<Protocol, ProbeRequest> byProtocol;
    for (const ProbeRequest& r : sensor->requests()) {
        byProtocol[r.protocol] = r;
    }
    ASSERT_EQ(byProtocol.size(), 3U);
    EXPECT_EQ(byProtocol[Protocol::ICMP].echoCount, 7);
    EXPECT_EQ(byProtocol[Protocol::TCP].echoCount, 1);
    EXPECT_TRUE(byProtocol[Protocol::TCP].tls);
    EXPECT_FALSE(byProtocol[Protocol::HTTPS].tls);
    EXPECT_EQ(byProtocol[Protocol::HTTPS].httpPath, "/health?deep=1");
    EXPECT_EQ(byProtocol[Protocol::HTTPS].httpContains, "all good");
    EXPECT_EQ(byProtocol[Protocol::HTTPS].echoCount, 1);
}

// A pass hands all its probes over at once: the services of one host are
// probed at the same time as well as different hosts.
TEST_F(ScanSchedulerTest, ProbesTheServicesOfOneHostAtOnce) {
    for (const char* name : {"a", "b", "c", "d"}) {
        add(host(name, tcpServices(3)));
        sensor->script(name, {ProbeStatus::Available, 5, "", 150ms});
    }
    ScanScheduler& s = makeScheduler();
    s.start();
    ASSERT_TRUE(test::waitUntil(recorder, [&] { return recorder.count(ScanEvent::PassComplete) == 1; }));
    s.stop();
    for (const char* name : {"a", "b", "c", "d"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(sensor->finished(name), 3);
        EXPECT_THAT(serviceNames(recorder.taken(), name), ::testing::UnorderedElementsAre("S1", "S2", "S3"));
    }
    EXPECT_GE(sensor->maxConcurrent("a"), 2) << "the first host's services waited for each other";
    EXPECT_GE(sensor->maxConcurrentOverall(), 4);
    EXPECT_EQ(recorder.count(ScanEvent::PassStarted), 1);
}

// The host is due every second, but while its probes are held no pass may
// queue it again: when its two jobs are done its pass completes, after at
// most one further pass (which would have queued 2 more).
TEST_F(ScanSchedulerTest, BusyHostIsNotQueuedAgain) {
    add(host("slow", tcpServices(2), 1));
    sensor->closeGate("slow");
    ScanScheduler& s = makeScheduler();
    s.start();
    ASSERT_TRUE(test::waitUntil(recorder, [&] { return sensor->running("slow") == 2; }));
    passSeconds(3); // three passes find the host due and busy
    EXPECT_EQ(sensor->started("slow"), 2);
    sensor->openGate("slow");
    ASSERT_TRUE(test::waitUntil(recorder, [&] { return recorder.count(ScanEvent::PassComplete) == 1; }));
    EXPECT_EQ(sensor->started("slow"), 2);
    passSeconds(1); // idle again: the next pass queues it
    ASSERT_TRUE(test::waitUntil(recorder, [&] { return recorder.count(ScanEvent::PassComplete) == 2; }));
    EXPECT_EQ(sensor->started("slow"), 4);
}

// A probe that hangs holds its own pass open, never the later ones: each
// pass of the quick host completes while the long probe is still running
// (an outage used to hold every pass open, so no complete event came).
TEST_F(ScanSchedulerTest, EveryPassCompletesWhileAnEarlierOneIsStillRunning) {
    add(host("long", tcpServices(1), 3600));
    add(host("quick", tcpServices(1), 1));
    sensor->closeGate("long");
    ScanScheduler& s = makeScheduler();
    s.start();
    // Each later pass holds the quick host alone and completes on its own.
    for (int later = 1; later <= 3; ++later) {
        // Only the long probe is outstanding: the quick host's job is done.
        ASSERT_TRUE(test::waitUntil(recorder, [&] { return s.outstandingProbes() == 1; }));
        passSeconds(1);
        ASSERT_TRUE(
            test::waitUntil(recorder, [&] { return recorder.count(ScanEvent::PassComplete) == later; }));
    }
    EXPECT_EQ(sensor->finished("quick"), 4);
    EXPECT_EQ(sensor->running("long"), 1);
    EXPECT_EQ(sensor->finished("long"), 0);
    EXPECT_GE(s.passesInFlight(), 1u) << "the long probe's pass";
    sensor->openGate("long");
    ASSERT_TRUE(test::waitUntil(recorder, [&] {
        return recorder.count(ScanEvent::PassComplete) == recorder.count(ScanEvent::PassStarted);
    }));
    EXPECT_EQ(sensor->finished("long"), 1);
    s.stop();
    recorder.pump();

    const std::vector<ScanEvent>& events = recorder.events();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front(), ScanEvent::PassStarted);
    // Every complete event closes a pass that started before it.
    int open = 0;
    for (const ScanEvent type : events) {
        if (type == ScanEvent::PassStarted) {
            ++open;
        } else if (type == ScanEvent::PassComplete) {
            EXPECT_GT(open, 0);
            --open;
        }
    }
    EXPECT_LE(open, 1) << "at most the pass under way when it stopped stays open";
}

TEST_F(ScanSchedulerTest, ResultsBeforeTheFirstIsTakenShareOneEvent) {
    add(host("h", tcpServices(2)));
    test::LogCapture log;
    ScanScheduler& s = makeScheduler(/*takeOnResults=*/false);
    s.start();
    // No events are delivered meanwhile: the window has not taken anything.
    const auto deadline = std::chrono::steady_clock::now() + 15s;
    while (log.count(LogLevel::INFO, "Scan scheduler: scan pass complete") == 0 &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(5ms);
    }
    recorder.pump();
    EXPECT_EQ(recorder.count(ScanEvent::ResultsReady), 1);
    const std::vector<ScanResult> first = s.takeResults();
    // The services of one host are probed at once, so either may finish first.
    EXPECT_THAT(serviceNames(first, "h"), ::testing::UnorderedElementsAre("S1", "S2"));
    EXPECT_TRUE(s.takeResults().empty());

    // Once taken, the next result announces itself again.
    ASSERT_TRUE(clock->awaitWaiter()); // a scan now during a pass waits for the next second
    s.scanNow();
    ASSERT_TRUE(test::waitUntil(recorder, [&] { return recorder.count(ScanEvent::PassComplete) == 2; }));
    EXPECT_EQ(recorder.count(ScanEvent::ResultsReady), 2);
    EXPECT_EQ(s.takeResults().size(), 2u);
}

// scanNow makes every idle host due at once; a host still busy is queued at
// the first pass after its jobs are done.
TEST_F(ScanSchedulerTest, ScanNowRequeuesEveryIdleHost) {
    add(host("a", tcpServices(1)));
    add(host("b", tcpServices(2)));
    add(host("busy", tcpServices(1)));
    sensor->closeGate("busy");
    ScanScheduler& s = makeScheduler();
    s.start();
    ASSERT_TRUE(test::waitUntil(recorder, [&] {
        // Counted by the scheduler too: only the busy host's job is left.
        return sensor->finished("a") == 1 && sensor->finished("b") == 2 && sensor->running("busy") == 1 &&
               s.outstandingProbes() == 1;
    }));
    passSeconds(2);
    EXPECT_EQ(sensor->started("a"), 1) << "queued again before its period ran out";

    ASSERT_TRUE(clock->awaitWaiter()); // a scan now during a pass waits for the next second
    s.scanNow();
    ASSERT_TRUE(test::waitUntil(
        recorder, [&] { return sensor->finished("a") == 2 && sensor->finished("b") == 4; }, 5s));
    EXPECT_EQ(sensor->started("busy"), 1);

    sensor->openGate("busy");
    // Done once the scheduler has counted its job, not only the sensor.
    ASSERT_TRUE(test::waitUntil(recorder,
                                [&] { return sensor->finished("busy") == 1 && s.outstandingProbes() == 0; }));
    passSeconds(1); // the first pass after its job is done
    ASSERT_TRUE(test::waitUntil(recorder, [&] { return sensor->finished("busy") == 2; }));
    passSeconds(2);
    EXPECT_EQ(sensor->started("a"), 2);
    EXPECT_EQ(sensor->started("b"), 4);
    EXPECT_EQ(sensor->started("busy"), 2);
}

TEST_F(ScanSchedulerTest, SendsNoEventsWithoutAnEnabledTargetWithServices) {
    add(host("disabled", tcpServices(2), 1, /*enabled=*/false));
    add(host("empty", {}, 1));
    test::LogCapture log;
    ScanScheduler& s = makeScheduler();
    ASSERT_TRUE(settleAfter([&] { s.start(); }));
    passSeconds(3);
    ASSERT_TRUE(clock->awaitWaiter());
    ASSERT_TRUE(settleAfter([&] { s.scanNow(); }));
    s.stop();
    recorder.pump();
    EXPECT_TRUE(recorder.events().empty());
    EXPECT_TRUE(sensor->calls().empty());
    EXPECT_EQ(log.count(LogLevel::INFO, "Scan scheduler: scan pass complete"), 0);
}

// A blocking sensor's probe cannot be interrupted: stop waits for it, and
// abandons its outcome like every probe in flight.
TEST_F(ScanSchedulerTest, StopAbandonsTheProbeUnderWay) {
    add(host("h", {Service("Web", Protocol::HTTP, 80)}));
    sensor->script("h", {ProbeStatus::Available, 1400, "HTTP/1.1 200 OK", 1500ms});
    ScanScheduler& s = makeScheduler();
    s.start();
    ASSERT_TRUE(test::waitUntil(recorder, [&] { return sensor->running("h") == 1; }));
    s.stop();
    EXPECT_EQ(sensor->finished("h"), 1) << "stop returned while a blocking probe still ran";
    EXPECT_FALSE(s.isRunning());

    recorder.pump();
    EXPECT_EQ(recorder.count(ScanEvent::PassStarted), 1);
    EXPECT_EQ(recorder.count(ScanEvent::ResultsReady), 0);
    EXPECT_EQ(recorder.count(ScanEvent::PassComplete), 0);
    EXPECT_TRUE(recorder.taken().empty());
    EXPECT_TRUE(database->loadLatestScanResults().empty());
}

TEST_F(ScanSchedulerTest, RestartsAfterAStopAndRemembersWhenHostsWereProbed) {
    add(host("h", tcpServices(1)));
    test::LogCapture log;
    ScanScheduler& s = makeScheduler();
    EXPECT_FALSE(s.isRunning());
    s.start();
    s.start(); // already running: nothing happens
    EXPECT_TRUE(s.isRunning());
    // Waits for the result itself: a stop abandons a probe not yet recorded.
    ASSERT_TRUE(test::waitUntil(recorder, [&] { return recorder.taken().size() == 1; }));
    s.stop();
    EXPECT_FALSE(s.isRunning());
    s.stop(); // harmless
    EXPECT_EQ(log.count(LogLevel::INFO, "Scan scheduler stopped"), 1);

    ASSERT_TRUE(settleAfter([&] { s.start(); }));
    EXPECT_TRUE(s.isRunning());
    passSeconds(1);
    EXPECT_EQ(sensor->started("h"), 1) << "a restart made the host due again";
    ASSERT_TRUE(clock->awaitWaiter()); // a scan now during a pass waits for the next second
    s.scanNow();
    ASSERT_TRUE(test::waitUntil(
        recorder, [&] { return recorder.taken().size() == 2; }, 5s));
    s.stop();

    const std::string started =
        "Scan scheduler started with " +
        std::to_string(ScanScheduler::workerCountFor(std::thread::hardware_concurrency())) +
        " result recorders and up to " +
        std::to_string(ScanScheduler::inFlightCapFor(ScanScheduler::raiseOpenFileLimit())) +
        " probes in flight";
    EXPECT_EQ(log.count(LogLevel::INFO, started), 2);
    EXPECT_EQ(log.count(LogLevel::INFO, "Scan scheduler stopped"), 2);
    EXPECT_EQ(recorder.taken().size(), 2u);
}

// The sensor comes from the factory when the scheduler thread first runs, not
// when the scheduler is made, and it is kept across a stop and a start.
TEST_F(ScanSchedulerTest, MakesTheSensorOnceOnTheFirstRun) {
    add(host("h", tcpServices(1)));
    const auto made = std::make_shared<std::atomic<int>>(0);
    const std::shared_ptr<FakeSensor> fake = sensor;
    scheduler = std::make_unique<ScanScheduler>(config, database, registry, &recorder, clock, [made, fake] {
        ++*made;
        return fake;
    });
    recorder.attach(scheduler.get());
    EXPECT_EQ(made->load(), 0) << "made before the scheduler ran";

    scheduler->start();
    ASSERT_TRUE(test::waitUntil(recorder, [&] { return sensor->finished("h") == 1; }));
    scheduler->stop();
    scheduler->start();
    ASSERT_TRUE(clock->awaitWaiter()); // a scan now during a pass waits for the next second
    scheduler->scanNow();
    ASSERT_TRUE(test::waitUntil(recorder, [&] { return sensor->finished("h") == 2; }));
    scheduler->stop();
    EXPECT_EQ(made->load(), 1) << "made again after a restart";
}

// Also the protocol value that no record reader produces: it is not probed.
TEST_F(ScanSchedulerTest, RecordsNothingWithoutADatabaseAndSendsNothingWithoutASink) {
    registry.load(nullptr);
    add(host("h", {Service("S1", Protocol::TCP, 1001), Service("Odd", static_cast<Protocol>(9), 9),
                   Service("S2", Protocol::TCP, 1002)}));
    test::LogCapture log;
    const std::shared_ptr<test::FakeSensor> fake = sensor;
    ScanScheduler s(config, nullptr, registry, nullptr, clock, [fake] { return fake; });
    s.start();
    ASSERT_TRUE(test::waitUntil(
        recorder, [&] { return log.count(LogLevel::INFO, "Scan scheduler: scan pass complete") == 1; }));
    s.stop();
    const std::vector<ScanResult> results = s.takeResults();
    ASSERT_EQ(results.size(), 3u);
    const auto odd = std::find_if(results.begin(), results.end(),
                                  [](const ScanResult& r) { return r.serviceName == "Odd"; });
    ASSERT_NE(odd, results.end());
    EXPECT_EQ(*odd, (ScanResult{"h", "Odd", static_cast<Protocol>(9), 9, ProbeStatus::Error, -1,
                                results[0].scannedAt, ""}));
    EXPECT_EQ(sensor->calls().size(), 2u);
    EXPECT_EQ(log.count(LogLevel::INFO, "Scan probe: h / Odd: Error"), 1);
    EXPECT_TRUE(database->loadLatestScanResults().empty());
    recorder.pump();
    EXPECT_TRUE(recorder.events().empty());
}
