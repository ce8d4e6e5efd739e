// The alarm rule without a window: which timeouts raise an alarm in each mode, when an outage
// ends, and which mode and period a host's own settings give.
#include "ui/windows/AlarmTracker.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The colours expected back from the tracker. Timeouts have two, one with an alarm and one
// without; refused and error results share kFailed.
const wxColour kAlarm(255, 50, 50);
const wxColour kTimeout(255, 235, 140);
const wxColour kAvailable(160, 230, 160);
const wxColour kFailed(255, 170, 170);

// Builds a result for the fixed host "web1". Host and service together form the key of an outage,
// so two results with the same service name continue the same outage.
ScanResult result(ProbeStatus status, const std::string& service = "HTTP") {
    ScanResult r;
    r.hostname = "web1";
    r.serviceName = service;
    r.status = status;
    return r;
}

// One probe result at a time in seconds, and whether it has to raise an alarm.
struct Step {
    std::int64_t at;
    ProbeStatus status;
    bool alarm;
};

struct ModeCase {
    const char* name;
    int mode;
    int period;
    std::vector<Step> steps;
};

const ProbeStatus T = ProbeStatus::Timeout;
const ProbeStatus A = ProbeStatus::Available;
const ProbeStatus R = ProbeStatus::Refused;

// Mode 2 alarms once an outage has lasted three periods, counted from its first timeout. With
// period 60 and a start at 1000, 1179 is 179 seconds in and stays silent, while 1180 reaches 180
// and alarms. After the refusal at 150 the count restarts at 160, so 300 is too early and 340
// alarms. A period of 0 is taken as 1: from 10, the alarm comes at 13.
const ModeCase kModes[] = {
    {"every failure: three timeouts, three alarms", 0, 60, {{0, T, true}, {60, T, true}, {120, T, true}}},
    {"once: three timeouts, one alarm", 1, 60, {{0, T, true}, {60, T, false}, {120, T, false}}},
    {"once: an available result starts a new outage",
     1,
     60,
     {{0, T, true}, {60, T, false}, {120, A, false}, {180, T, true}}},
    {"after retries: the worked example",
     2,
     60,
     {{0, T, false}, {60, T, false}, {120, T, false}, {180, T, true}, {240, T, true}}},
    {"after retries: whole periods only", 2, 60, {{1000, T, false}, {1179, T, false}, {1180, T, true}}},
    {"after retries: a refused result ends the outage and the count starts again",
     2,
     60,
     {{0, T, false}, {120, T, false}, {150, R, false}, {160, T, false}, {300, T, false}, {340, T, true}}},
    {"an unknown mode never alarms", 7, 60, {{0, T, false}, {600, T, false}}},
    {"a period below 1 counts as 1", 2, 0, {{10, T, false}, {12, T, false}, {13, T, true}}},
};

TEST(AlarmTracker, ModesDecideWhichTimeoutsAlarm) {
    for (const auto& c : kModes) {
        SCOPED_TRACE(c.name);
        // One tracker for all steps of a case, since each step depends on the outage the earlier
        // ones left; a new one per case keeps the cases apart.
        AlarmTracker tracker;
        for (const auto& step : c.steps) {
            SCOPED_TRACE("t = " + std::to_string(step.at));
            // Fresh for each step, as evaluateAlarm() adds to the list and never clears it here;
            // the size then tells about this step alone.
            std::vector<OutageKey> outages;
            const wxColour colour =
                tracker.evaluateAlarm(result(step.status), step.at, c.period, c.mode, outages);
            EXPECT_EQ(outages.size(), step.alarm ? 1u : 0u);
            if (step.alarm) {
                EXPECT_EQ(outages.front(), OutageKey("web1", "HTTP"));
                EXPECT_EQ(colour, kAlarm);
            } else if (step.status == T) {
                EXPECT_EQ(colour, kTimeout);
            }
        }
    }
}

