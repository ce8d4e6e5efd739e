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
    logMessage(changed ? LogLevel::INFO : LogLevel::DEBUG, "Scan probe: %s / %s => status=%d latency=%s",
               result.hostname.c_str(), result.serviceName.c_str(), static_cast<int>(result.status),
               latencyText(result.latencyUs).c_str());
}
