/*
 * Checks the rule that decides whether a successful probe still counts as degraded, and with which
 * reason text. A rule is built from a service's thresholds, and judge weighs one result against
 * them at a time given by the caller. apply writes the same verdict into the result, replacing an
 * earlier one. At most one cause is reported, so the order of the checks matters as much as the
 * limits. The numeric values of the causes are tested too, because they are stored and read back.
 */
#include "model/DegradationRule.h"

#include <gtest/gtest.h>

namespace {

// A fixed time in seconds, passed in as the current time, so that certificate cases do not depend
// on the clock of the machine.
constexpr std::int64_t kNow = 1'800'000'000;
constexpr std::int64_t kDay = 86400;

// Loss, certificate end and missing text keep their defaults, which trigger no warning. A case
// sets only the figures it is about.
ProbeResult available(std::int64_t latencyUs) {
    ProbeResult r;
    r.status = ProbeStatus::Available;
    r.latencyUs = latencyUs;
    return r;
}

Service thresholds(std::int32_t warnLatencyMs, std::int32_t warnLossPercent,
                   std::int32_t certificateWarnDays) {
    // The protocol is ICMP in each case, yet certificate and text warnings are expected too, so
    // the verdict follows the figures in the result and not the protocol.
    Service s("Probe", Protocol::ICMP, 0);
    s.warnLatencyMs = warnLatencyMs;
    s.warnLossPercent = warnLossPercent;
    s.certificateWarnDays = certificateWarnDays;
    return s;
}

TEST(DegradationRule, JudgesEachThresholdAndNamesTheFirstThatApplies) {
    // The causes are tried in a fixed order: certificate, loss, slowness, missing text. Latency is
    // measured in microseconds and its limit given in milliseconds. 310'400 is shown as 310 ms,
    // but 200'040 needs its decimals, because "200 ms > 200 ms" would explain nothing. Exactly
    // 200'000 is not slow, a negative latency means none was measured, and a latency limit of 0
    // turns the check off.
    const struct {
        const char* name;
        Service service;
        ProbeResult result;
        Degradation expected;
        const char* reason;
    } cases[] = {
        {"nothing crossed", thresholds(200, 20, 14), available(150'000), Degradation::None, ""},
        {"loss below the threshold", thresholds(0, 20, 14),
         [] {
             ProbeResult r = available(1'000);
             r.lossPercent = 10;
             return r;
         }(),
         Degradation::None, ""},
        {"loss at the threshold", thresholds(0, 20, 14),
         [] {
             ProbeResult r = available(1'000);
             // Reaching the loss limit is enough, unlike latency, which has to exceed its limit.
             r.lossPercent = 20;
             return r;
         }(),
         Degradation::Loss, "loss 20 %"},
        {"loss warning off", thresholds(0, 0, 14),
         [] {
             ProbeResult r = available(1'000);
             // A loss limit of 0 means no warning, not a warning at any loss.
             r.lossPercent = 90;
             return r;
         }(),
         Degradation::None, ""},
        {"not ICMP: no loss figure", thresholds(0, 20, 14), available(1'000), Degradation::None, ""},
        {"slow", thresholds(200, 20, 14), available(310'400), Degradation::Slow, "slow: 310 ms > 200 ms"},
        {"just above the threshold", thresholds(200, 20, 14), available(200'040), Degradation::Slow,
         "slow: 200.040 ms > 200 ms"},
        {"at the threshold", thresholds(200, 20, 14), available(200'000), Degradation::None, ""},
        {"latency warning off", thresholds(0, 20, 14), available(9'000'000), Degradation::None, ""},
        {"no latency measured", thresholds(1, 20, 14), available(-1), Degradation::None, ""},
        {"certificate in 9 days", thresholds(0, 20, 14),
         [] {
             ProbeResult r = available(1'000);
             r.certificateNotAfter = kNow + 9 * kDay;
             return r;
         }(),
         Degradation::CertificateExpiring, "certificate expires in 9 days"},
        {"part of a day counts as one", thresholds(0, 20, 14),
         [] {
             ProbeResult r = available(1'000);
             // Thirty seconds short of five days is 431970 seconds, or 4.9997 days, which rounds
             // up to 5.
             r.certificateNotAfter = kNow + 5 * kDay - 30;
             return r;
         }(),
         Degradation::CertificateExpiring, "certificate expires in 5 days"},
        {"last day", thresholds(0, 20, 14),
         [] {
             ProbeResult r = available(1'000);
             r.certificateNotAfter = kNow + 3600;
             return r;
         }(),
         Degradation::CertificateExpiring, "certificate expires in 1 day"},
        {"certificate just outside the window", thresholds(0, 20, 14),
         [] {
             ProbeResult r = available(1'000);
             // Exactly 14 days are left, and the warning starts only below the limit; one day less
             // would trigger it.
             r.certificateNotAfter = kNow + 14 * kDay;
             return r;
         }(),
         Degradation::None, ""},
        {"certificate in 30 days", thresholds(0, 20, 14),
         [] {
             ProbeResult r = available(1'000);
             r.certificateNotAfter = kNow + 30 * kDay;
             return r;
         }(),
         Degradation::None, ""},
        {"certificate warning off", thresholds(0, 20, 0),
         [] {
             ProbeResult r = available(1'000);
             // One day is left, but a limit of 0 days turns the warning off.
             r.certificateNotAfter = kNow + kDay;
             return r;
         }(),
         Degradation::None, ""},
        {"text missing", thresholds(0, 20, 14),
         [] {
             ProbeResult r = available(1'000);
             r.textMissing = true;
             return r;
         }(),
         Degradation::TextMissing, "expected text not found"},
        {"certificate before loss, slowness and text", thresholds(100, 20, 14),
         [] {
             ProbeResult r = available(500'000);
             // With the latency and certificate values around it, this result meets the condition
             // for each of the four causes, so the expected verdict shows which comes first.
             r.lossPercent = 50;
             r.textMissing = true;
             r.certificateNotAfter = kNow + 2 * kDay;
             return r;
         }(),
         Degradation::CertificateExpiring, "certificate expires in 2 days"},
        {"loss before slowness", thresholds(100, 20, 14),
         [] {
             ProbeResult r = available(500'000);
             r.lossPercent = 33;
             return r;
         }(),
         Degradation::Loss, "loss 33 %"},
        {"slowness before text", thresholds(100, 20, 14),
         [] {
             ProbeResult r = available(500'000);
             r.textMissing = true;
             return r;
         }(),
         Degradation::Slow, "slow: 500 ms > 100 ms"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const DegradationRule rule(c.service);
        const DegradationRule::Verdict verdict = rule.judge(c.result, kNow);
        EXPECT_EQ(verdict.degradation, c.expected);
        EXPECT_EQ(verdict.reason, c.reason);
        // apply changes the result it is given, so it works on a copy. It has to agree with judge
        // in both the cause and the text.
        ProbeResult applied = c.result;
        rule.apply(applied, kNow);
        EXPECT_EQ(applied.degradation, c.expected);
        EXPECT_EQ(applied.degradedReason, c.reason);
    }
}

TEST(DegradationRule, OnlyAnAvailableResultIsDegraded) {
    // The limits are so tight that the figures set below would cross each of them if the probe had
    // succeeded.
    const DegradationRule rule(thresholds(1, 1, 30));
    for (const ProbeStatus status : {ProbeStatus::Timeout, ProbeStatus::Refused, ProbeStatus::Error}) {
        SCOPED_TRACE(probeStatusName(status));
        ProbeResult r = available(900'000);
        r.status = status;
        r.lossPercent = 100;
        r.textMissing = true;
        r.certificateNotAfter = kNow + kDay;
        r.degradation = Degradation::Loss; // whatever came before is cleared
        r.degradedReason = "stale";
        rule.apply(r, kNow);
        EXPECT_EQ(r.degradation, Degradation::None);
        EXPECT_EQ(r.degradedReason, "");
    }
}

TEST(DegradationRule, TheCertificatesDaysFollowTheTimePassedIn) {
    const DegradationRule rule(thresholds(0, 20, 14));
    ProbeResult r = available(1'000);
    r.certificateNotAfter = kNow + 20 * kDay;
    EXPECT_EQ(rule.judge(r, kNow).degradation, Degradation::None);
    // Of the 20 days 13 are left, which is below the limit of 14. The result is the same as
    // before; only the time passed in has moved.
    EXPECT_EQ(rule.judge(r, kNow + 7 * kDay).reason, "certificate expires in 13 days");
    // A single second left still counts as one day, and the text uses the singular.
    EXPECT_EQ(rule.judge(r, kNow + 20 * kDay - 1).reason, "certificate expires in 1 day");
    // Past its end: a result only gets here when nothing verified the chain.
    EXPECT_EQ(rule.judge(r, kNow + 21 * kDay).reason, "certificate has expired");
    EXPECT_EQ(DegradationRule::daysLeft(kNow + kDay, kNow), 1);
    // One second more than a full day already counts as two, because a started day is rounded up.
    // A past end gives 0, never a negative number.
    EXPECT_EQ(DegradationRule::daysLeft(kNow + kDay + 1, kNow), 2);
    EXPECT_EQ(DegradationRule::daysLeft(kNow - 5, kNow), 0);
}

TEST(DegradationRule, StoredValuesReadBackAndUnknownOnesAreNone) {
    for (const Degradation d : {Degradation::None, Degradation::Loss, Degradation::Slow,
                                Degradation::CertificateExpiring, Degradation::TextMissing}) {
        EXPECT_EQ(degradationFromInt(static_cast<std::int64_t>(d)), d);
    }
    // The number is what gets stored, so reordering the causes would give stored values another
    // meaning. 5 is the first value beyond the last cause; a new cause with that number changes
    // the expectation on the next line.
    EXPECT_EQ(static_cast<int>(Degradation::TextMissing), 4);
    EXPECT_EQ(degradationFromInt(5), Degradation::None);
    EXPECT_EQ(degradationFromInt(-1), Degradation::None);
}

} // namespace
