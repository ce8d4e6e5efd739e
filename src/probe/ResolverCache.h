#pragma once

#include "probe/Resolution.h"

#include <chrono>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

// The answers of recent lookups, shared by every worker, so that a host with
// five services costs one lookup per period and not five. An answer is kept
// for its time to live, held between 30 s (the shortest scan period) and
// 300 s; a failure for 30 s. Lookups that ran out of time are not kept: the
// next probe asks again. At most `capacity` names are kept; when full, the
// expired ones go first, then the one that would expire soonest.
//
// The time is passed in, so tests step over expiry without waiting. Every
// operation takes the one mutex, so all threads may use one cache at once.
class ResolverCache {
public:
    using Clock = std::chrono::steady_clock;

    static constexpr std::chrono::seconds kMinTtl{30};
    static constexpr std::chrono::seconds kMaxTtl{300};
    static constexpr std::chrono::seconds kFailureTtl{30};
    static constexpr std::size_t kDefaultCapacity = 4096;

    explicit ResolverCache(std::size_t capacity = kDefaultCapacity);

    // The kept resolution of `name`, if one is kept and has not expired by `now`.
    std::optional<Resolution> find(const std::string& name, Clock::time_point now) const;

    // Keeps `resolution` of `name` from `now`: an answer for `ttl` (held to
    // the bounds above), a failure for kFailureTtl; a time-out is not kept.
    void store(const std::string& name, const Resolution& resolution, std::chrono::seconds ttl,
               Clock::time_point now);

    std::size_t size() const;

private:
    struct Entry {
        Resolution resolution;
        Clock::time_point expires;
    };

    void makeRoom(Clock::time_point now);

    std::size_t capacity_;
    mutable std::mutex mutex_;
    std::unordered_map<std::string, Entry> entries_;
};
