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

    bool operator==(const ScanResult&) const = default;
};
