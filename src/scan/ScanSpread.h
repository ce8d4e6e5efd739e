#pragma once

#include "model/Target.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

// When each host starts within its period. Every host has a stable offset
// inside the period, from a hash of its hostname (as Prometheus spreads its
// scrapes), so 10,000 hosts at 60 s start about 170 a second instead of all
// at once. A host not started since the spread began (the program's start,
// "Scan now") or since it was edited is due at once; after that it starts at
// its slots: the times that are its offset past a multiple of the period.
// The time is always passed in (whole seconds); nothing here reads a clock.
class ScanSpread {
public:
    // Seconds past each multiple of `period` at which `hostname` starts, in
    // [0, period); 0 for a period below 2.
    static std::int64_t offsetOf(std::string_view hostname, std::int64_t period);
    // The host's first start after one at `last`: its first slot at least
    // half a period (and at least a second) later, so a start off its slot
    // (the first, or a late one) comes back to the slots within 1.5 periods,
    // and a start on its slot is followed by the next slot.
    static std::int64_t nextStart(std::string_view hostname, std::int64_t period, std::int64_t last);

    // Whether `target`, with `period`, is due at `now`.
    bool due(const Target& target, std::int64_t period, std::int64_t now) const;
    // Notes that `target` started at `now`.
    void started(const Target& target, std::int64_t now);
    // Every host is due at once again.
    void clear() { starts_.clear(); }

private:
    struct Start {
        std::int64_t at = 0;
        std::size_t fingerprint = 0; // what of the target its probes depend on
    };
    static std::size_t fingerprintOf(const Target& target);

    std::unordered_map<std::string, Start> starts_;
};
