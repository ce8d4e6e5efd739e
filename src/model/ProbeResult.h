#pragma once

#include <cstdint>
#include <string>

// The outcome of one probe. The integers are stored in the database and
// written to the log, so they never change.
enum class ProbeStatus : std::uint8_t {
    Available = 0,
    Timeout = 1,
    Refused = 2,
    Error = 3,
};

// What every probe returns.
struct ProbeResult {
    ProbeStatus status = ProbeStatus::Error;
    std::int64_t latencyMs = -1; // -1: no latency measured
    std::string details;         // only the web probes fill it

    bool operator==(const ProbeResult&) const = default;
};
