// Hosts kept quiet: acknowledged until they recover (or another service fails), muted by host,
// group or everything until a time or until unmuted, and covered by maintenance windows; flapping
// services notified once. The rules and the monitoring state that obeys them, with time passed in.
#include "monitor/QuietRules.h"
#include "monitor/FlapDetector.h"
#include "monitor/Monitor.h"

#include "support/TimeZone.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Kind = OutageChange::Kind;

// Both services are TCP and differ by name, so a test can let one fail while the other answers.
// The results made below refer to them by those names.
Target target(const std::string& hostname, const std::string& group) {
    Target t;
    t.hostname = hostname;
    t.group = group;
    t.services.emplace_back("Web", Protocol::TCP, 80);
    t.services.emplace_back("SSH", Protocol::TCP, 22);
    return t;
}

// A failure is a timeout and not a refusal, because a timeout alarms under the default settings
// these tests mostly use. A test that needs another status sets it afterwards.
ScanResult result(const std::string& host, const std::string& service, bool up) {
    ScanResult r;
    r.hostname = host;
    r.serviceName = service;
    r.protocol = Protocol::TCP;
    r.status = up ? ProbeStatus::Available : ProbeStatus::Timeout;
    return r;
}

// Keeps the order of the report. An empty list means that nothing was raised, updated or withdrawn
// for that host, which is how several tests check for silence.
std::vector<Kind> kinds(const BatchReport& report, const std::string& host) {
    std::vector<Kind> out;
    for (const OutageChange& change : report.changes) {
        if (change.hostname == host) {
            out.push_back(change.kind);
        }
    }
    return out;
}

// Keeps one Monitor and one clock for a whole test, so outages, acknowledgements and mutes carry
// over from batch to batch. Time is a plain number passed to each call; nothing here waits. The
// usual course is a batch with a failure, then an acknowledgement or a mute, then quietChanges to
// collect the withdrawn notifications, then further batches.
class MonitorQuiet : public ::testing::Test {
protected:
    // Moves the clock on by a minute before applying, so afterwards now_ is the time of the batch
    // just applied, and calls to acknowledge or quietChanges with now_ happen at that same moment.
    // The settings are the defaults; tests for another alarm mode or another Monitor call apply
    // themselves and must advance the clock on their own.
    BatchReport batch(std::vector<ScanResult> results) {
        now_ += 60;
        return monitor_.apply(results, targets_, now_, AlarmSettings{});
    }

    // Window starts are written as local time without a zone, so the expected seconds hold only in
    // a fixed one. Declared before the monitor, the zone is set first and restored last.
    test::ScopedTimeZone zone_{"UTC"};
    // The tests use the positions: 0 is db, alone in its group, 1 is web and 2 is mail, which
    // share the group Front.
    std::vector<Target> targets_ = {target("db", "Data"), target("web", "Front"), target("mail", "Front")};
    Monitor monitor_;
    std::int64_t now_ = 1'780'000'000;
};

TEST_F(MonitorQuiet, AcknowledgedUntilRecoveryThenAlarmsAgain) {
    EXPECT_FALSE(monitor_.acknowledge("db", now_)) << "nothing fails yet";
    BatchReport report = batch({result("db", "Web", false)});
    EXPECT_EQ(report.alarms, 1U);
    EXPECT_EQ(kinds(report, "db"), std::vector<Kind>{Kind::Raised});

    ASSERT_TRUE(monitor_.acknowledge("db", now_));
    // Acknowledging does not itself hand out the withdrawal of a notification already shown. It
    // has to be fetched with this call.
    const std::vector<OutageChange> withdrawn = monitor_.quietChanges(targets_, now_);
    ASSERT_EQ(withdrawn.size(), 1U);
    EXPECT_EQ(withdrawn[0].kind, Kind::Withdrawn);
    EXPECT_EQ(monitor_.quiet().stateOf(targets_[0], now_).reason, QuietReason::Acknowledged);

    // The same failure goes on in every mode: no alarm, no notification.
    for (const AlarmMode mode : {AlarmMode::Once, AlarmMode::EveryFailure}) {
        // Advanced by hand, since batch would apply the default settings instead of the mode under
        // test.
        now_ += 60;
        AlarmSettings settings;
        settings.mode = mode;
        report = monitor_.apply({result("db", "Web", false)}, targets_, now_, settings);
        EXPECT_EQ(report.alarms, 0U);
        EXPECT_TRUE(report.changes.empty());
    }

    // It recovers: the acknowledgement ends with nothing to say, and the next outage alarms.
    report = batch({result("db", "Web", true)});
    EXPECT_TRUE(report.changes.empty()) << "its notification was withdrawn already";
    // The report names the hosts whose acknowledgement ended in this batch, even though there is
    // no change to show for them.
    EXPECT_EQ(report.acknowledgementsEnded, std::vector<std::string>{"db"});
    EXPECT_FALSE(monitor_.quiet().acknowledged("db"));
    report = batch({result("db", "Web", false)});
    EXPECT_EQ(report.alarms, 1U);
    EXPECT_EQ(kinds(report, "db"), std::vector<Kind>{Kind::Raised});
}

