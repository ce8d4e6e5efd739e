// Quiet hosts in a monitoring session as a program drives it, on a real database file, with the
// scripted sensor, a clock the test steps and a sink that records what the session publishes:
// a window keeps its hosts from alarming and out of the uptime, an acknowledgement withdraws the
// notification and lasts across a restart, a mute runs out by itself, and a window that cannot be
// used is refused with the reason.
#include "scan/ScanTestSupport.h"

#include "app/AppConfig.h"
#include "metrics/MetricsBoard.h"
#include "monitor/MaintenanceCalendar.h"
#include "scan/TargetRegistry.h"
#include "session/MonitoringSession.h"
#include "session/SessionSink.h"
#include "session/UptimeBook.h"
#include "store/DatabaseManager.h"
#include "store/SqlFile.h"
#include "support/FakeClock.h"
#include "support/TempDir.h"
#include "support/TimeZone.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <functional>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Kind = OutageChange::Kind;

// Records what the session publishes and lets a test wait for it. The mutex guards the wake
// counter alone; the recorded lists and counters are written and read without it, so they rely on
// the other callbacks arriving on the thread that calls process() or another session method.
// sessionWake only counts and notifies, which lets it come from a different thread.
class QuietSink : public SessionSink {
public:
    void sessionWake() override {
        std::lock_guard<std::mutex> lock(mutex_);
        ++wakes_;
        woken_.notify_all();
    }
    void batchApplied(const std::vector<ScanResult>& results, const BatchReport& report) override {
        for (const ScanResult& result : results) {
            ++resultsOf[result.hostname];
        }
        reports.push_back(report);
    }
    void passStarted() override { ++started; }
    void passCompleted() override { ++completed; }
    void quietChanged(const std::vector<OutageChange>& changes) override {
        ++quietCalls;
        quietChanges.insert(quietChanges.end(), changes.begin(), changes.end());
    }

    // Runs process() on the calling thread until done() holds, sleeping between rounds until the
    // session asks to be woken. The ten seconds are real time on the steady clock, not the test's
    // stepped clock, so a session that goes quiet ends in false instead of a hang.
    bool drive(MonitoringSession& session, const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        for (;;) {
            std::uint64_t seen = 0;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                // The counter is read before process(), so a wake that arrives while process()
                // runs already differs from this value and the wait below returns at once. Read
                // afterwards, that wake would be taken as seen and its work left until the
                // deadline.
                seen = wakes_;
            }
            session.process();
            if (done()) {
                return true;
            }
            std::unique_lock<std::mutex> lock(mutex_);
            if (!woken_.wait_until(lock, deadline, [&] { return wakes_ != seen; })) {
                // One last round after the timeout picks up work that came without a new wake. The
                // lock is released first because sessionWake takes the same non-recursive mutex.
                lock.unlock();
                session.process();
                return done();
            }
        }
    }

    std::vector<BatchReport> reports;
    std::map<std::string, int> resultsOf;
    std::vector<OutageChange> quietChanges;
    // Counts calls, not changes, so a notice that carries an empty list still shows; the mute test
    // relies on this when a mute runs out.
    int quietCalls = 0;
    int started = 0;
    int completed = 0;

private:
    std::mutex mutex_;
    std::condition_variable woken_;
    std::uint64_t wakes_ = 0;
};

// "YYYY-MM-DD HH:MM" of the local clock at `at`.
std::string localMinute(std::int64_t at) {
    const auto time = static_cast<std::time_t>(at);
    std::tm fields{};
    // The conversion follows the process's time zone, for which the fixture holds a
    // ScopedTimeZone. The format below has no seconds, so a time inside a minute comes out as the
    // start of that minute.
    localtime_r(&time, &fields);
    std::array<char, 32> text{};
    std::strftime(text.data(), text.size(), "%Y-%m-%d %H:%M", &fields);
    return text.data();
}

// Keeps the order in which the changes were published, so a test can compare the whole sequence
// for one host; a host without changes gives an empty list.
std::vector<Kind> kindsOf(const std::vector<OutageChange>& changes, const std::string& host) {
    std::vector<Kind> kinds;
    for (const OutageChange& change : changes) {
        if (change.hostname == host) {
            kinds.push_back(change.kind);
        }
    }
    return kinds;
}