TEST(AlarmTracker, OtherResultsEndTheOutageAndGiveTheirColour) {
    struct Case {
        const char* name;
        // Kept as a plain number so that 9, a status without a meaning to the tracker, can be cast
        // and passed in.
        int status;
        wxColour colour;
    } cases[] = {
        {"available", 0, kAvailable}, {"refused", 2, kFailed}, {"error", 3, kFailed}, {"unknown", 9, {}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AlarmTracker tracker;
        std::vector<OutageKey> outages;
        // Opens an outage in mode 1 at time 100, so that there is something for the second result
        // to end.
        tracker.evaluateAlarm(result(T), 100, 60, 1, outages);
        ASSERT_EQ(tracker.failureStart({"web1", "HTTP"}), 100);
        const wxColour colour =
            tracker.evaluateAlarm(result(static_cast<ProbeStatus>(c.status)), 160, 60, 1, outages);
        // An unknown status gives an invalid colour, which is what the empty initialiser in the
        // table stands for. Validity is compared first, and the colour only where there is one.
        EXPECT_EQ(colour.IsOk(), c.colour.IsOk());
        if (c.colour.IsOk()) {
            EXPECT_EQ(colour, c.colour);
        }
        EXPECT_FALSE(tracker.inOutage({"web1", "HTTP"}));
        EXPECT_EQ(outages.size(), 1u) << "only the first timeout alarmed; nothing else did";
    }
}

TEST(AlarmTracker, OutagesOfServicesAreSeparate) {
    AlarmTracker tracker;
    std::vector<OutageKey> outages;
    tracker.evaluateAlarm(result(T, "HTTP"), 0, 60, 0, outages);
    tracker.evaluateAlarm(result(T, "DNS"), 0, 60, 0, outages);
    ASSERT_EQ(outages.size(), 2u);
    // Ending the HTTP outage must leave the DNS one of the same host running, with its start still
    // at 0.
    tracker.evaluateAlarm(result(A, "HTTP"), 60, 60, 0, outages);
    EXPECT_FALSE(tracker.inOutage({"web1", "HTTP"}));
    EXPECT_TRUE(tracker.inOutage({"web1", "DNS"}));
    EXPECT_EQ(tracker.failureStart({"web1", "DNS"}), 0) << "a later timeout keeps the outage's start";
}

TEST(AlarmTracker, HostSettingsOverrideTheGlobalOnes) {
    struct Case {
        const char* name;
        int override;
        int period;
        int global;
        int globalPeriod;
        int mode;
        // The two settings mark "not set" differently. For the mode, 0 is a real override (every
        // failure) and -1 or the out-of-range 5 falls back to the global mode; for the period, 0
        // falls back to the global one.
        int effectivePeriod;
    } cases[] = {{"no override: the global mode", -1, 0, 2, 60, 2, 60},
                 {"override every failure", 0, 0, 2, 60, 0, 60},
                 {"override once", 1, 0, 0, 60, 1, 60},
                 {"override after retries with an own period", 2, 10, 0, 60, 2, 10},
                 {"an out-of-range override: the global mode", 5, 0, 1, 300, 1, 300}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Target target;
        target.hostname = "web1";
        target.alarmModeOverride = c.override;
        target.scanPeriod = c.period;
        EXPECT_EQ(effectiveAlarmMode(target, c.global), c.mode);
        EXPECT_EQ(effectiveAlarmPeriod(target, c.globalPeriod), c.effectivePeriod);
    }
}

TEST(AlarmTracker, AHostPeriodCountsTheRetries) {
    // A host probed every 10 s alarms after 30 s of outage, not after three global minutes.
    Target target;
    target.scanPeriod = 10;
    AlarmTracker tracker;
    std::vector<OutageKey> outages;
    // At 20 the outage has lasted 20 of the 30 seconds needed, so nothing may alarm yet. With the
    // global 60 the limit would be 180 and the check at 30 would fail.
    for (std::int64_t t : {0, 10, 20}) {
        tracker.evaluateAlarm(result(T), t, effectiveAlarmPeriod(target, 60), 2, outages);
    }
    EXPECT_TRUE(outages.empty());
    EXPECT_EQ(tracker.evaluateAlarm(result(T), 30, effectiveAlarmPeriod(target, 60), 2, outages), kAlarm);
    EXPECT_EQ(outages.size(), 1u);
}

} // namespace
