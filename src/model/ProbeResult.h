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

// The status's English name ("Available", "Timeout", "Refused", "Error"), as
// scripts, CSV files and the command line read it; never translated.
constexpr const char* probeStatusName(ProbeStatus status) {
    switch (status) {
    case ProbeStatus::Available:
        return "Available";
    case ProbeStatus::Timeout:
        return "Timeout";
    case ProbeStatus::Refused:
        return "Refused";
    case ProbeStatus::Error:
        break;
    }
    return "Error";
}

// What every probe returns.
struct ProbeResult {
    ProbeStatus status = ProbeStatus::Error;
    std::int64_t latencyUs = -1; // microseconds; -1: no latency measured
    std::string details;         // only the web probes fill it

    bool operator==(const ProbeResult&) const = default;
};