TEST_F(MonitorQuiet, AnotherServiceFailingIsANewAlarm) {
    // SSH answers at the time of the acknowledgement, so Web is the one service it covers.
    batch({result("db", "Web", false), result("db", "SSH", true)});
    ASSERT_TRUE(monitor_.acknowledge("db", now_));
    monitor_.quietChanges(targets_, now_);
    BatchReport report = batch({result("db", "Web", false), result("db", "SSH", true)});
    EXPECT_EQ(report.alarms, 0U);

    // Web stands before SSH in the batch and is still covered, so the one alarm is that of SSH.
    // The next test has the ending service first and expects two.
    report = batch({result("db", "Web", false), result("db", "SSH", false)});
    EXPECT_EQ(report.alarms, 1U) << "SSH was not failing when it was acknowledged";
    EXPECT_EQ(kinds(report, "db"), std::vector<Kind>{Kind::Raised});
    ASSERT_EQ(report.changes.back().failing.size(), 2U) << "the new notification names both";
    EXPECT_EQ(report.acknowledgementsEnded, std::vector<std::string>{"db"});
}

// An acknowledgement covers services, not the host as such. Web leaves it by answering, while SSH
// keeps it alive, so the next failure of Web counts as new.
TEST_F(MonitorQuiet, AServiceThatRecoveredAndFailsAgainIsANewAlarm) {
    batch({result("db", "Web", false), result("db", "SSH", false)});
    ASSERT_TRUE(monitor_.acknowledge("db", now_));
    monitor_.quietChanges(targets_, now_);
    BatchReport report = batch({result("db", "Web", true), result("db", "SSH", false)});
    EXPECT_TRUE(monitor_.quiet().acknowledged("db")) << "SSH still fails";
    report = batch({result("db", "Web", false), result("db", "SSH", false)});
    EXPECT_EQ(report.alarms, 2U) << "Web fails anew, which ends the acknowledgement, and SSH alarms with it";
    EXPECT_EQ(kinds(report, "db"), std::vector<Kind>{Kind::Raised});
    EXPECT_FALSE(monitor_.quiet().acknowledged("db"));
}

TEST_F(MonitorQuiet, AcknowledgementKeptAcrossARestart) {
    batch({result("db", "Web", false)});
    ASSERT_TRUE(monitor_.acknowledge("db", now_));
    // This list is what has to survive a restart. It names the covered services, so a failure of
    // another one can still be told apart.
    const std::vector<Acknowledgement> kept = monitor_.quiet().acknowledgements();
    ASSERT_EQ(kept.size(), 1U);
    EXPECT_EQ(kept[0].services, std::vector<std::string>{"Web"});

    // A new Monitor knows of no outage; the list handed over is its sole knowledge of the past.
    Monitor restarted;
    restarted.quiet().setAcknowledgements(kept);
    // Results of the other service first: the acknowledged one has not been seen yet.
    BatchReport report = restarted.apply({result("db", "SSH", true)}, targets_, now_ + 60, AlarmSettings{});
    // No failure of db has been seen by this monitor so far. Taking that for a recovery would drop
    // the acknowledgement, and Web would alarm in the next batch.
    EXPECT_TRUE(restarted.quiet().acknowledged("db"));
    report = restarted.apply({result("db", "Web", false)}, targets_, now_ + 120, AlarmSettings{});
    EXPECT_EQ(report.alarms, 0U);
    EXPECT_TRUE(report.changes.empty());
}

