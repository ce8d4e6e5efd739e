#pragma once

#include "model/ProbeResult.h"

#include <cstdint>
#include <string>

// The aggregate of one service of one host over a time window. The defaults
// are the values of a window without probes.
struct ServiceStats {
    std::string serviceName;
    std::int32_t total = 0;
    std::int32_t available = 0;
    std::int32_t timeouts = 0;
    std::int32_t refused = 0;
    std::int32_t errors = 0;
    // Only available probes with a measured latency (>= 0) count here.
    std::int64_t minLatencyUs = -1;
    std::int64_t avgLatencyUs = -1; // truncated to a whole millisecond
    std::int64_t maxLatencyUs = -1;
    // Over the window's detailed results: the mean share of echoes lost (ICMP checks, -1 none),
    // the mean jitter in microseconds (-1 none) and how many answers were degraded.
    double lossPercent = -1.0;
    std::int64_t jitterUs = -1;
    std::int32_t degraded = 0;
    std::int64_t lastAvailableAt = 0;
    std::int64_t lastScannedAt = 0;
    // The newest state of the probe, whatever the window.
    ProbeStatus currentStatus = ProbeStatus::Error;
    bool hasData = false;

    bool operator==(const ServiceStats&) const = default;
};
