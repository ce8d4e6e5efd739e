#pragma once

#include "model/ProbeResult.h"
#include "model/Service.h"

#include <cstdint>
#include <string>

// One finished probe, as it goes to the store and to the main window.
struct ScanResult {
    std::string hostname; // the target's hostname, even when the probe went to its address
    std::string serviceName;
    Protocol protocol = Protocol::ICMP;
    std::uint16_t port = 0;
    ProbeStatus status = ProbeStatus::Error;
    std::int64_t latencyUs = -1; // microseconds; -1: none
    std::int64_t scannedAt = 0;  // the time of the pass that queued the probe, not of the probe
    std::string details;
    std::int32_t lossPercent = -1;  // ICMP: 0..100; -1: none
    std::int64_t latencyMinUs = -1; // ICMP: over the echoes that came back; -1: none
    std::int64_t latencyMaxUs = -1;
    std::int64_t jitterUs = -1;
    std::int64_t certificateNotAfter = 0;        // Unix seconds; 0: none
    std::int32_t httpStatus = 0;                 // 0: none
    Degradation degradation = Degradation::None; // set only on an Available result
    std::string degradedReason{};
    // Probed while a maintenance window covered the host: kept in the history, left out of uptime.
    bool maintenance = false;

    bool operator==(const ScanResult&) const = default;
};
