// The outages of hosts as their notifications see them: raised at the first alarm, updated while
// the failing services change, withdrawn with their duration when every service answers again.
#include "monitor/OutageTracker.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Kind = OutageChange::Kind;
using V = AlarmVerdict;

ScanResult result(const std::string& host, const std::string& service, ProbeStatus status) {
    ScanResult r;
    r.hostname = host;
    r.serviceName = service;
    r.status = status;
    return r;
}

// The failing services' names in the order the change lists them, for comparing in one step.
std::vector<std::string> names(const OutageChange& change) {
    std::vector<std::string> out;
    for (const ScanResult& r : change.failing) {
        out.push_back(r.serviceName);
    }
    return out;
}

// Follows one host through record() and takeChanges(): silent failure, Raised, nothing new,
// Updated, Recovered. Each step builds on the state the one before left, so their order matters.
TEST(OutageTracker, OneHostsOutageFromFirstAlarmToRecovery) {
    OutageTracker tracker;
    // Not alarmed yet (after retries): nothing to show.
    tracker.record(result("db", "SQL", ProbeStatus::Timeout), V::Failing, 100);
    EXPECT_TRUE(tracker.takeChanges(100).empty());
    // The outage exists from the first failure, although nothing has been reported yet.
    EXPECT_TRUE(tracker.inOutage("db"));

    tracker.record(result("db", "SQL", ProbeStatus::Timeout), V::Alarm, 280);
    // SSH has not alarmed itself. It is reported because SQL's alarm raises the host's outage, and
    // the change lists whatever fails on that host.
    tracker.record(result("db", "SSH", ProbeStatus::Refused), V::Failing, 280);
    // Called after the whole batch is recorded, so two failing services give one change and not
    // two.
    auto changes = tracker.takeChanges(280);
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].kind, Kind::Raised);
    EXPECT_EQ(changes[0].hostname, "db");
    EXPECT_EQ(names(changes[0]), (std::vector<std::string>{"SQL", "SSH"})) << "every failing service";
    // The start is the first failure at 100, not the alarm at 280.
    EXPECT_EQ(changes[0].start, 100);

    // The same failures again: the notification stays as it is.
    tracker.record(result("db", "SQL", ProbeStatus::Timeout), V::Alarm, 340);
    tracker.record(result("db", "SSH", ProbeStatus::Refused), V::Failing, 340);
    EXPECT_TRUE(tracker.takeChanges(340).empty());

    // One service answers again, the other fails otherwise: updated in place.
    tracker.record(result("db", "SQL", ProbeStatus::Available), V::Clear, 400);
    // Refused becomes Timeout. Together with SQL's recovery that is two differences, still
    // reported as one update.
    tracker.record(result("db", "SSH", ProbeStatus::Timeout), V::Failing, 400);
    changes = tracker.takeChanges(400);
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].kind, Kind::Updated);
    EXPECT_EQ(names(changes[0]), (std::vector<std::string>{"SSH"}));
    EXPECT_EQ(changes[0].failing[0].status, ProbeStatus::Timeout);

    // The last failing service answers, and that ends the host's outage.
    tracker.record(result("db", "SSH", ProbeStatus::Available), V::Clear, 460);
    changes = tracker.takeChanges(460);
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].kind, Kind::Recovered);
    EXPECT_EQ(changes[0].duration, 360) << "from the first failure at 100 to 460";
    EXPECT_TRUE(changes[0].failing.empty());
    EXPECT_FALSE(tracker.inOutage("db"));
}

// An outage whose every failure answered, crossing a threshold, is a warning from its start to its
// end; one real failure in it makes it an outage for good.
TEST(OutageTracker, AnOutageOfDegradedAnswersIsAWarningUntilSomethingFails) {
    ScanResult lossy = result("gw", "Ping", ProbeStatus::Available);
    lossy.degradation = Degradation::Loss;
    lossy.lossPercent = 40;
    OutageTracker tracker;
    tracker.record(lossy, V::Alarm, 100);
    auto changes = tracker.takeChanges(100);
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].kind, Kind::Raised);
    EXPECT_TRUE(changes[0].warningsOnly);
    // Another reason for the same service is news.
    ScanResult slow = lossy;
    slow.degradation = Degradation::Slow;
    tracker.record(slow, V::Failing, 160);
    changes = tracker.takeChanges(160);
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].kind, Kind::Updated);
    EXPECT_TRUE(changes[0].warningsOnly);
    tracker.record(result("gw", "Ping", ProbeStatus::Available), V::Clear, 220);
    changes = tracker.takeChanges(220);
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].kind, Kind::Recovered);
    EXPECT_TRUE(changes[0].warningsOnly) << "the end of a warning";

    tracker.record(lossy, V::Alarm, 300);
    tracker.record(result("gw", "Ping", ProbeStatus::Timeout), V::Failing, 360);
    tracker.record(lossy, V::Failing, 420);
    changes = tracker.takeChanges(420);
    ASSERT_FALSE(changes.empty());
    EXPECT_FALSE(changes.back().warningsOnly) << "a timeout came in between";
}

