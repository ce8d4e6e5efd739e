// The monitoring session as a program drives it, on a real database file,
// with the scripted sensor, a clock the test steps and a sink that records
// what the session publishes.
#include "scan/ScanTestSupport.h"

#include "app/AppConfig.h"
#include "metrics/MetricsBoard.h"
#include "scan/TargetRegistry.h"
#include "session/MonitoringSession.h"
#include "session/SessionSink.h"
#include "store/DatabaseManager.h"
#include "support/FakeClock.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Records every batch and every forgotten outage; a wake from the scheduler's
// threads is counted for the test's thread, which then calls process().
class RecordingSink : public SessionSink {
public:
    struct Batch {
        std::vector<ScanResult> results;
        BatchReport report;
    };

    void sessionWake() override {
        std::lock_guard<std::mutex> lock(mutex_);
        ++wakes_;
        woken_.notify_all();
    }
    void passStarted() override { ++started; }
    void batchApplied(const std::vector<ScanResult>& results, const BatchReport& report) override {
        batches.push_back({results, report});
    }
    void passCompleted() override { ++completed; }
    void outagesForgotten(const std::vector<std::string>& hostnames) override {
        forgotten.insert(forgotten.end(), hostnames.begin(), hostnames.end());
    }

    // Processes the session's events as a driver does, until `done` holds or
    // a few seconds passed; whether it held.
    bool drive(MonitoringSession& session, const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        for (;;) {
            // Counted before processing: a wake that comes while process() runs is then
            // not mistaken for one already handled.
            const std::uint64_t seen = wakeCount();
            session.process();
            if (done()) {
                return true;
            }
            std::unique_lock<std::mutex> lock(mutex_);
            if (!woken_.wait_until(lock, deadline, [&] { return wakes_ != seen; })) {
                lock.unlock();
                session.process();
                return done();
            }
        }
    }

    int started = 0;
    int completed = 0;
    std::vector<Batch> batches;
    std::vector<std::string> forgotten;

private:
    std::uint64_t wakeCount() {
        std::lock_guard<std::mutex> lock(mutex_);
        return wakes_;
    }

    std::mutex mutex_;
    std::condition_variable woken_;
    std::uint64_t wakes_ = 0;
};

class MonitoringSessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(database->open(dir.file("vornelstead.db").string()));
        ASSERT_TRUE(database->migrate());
        registry->load(database);
    }

    MonitoringSession& open() {
        const std::shared_ptr<test::FakeSensor> fake = sensor;
        session = std::make_unique<MonitoringSession>(MonitoringSession::Parts{config, database, registry,
                                                                               clock, [fake] { return fake; },
                                                                               board, nullptr},
                                                      sink);
        session->load();
        return *session;
    }

    static Target host(const std::string& hostname, int port) {
        Target target;
        target.hostname = hostname;
        target.services.emplace_back("Web", Protocol::TCP, static_cast<std::uint16_t>(port));
        return target;
    }

    // Drives the session until `passes` passes completed, each with its batch
    // (a host is idle again once its pass completed, not yet at its results).
    bool untilPasses(std::size_t passes) {
        return sink.drive(*session, [&] {
            return sink.batches.size() >= passes && sink.completed >= static_cast<int>(passes);
        });
    }
    // Steps the clock by `seconds` and drives the session until the pass it set off completed.
    bool stepUntilBatches(int seconds, std::size_t batches) {
        step(std::chrono::seconds(seconds));
        return untilPasses(batches);
    }

    // Moves the session's clock on once its scheduler waits for it.
    void step(std::chrono::milliseconds by) {
        EXPECT_TRUE(clock->awaitWaiter()) << "the scheduler thread does not wait";
        clock->advance(by);
    }

    std::string figures() const { return session->metrics()->exposition().text(); }

    test::TempDir dir;
    std::shared_ptr<DatabaseManager> database = std::make_shared<DatabaseManager>();
    std::shared_ptr<TargetRegistry> registry = std::make_shared<TargetRegistry>();
    std::shared_ptr<AppConfig> config = std::make_shared<AppConfig>(dir.file("vornelstead.conf").string());
    std::shared_ptr<test::FakeClock> clock = std::make_shared<test::FakeClock>();
    std::shared_ptr<test::FakeSensor> sensor = std::make_shared<test::FakeSensor>();
    std::shared_ptr<MetricsBoard> board = std::make_shared<MetricsBoard>();
    RecordingSink sink;
    std::unique_ptr<MonitoringSession> session; // last: it calls the sink
};