TEST_F(MonitorQuiet, AServiceThatRecoveredIsNoLongerCoveredAfterARestart) {
    batch({result("db", "Web", false), result("db", "SSH", false)});
    ASSERT_TRUE(monitor_.acknowledge("db", now_));
    monitor_.quietChanges(targets_, now_);
    // Reading the flag also clears it, as the two later checks show: true after Web answered,
    // false after a batch that changed nothing.
    EXPECT_FALSE(monitor_.takeAcknowledgementsChanged()) << "acknowledging is written by whoever asked";
    batch({result("db", "Web", true), result("db", "SSH", false)});
    EXPECT_TRUE(monitor_.takeAcknowledgementsChanged()) << "Web answered: the kept list must shrink";
    const std::vector<Acknowledgement> kept = monitor_.quiet().acknowledgements();
    ASSERT_EQ(kept.size(), 1U);
    EXPECT_EQ(kept[0].services, std::vector<std::string>{"SSH"});
    batch({result("db", "Web", true), result("db", "SSH", false)});
    EXPECT_FALSE(monitor_.takeAcknowledgementsChanged()) << "nothing changed this time";

    Monitor restarted;
    restarted.quiet().setAcknowledgements(kept);
    // The batch helper feeds monitor_, so the restarted one needs its time moved on here.
    now_ += 60;
    BatchReport report = restarted.apply({result("db", "Web", false), result("db", "SSH", false)}, targets_,
                                         now_, AlarmSettings{});
    // At least one and not exactly one: once Web has ended the acknowledgement, SSH may alarm in
    // the same batch.
    EXPECT_GE(report.alarms, 1U) << "Web recovered before the restart: its new failure alarms";
    EXPECT_EQ(report.acknowledgementsEnded, std::vector<std::string>{"db"});
    EXPECT_TRUE(restarted.takeAcknowledgementsChanged());
}

