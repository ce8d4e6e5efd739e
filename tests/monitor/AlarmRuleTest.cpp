// The alarm rule without a display: what counts as a failure under each "alarm on" choice, which
// failures raise an alarm in each mode, what a host's own settings change, and the recovery that
// ends each outage. Times are passed in.
#include "monitor/AlarmRule.h"

#include <gtest/gtest.h>

#include <array>
#include <set>
#include <string>
#include <vector>

namespace {

using V = AlarmVerdict;

// The kinds of outcome a probe reports.
struct Outcome {
    const char* name;
    Protocol protocol;
    ProbeStatus status;
    // For web results the rule reads the status code from this text, so it is data and not just a
    // label.
    const char* details;
    Degradation degradation = Degradation::None;
    const char* reason = "";
};
const Outcome kTimeout{"timeout", Protocol::TCP, ProbeStatus::Timeout, ""};
const Outcome kRefused{"refused port", Protocol::TCP, ProbeStatus::Refused, ""};
const Outcome kError{"error", Protocol::TCP, ProbeStatus::Error, ""};
const Outcome kHttp503{"web server answering 503", Protocol::HTTP, ProbeStatus::Error,
                       "HTTP 503 Service Unavailable"};
// Available to the probe, and still a failure under the wider choices: host() expects 401, and 301
// is another status.
const Outcome kHttp301{"web server answering 301 where 200 is expected", Protocol::HTTPS,
                       ProbeStatus::Available, "HTTP 301 Moved Permanently"};
const Outcome kHttp401Expected{"login page answering its expected 401", Protocol::HTTP,
                               ProbeStatus::Available, "HTTP 401 Unauthorized"};
const Outcome kAvailable{"available", Protocol::TCP, ProbeStatus::Available, ""};
const Outcome kLossy{"echoes lost",     Protocol::ICMP, ProbeStatus::Available, "",
                     Degradation::Loss, "loss 33 %"};
// The details carry the expected 401, so the slowness alone is what can make this fail.
const Outcome kSlow{"slow answer",           Protocol::HTTP,    ProbeStatus::Available,
                    "HTTP 401 Unauthorized", Degradation::Slow, "slow: 310 ms > 200 ms"};

// The overrides are plain ints, so cases can pass -1 for the global setting as well as values out
// of range. The host and service names have to match those in result(), since overrides and
// outages go by name.
Target host(int alarmModeOverride, int alarmOnOverride) {
    Target target;
    target.hostname = "web1";
    target.alarmModeOverride = alarmModeOverride;
    target.alarmOnOverride = alarmOnOverride;
    target.services.emplace_back("svc", Protocol::HTTP, 80);
    // The login page is up when it asks for a login.
    target.httpProbeOverrides["svc"] = 401;
    return target;
}

ScanResult result(const Outcome& outcome) {
    ScanResult r;
    r.hostname = "web1";
    r.serviceName = "svc";
    r.protocol = outcome.protocol;
    r.status = outcome.status;
    r.details = outcome.details;
    r.degradation = outcome.degradation;
    r.degradedReason = outcome.reason;
    return r;
}

// Whether an outcome is a failure, by the choice that applies to the host: timeouts only, any
// failure, failures and warnings.
struct FailureCase {
    const Outcome* outcome;
    // Indexed by the number of the choice: 0 timeouts only, 1 any failure, 2 failures and
    // warnings, the same numbers as SettingsCase::on.
    std::array<bool, 3> fails;
};
// Each choice includes the one before it, so no row turns from true back to false: a refused port
// is {false, true, true}, a slow answer {false, false, true}.
const FailureCase kFailures[] = {
    {&kTimeout, {true, true, true}},      {&kRefused, {false, true, true}},
    {&kError, {false, true, true}},       {&kHttp503, {false, true, true}},
    {&kHttp301, {false, true, true}},     {&kHttp401Expected, {false, false, false}},
    {&kAvailable, {false, false, false}}, {&kLossy, {false, false, true}},
    {&kSlow, {false, false, true}},
};

// The verdicts of failures at 0, 60, 120 and 180 s (period 60), by the mode that applies.
const std::vector<V> kSequences[] = {
    {V::Alarm, V::Alarm, V::Alarm, V::Alarm},       // every failure
    {V::Alarm, V::Failing, V::Failing, V::Failing}, // once
    {V::Failing, V::Failing, V::Failing, V::Alarm}, // after three periods
};

// The global settings and the host's overrides, and what applies then.
struct SettingsCase {
    const char* name;
    AlarmMode globalMode;
    int hostMode;
    AlarmOn globalOn;
    int hostOn;
    // The index into kSequences: 0 every failure, 1 once, 2 after retries. It is written out by
    // hand in each row, so the test does not repeat the rule's own way of choosing.
    int mode;
    int on; // the choice that applies
};
// Mode and choice are overridden separately: a host that sets only its alarm-on choice keeps the
// global mode. The values 7 and 4 are out of range and leave the global settings in force, as -1
// does.
const SettingsCase kSettings[] = {
    {"global every failure, timeouts only", AlarmMode::EveryFailure, -1, AlarmOn::TimeoutsOnly, -1, 0, 0},
    {"global once, timeouts only (the defaults)", AlarmMode::Once, -1, AlarmOn::TimeoutsOnly, -1, 1, 0},
    {"global after retries, timeouts only", AlarmMode::AfterRetries, -1, AlarmOn::TimeoutsOnly, -1, 2, 0},
    {"global every failure, any failure", AlarmMode::EveryFailure, -1, AlarmOn::AnyFailure, -1, 0, 1},
    {"global once, any failure", AlarmMode::Once, -1, AlarmOn::AnyFailure, -1, 1, 1},
    {"global after retries, any failure", AlarmMode::AfterRetries, -1, AlarmOn::AnyFailure, -1, 2, 1},
    {"host says any failure, global timeouts only", AlarmMode::Once, -1, AlarmOn::TimeoutsOnly, 1, 1, 1},
    {"host says timeouts only, global any failure", AlarmMode::Once, -1, AlarmOn::AnyFailure, 0, 1, 0},
    {"host says every failure, global once", AlarmMode::Once, 0, AlarmOn::AnyFailure, -1, 0, 1},
    {"host says after retries and any failure", AlarmMode::EveryFailure, 2, AlarmOn::TimeoutsOnly, 1, 2, 1},
    {"host says once, global after retries", AlarmMode::AfterRetries, 1, AlarmOn::TimeoutsOnly, -1, 1, 0},
    {"global failures and warnings", AlarmMode::Once, -1, AlarmOn::FailuresAndWarnings, -1, 1, 2},
    {"host says failures and warnings, global timeouts only", AlarmMode::EveryFailure, -1,
     AlarmOn::TimeoutsOnly, 2, 0, 2},
    {"host says any failure, global failures and warnings", AlarmMode::AfterRetries, -1,
     AlarmOn::FailuresAndWarnings, 1, 2, 1},
    {"an out-of-range host setting: the global ones", AlarmMode::AfterRetries, 7, AlarmOn::AnyFailure, 4, 2,
     1},
};

TEST(AlarmRule, EveryChoiceModeOutcomeAndOverrideThenRecovery) {
    for (const SettingsCase& settings : kSettings) {
        for (const FailureCase& failure : kFailures) {
            SCOPED_TRACE(std::string(settings.name) + ", " + failure.outcome->name);
            const Target target = host(settings.hostMode, settings.hostOn);
            // The host's own period is 0, so the 60 seconds given here apply.
            const AlarmSettings global{settings.globalMode, 60, settings.globalOn};
            const bool fails = failure.fails[static_cast<std::size_t>(settings.on)];
            // A new rule for each combination, because it remembers outages from one call to the
            // next.
            AlarmRule rule;
            for (std::size_t i = 0; i < 4; ++i) {
                // Starting at 1000 keeps the time of the first failure apart from 0 and from the
                // -1 that stands for no outage.
                const std::int64_t now = 1000 + static_cast<std::int64_t>(i) * 60;
                SCOPED_TRACE("t = " + std::to_string(now));
                // With after retries, the outage begins at 1000 and the failures at 1060 and 1120
                // are 60 and 120 seconds into it; at 1180 the 180 seconds of three periods are
                // reached and the alarm is due.
                const V expected = fails ? kSequences[settings.mode][i] : V::Clear;
                EXPECT_EQ(rule.evaluate(result(*failure.outcome), target, now, global), expected);
                // An outage exists from the first failure on, also while the verdict is still
                // Failing.
                EXPECT_EQ(rule.inOutage({"web1", "svc"}), fails);
                EXPECT_EQ(rule.failureStart({"web1", "svc"}), fails ? 1000 : -1)
                    << "the outage keeps its start";
            }
            // Recovery ends the outage; the next failure starts a new one from its first verdict.
            EXPECT_EQ(rule.evaluate(result(kAvailable), target, 1240, global), V::Clear);
            EXPECT_FALSE(rule.inOutage({"web1", "svc"}));
            // At 1300 the count begins anew. Measured from 1000, the after-retries mode would
            // already be 300 seconds in and give Alarm instead of Failing.
            EXPECT_EQ(rule.evaluate(result(*failure.outcome), target, 1300, global),
                      fails ? kSequences[settings.mode][0] : V::Clear);
        }
    }
}

TEST(AlarmRule, ACertificateWarningAlarmsAtMostOnceADayPerCertificate) {
    const AlarmSettings every{AlarmMode::EveryFailure, 60, AlarmOn::FailuresAndWarnings};
    // The results differ only in the service and the expiry time. The rule takes results of one
    // host with the same expiry as one certificate, whatever service reports it.
    const auto expiring = [](const char* service, std::int64_t notAfter) {
        ScanResult r = result(kAvailable);
        r.serviceName = service;
        r.protocol = Protocol::HTTPS;
        r.degradation = Degradation::CertificateExpiring;
        r.degradedReason = "certificate expires in 9 days";
        r.certificateNotAfter = notAfter;
        return r;
    };
    constexpr std::int64_t kDay = AlarmRule::kCertificateAlarmSeconds;
    AlarmRule rule;
    // This form of evaluate takes the expected web status, here 200, in place of a target, so no
    // host overrides come in.
    EXPECT_EQ(rule.evaluate(expiring("svc", 5'000'000), 0, every, 200), V::Alarm);
    EXPECT_EQ(rule.evaluate(expiring("svc", 5'000'000), 60, every, 200), V::Failing);
    // The last silent second: the time is measured from the alarm at 0, and kDay itself alarms
    // again. The limit holds although the mode is every failure.
    EXPECT_EQ(rule.evaluate(expiring("svc", 5'000'000), kDay - 1, every, 200), V::Failing);
    EXPECT_TRUE(rule.inOutage({"web1", "svc"})) << "still a warning, without a sound";
    EXPECT_EQ(rule.evaluate(expiring("svc", 5'000'000), kDay, every, 200), V::Alarm) << "a day later";
    // The same certificate on another service of the host is the same certificate.
    EXPECT_EQ(rule.evaluate(expiring("imaps", 5'000'000), kDay + 60, every, 200), V::Failing);
    // A new certificate is another one.
    EXPECT_EQ(rule.evaluate(expiring("svc", 6'000'000), kDay + 120, every, 200), V::Alarm);
    // An outage that ends and comes back within the day does not sound again, even "once".
    const AlarmSettings once{AlarmMode::Once, 60, AlarmOn::FailuresAndWarnings};
    // Ends the outage, but the rule keeps the time of the certificate's last alarm, kDay + 120.
    EXPECT_EQ(rule.evaluate(result(kAvailable), kDay + 180, once, 200), V::Clear);
    // Only 120 seconds after that alarm. Without the daily limit, a new outage in once mode would
    // alarm right away.
    EXPECT_EQ(rule.evaluate(expiring("svc", 6'000'000), kDay + 240, once, 200), V::Failing);
    // Exactly a day after the alarm at kDay + 120. This outage has not alarmed yet, so its one
    // alarm is still due.
    EXPECT_EQ(rule.evaluate(expiring("svc", 6'000'000), 2 * kDay + 120, once, 200), V::Alarm);
    EXPECT_EQ(rule.evaluate(expiring("svc", 6'000'000), 3 * kDay + 120, once, 200), V::Failing)
        << "once per outage still holds";
    // Other warnings are not held back.
    AlarmRule fresh;
    // 401 is the status in the details of kSlow, so the answer itself is as expected and only the
    // warning counts.
    EXPECT_EQ(fresh.evaluate(result(kSlow), 0, every, 401), V::Alarm);
    EXPECT_EQ(fresh.evaluate(result(kSlow), 60, every, 401), V::Alarm);
}

TEST(AlarmRule, WithTimeoutsOnlyAnotherFailureEndsATimeoutOutage) {
    // As before the choice existed: a refused result between two timeouts starts the count again.
    AlarmRule rule;
    const AlarmSettings settings{AlarmMode::AfterRetries, 60, AlarmOn::TimeoutsOnly};
    const Target target = host(-1, -1);
    EXPECT_EQ(rule.evaluate(result(kTimeout), target, 0, settings), V::Failing);
    EXPECT_EQ(rule.evaluate(result(kTimeout), target, 120, settings), V::Failing);
    // A refused port is no failure under this choice, so it ends the outage as a good result
    // would.
    EXPECT_EQ(rule.evaluate(result(kRefused), target, 150, settings), V::Clear);
    EXPECT_EQ(rule.evaluate(result(kTimeout), target, 160, settings), V::Failing);
    // 140 seconds after the restart at 160. Counted from 0 it would be 300, past the 180 of three
    // periods; from 160 those are reached at 340.
    EXPECT_EQ(rule.evaluate(result(kTimeout), target, 300, settings), V::Failing);
    EXPECT_EQ(rule.evaluate(result(kTimeout), target, 340, settings), V::Alarm);
}

TEST(AlarmRule, WithAnyFailureAChangeOfFailureKeepsTheOutage) {
    AlarmRule rule;
    const AlarmSettings settings{AlarmMode::Once, 60, AlarmOn::AnyFailure};
    const Target target = host(-1, -1);
    EXPECT_EQ(rule.evaluate(result(kTimeout), target, 0, settings), V::Alarm);
    EXPECT_EQ(rule.evaluate(result(kRefused), target, 60, settings), V::Failing) << "the same outage";
    // The start stays at the timeout and does not move to the refused result at 60.
    EXPECT_EQ(rule.failureStart({"web1", "svc"}), 0);
}

TEST(AlarmRule, AfterRetriesCountsWholePeriodsOfTheHostsOwnPeriod) {
    struct Case {
        const char* name;
        int hostPeriod;
        int globalPeriod;
        // Three periods less one second: 3 x 60 - 1 = 179, 3 x 10 - 1 = 29 and 3 x 1 - 1 = 2. One
        // second later the alarm is due.
        std::int64_t quiet; // the last failure that does not alarm yet
    } cases[] = {{"global period", 0, 60, 179},
                 {"the host's own period", 10, 60, 29},
                 {"a period of 0 counts as 1", 0, 0, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Mode 2 of the host replaces the global once, so the periods are counted.
        Target target = host(2, -1);
        target.scanPeriod = c.hostPeriod;
        const AlarmSettings global{AlarmMode::Once, c.globalPeriod, AlarmOn::TimeoutsOnly};
        AlarmRule rule;
        EXPECT_EQ(rule.evaluate(result(kTimeout), target, 0, global), V::Failing);
        EXPECT_EQ(rule.evaluate(result(kTimeout), target, c.quiet, global), V::Failing);
        EXPECT_EQ(rule.evaluate(result(kTimeout), target, c.quiet + 1, global), V::Alarm);
    }
}

TEST(AlarmRule, ServicesAndHostsHaveTheirOwnOutages) {
    AlarmRule rule;
    const AlarmSettings settings{AlarmMode::Once, 60, AlarmOn::TimeoutsOnly};
    ScanResult a = result(kTimeout);
    ScanResult b = result(kTimeout);
    b.serviceName = "dns";
    ScanResult c = result(kTimeout);
    c.hostname = "web2";
    EXPECT_EQ(rule.evaluate(a, 0, settings, 200), V::Alarm);
    EXPECT_EQ(rule.evaluate(b, 0, settings, 200), V::Alarm);
    EXPECT_EQ(rule.evaluate(c, 0, settings, 200), V::Alarm);
    // web1 has two services in outage but appears once in the set.
    EXPECT_EQ(rule.hostsInOutage(), (std::set<std::string>{"web1", "web2"}));
    // Drops the outages of both web1 services in one call and leaves web2 alone.
    rule.forgetHost("web1");
    EXPECT_FALSE(rule.inOutage({"web1", "svc"}));
    EXPECT_FALSE(rule.inOutage({"web1", "dns"}));
    EXPECT_TRUE(rule.inOutage({"web2", "svc"}));
    EXPECT_EQ(rule.evaluate(a, 60, settings, 200), V::Alarm) << "a forgotten outage starts afresh";
}

// A status is read after "HTTP:" or "HTTP ", and an available result fails only if a readable
// status differs from the expected one. "HTTP:2x" and "HTTPS 302" give no status, so they pass.
TEST(AlarmRule, WebStatusesReadFromTheDetails) {
    struct Case {
        const char* details;
        ProbeStatus status;
        std::int32_t expected;
        bool failure;
    } cases[] = {{"HTTP:200", ProbeStatus::Available, 200, false},
                 {"HTTP:302", ProbeStatus::Available, 200, true},
                 {"HTTP:404", ProbeStatus::Available, 404, false},
                 {"HTTP:200", ProbeStatus::Available, 404, true},
                 {"HTTP:error", ProbeStatus::Error, 200, true},
                 {"HTTP:20", ProbeStatus::Available, 20, false},
                 {"HTTP:2x", ProbeStatus::Available, 200, false},
                 {"", ProbeStatus::Available, 200, false},
                 // The wording of today's results; the ones above are those of older stored results.
                 {"HTTP 200 OK", ProbeStatus::Available, 200, false},
                 {"HTTP 302 Found", ProbeStatus::Available, 200, true},
                 {"HTTP 204", ProbeStatus::Available, 204, false},
                 {"HTTP 2x", ProbeStatus::Available, 200, false},
                 {"HTTPS 302", ProbeStatus::Available, 200, false},
                 {"connection refused", ProbeStatus::Refused, 200, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.details);
        ScanResult r;
        r.protocol = Protocol::HTTP;
        r.status = c.status;
        r.details = c.details;
        EXPECT_EQ(isAlarmFailure(r, AlarmOn::AnyFailure, c.expected), c.failure);
        // No case is a timeout, so under this choice neither a wrong status nor a refused
        // connection counts.
        EXPECT_FALSE(isAlarmFailure(r, AlarmOn::TimeoutsOnly, c.expected));
    }
}

} // namespace
