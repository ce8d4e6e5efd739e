/*
 * Keeps one result per host and service in a hash map, beside three running counts. load and
 * forgetHost change only the map, so the counts are stale until recount copies the enabled
 * targets' service names and counts the map afresh. store instead corrects the counts by the
 * difference one result makes, judging it by the names of the last recount. iconState reads
 * nothing but the counts.
 */
#include "monitor/ResultBoard.h"

#include <algorithm>

namespace {

// Excludes whatever isDegraded accepts, so one result never raises both counts.
bool failing(const ScanResult& result) {
    return result.status != ProbeStatus::Available;
}

} // namespace

bool isDegraded(const ScanResult& result) {
    return result.status == ProbeStatus::Available && result.degradation != Degradation::None;
}

void ResultBoard::load(const std::vector<ScanResult>& results) {
    results_.clear();
    results_.reserve(results.size());
    for (const ScanResult& result : results) {
        results_.insert_or_assign(OutageKey(result.hostname, result.serviceName), result);
    }
}

void ResultBoard::recount(const std::vector<Target>& targets) {
    enabledServices_.clear();
    enabledServices_.reserve(targets.size());
    for (const Target& target : targets) {
        if (!target.enabled) {
            continue;
        }
        std::vector<std::string> names;
        names.reserve(target.services.size());
        for (const Service& service : target.services) {
            names.push_back(service.name);
        }
        // Targets sharing a hostname each add their own list: one with "ping" and one with "http"
        // give {{ping}, {http}}, and either name then counts.
        enabledServices_[target.hostname].push_back(std::move(names));
    }
    knownCount_ = 0;
    failingCount_ = 0;
    degradedCount_ = 0;
    // Walking the results rather than the targets counts a key once even when two targets name the
    // same service.
    for (const auto& [key, result] : results_) {
        if (isCounted(key.first, key.second)) {
            ++knownCount_;
            failingCount_ += failing(result) ? 1 : 0;
            degradedCount_ += isDegraded(result) ? 1 : 0;
        }
    }
}

bool ResultBoard::isCounted(const std::string& hostname, const std::string& serviceName) const {
    const auto it = enabledServices_.find(hostname);
    if (it == enabledServices_.end()) {
        return false;
    }
    return std::any_of(it->second.begin(), it->second.end(), [&](const std::vector<std::string>& names) {
        return std::find(names.begin(), names.end(), serviceName) != names.end();
    });
}

void ResultBoard::store(const ScanResult& result) {
    // try_emplace leaves an existing entry as it was, so the old result can still be read below.
    const auto [it, inserted] = results_.try_emplace(OutageKey(result.hostname, result.serviceName), result);
    // An uncounted result is kept all the same, so a recount after its target is enabled finds it.
    if (!isCounted(result.hostname, result.serviceName)) {
        if (!inserted) {
            it->second = result;
        }
        return;
    }
    if (inserted) {
        ++knownCount_;
    } else {
        // The old result's share comes off before it is overwritten: with 2 failing and 0
        // degraded, a failing result turned degraded leaves 1 and 1. The counts are unsigned, so
        // they must match the map here.
        failingCount_ -= failing(it->second) ? 1 : 0;
        degradedCount_ -= isDegraded(it->second) ? 1 : 0;
        it->second = result;
    }
    failingCount_ += failing(result) ? 1 : 0;
    degradedCount_ += isDegraded(result) ? 1 : 0;
}

void ResultBoard::forgetHost(const std::string& hostname) {
    std::erase_if(results_, [&](const auto& entry) { return entry.first.first == hostname; });
}

const ScanResult* ResultBoard::find(const std::string& hostname, const std::string& serviceName) const {
    const auto it = results_.find(OutageKey(hostname, serviceName));
    // Points into the map: a later store of the key changes the result in place, while load and
    // forgetting the host end the pointer's life.
    return it == results_.end() ? nullptr : &it->second;
}

IconState ResultBoard::iconState(bool paused) const {
    if (paused) {
        return IconStatePaused;
    }
    if (failingCount_ > 0) {
        return IconStateProblem;
    }
    if (degradedCount_ > 0) {
        return IconStateWarning;
    }
    // Results of disabled targets alone leave knownCount_ at 0, which reads as no data.
    return knownCount_ > 0 ? IconStateAllGood : IconStateNoData;
}