// Holds everything that outlives a session: the database file, registry, config, clock, sensor,
// board and sink. A test calls open() after adding its first hosts, then resume(), and moves time
// with nextBatch(). Calling open() again on the same parts plays a program restart.
class QuietSessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The store must be open and migrated before the registry loads from it; the ASSERTs end
        // the setup here when either step fails.
        ASSERT_TRUE(database->open(dir.file("vornelstead.db").string()));
        ASSERT_TRUE(database->migrate());
        registry->load(database);
        config->setScanPeriod(60);
    }

    // Destroys the running session before building the next, so two never work on the same store
    // and sink at once. A reference returned by an earlier call dangles from then on, which is why
    // the restart tests go on with a new one. The sink keeps its records, and clearing them is up
    // to the test.
    MonitoringSession& open() {
        session.reset();
        // The factory captures its own shared pointer and hands out the same sensor each time, so
        // a script changed in the middle of a test reaches the session that is already running,
        // and the one after a restart too.
        const std::shared_ptr<test::FakeSensor> fake = sensor;
        session = std::make_unique<MonitoringSession>(MonitoringSession::Parts{config, database, registry,
                                                                               clock, [fake] { return fake; },
                                                                               board, nullptr},
                                                      sink);
        session->load();
        return *session;
    }

    // Every host built here has one TCP service named "Web"; the tests count on that name in
    // acknowledgements, flap changes and figures. The port is narrowed to 16 bits, so it must lie
    // within 0 to 65535.
    static Target host(const std::string& hostname, const std::string& group, int port) {
        Target target;
        target.hostname = hostname;
        target.group = group;
        target.services.emplace_back("Web", Protocol::TCP, static_cast<std::uint16_t>(port));
        return target;
    }

    // Waits for totals since the sink was last cleared, without moving the clock. Batches and
    // completed passes arrive through separate callbacks, so both counts have to be reached before
    // a test looks at the results.
    bool untilBatches(std::size_t batches) {
        return sink.drive(*session, [&] {
            return sink.reports.size() >= batches && sink.completed >= static_cast<int>(batches);
        });
    }
    // Steps the clock a second at a time until the next pass starts (each host has its own slot
    // in the period), then waits for its batch.
    bool nextBatch() {
        const std::size_t want = sink.reports.size() + 1;
        for (int second = 0; second < 130; ++second) {
            const int before = sink.started;
            // The clock may move only once the scheduler thread is waiting on it; a step taken
            // earlier could go by before the thread has worked out what to wait for.
            EXPECT_TRUE(clock->awaitWaiter()) << "the scheduler thread does not wait";
            clock->advance(1s);
            session->process(); // the pass announces itself before the step returns
            if (sink.started > before) {
                // Catching up with the started count covers a pass that began in the same step,
                // and the report count makes sure that at least one new batch was recorded.
                return sink.drive(
                    *session, [&] { return sink.completed >= sink.started && sink.reports.size() >= want; });
            }
        }
        ADD_FAILURE() << "no pass in 130 s";
        return false;
    }
    std::size_t alarmsOf(std::size_t batch) const { return sink.reports.at(batch).alarms; }
    std::string figures() const { return board->exposition().text(); }

    // Covers the group "Rack" from the current minute on, with the length given in minutes and
    // stored in seconds: 10 becomes 600. The id keeps its default, which marks the window as not
    // saved yet.
    MaintenanceWindow windowFromNow(const std::string& name, std::int64_t minutes) const {
        MaintenanceWindow w;
        w.name = name;
        w.groups = {"Rack"};
        w.start = localMinute(clock->now());
        w.durationSeconds = minutes * 60;
        return w;
    }

    // Members are built from top to bottom and destroyed in reverse, so the zone is set before
    // anything reads local time, and the directory is still there while the objects declared after
    // it are torn down.
    test::ScopedTimeZone zone{"Europe/Berlin"};
    test::TempDir dir;
    std::shared_ptr<DatabaseManager> database = std::make_shared<DatabaseManager>();
    std::shared_ptr<TargetRegistry> registry = std::make_shared<TargetRegistry>();
    std::shared_ptr<AppConfig> config = std::make_shared<AppConfig>(dir.file("vornelstead.conf").string());
    // On a whole minute, so a window starting at this minute covers the first pass; near the
    // real time, which the store's hourly prune of old rows goes by.
    std::shared_ptr<test::FakeClock> clock = std::make_shared<test::FakeClock>(std::time(nullptr) / 60 * 60);
    std::shared_ptr<test::FakeSensor> sensor = std::make_shared<test::FakeSensor>();
    std::shared_ptr<MetricsBoard> board = std::make_shared<MetricsBoard>();
    QuietSink sink;
    std::unique_ptr<MonitoringSession> session; // last: it calls the sink
};