// An outage raises its alarm once, goes on silently and recovers with its
// length on the session's clock; the store, the board and the figures follow.
TEST_F(MonitoringSessionTest, AnOutageAlarmsOnceAndRecoversOnTheSessionsClock) {
    config->setScanPeriod(60);
    ASSERT_TRUE(registry->addTarget(host("web", 8080)));
    sensor->script("web", {ProbeStatus::Timeout, -1, ""});
    MonitoringSession& s = open();
    const std::int64_t start = clock->now();
    s.resume();

    ASSERT_TRUE(sink.drive(s, [&] { return sink.batches.size() == 1 && sink.completed == 1; }));
    EXPECT_EQ(sink.started, 1);
    const RecordingSink::Batch& first = sink.batches[0];
    ASSERT_EQ(first.results.size(), 1u);
    EXPECT_EQ(first.results[0].scannedAt, start);
    EXPECT_EQ(first.report.alarms, 1u);
    ASSERT_EQ(first.report.changes.size(), 1u);
    EXPECT_EQ(first.report.changes[0].kind, OutageChange::Kind::Raised);
    EXPECT_EQ(first.report.changes[0].hostname, "web");
    EXPECT_TRUE(s.monitor().outages().inOutage("web"));
    EXPECT_EQ(database->loadLatestScanResults().size(), 1u) << "recorded before it was published";
    EXPECT_NE(figures().find("vornelstead_probe_success{host=\"web\""), std::string::npos);

    // The next period: still failing, no second alarm in the same outage.
    ASSERT_TRUE(stepUntilBatches(60, 2));
    EXPECT_EQ(sink.batches[1].report.alarms, 0u);
    EXPECT_TRUE(sink.batches[1].report.changes.empty());

    // It answers again: the recovery says how long the outage lasted.
    sensor->script("web", {ProbeStatus::Available, 3, ""});
    ASSERT_TRUE(stepUntilBatches(60, 3));
    ASSERT_EQ(sink.batches[2].report.changes.size(), 1u);
    const OutageChange& recovery = sink.batches[2].report.changes[0];
    EXPECT_EQ(recovery.kind, OutageChange::Kind::Recovered);
    EXPECT_EQ(recovery.duration, 120);
    EXPECT_FALSE(s.monitor().outages().inOutage("web"));
}

// Without a board to keep (no metrics served) the session keeps no figures
// and monitors all the same.
TEST_F(MonitoringSessionTest, WithoutABoardNoFiguresAreKept) {
    board.reset();
    config->setScanPeriod(60);
    ASSERT_TRUE(registry->addTarget(host("web", 8080)));
    sensor->script("web", {ProbeStatus::Timeout, -1, ""});
    MonitoringSession& s = open();
    EXPECT_EQ(s.metrics(), nullptr);
    s.resume();
    ASSERT_TRUE(untilPasses(1));
    EXPECT_EQ(sink.batches[0].report.alarms, 1u);
    s.refreshUptime();
    ASSERT_TRUE(stepUntilBatches(60, 2));
    EXPECT_EQ(database->loadLatestScanResults().size(), 1u);
}

