#pragma once

#include "model/ProbeResult.h"

#include <cstdint>
#include <memory>
#include <string>

// Carries out one probe at a time and classifies its outcome. Probes never
// throw: every failure becomes a ProbeStatus. Implementations are shared by
// all worker threads, so every operation must be safe to call concurrently.
class Sensor {
public:
    virtual ~Sensor() = default;
    virtual ProbeResult probeIcmp(const std::string& host, std::int32_t timeoutMs) = 0;
    virtual ProbeResult probeTcp(const std::string& host, std::uint16_t port, std::int32_t timeoutMs) = 0;
    virtual ProbeResult probeUdp(const std::string& host, std::uint16_t port, std::int32_t timeoutMs) = 0;
    virtual ProbeResult probeHttp(const std::string& host, std::uint16_t port, std::int32_t expectedStatus,
                                  std::int32_t timeoutMs) = 0;
    virtual ProbeResult probeHttps(const std::string& host, std::uint16_t port, std::int32_t expectedStatus,
                                   std::int32_t timeoutMs) = 0;
};

// The platform's sensor; the caller owns it.
std::unique_ptr<Sensor> createSensor();
