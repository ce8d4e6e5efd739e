// The newest results and the counts the icons show.
#include "monitor/ResultBoard.h"
#include "monitor/Monitor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Checks how stored results become the known, failing and degraded counts and the icon state, and
// how a batch passed to the monitor yields verdicts and outage changes. Each board test hands a
// host list to recount, which settles what may count, then stores results and reads the counters
// between steps. The monitor test follows the same order one level up: targetsChanged first, then
// apply, then a look at the board and the outages behind it.
ScanResult result(const std::string& host, const std::string& service, ProbeStatus status) {
    ScanResult r;
    r.hostname = host;
    r.serviceName = service;
    r.status = status;
    return r;
}

// Every service gets the same protocol and number, because these checks tell services apart by
// name alone.
Target target(const std::string& host, std::vector<std::string> services, bool enabled = true) {
    Target t;
    t.hostname = host;
    t.enabled = enabled;
    for (const std::string& name : services) {
        t.services.emplace_back(name, Protocol::TCP, 1);
    }
    return t;
}

TEST(ResultBoard, CountsOnlyTheEnabledHostsServicesAndFollowsEachResult) {
    const std::vector<Target> targets = {target("web", {"HTTP", "DNS"}), target("off", {"HTTP"}, false)};
    ResultBoard board;
    board.recount(targets);
    EXPECT_EQ(board.iconState(false), IconStateNoData);
    board.store(result("web", "HTTP", ProbeStatus::Available));
    // One available result is enough for this state; web's DNS has no result yet and does not hold
    // it back.
    EXPECT_EQ(board.iconState(false), IconStateAllGood);
    board.store(result("web", "DNS", ProbeStatus::Timeout));
    board.store(result("off", "HTTP", ProbeStatus::Timeout));
    board.store(result("web", "SMTP", ProbeStatus::Timeout)) /* a service the host does not have */;
    // Only web's HTTP and DNS are known. The disabled host and the unlisted SMTP are left out, so
    // their timeouts do not raise the failing count either.
    EXPECT_EQ(board.knownCount(), 2u);
    EXPECT_EQ(board.failingCount(), 1u);
    EXPECT_EQ(board.iconState(false), IconStateProblem);
    EXPECT_EQ(board.iconState(true), IconStatePaused) << "paused wins";
    board.store(result("web", "DNS", ProbeStatus::Available));
    EXPECT_EQ(board.failingCount(), 0u);
    EXPECT_EQ(board.knownCount(), 2u) << "a newer result replaces the older one";
    // The four are web's HTTP, DNS and SMTP and off's HTTP; DNS was stored twice but takes one
    // place.
    EXPECT_EQ(board.results().size(), 4u) << "every result is kept, counted or not";
    ASSERT_NE(board.find("off", "HTTP"), nullptr);
    EXPECT_EQ(board.find("off", "HTTP")->status, ProbeStatus::Timeout);

    // The disabled host is enabled: its result counts after the recount.
    board.recount({target("web", {"HTTP", "DNS"}), target("off", {"HTTP"})});
    // The failure is off's timeout, kept from before. Known is web's HTTP and DNS plus that one;
    // web's SMTP is still not in the list.
    EXPECT_EQ(board.failingCount(), 1u);
    EXPECT_EQ(board.knownCount(), 3u);
}

TEST(ResultBoard, CountsDegradedResultsApartFromFailures) {
    const std::vector<Target> targets = {target("web", {"HTTP", "DNS", "SMTP"})};
    ResultBoard board;
    board.recount(targets);
    // The status stays Available and the degradation is a separate field, so one result can be up
    // and degraded.
    ScanResult slow = result("web", "HTTP", ProbeStatus::Available);
    slow.degradation = Degradation::Slow;
    slow.degradedReason = "slow: 310 ms > 200 ms";
    board.store(slow);
    board.store(result("web", "DNS", ProbeStatus::Available));
    EXPECT_EQ(board.degradedCount(), 1u);
    EXPECT_EQ(board.failingCount(), 0u) << "a degraded answer is up";
    EXPECT_EQ(board.iconState(false), IconStateWarning);
    board.store(result("web", "SMTP", ProbeStatus::Refused));
    EXPECT_EQ(board.iconState(false), IconStateProblem) << "a failure wins over a warning";
    EXPECT_EQ(board.degradedCount(), 1u);
    EXPECT_EQ(board.failingCount(), 1u);
    board.store(result("web", "SMTP", ProbeStatus::Available));
    // A plain result replaces the slow one, which takes the degraded count from 1 back to 0.
    board.store(result("web", "HTTP", ProbeStatus::Available));
    EXPECT_EQ(board.degradedCount(), 0u);
    EXPECT_EQ(board.iconState(false), IconStateAllGood);
    // A recount finds it again.
    board.store(slow);
    board.recount(targets);
    EXPECT_EQ(board.degradedCount(), 1u);
    EXPECT_EQ(board.knownCount(), 3u);
}

TEST(Monitor, ABatchStoresEvaluatesAndReportsTheOutages) {
    std::vector<Target> targets = {target("web", {"HTTP"}), target("db", {"SQL"}),
                                   target("off", {"HTTP"}, false)};
    Monitor monitor;
    monitor.targetsChanged(targets);
    const AlarmSettings settings{AlarmMode::EveryFailure, 60, AlarmOn::AnyFailure};
    BatchReport report = monitor.apply(
        {result("web", "HTTP", ProbeStatus::Refused), result("db", "SQL", ProbeStatus::Timeout),
         result("off", "HTTP", ProbeStatus::Timeout), result("db", "SMTP", ProbeStatus::Timeout)},
        targets, 100, settings);
    // One flag per result, in batch order: the third belongs to a disabled host, the fourth to a
    // service db does not have.
    EXPECT_EQ(report.shown, (std::vector<bool>{true, true, false, false}));
    EXPECT_EQ(report.verdicts[0], AlarmVerdict::Alarm);
    EXPECT_EQ(report.verdicts[1], AlarmVerdict::Alarm);
    EXPECT_EQ(report.alarms, 2u);
    ASSERT_EQ(report.changes.size(), 2u);
    EXPECT_EQ(monitor.board().failingCount(), 2u);
    EXPECT_EQ(monitor.board().results().size(), 4u);

    // The batch time moves from 100 to 160, hence the duration of 60 below. db gets no result
    // here, so its outage stays open and causes no change.
    report = monitor.apply({result("web", "HTTP", ProbeStatus::Available)}, targets, 160, settings);
    EXPECT_EQ(report.alarms, 0u);
    ASSERT_EQ(report.changes.size(), 1u);
    EXPECT_EQ(report.changes[0].kind, OutageChange::Kind::Recovered);
    EXPECT_EQ(report.changes[0].duration, 60);

    // The host in an outage is removed from the list: its notification is to be withdrawn.
    targets.erase(targets.begin() + 1);
    // Only db is returned: web's outage has already ended.
    EXPECT_EQ(monitor.targetsChanged(targets), (std::vector<std::string>{"db"}));
    EXPECT_FALSE(monitor.outages().inOutage("db"));
    EXPECT_EQ(monitor.board().failingCount(), 0u);
}

} // namespace