// No Raised was reported, so there is no notification to withdraw and no Recovered either.
TEST(OutageTracker, AnOutageThatNeverAlarmedEndsSilently) {
    OutageTracker tracker;
    tracker.record(result("db", "SQL", ProbeStatus::Timeout), V::Failing, 0);
    tracker.record(result("db", "SQL", ProbeStatus::Available), V::Clear, 60);
    EXPECT_TRUE(tracker.takeChanges(60).empty());
    EXPECT_FALSE(tracker.inOutage("db"));
}

TEST(OutageTracker, HostsAreSeparateAndListedByName) {
    OutageTracker tracker;
    tracker.record(result("web", "HTTP", ProbeStatus::Timeout), V::Alarm, 0);
    tracker.record(result("app", "HTTP", ProbeStatus::Error), V::Alarm, 0);
    // A Clear for a service that was not failing leaves the outage open that HTTP began on the
    // same host.
    tracker.record(result("app", "SSH", ProbeStatus::Available), V::Clear, 0);
    const auto changes = tracker.takeChanges(0);
    ASSERT_EQ(changes.size(), 2u);
    // web was recorded first, but the changes come sorted by hostname.
    EXPECT_EQ(changes[0].hostname, "app");
    EXPECT_EQ(changes[1].hostname, "web");
    EXPECT_EQ(tracker.outageCount(), 2u);

    // Returns true when the host had a raised outage, so the caller knows to withdraw its
    // notification; the second call finds nothing left.
    EXPECT_TRUE(tracker.forgetHost("web")) << "it had a notification";
    EXPECT_FALSE(tracker.forgetHost("web"));
    tracker.record(result("app", "HTTP", ProbeStatus::Available), V::Clear, 30);
    const auto recovered = tracker.takeChanges(30);
    // web was forgotten before, so it gives no Recovered change of its own.
    ASSERT_EQ(recovered.size(), 1u);
    EXPECT_EQ(recovered[0].hostname, "app");
    EXPECT_EQ(recovered[0].kind, Kind::Recovered);
}

// "Alarm on" switched back from any failure to timeouts only: a refused port no longer counts,
// which ends the outage, but the host still fails and must not be announced as answering again.
TEST(OutageTracker, AFailureThatNoLongerCountsWithdrawsWithoutARecovery) {
    OutageTracker tracker;
    tracker.record(result("db", "SQL", ProbeStatus::Refused), V::Alarm, 0);
    ASSERT_EQ(tracker.takeChanges(0).size(), 1u);
    tracker.record(result("db", "SQL", ProbeStatus::Refused), V::Clear, 60);
    auto changes = tracker.takeChanges(60);
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].kind, Kind::Withdrawn);
    EXPECT_FALSE(tracker.inOutage("db"));
    tracker.record(result("db", "SQL", ProbeStatus::Available), V::Clear, 120);
    EXPECT_TRUE(tracker.takeChanges(120).empty()) << "nothing was shown, so nothing recovers";

    // One service stops counting while another truly recovers later: still no recovery note, as
    // long as the one that stopped counting fails.
    tracker.record(result("web", "HTTP", ProbeStatus::Error), V::Alarm, 0);
    tracker.record(result("web", "Ping", ProbeStatus::Timeout), V::Alarm, 0);
    tracker.takeChanges(0);
    tracker.record(result("web", "HTTP", ProbeStatus::Error), V::Clear, 60);
    EXPECT_EQ(tracker.takeChanges(60).at(0).kind, Kind::Updated);
    tracker.record(result("web", "Ping", ProbeStatus::Available), V::Clear, 120);
    EXPECT_EQ(tracker.takeChanges(120).at(0).kind, Kind::Withdrawn);

    // A failure that counts again starts an outage whose recovery is announced.
    tracker.record(result("web", "HTTP", ProbeStatus::Error), V::Alarm, 180);
    tracker.takeChanges(180);
    tracker.record(result("web", "HTTP", ProbeStatus::Available), V::Clear, 240);
    EXPECT_EQ(tracker.takeChanges(240).at(0).kind, Kind::Recovered);
}

} // namespace
