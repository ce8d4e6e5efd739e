#include "scan/ResultLog.h"

#include "app/LatencyText.h"
#include "app/Logger.h"

void ResultLog::record(const ScanResult& result) {
    bool changed = false;
    {
        const std::lock_guard lock(mutex_);
        auto& services = states_[result.hostname];
        const State now{result.status, result.degradation != Degradation::None};
        auto [it, first] = services.try_emplace(result.serviceName, now);
        changed = first ? now != State{ProbeStatus::Available, false} : it->second != now;
        it->second = now;
    }
    // In words: "127.0.0.1 / Web: Refused, connection refused", "db / SQL: Available, 1.2 ms".
    std::string outcome = probeStatusName(result.status);
    if (result.latencyUs >= 0) {
        outcome += ", " + latencyText(result.latencyUs);
    }
    if (!result.details.empty()) {
        outcome += ", " + result.details;
    }
    if (result.degradation != Degradation::None) {
        outcome += ", degraded: " + result.degradedReason;
    }
    logMessage(changed ? LogLevel::INFO : LogLevel::DEBUG, "Scan probe: %s / %s: %s", result.hostname.c_str(),
               result.serviceName.c_str(), outcome.c_str());
}