// Two hosts fail in the same way and only rack1 is in the window's group, so edge is the control:
// whatever differs between them comes from the window.
TEST_F(QuietSessionTest, ASilentHostInAWindowRaisesNothingAndKeepsItsUptime) {
    ASSERT_TRUE(registry->addTarget(host("rack1", "Rack", 8080)));
    ASSERT_TRUE(registry->addTarget(host("edge", "Edge", 8081)));
    sensor->script("rack1", {ProbeStatus::Timeout, -1, ""});
    sensor->script("edge", {ProbeStatus::Timeout, -1, ""});
    MonitoringSession& s = open();
    MaintenanceWindow reboot = windowFromNow("Rack reboot", 10);
    std::string error;
    ASSERT_TRUE(s.saveMaintenanceWindow(reboot, error)) << error;
    EXPECT_EQ(s.quietState("rack1").reason, QuietReason::Maintenance);
    // Ten minutes are 600 seconds, counted from now because the fixture's clock starts on a whole
    // minute and has not moved yet.
    EXPECT_EQ(s.quietState("rack1").until, clock->now() + 600);
    EXPECT_EQ(s.quietState("edge").reason, QuietReason::None);
    EXPECT_NE(figures().find("vornelstead_maintenance{host=\"rack1\",group=\"Rack\"} 1"), std::string::npos)
        << figures();
    EXPECT_NE(figures().find("vornelstead_maintenance{host=\"edge\",group=\"Edge\"} 0"), std::string::npos);

    s.resume();
    ASSERT_TRUE(untilBatches(1));
    // The hosts have separate slots in the period, so one batch may hold a result of just one of
    // them. The loop goes on until both have two, the number of rows the queries below expect for
    // each.
    while (sink.resultsOf["rack1"] < 2 || sink.resultsOf["edge"] < 2) {
        ASSERT_TRUE(nextBatch());
    }
    std::vector<OutageChange> changes;
    std::size_t alarms = 0;
    for (const BatchReport& report : sink.reports) {
        changes.insert(changes.end(), report.changes.begin(), report.changes.end());
        alarms += report.alarms;
    }
    EXPECT_EQ(kindsOf(changes, "rack1"), std::vector<Kind>{}) << "no notification in the window";
    // Edge fails twice but is raised once: the second failure belongs to the outage already open,
    // hence also the single alarm.
    EXPECT_EQ(kindsOf(changes, "edge"), std::vector<Kind>{Kind::Raised});
    EXPECT_EQ(alarms, 1U) << "only edge sounds";

    // Recorded with the mark, and left out of the uptime in memory and in the store alike.
    test::SqlFile sql(dir.file("vornelstead.db"));
    EXPECT_EQ(sql.value("SELECT COUNT(*) FROM scan_results WHERE hostname = 'rack1' AND maintenance = 1;"),
              "2");
    EXPECT_EQ(sql.value("SELECT COUNT(*) FROM scan_results WHERE hostname = 'edge' AND maintenance = 0;"),
              "2");
    const std::int64_t now = clock->now();
    const std::map<std::string, double> day = s.uptime()->figures(UptimeBook::kDay, now);
    // A host whose results are all under maintenance is missing from the map instead of standing
    // at 0, which would read as down all day. Edge, with two counted failures out of two, is the
    // one at 0.
    EXPECT_EQ(day.count("rack1"), 0U) << "no counted result";
    EXPECT_DOUBLE_EQ(day.at("edge"), 0.0);
    const std::map<std::string, double> stored = database->loadAllHostUptime(now - 86400);
    EXPECT_EQ(stored.count("rack1"), 0U);
    EXPECT_DOUBLE_EQ(stored.at("edge"), 0.0);
    // For a single host the store answers -1 when there is nothing to count, which keeps it apart
    // from a true 0 percent.
    EXPECT_DOUBLE_EQ(database->loadHostUptime("rack1", now - 86400), -1.0);
    EXPECT_EQ(figures().find("vornelstead_host_uptime_ratio{host=\"rack1\""), std::string::npos);

    // After the window its outage alarms at the next failure, and its results count again.
    const std::int64_t end = MaintenanceCalendar::startOf(*parseLocalDateTime(reboot.start)) + 600;
    // Reports from this index on are looked at separately, so the Raised expected below cannot
    // come from a batch recorded during the window.
    const std::size_t inWindow = sink.reports.size();
    const int probedInWindow = sink.resultsOf["rack1"];
    while (clock->now() < end || sink.resultsOf["rack1"] == probedInWindow) {
        ASSERT_TRUE(nextBatch());
    }
    EXPECT_EQ(s.quietState("rack1").reason, QuietReason::None);
    changes.clear();
    for (std::size_t i = inWindow; i < sink.reports.size(); ++i) {
        changes.insert(changes.end(), sink.reports[i].changes.begin(), sink.reports[i].changes.end());
    }
    EXPECT_EQ(kindsOf(changes, "rack1"), std::vector<Kind>{Kind::Raised});
    EXPECT_NE(figures().find("vornelstead_maintenance{host=\"rack1\",group=\"Rack\"} 0"), std::string::npos);
    // The end is exclusive: a result taken exactly 600 seconds after the start must already be
    // stored without the mark.
    EXPECT_EQ(sql.value("SELECT COUNT(*) FROM scan_results WHERE hostname = 'rack1' AND maintenance = 0 AND "
                        "scanned_at >= " +
                        std::to_string(end) + ";"),
              "1");
    EXPECT_EQ(sql.value("SELECT COUNT(*) FROM scan_results WHERE hostname = 'rack1' AND maintenance = 1 AND "
                        "scanned_at >= " +
                        std::to_string(end) + ";"),
              "0");
}