// Web is acknowledged in each case, then SSH gives its first result. What ends the acknowledgement
// is an alarm, not the mere failure: a failure still being retried, or a status that the settings
// do not count, leaves it in place.
TEST_F(MonitorQuiet, OnlyANewAlarmOfAnotherServiceEndsTheAcknowledgement) {
    struct Case {
        const char* what;
        AlarmMode mode;
        ProbeStatus ssh;
        bool ended; // after the first result of SSH
    };
    const Case cases[] = {
        {"a failure that alarms at once", AlarmMode::Once, ProbeStatus::Timeout, true},
        {"a failure on every result", AlarmMode::EveryFailure, ProbeStatus::Timeout, true},
        {"a failure that alarms only after retries", AlarmMode::AfterRetries, ProbeStatus::Timeout, false},
        {"a refusal, which this rule does not alarm for", AlarmMode::Once, ProbeStatus::Refused, false},
        {"an answer", AlarmMode::Once, ProbeStatus::Available, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new monitor for each case, so no acknowledgement or outage is left over from the case
        // before.
        Monitor monitor;
        AlarmSettings settings;
        settings.mode = c.mode;
        now_ += 3600;
        // Default settings for the first failure give the same starting point in each case; the
        // mode of the case applies from the next batch on.
        monitor.apply({result("db", "Web", false)}, targets_, now_, AlarmSettings{});
        ASSERT_TRUE(monitor.acknowledge("db", now_));
        ScanResult ssh = result("db", "SSH", false);
        ssh.status = c.ssh;
        now_ += 60;
        BatchReport report = monitor.apply({result("db", "Web", false), ssh}, targets_, now_, settings);
        EXPECT_EQ(monitor.quiet().acknowledged("db"), !c.ended);
        // Web fails in this batch too, so a count of 1 also shows that it stays silent, even in
        // the mode that alarms on every failure.
        EXPECT_EQ(report.alarms, c.ended ? 1U : 0U);
        EXPECT_EQ(!report.acknowledgementsEnded.empty(), c.ended);
        if (c.mode != AlarmMode::AfterRetries) {
            continue;
        }
        // The same failure goes on until it alarms: that alarm ends the acknowledgement.
        for (int pass = 0; pass < 6 && report.alarms == 0; ++pass) {
            // The loop ends at the first alarm. With no alarm after six passes, the check below
            // fails instead of the test running on.
            now_ += 60;
            report = monitor.apply({result("db", "Web", false), ssh}, targets_, now_, settings);
        }
        EXPECT_EQ(report.alarms, 1U);
        EXPECT_EQ(report.acknowledgementsEnded, std::vector<std::string>{"db"});
        EXPECT_FALSE(monitor.quiet().acknowledged("db"));
    }
}

// Disabling a host keeps its acknowledgement; removing it from the list drops it and reports the
// change, so that the kept list can be written without it. Otherwise a later host of the same name
// would start out silenced.
TEST_F(MonitorQuiet, AnAcknowledgementLeavesWithItsHost) {
    batch({result("db", "Web", false)});
    ASSERT_TRUE(monitor_.acknowledge("db", now_));
    std::vector<Target> without = {targets_[1], targets_[2]};
    std::vector<Target> disabled = targets_;
    disabled[0].enabled = false;
    monitor_.targetsChanged(disabled);
    EXPECT_TRUE(monitor_.quiet().acknowledged("db")) << "a host not monitored for now is still in the list";
    EXPECT_FALSE(monitor_.takeAcknowledgementsChanged());

    monitor_.targetsChanged(without);
    EXPECT_FALSE(monitor_.quiet().acknowledged("db"));
    EXPECT_TRUE(monitor_.takeAcknowledgementsChanged());
    EXPECT_TRUE(monitor_.quiet().acknowledgements().empty());

    // A new host of the same name that fails alarms.
    monitor_.targetsChanged(targets_);
    const BatchReport report = batch({result("db", "Web", false)});
    EXPECT_EQ(report.alarms, 1U);
    EXPECT_EQ(kinds(report, "db"), std::vector<Kind>{Kind::Raised});
}

// The rules are asked directly here, without a Monitor. Each scope is tried against the three
// hosts: a host mute reaches web alone, a group mute web and mail, a mute of everything all three.
TEST_F(MonitorQuiet, MutesByHostGroupAndEverythingRunOut) {
    struct Case {
        const char* what;
        Mute mute;
        std::vector<bool> quiet; // db, web, mail
    };
    const Case cases[] = {
        {"host", {MuteScope::Host, "web", 0}, {false, true, false}},
        {"group", {MuteScope::Group, "Front", 0}, {false, true, true}},
        {"everything", {MuteScope::All, "", 0}, {true, true, true}},
    };
    for (const Case& c : cases) {
        QuietRules rules;
        // The table is constant and its end times are 0, so a copy takes the real end, 15 minutes
        // ahead.
        Mute mute = c.mute;
        mute.until = now_ + 900;
        rules.mute(mute);
        for (std::size_t i = 0; i < targets_.size(); ++i) {
            const QuietState state = rules.stateOf(targets_[i], now_);
            EXPECT_EQ(state.quiet(), c.quiet[i]) << c.what << " " << targets_[i].hostname;
            if (c.quiet[i]) {
                EXPECT_EQ(state.reason, QuietReason::Muted);
                EXPECT_EQ(state.until, now_ + 900) << "the time left";
            }
            // The end is exclusive: at 900 s exactly the host is no longer quiet. This already
            // holds before expireMutes has removed the entry, so the answer does not depend on
            // cleaning up in time.
            EXPECT_FALSE(rules.stateOf(targets_[i], now_ + 900).quiet()) << c.what << ": it ran out";
        }
        // Returns whether a mute was removed: nothing at 899 s, the one mute at 900 s.
        EXPECT_FALSE(rules.expireMutes(now_ + 899));
        EXPECT_TRUE(rules.expireMutes(now_ + 900));
        EXPECT_TRUE(rules.mutes().empty());
    }
    QuietRules rules;
    // An end of 0 means no end. The check a whole year later (31,536,000 s is 365 days) would fail
    // if 0 were read as a time long past.
    rules.mute({MuteScope::Host, "db", 0});
    EXPECT_TRUE(rules.stateOf(targets_[0], now_ + 31'536'000).quiet()) << "until unmuted";
    EXPECT_TRUE(rules.unmute(MuteScope::Host, "db"));
    EXPECT_FALSE(rules.stateOf(targets_[0], now_).quiet());
}

TEST_F(MonitorQuiet, MutedHostAlarmsByItselfWhenTheMuteRunsOut) {
    batch({result("web", "Web", false)});
    // Set at the time of the first batch, it ends exactly with the second batch after it: at +60 s
    // the failure is silent, at +120 s it alarms.
    monitor_.quiet().mute({MuteScope::Group, "Front", now_ + 120});
    // The mute covers mail as well, but mail had no notification, so there is just one to
    // withdraw.
    EXPECT_EQ(monitor_.quietChanges(targets_, now_).size(), 1U) << "its notification is withdrawn";
    BatchReport report = batch({result("web", "Web", false)});
    EXPECT_EQ(report.alarms, 0U);
    EXPECT_TRUE(report.changes.empty());
    report = batch({result("web", "Web", false)});
    EXPECT_EQ(report.alarms, 1U) << "the mute ran out: the ongoing outage alarms again";
    EXPECT_EQ(kinds(report, "web"), std::vector<Kind>{Kind::Raised});
}

TEST_F(MonitorQuiet, MaintenanceWindowsCoverHostsAndGroups) {
    MaintenanceWindow reboot;
    reboot.name = "Front reboot";
    reboot.groups = {"Front"};
    reboot.start = "2026-05-29 00:00"; // 1,780,012,800 in UTC
    reboot.durationSeconds = 3600;
    // Starts as a copy, so both windows begin together. Clearing the groups matters: otherwise
    // mail would be covered for two hours as well, and its alarm after the first hour would not
    // come.
    MaintenanceWindow longer = reboot;
    longer.name = "db upgrade";
    longer.groups.clear();
    longer.hosts = {"db", "web"};
    longer.durationSeconds = 7200;
    monitor_.quiet().setWindows({reboot, longer});
    now_ = 1'780'012'800 + 60;
    // Covered twice, by its group for one hour and by its own name for two. The state has room for
    // one window, and the later end tells how long the host really stays quiet.
    const QuietState web = monitor_.quiet().stateOf(targets_[1], now_);
    EXPECT_EQ(web.reason, QuietReason::Maintenance);
    EXPECT_EQ(web.name, "db upgrade") << "of two overlapping windows, the one that ends last";
    EXPECT_EQ(web.until, 1'780'012'800 + 7200);
    EXPECT_EQ(monitor_.quiet().stateOf(targets_[2], now_).name, "Front reboot");

    // Silent hosts in the window raise nothing; the one outside alarms.
    const std::vector<Target> outside = {targets_[0], targets_[1], targets_[2], target("dns", "Infra")};
    BatchReport report = monitor_.apply({result("mail", "Web", false), result("dns", "Web", false)}, outside,
                                        now_ + 60, AlarmSettings{});
    EXPECT_EQ(report.alarms, 1U);
    EXPECT_EQ(kinds(report, "mail"), std::vector<Kind>{});
    EXPECT_EQ(kinds(report, "dns"), std::vector<Kind>{Kind::Raised});

    // After the window, mail's ongoing outage alarms.
    report = monitor_.apply({result("mail", "Web", false)}, outside, 1'780'012'800 + 3600, AlarmSettings{});
    // The time passed in is the very second the window ends, which no longer belongs to it. The
    // outage began inside the window and is not lost by that.
    EXPECT_EQ(report.alarms, 1U);
    EXPECT_EQ(kinds(report, "mail"), std::vector<Kind>{Kind::Raised});
}

TEST(FlapDetector, MoreThanFiveChangesInHalfAnHourThenSteady) {
    FlapDetector flaps;
    std::int64_t now = 1000;
    bool failing = false;
    std::vector<FlapChange> changes;
    // Moves the clock by the given seconds, records one result and keeps a returned notice. Since
    // record returns something just when flapping starts or stops, the list holds the notices and
    // not the results.
    auto step = [&](bool fail, std::int64_t seconds) {
        now += seconds;
        if (auto change = flaps.record("db", "Web", fail, now)) {
            changes.push_back(*change);
        }
    };
    // The first result sets the state to compare with and is no change. The changes then follow at
    // 1060, 1120 and so on, the sixth at 1360.
    step(false, 0);
    // Five changes in a few minutes: not yet.
    for (int i = 0; i < 5; ++i) {
        failing = !failing;
        step(failing, 60);
    }
    EXPECT_TRUE(changes.empty());
    EXPECT_FALSE(flaps.flapping("db", "Web"));
    failing = !failing;
    step(failing, 60);
    ASSERT_EQ(changes.size(), 1U) << "the sixth change";
    EXPECT_EQ(changes[0], (FlapChange{"db", "Web", true}));
    EXPECT_TRUE(flaps.flapping("db", "Web"));
    EXPECT_EQ(flaps.flappingServices(), (std::vector<OutageKey>{{"db", "Web"}}));
    // More changes: no second notice.
    for (int i = 0; i < 4; ++i) {
        failing = !failing;
        step(failing, 60);
    }
    EXPECT_EQ(changes.size(), 1U);
    // Steady for 29 minutes: still flapping; at 30 minutes it stops.
    step(failing, 1740);
    // The last change was at 1600. The steady result at 3340 comes 1740 s later, and the next one
    // at 3400 completes the 1800 s. Stopping is noticed when a result is recorded, so a steady
    // service must still be fed.
    EXPECT_TRUE(flaps.flapping("db", "Web"));
    step(failing, 60);
    ASSERT_EQ(changes.size(), 2U);
    EXPECT_EQ(changes[1], (FlapChange{"db", "Web", false}));
}

TEST(FlapDetector, SlowChangesNeverFlapAndSettingsApply) {
    FlapDetector flaps;
    bool failing = false;
    for (int i = 0; i < 40; ++i) {
        failing = !failing;
        // One change every six minutes: five in half an hour at most.
        EXPECT_FALSE(flaps.record("db", "Web", failing, 1000 + i * 360)) << i;
    }
    // More than 2 changes within 600 s now count as flapping.
    flaps.configure({2, 600});
    // Forgets the history, so the times can start again at 0 and the next result is a first one,
    // not a change. The changes at 100 and 200 reach the limit, and the one at 300 exceeds it.
    flaps.clear();
    flaps.record("db", "Web", false, 0);
    EXPECT_FALSE(flaps.record("db", "Web", true, 100));
    EXPECT_FALSE(flaps.record("db", "Web", false, 200));
    EXPECT_TRUE(flaps.record("db", "Web", true, 300)) << "three changes in ten minutes";
}

// The service switches with each batch, beginning with a failure. Batches 0, 2 and 4 raise an
// outage; batch 6 brings the sixth change, so its failure is already flapping and raises nothing.
// That gives the expected 3, and the changes after it add no second notice.
TEST_F(MonitorQuiet, FlappingServiceNotifiesOnceAndRaisesNoMore) {
    std::size_t raised = 0;
    std::vector<FlapChange> flaps;
    bool up = true;
    for (int i = 0; i < 12; ++i) {
        up = !up;
        const BatchReport report = batch({result("db", "Web", up)});
        for (const Kind kind : kinds(report, "db")) {
            raised += kind == Kind::Raised ? 1 : 0;
        }
        flaps.insert(flaps.end(), report.flaps.begin(), report.flaps.end());
    }
    ASSERT_EQ(flaps.size(), 1U);
    EXPECT_TRUE(flaps[0].flapping);
    EXPECT_EQ(raised, 3U) << "the outages before it was seen flapping, none after";
    EXPECT_TRUE(monitor_.flaps().flapping("db", "Web"));
}

} // namespace
