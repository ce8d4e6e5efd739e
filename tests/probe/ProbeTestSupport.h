#pragma once

#include "model/ProbeResult.h"

#include <chrono>
#include <functional>
#include <ostream>
#include <string>

namespace test {

// Host names that the resolver rejects by their form alone, so no lookup
// leaves this machine.
inline const char* const kUnresolvableHost = "no..such..host";

// A probe's result together with the wall time it took.
struct TimedResult {
    ProbeResult result;
    std::chrono::milliseconds elapsed;
};

inline TimedResult timed(const std::function<ProbeResult()>& probe) {
    auto start = std::chrono::steady_clock::now();
    ProbeResult r = probe();
    auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    return {r, elapsed};
}

} // namespace test

inline void PrintTo(ProbeStatus s, std::ostream* os) {
    *os << probeStatusName(s);
}

inline void PrintTo(const ProbeResult& r, std::ostream* os) {
    *os << "{" << probeStatusName(r.status) << ", " << r.latencyUs << " µs, \"" << r.details << "\"}";
}
