/*
 * Stores each resolution with an expiry instant worked out once, when it is written. find treats
 * an entry as gone from that instant on but leaves it in the map. Removal happens in makeRoom,
 * which store calls with the mutex already held, so makeRoom must not lock it again.
 */
#include "probe/ResolverCache.h"

#include <algorithm>

ResolverCache::ResolverCache(std::size_t capacity) : capacity_(std::max<std::size_t>(capacity, 1)) {}

std::optional<Resolution> ResolverCache::find(const std::string& name, Clock::time_point now) const {
    std::lock_guard lock(mutex_);
    const auto it = entries_.find(name);
    if (it == entries_.end() || now >= it->second.expires) {
        return std::nullopt;
    }
    return it->second.resolution;
}

void ResolverCache::store(const std::string& name, const Resolution& resolution, std::chrono::seconds ttl,
                          Clock::time_point now) {
    if (resolution.outcome == Resolution::Outcome::TimedOut) {
        return;
    }
    // A resolved answer with a ttl of 5 s is kept for 30 s, one of 3600 s for 300 s.
    const std::chrono::seconds kept = resolution.resolved() ? std::clamp(ttl, kMinTtl, kMaxTtl) : kFailureTtl;
    std::lock_guard lock(mutex_);
    // Replacing a name adds no entry, so nothing is evicted for it.
    if (entries_.find(name) == entries_.end()) {
        makeRoom(now);
    }
    entries_[name] = Entry{resolution, now + kept};
}

std::size_t ResolverCache::size() const {
    std::lock_guard lock(mutex_);
    return entries_.size();
}

void ResolverCache::makeRoom(Clock::time_point now) {
    if (entries_.size() < capacity_) {
        return;
    }
    std::erase_if(entries_, [now](const auto& entry) { return now >= entry.second.expires; });
    if (entries_.size() < capacity_) {
        return;
    }
    const auto soonest = std::min_element(entries_.begin(), entries_.end(), [](const auto& a, const auto& b) {
        return a.second.expires < b.second.expires;
    });
    // The constructor makes capacity_ at least 1, so a map that is still full holds an entry and
    // soonest is not end().
    entries_.erase(soonest);
}