// Follows one outage through acknowledgement, restart, recovery and a new failure, checking the
// session, the figures and the store along the way.
TEST_F(QuietSessionTest, AnAcknowledgedOutageIsWithdrawnUntilRecoveryAndKeptAcrossARestart) {
    ASSERT_TRUE(registry->addTarget(host("db", "", 5432)));
    sensor->script("db", {ProbeStatus::Timeout, -1, ""});
    MonitoringSession& s = open();
    EXPECT_FALSE(s.acknowledge("db")) << "nothing fails yet";
    s.resume();
    ASSERT_TRUE(untilBatches(1));
    ASSERT_EQ(kindsOf(sink.reports[0].changes, "db"), std::vector<Kind>{Kind::Raised});

    ASSERT_TRUE(s.acknowledge("db"));
    // No pass runs between the acknowledgement and this check, so the withdrawal has to reach the
    // sink from within acknowledge() itself.
    EXPECT_EQ(kindsOf(sink.quietChanges, "db"), std::vector<Kind>{Kind::Withdrawn});
    EXPECT_EQ(s.quietState("db").reason, QuietReason::Acknowledged);
    EXPECT_NE(figures().find("vornelstead_acknowledged{host=\"db\",group=\"\"} 1"), std::string::npos);
    ASSERT_EQ(database->loadAcknowledgements().size(), 1U);

    // A restart keeps it: the outage goes on without a word.
    s.pause();
    MonitoringSession& again = open();
    EXPECT_EQ(again.quietState("db").reason, QuietReason::Acknowledged);
    // The sink still holds the batch and the completed pass of the first session. Without this
    // reset untilBatches(1) would be satisfied by them at once, and the checks would read the old
    // report.
    sink.reports.clear();
    sink.started = 0;
    sink.completed = 0;
    again.resume();
    ASSERT_TRUE(untilBatches(1));
    EXPECT_EQ(alarmsOf(0), 0U);
    EXPECT_TRUE(sink.reports[0].changes.empty());

    // It recovers: the acknowledgement ends, in the store too, and the next outage alarms.
    sensor->script("db", {ProbeStatus::Available, 5, ""});
    ASSERT_TRUE(nextBatch());
    // Index 1 is the recovery, because the list was cleared at the restart and index 0 is the
    // first pass after it; the new outage then lands at index 2.
    EXPECT_EQ(sink.reports[1].acknowledgementsEnded, std::vector<std::string>{"db"});
    EXPECT_TRUE(database->loadAcknowledgements().empty());
    EXPECT_NE(figures().find("vornelstead_acknowledged{host=\"db\",group=\"\"} 0"), std::string::npos);
    sensor->script("db", {ProbeStatus::Timeout, -1, ""});
    ASSERT_TRUE(nextBatch());
    EXPECT_EQ(alarmsOf(2), 1U);
}

