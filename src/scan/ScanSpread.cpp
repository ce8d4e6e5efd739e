/*
 * Decides when a host's next probe round falls, by arithmetic on hostname, period and last start.
 * A scheduler asks due first and calls started once it has begun the host; started stores the time
 * and a fingerprint, and the next due compares both. Nothing here locks, so one thread must own
 * the object.
 */
#include "scan/ScanSpread.h"

#include <algorithm>
#include <functional>

namespace {

// FNV-1a over the name, then a finaliser that spreads nearby names (web-01,
// web-02) over the whole range.
std::uint64_t hashOf(std::string_view text) {
    // Offsets rest on this fixed hash, not std::hash, whose values may differ between standard
    // libraries and would move every host's slot.
    std::uint64_t h = 0xcbf29ce484222325ULL;
    for (const char c : text) {
        h ^= static_cast<unsigned char>(c);
        h *= 0x100000001b3ULL;
    }
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ULL;
    h ^= h >> 33;
    return h;
}

void combine(std::size_t& seed, std::size_t value) {
    seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

} // namespace

std::int64_t ScanSpread::offsetOf(std::string_view hostname, std::int64_t period) {
    if (period < 2) {
        return 0;
    }
    return static_cast<std::int64_t>(hashOf(hostname) % static_cast<std::uint64_t>(period));
}

std::int64_t ScanSpread::nextStart(std::string_view hostname, std::int64_t period, std::int64_t last) {
    if (period < 2) {
        return last + 1;
    }
    const std::int64_t earliest = last + std::max<std::int64_t>(1, period / 2);
    const std::int64_t offset = offsetOf(hostname, period);
    // The first time at or after `earliest` that is `offset` past a multiple of the period.
    const std::int64_t base = earliest - offset;
    // C++ keeps the dividend's sign in %, so a base below zero needs the second step to land in
    // [0, period). With period 60, offset 20 and last 100: earliest 130, base 110, remainder 50,
    // result 140, which is 2 * 60 + 20.
    const std::int64_t remainder = ((base % period) + period) % period;
    return remainder == 0 ? earliest : earliest + (period - remainder);
}

bool ScanSpread::due(const Target& target, std::int64_t period, std::int64_t now) const {
    const auto found = starts_.find(target.hostname);
    if (found == starts_.end() || found->second.fingerprint != fingerprintOf(target)) {
        return true; // not started since the spread began, or edited since
    }
    return now >= nextStart(target.hostname, period, found->second.at);
}

void ScanSpread::started(const Target& target, std::int64_t now) {
    starts_[target.hostname] = Start{now, fingerprintOf(target)};
}

// Service order counts, because each step mixes in the seed so far. Fields not combined here, such
// as the group, can change without making the host due at once.
std::size_t ScanSpread::fingerprintOf(const Target& target) {
    std::size_t seed = 0;
    const std::hash<std::string> text;
    combine(seed, text(target.ipAddress));
    combine(seed, static_cast<std::size_t>(target.enabled));
    combine(seed, static_cast<std::size_t>(target.scanPeriod));
    for (const Service& service : target.services) {
        combine(seed, text(service.name));
        combine(seed, static_cast<std::size_t>(service.protocol));
        combine(seed, service.port);
        combine(seed, static_cast<std::size_t>(service.httpExpectedStatus));
    }
    for (const auto& [name, status] : target.httpProbeOverrides) {
        combine(seed, text(name));
        combine(seed, static_cast<std::size_t>(status));
    }
    return seed;
}
