#pragma once

#include "scan/ScanResult.h"

#include <cstdint>
#include <string>
#include <vector>

namespace test {

// A history drawn from a seed: several hosts and services, every status,
// latencies with -1, results on and next to UTC midnight, in shuffled order.
struct RandomHistory {
    std::vector<ScanResult> results; // in the order they are to be saved
    std::vector<std::string> hosts;
    std::vector<std::pair<std::string, std::string>> probes; // (host, service)
    std::int64_t oldest = 0;
    std::int64_t newest = 0;
};

RandomHistory makeRandomHistory(std::uint32_t seed, std::int64_t startTime, std::int64_t days);

} // namespace test
