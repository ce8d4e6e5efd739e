/*
 * Turns probe results into cell colours and a list of outages to alarm about. Two tables share one
 * key, host name plus service name: the time of an outage's first timeout, and the outages that
 * already alarmed in mode 1. A result that is not a timeout erases the key from both, so the next
 * timeout begins a new outage.
 */
#include "ui/windows/AlarmTracker.h"

#include "ui/windows/HostList.h"

#include <algorithm>

const wxColour AlarmTracker::kAlarmColour(255, 50, 50);

namespace {

// Outages count as lasting from this many scan periods in the "after retries" mode.
constexpr std::int64_t kRetryPeriods = 3;

} // namespace

wxColour AlarmTracker::evaluateAlarm(const ScanResult& result, std::int64_t now, int period, int mode,
                                     std::vector<OutageKey>& outages) {
    OutageKey key(result.hostname, result.serviceName);
    if (result.status != ProbeStatus::Timeout) {
        failureStart_.erase(key);
        alarmedOnce_.erase(key);
        return statusColour(static_cast<int>(result.status));
    }
    // emplace leaves an existing entry alone, so start stays the time of the first timeout.
    const std::int64_t start = failureStart_.emplace(key, now).first->second;
    bool alarm = false;
    switch (mode) {
    case 0:
        alarm = true;
        break;
    case 1:
        alarm = alarmedOnce_.insert(key).second;
        break;
    case 2:
        // Counts whole periods: with period 60 and start 1000, a timeout at 1179 gives 2 and stays
        // quiet, one at 1180 gives 3 and alarms.
        alarm = (now - start) / std::max(period, 1) >= kRetryPeriods;
        break;
    default:
        break;
    }
    if (!alarm) {
        return statusColour(static_cast<int>(ProbeStatus::Timeout));
    }
    outages.push_back(std::move(key));
    return kAlarmColour;
}

void AlarmTracker::clear() {
    failureStart_.clear();
    alarmedOnce_.clear();
}

std::int64_t AlarmTracker::failureStart(const OutageKey& key) const {
    const auto it = failureStart_.find(key);
    return it == failureStart_.end() ? -1 : it->second;
}

int effectiveAlarmMode(const Target& target, int globalMode) {
    const int own = target.alarmModeOverride;
    return own >= 0 && own <= 2 ? own : globalMode;
}

int effectiveAlarmPeriod(const Target& target, int globalPeriod) {
    return std::max(target.scanPeriod > 0 ? target.scanPeriod : globalPeriod, 1);
}
