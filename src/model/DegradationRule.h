#pragma once

#include "model/Degradation.h"
#include "model/ProbeResult.h"
#include "model/Service.h"

#include <cstdint>
#include <string>

// Whether an Available result is degraded under a service's thresholds, and
// why. Of several that apply, the first of certificate, loss, slowness and
// missing text names it. The reasons are English, as the log, the exports
// and the plugin output give them.
class DegradationRule {
public:
    struct Verdict {
        Degradation degradation = Degradation::None;
        std::string reason;
    };

    // The thresholds of `service` (a host's own copy carries its own).
    explicit DegradationRule(const Service& service);

    // `nowSeconds` is the Unix time the certificate's days are counted from.
    Verdict judge(const ProbeResult& result, std::int64_t nowSeconds) const;
    // Sets the result's degradation and reason; a result that is not
    // Available is never degraded.
    void apply(ProbeResult& result, std::int64_t nowSeconds) const;

    // Whole days left before `notAfter`, a part day counting as one; 0 or
    // less once it has passed.
    static std::int64_t daysLeft(std::int64_t notAfter, std::int64_t nowSeconds);

private:
    std::int32_t warnLatencyMs_;
    std::int32_t warnLossPercent_;
    std::int32_t certificateWarnDays_;
};