// Nothing is probed between periods: a step shorter than the period publishes nothing.
TEST_F(MonitoringSessionTest, AHostIsProbedOncePerPeriodOnTheSessionsClock) {
    config->setScanPeriod(60);
    ASSERT_TRUE(registry->addTarget(host("web", 8080)));
    MonitoringSession& s = open();
    s.resume();
    ASSERT_TRUE(untilPasses(1)) << "probed at once after the start";
    // Then at its slot inside the period: within the next 60 seconds.
    const auto secondsToNextStart = [&] {
        const int before = sink.started;
        for (int second = 1; second <= 120; ++second) {
            step(1s);
            s.process(); // the pass announces itself before the step returns
            if (sink.started > before) {
                return second;
            }
        }
        return 0;
    };
    const int first = secondsToNextStart();
    EXPECT_GE(first, 1);
    EXPECT_LE(first, 60);
    ASSERT_TRUE(untilPasses(2));
    // From there on exactly one period apart, and nothing in between.
    EXPECT_EQ(secondsToNextStart(), 60);
    ASSERT_TRUE(untilPasses(3));
    EXPECT_EQ(sensor->started("web"), 3);
}

// The user's commands: each goes through the registry to the store, the
// figures follow, and a deleted host's notified outage is forgotten.
TEST_F(MonitoringSessionTest, CommandsChangeTheCatalogueAndForgetOutagesOfHostsThatLeft) {
    ASSERT_TRUE(registry->addTarget(host("web", 8080)));
    sensor->script("web", {ProbeStatus::Timeout, -1, ""});
    MonitoringSession& s = open();
    s.resume();
    ASSERT_TRUE(sink.drive(s, [&] { return sink.batches.size() == 1; }));

    EXPECT_TRUE(s.addTarget(host("db", 5432)));
    EXPECT_FALSE(s.addTarget(host("db", 5433))) << "a hostname already there";
    EXPECT_NE(figures().find("host=\"db\""), std::string::npos);
    Target edited = host("db", 5432);
    edited.description = "the database";
    EXPECT_TRUE(s.updateTarget(edited));
    const std::vector<Target> stored = database->loadTargets();
    const auto db =
        std::find_if(stored.begin(), stored.end(), [](const Target& t) { return t.hostname == "db"; });
    ASSERT_NE(db, stored.end());
    EXPECT_EQ(db->description, "the database");

    EXPECT_TRUE(s.removeTargetAt(0));
    EXPECT_EQ(sink.forgotten, std::vector<std::string>{"web"});
    EXPECT_FALSE(s.monitor().outages().inOutage("web"));
    EXPECT_EQ(figures().find("host=\"web\""), std::string::npos);
    ASSERT_EQ(database->loadTargets().size(), 1u);

    const auto exported = dir.file("export.json");
    s.exportCatalogue(exported.string());
    const Configuration written = loadConfiguration(exported.string());
    ASSERT_EQ(written.targets.size(), 1u);
    EXPECT_EQ(written.targets[0].hostname, "db");

    s.adoptCatalogue({Service("Ping", Protocol::ICMP, 0)}, {host("new", 80)});
    EXPECT_EQ(test::hostnames(registry->targets()), std::vector<std::string>{"new"});
    EXPECT_NE(figures().find("host=\"new\""), std::string::npos);
}

TEST_F(MonitoringSessionTest, PauseStopsProbingAndScanNowProbesAtOnce) {
    config->setScanPeriod(600);
    ASSERT_TRUE(registry->addTarget(host("web", 8080)));
    MonitoringSession& s = open();
    EXPECT_FALSE(s.isRunning());
    s.resume();
    EXPECT_TRUE(s.isRunning());
    ASSERT_TRUE(untilPasses(1));
    ASSERT_TRUE(clock->awaitWaiter()); // a scan now during a pass waits for the next second
    s.scanNow();
    ASSERT_TRUE(untilPasses(2)) << "no period had to pass";
    s.pause();
    EXPECT_FALSE(s.isRunning());
    clock->advance(600s);
    s.process();
    EXPECT_EQ(sink.batches.size(), 2u);
    EXPECT_EQ(sensor->started("web"), 2);
}

} // namespace
