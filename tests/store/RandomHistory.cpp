#include "store/RandomHistory.h"

#include <algorithm>
#include <random>

namespace test {

RandomHistory makeRandomHistory(std::uint32_t seed, std::int64_t startTime, std::int64_t days) {
    constexpr std::int64_t kDay = 86400;
    std::mt19937 rng(seed);
    const auto pick = [&](std::int64_t low, std::int64_t high) {
        return std::uniform_int_distribution<std::int64_t>(low, high)(rng);
    };
    RandomHistory h;
    const std::int64_t hostCount = pick(2, 4);
    for (std::int64_t i = 0; i < hostCount; ++i) {
        const std::string host = "host" + std::to_string(i);
        h.hosts.push_back(host);
        const std::int64_t serviceCount = pick(1, 3);
        for (std::int64_t j = 0; j < serviceCount; ++j) {
            h.probes.emplace_back(host, "svc" + std::to_string(j));
        }
    }
    const std::int64_t span = days * kDay;
    h.oldest = startTime;
    h.newest = startTime + span - 1;
    const std::int64_t count = pick(150, 400);
    for (std::int64_t n = 0; n < count; ++n) {
        const auto& [host, service] = h.probes[static_cast<std::size_t>(pick(0, std::ssize(h.probes) - 1))];
        ScanResult r;
        r.hostname = host;
        r.serviceName = service;
        r.protocol = Protocol::TCP;
        r.port = 22;
        r.status = static_cast<ProbeStatus>(pick(0, 3));
        // Mostly available, often without latency, sometimes a latency on a failure.
        if (pick(0, 2) != 0) {
            r.status = ProbeStatus::Available;
        }
        r.latencyUs = pick(0, 3) == 0 ? -1 : pick(0, 500);
        // A quarter of the results sit on or next to UTC midnight.
        if (pick(0, 3) == 0) {
            const std::int64_t midnight = (startTime / kDay + pick(1, days - 1)) * kDay;
            r.scannedAt = midnight + pick(-1, 1);
        } else {
            r.scannedAt = startTime + pick(0, span - 1);
        }
        r.details = r.status == ProbeStatus::Available ? "ok" : "";
        h.results.push_back(std::move(r));
    }
    // The newest result must be known for the windows; shuffling then saves
    // results out of order, as workers finishing at different times do.
    h.newest = std::max_element(h.results.begin(), h.results.end(), [](const auto& a, const auto& b) {
                   return a.scannedAt < b.scannedAt;
               })->scannedAt;
    h.oldest = std::min_element(h.results.begin(), h.results.end(), [](const auto& a, const auto& b) {
                   return a.scannedAt < b.scannedAt;
               })->scannedAt;
    std::shuffle(h.results.begin(), h.results.end(), rng);
    return h;
}

} // namespace test
