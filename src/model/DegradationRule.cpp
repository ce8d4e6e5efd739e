/*
 * Grades a probe result against thresholds copied from one service when the rule is built, so
 * later edits to that service do not reach it. apply() asks judge() for a verdict and writes it
 * into the result; judge() returns at the first check that applies, and the helpers above word the
 * reason. A threshold of 0 switches its check off.
 */
#include "model/DegradationRule.h"

#include <cstdio>

namespace {

constexpr std::int64_t kDaySeconds = 86400;

std::string certificateReason(std::int64_t days) {
    if (days <= 0) {
        return "certificate has expired";
    }
    return "certificate expires in " + std::to_string(days) + (days == 1 ? " day" : " days");
}

// Whole milliseconds, unless rounding down would show the threshold itself.
std::string slowReason(std::int64_t latencyUs, std::int32_t warnMs) {
    const std::int64_t wholeMs = latencyUs / 1000;
    std::string shown;
    // With a warning at 100 ms, 100400 us has 100 whole milliseconds and is shown as 100.400,
    // while 101700 us is shown as 101.
    if (wholeMs > warnMs) {
        shown = std::to_string(wholeMs);
    } else {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%lld.%03lld", static_cast<long long>(wholeMs),
                      static_cast<long long>(latencyUs % 1000));
        shown = buffer;
    }
    return "slow: " + shown + " ms > " + std::to_string(warnMs) + " ms";
}

} // namespace

DegradationRule::DegradationRule(const Service& service)
    : warnLatencyMs_(service.warnLatencyMs), warnLossPercent_(service.warnLossPercent),
      certificateWarnDays_(service.certificateWarnDays) {}

std::int64_t DegradationRule::daysLeft(std::int64_t notAfter, std::int64_t nowSeconds) {
    const std::int64_t left = notAfter - nowSeconds;
    if (left <= 0) {
        return 0;
    }
    // Rounds up: 1 second left gives 1 day, 86401 seconds give 2. The result is 0 only from the
    // expiry second on, which is what certificateReason() words as expired.
    return (left + kDaySeconds - 1) / kDaySeconds;
}

DegradationRule::Verdict DegradationRule::judge(const ProbeResult& result, std::int64_t nowSeconds) const {
    if (result.status != ProbeStatus::Available) {
        return {};
    }
    // An expiry time of 0 or less skips the check. An expired certificate gives a negative
    // difference and so is caught here as well.
    if (certificateWarnDays_ > 0 && result.certificateNotAfter > 0 &&
        result.certificateNotAfter - nowSeconds < certificateWarnDays_ * kDaySeconds) {
        return {Degradation::CertificateExpiring,
                certificateReason(daysLeft(result.certificateNotAfter, nowSeconds))};
    }
    // Loss counts from the threshold itself, whereas latency has to exceed its own.
    if (warnLossPercent_ > 0 && result.lossPercent >= warnLossPercent_) {
        return {Degradation::Loss, "loss " + std::to_string(result.lossPercent) + " %"};
    }
    // Widened before multiplying, as a large threshold in microseconds does not fit 32 bits.
    if (warnLatencyMs_ > 0 && result.latencyUs > static_cast<std::int64_t>(warnLatencyMs_) * 1000) {
        return {Degradation::Slow, slowReason(result.latencyUs, warnLatencyMs_)};
    }
    if (result.textMissing) {
        return {Degradation::TextMissing, "expected text not found"};
    }
    return {};
}

void DegradationRule::apply(ProbeResult& result, std::int64_t nowSeconds) const {
    Verdict verdict = judge(result, nowSeconds);
    // Written even when the verdict is None, so a result judged before loses its old degradation
    // and reason.
    result.degradation = verdict.degradation;
    result.degradedReason = std::move(verdict.reason);
}
