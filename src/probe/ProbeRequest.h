#pragma once

#include "model/ProbeResult.h"
#include "model/Service.h"

#include <cstdint>
#include <functional>
#include <string>

// One probe to carry out: its kind, its host (a name or an address), the
// port (all but ICMP), the expected status (the web probes) and the time
// limit in milliseconds; the echoes of an ICMP check, the TLS handshake of a
// TCP one, and the request target and expected text of the web probes.
struct ProbeRequest {
    Protocol protocol = Protocol::ICMP;
    std::string host;
    std::uint16_t port = 0;
    std::int32_t expectedStatus = 200;
    std::int32_t timeoutMs = 5000;
    std::int32_t echoCount = 1; // ICMP: echoes 100 ms apart (closer when the limit is short)
    bool tls = false;           // TCP: a verified TLS handshake follows the connect
    std::string httpPath = "/"; // HTTP, HTTPS: the request target, query included
    std::string httpContains{}; // HTTP, HTTPS: text the start of the body must hold; empty: none
};

// Receives the outcome of one probe, once.
using ProbeCompletion = std::function<void(ProbeResult)>;