// An acknowledgement covers the services that were failing when it was given, and shrinks as they
// recover. The test shows that the smaller set is what a restart brings back.
TEST_F(QuietSessionTest, AServiceThatRecoveredIsNoLongerCoveredAfterARestart) {
    Target db = host("db", "", 5432);
    db.services.emplace_back("SSH", Protocol::TCP, 22);
    ASSERT_TRUE(registry->addTarget(db));
    sensor->script("db", {ProbeStatus::Timeout, -1, ""});
    MonitoringSession& s = open();
    s.resume();
    ASSERT_TRUE(untilBatches(1));
    ASSERT_TRUE(s.acknowledge("db"));
    ASSERT_EQ(database->loadAcknowledgements().size(), 1U);
    // The names come back in alphabetical order, not in the order of the target, which lists Web
    // first.
    EXPECT_EQ(database->loadAcknowledgements()[0].services, (std::vector<std::string>{"SSH", "Web"}));

    // Web answers, SSH still fails: the store keeps only SSH under the acknowledgement.
    sensor->script("db:5432", {ProbeStatus::Available, 5, ""});
    ASSERT_TRUE(nextBatch());
    ASSERT_EQ(database->loadAcknowledgements().size(), 1U);
    EXPECT_EQ(database->loadAcknowledgements()[0].services, std::vector<std::string>{"SSH"});
    EXPECT_EQ(s.quietState("db").reason, QuietReason::Acknowledged);

    // After a restart Web fails again: an alarm, and the acknowledgement ends.
    s.pause();
    MonitoringSession& again = open();
    EXPECT_EQ(again.quietState("db").reason, QuietReason::Acknowledged);
    sensor->script("db:5432", {ProbeStatus::Timeout, -1, ""});
    sink.reports.clear();
    sink.started = 0;
    sink.completed = 0;
    again.resume();
    ASSERT_TRUE(untilBatches(1));
    // The pass's two results may reach the session in one batch or in two.
    std::size_t alarms = 0;
    std::vector<Kind> kinds;
    std::vector<std::string> ended;
    for (const auto& report : sink.reports) {
        alarms += report.alarms;
        for (const Kind kind : kindsOf(report.changes, "db")) {
            kinds.push_back(kind);
        }
        // Gathered over all batches, so an acknowledgement reported as ended twice would show up
        // as a second "db".
        ended.insert(ended.end(), report.acknowledgementsEnded.begin(), report.acknowledgementsEnded.end());
    }
    EXPECT_GE(alarms, 1U);
    // Raised once; when the results came apart, the second one updates that outage.
    ASSERT_FALSE(kinds.empty());
    EXPECT_EQ(kinds.front(), Kind::Raised);
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), Kind::Raised), 1);
    // Everything after the first change must be an update: one batch gives Raised alone and 1 - 1
    // = 0 updates, two batches give Raised and Updated and 2 - 1 = 1.
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), Kind::Updated), static_cast<long>(kinds.size()) - 1);
    EXPECT_EQ(ended, std::vector<std::string>{"db"});
    EXPECT_TRUE(database->loadAcknowledgements().empty());
}

