/*
 * Keeps for each service its last state and the times of its recent changes, and reports once when
 * flapping starts and once when it stops. Only record() sets or clears the flag that flapping()
 * and flappingServices() read, so a service that gets no more results keeps it until its history
 * is erased.
 */
#include "monitor/FlapDetector.h"

#include <algorithm>

std::optional<FlapChange> FlapDetector::record(const std::string& hostname, const std::string& service,
                                               bool failing, std::int64_t now) {
    auto [it, created] = services_.try_emplace(OutageKey(hostname, service));
    History& history = it->second;
    if (created) {
        history.failing = failing;
        return std::nullopt;
    }
    if (history.failing != failing) {
        history.failing = failing;
        history.changes.push_back(now);
    }
    // A change exactly `seconds` old is dropped too: with 1800, one at 1000 goes at 2800.
    while (!history.changes.empty() && history.changes.front() <= now - settings_.seconds) {
        history.changes.pop_front();
    }
    const auto count = static_cast<std::int64_t>(history.changes.size());
    if (!history.flapping && count > std::max(settings_.changes, 0)) {
        history.flapping = true;
        return FlapChange{hostname, service, true};
    }
    // Stopping needs an empty history, not merely a count back under the limit, so a service near
    // the limit does not start and stop repeatedly.
    if (history.flapping && history.changes.empty()) {
        history.flapping = false;
        return FlapChange{hostname, service, false};
    }
    return std::nullopt;
}

bool FlapDetector::flapping(const std::string& hostname, const std::string& service) const {
    const auto it = services_.find(OutageKey(hostname, service));
    return it != services_.end() && it->second.flapping;
}

std::vector<OutageKey> FlapDetector::flappingServices() const {
    std::vector<OutageKey> keys;
    for (const auto& [key, history] : services_) {
        if (history.flapping) {
            keys.push_back(key);
        }
    }
    std::sort(keys.begin(), keys.end());
    return keys;
}

void FlapDetector::forgetHost(const std::string& hostname) {
    std::erase_if(services_, [&](const auto& entry) { return entry.first.first == hostname; });
}
