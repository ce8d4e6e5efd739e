#pragma once

#include "model/ProbeResult.h"
#include "probe/ProbeRequest.h"

#include <cstdint>
#include <memory>
#include <string>

class ProbeRunner;

// Carries out one probe at a time and classifies its outcome. Probes never
// throw: every failure becomes a ProbeStatus. Implementations are shared by
// all threads, so every operation must be safe to call concurrently.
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

    // Any probe with every setting of its request. By default the blocking
    // operation above for its protocol (runProbe), which has no room for the
    // echoes, TLS on TCP or the HTTP path and text; the platform's sensor
    // honours them all.
    virtual ProbeResult probe(const ProbeRequest& request);

    // A runner that carries out many of this sensor's probes at once. By
    // default a pool of threads calls the blocking operations above; the
    // platform's sensor runs them all on one event loop instead. The runner
    // uses this sensor and must go before it.
    virtual std::unique_ptr<ProbeRunner> makeRunner();
};

// Runs `request` through the matching blocking operation of `sensor`; a
// protocol without one is an Error, and no operation is called.
ProbeResult runProbe(Sensor& sensor, const ProbeRequest& request);

// The platform's sensor; the caller owns it.
std::unique_ptr<Sensor> createSensor();