// Acknowledgements are tied to a host by name, so one left behind would silence a later host with
// the same name.
TEST_F(QuietSessionTest, AnAcknowledgementOfARemovedHostIsForgotten) {
    ASSERT_TRUE(registry->addTarget(host("db", "", 5432)));
    sensor->script("db", {ProbeStatus::Timeout, -1, ""});
    MonitoringSession& s = open();
    s.resume();
    ASSERT_TRUE(untilBatches(1));
    ASSERT_TRUE(s.acknowledge("db"));
    ASSERT_EQ(database->loadAcknowledgements().size(), 1U);

    ASSERT_TRUE(s.removeTargetAt(0));
    EXPECT_TRUE(database->loadAcknowledgements().empty()) << "gone from the store with the host";
    EXPECT_EQ(s.quietState("db").reason, QuietReason::None);

    // A host of the same name added later is a new one: its failure alarms.
    ASSERT_TRUE(s.addTarget(host("db", "", 5432)));
    const std::size_t before = sink.reports.size();
    std::size_t alarms = 0;
    // The sink counts by name, so the removed host's single result is still in here; reaching 2
    // means the new host has been probed once.
    while (sink.resultsOf["db"] < 2) {
        ASSERT_TRUE(nextBatch());
    }
    for (std::size_t i = before; i < sink.reports.size(); ++i) {
        alarms += sink.reports[i].alarms;
    }
    EXPECT_EQ(alarms, 1U);
}

// Muting the group must silence the host in it, and time alone must end that, with no call to lift
// the mute.
TEST_F(QuietSessionTest, AMuteRunsOutByItselfAndTheHostAlarmsAgain) {
    ASSERT_TRUE(registry->addTarget(host("web", "Front", 8080)));
    sensor->script("web", {ProbeStatus::Timeout, -1, ""});
    MonitoringSession& s = open();
    EXPECT_FALSE(s.mute(MuteScope::Host, "nobody", 0)) << "an unknown host";
    EXPECT_FALSE(s.mute(MuteScope::Group, "Nowhere", 0)) << "an unknown group";
    // The group exists this time, so the refusal can only be due to the end time lying one second
    // in the past.
    EXPECT_FALSE(s.mute(MuteScope::Group, "Front", clock->now() - 1)) << "a time passed";
    EXPECT_TRUE(database->loadMutes().empty());

    // With a scan period of 60, an end 90 seconds away falls between two passes, so the mute is
    // tested both holding and expired.
    const std::int64_t until = clock->now() + 90;
    ASSERT_TRUE(s.mute(MuteScope::Group, "Front", until));
    EXPECT_EQ(s.quietState("web").reason, QuietReason::Muted);
    EXPECT_EQ(s.quietState("web").until, until);
    ASSERT_EQ(database->loadMutes().size(), 1U);
    s.resume();
    ASSERT_TRUE(untilBatches(1));
    int callsBefore = sink.quietCalls;
    while (clock->now() < until) {
        EXPECT_EQ(sink.reports.back().alarms, 0U) << "muted at " << clock->now();
        // Taken again before each step, so after the loop it holds the count from before the step
        // that carried the clock to the end of the mute. A higher count then proves that the
        // notice came within that step.
        callsBefore = sink.quietCalls;
        ASSERT_TRUE(nextBatch());
    }
    EXPECT_GT(sink.quietCalls, callsBefore) << "the sink hears that it ran out";
    // The loop stops at the first batch at or after the end, so the last report is the first one
    // that is no longer muted.
    EXPECT_EQ(sink.reports.back().alarms, 1U);
    EXPECT_EQ(kindsOf(sink.reports.back().changes, "web"), std::vector<Kind>{Kind::Raised});
    EXPECT_TRUE(database->loadMutes().empty()) << "gone from the store too";
}

