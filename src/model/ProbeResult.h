#pragma once

#include "model/Degradation.h"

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
    std::int64_t latencyUs = -1;    // microseconds (ICMP: the average of the echoes back); -1: none
    std::string details;            // only the web probes fill it
    std::int32_t lossPercent = -1;  // ICMP: the echoes of the check that were lost, 0..100; -1: not ICMP
    std::int64_t latencyMinUs = -1; // ICMP: over the echoes that came back; -1: none
    std::int64_t latencyMaxUs = -1;
    std::int64_t jitterUs = -1;           // ICMP: mean deviation from the average; -1: none
    std::int64_t certificateNotAfter = 0; // Unix seconds of the chain's earliest notAfter; 0: none
    std::int32_t httpStatus = 0;          // the status the server answered; 0: none
    bool textMissing = false;             // the body lacked the service's expected text
    Degradation degradation = Degradation::None;
    std::string degradedReason{}; // English, as the log and the exports give it

    bool operator==(const ProbeResult&) const = default;
};
