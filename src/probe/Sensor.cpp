#include "probe/Sensor.h"

#include "probe/BlockingProbeRunner.h"

#include <algorithm>
#include <thread>

std::unique_ptr<ProbeRunner> Sensor::makeRunner() {
    // Each thread waits through one probe at a time: twice the cores, at
    // least 4 and at most 16.
    const unsigned cores = std::thread::hardware_concurrency();
    // hardware_concurrency may return 0 when the count is unknown, and the lower bound then still
    // gives 4 threads; 6 cores give 12, and 32 cores give 16.
    return std::make_unique<BlockingProbeRunner>(*this, std::clamp(2 * cores, 4u, 16u));
}

ProbeResult Sensor::probe(const ProbeRequest& request) {
    return runProbe(*this, request);
}

ProbeResult runProbe(Sensor& sensor, const ProbeRequest& r) {
    switch (r.protocol) {
    case Protocol::ICMP:
        return sensor.probeIcmp(r.host, r.timeoutMs);
    case Protocol::TCP:
        return sensor.probeTcp(r.host, r.port, r.timeoutMs);
    case Protocol::UDP:
        return sensor.probeUdp(r.host, r.port, r.timeoutMs);
    case Protocol::HTTP:
        return sensor.probeHttp(r.host, r.port, r.expectedStatus, r.timeoutMs);
    case Protocol::HTTPS:
        return sensor.probeHttps(r.host, r.port, r.expectedStatus, r.timeoutMs);
    }
    // Reached only when the protocol holds a value outside the cases above.
    return ProbeResult{ProbeStatus::Error, -1, {}};
}