// The session is never resumed here, so no pass runs and each change of state comes straight from
// a call.
TEST_F(QuietSessionTest, AWindowThatCannotBeUsedIsRefusedWithTheReason) {
    ASSERT_TRUE(registry->addTarget(host("rack1", "Rack", 8080)));
    MonitoringSession& s = open();
    MaintenanceWindow kept = windowFromNow("Rack reboot", 10);
    std::string error;
    ASSERT_TRUE(s.saveMaintenanceWindow(kept, error)) << error;
    // Each case damages one field of a usable window and names the exact message expected. The
    // lambdas capture nothing, which is what lets them convert to a plain function pointer.
    struct Case {
        const char* what;
        void (*spoil)(MaintenanceWindow&);
        const char* message;
    };
    const Case cases[] = {
        {"zero length", [](MaintenanceWindow& w) { w.durationSeconds = 0; },
         "The maintenance window \"Other\" has no length: its duration must be more than zero."},
        {"negative length", [](MaintenanceWindow& w) { w.durationSeconds = -600; },
         "The maintenance window \"Other\" has no length: its duration must be more than zero."},
        {"bad start", [](MaintenanceWindow& w) { w.start = "31.12.2026 10:00"; },
         "The maintenance window \"Other\" has a start that cannot be read: \"31.12.2026 10:00\" (expected "
         "YYYY-MM-DD HH:MM)."},
        {"unknown host", [](MaintenanceWindow& w) { w.hosts = {"ghost"}; },
         "The maintenance window \"Other\" names the host \"ghost\", which is not in the list of hosts."},
        {"unknown group", [](MaintenanceWindow& w) { w.groups = {"Attic"}; },
         "The maintenance window \"Other\" names the group \"Attic\", which no host is in."},
        {"a name taken", [](MaintenanceWindow& w) { w.name = "Rack reboot"; },
         "Another maintenance window is named \"Rack reboot\" already."},
    };
    for (const Case& c : cases) {
        // A fresh, valid window for each case keeps the damage of one from leaking into the next,
        // so the message can only be about the field just spoiled.
        MaintenanceWindow w = windowFromNow("Other", 30);
        c.spoil(w);
        EXPECT_FALSE(s.saveMaintenanceWindow(w, error)) << c.what;
        EXPECT_EQ(error, c.message) << c.what;
        // A refused window must not be given an id, or the caller would take it for a saved one.
        EXPECT_EQ(w.id, 0) << c.what;
    }
    const std::vector<MaintenanceWindow> stored = database->loadMaintenanceWindows();
    ASSERT_EQ(stored.size(), 1U) << "nothing changed";
    EXPECT_EQ(stored[0], kept);

    // Edited under its own name, then deleted.
    kept.durationSeconds = 1200;
    // The name is already in the store, but under this window's own id, so the check for a taken
    // name must let it pass.
    ASSERT_TRUE(s.saveMaintenanceWindow(kept, error)) << error;
    EXPECT_EQ(s.maintenanceWindows().at(0).durationSeconds, 1200);
    EXPECT_TRUE(s.deleteMaintenanceWindow(kept.id));
    EXPECT_TRUE(s.maintenanceWindows().empty());
    EXPECT_EQ(s.quietState("rack1").reason, QuietReason::None);
}

// The script alternates from pass to pass, starting with an answer, so ten passes give nine
// changes of status.
TEST_F(QuietSessionTest, AFlappingServiceIsToldOnceAndShownInTheFigures) {
    ASSERT_TRUE(registry->addTarget(host("web", "", 8080)));
    MonitoringSession& s = open();
    s.resume();
    std::vector<FlapChange> flaps;
    bool up = true;
    for (std::size_t pass = 1; pass <= 10; ++pass) {
        sensor->script("web", up ? test::FakeSensor::Script{ProbeStatus::Available, 5, ""}
                                 : test::FakeSensor::Script{ProbeStatus::Timeout, -1, ""});
        if (pass == 1) {
            ASSERT_TRUE(untilBatches(1));
        } else {
            ASSERT_TRUE(nextBatch());
        }
        const BatchReport& report = sink.reports.back();
        // Gathered over all ten passes, so a service announced again at each further change would
        // give more than the single entry expected.
        flaps.insert(flaps.end(), report.flaps.begin(), report.flaps.end());
        up = !up;
    }
    ASSERT_EQ(flaps.size(), 1U);
    EXPECT_EQ(flaps[0], (FlapChange{"web", "Web", true}));
    EXPECT_TRUE(s.flapping("web", "Web"));
    EXPECT_NE(figures().find("vornelstead_flapping{host=\"web\",group=\"\",service=\"Web\",protocol=\"TCP\","
                             "port=\"8080\"} 1"),
              std::string::npos)
        << figures();
}

} // namespace
