#include "scan/ResultLog.h"

#include "app/LatencyText.h"
#include "app/Logger.h"

void ResultLog::record(const ScanResult& result) {
    bool changed = false;
    {
        const std::lock_guard lock(mutex_);
        auto& services = states_[result.hostname];
        auto [it, first] = services.try_emplace(result.serviceName, result.status);
        changed = first ? result.status != ProbeStatus::Available : it->second != result.status;
        it->second = result.status;
    }
    // In words: "127.0.0.1 / Web: Refused, connection refused", "db / SQL: Available, 1.2 ms".
    std::string outcome = probeStatusName(result.status);
    if (result.latencyUs >= 0) {
        outcome += ", " + latencyText(result.latencyUs);
    }
    if (!result.details.empty()) {
        outcome += ", " + result.details;
    }
    logMessage(changed ? LogLevel::INFO : LogLevel::DEBUG, "Scan probe: %s / %s: %s", result.hostname.c_str(),
               result.serviceName.c_str(), outcome.c_str());
}
