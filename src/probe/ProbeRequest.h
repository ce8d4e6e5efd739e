#pragma once

#include "model/ProbeResult.h"
#include "model/Service.h"

#include <cstdint>
#include <functional>
#include <string>

// One probe to carry out: its kind, its host (a name or an address), the
// port (all but ICMP), the expected status (the web probes) and the time
// limit in milliseconds.
struct ProbeRequest {
    Protocol protocol = Protocol::ICMP;
    std::string host;
    std::uint16_t port = 0;
    std::int32_t expectedStatus = 200;
    std::int32_t timeoutMs = 5000;
};

// Receives the outcome of one probe, once.
using ProbeCompletion = std::function<void(ProbeResult)>;
