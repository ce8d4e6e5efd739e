#pragma once

#include "model/ScanResult.h"
#include "model/Target.h"
#include "monitor/IconState.h"
#include "monitor/OutageKey.h"

#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

// The newest result of every host and service, with the counts the icons show: how many results
// of the enabled hosts' services are known, how many of them are failing, and how many answered
// but are degraded (counted apart: a degraded result is up). A result counts when
// an enabled target of its hostname has a service of its name; the counts are kept up to date as
// results arrive, so the state is read without a search.
class ResultBoard {
public:
    using Results = std::unordered_map<OutageKey, ScanResult, OutageKeyHash>;

    // Replaces every result (a later one of the same key replaces an earlier one); the caller
    // recounts.
    void load(const std::vector<ScanResult>& results);
    // Counts the known and the failing results again for these targets (after the list changed).
    void recount(const std::vector<Target>& targets);
    // Stores a result as the newest of its key, keeping the counts.
    void store(const ScanResult& result);
    // Forgets every result of a host (a deleted host); the caller recounts.
    void forgetHost(const std::string& hostname);

    const Results& results() const { return results_; }
    const ScanResult* find(const std::string& hostname, const std::string& serviceName) const;
    std::size_t knownCount() const { return knownCount_; }
    std::size_t failingCount() const { return failingCount_; }
    std::size_t degradedCount() const { return degradedCount_; }
    // The state of the icons: paused wins, then a failing result, then a degraded one, then any
    // known one.
    IconState iconState(bool paused) const;
    // Whether a key's result decides the icon state: an enabled target of that hostname (as of
    // the last recount) has a service of that name.
    bool isCounted(const std::string& hostname, const std::string& serviceName) const;

private:
    Results results_;
    // The enabled targets by hostname, copied at the last recount: the names of their services.
    std::unordered_map<std::string, std::vector<std::vector<std::string>>> enabledServices_;
    std::size_t knownCount_ = 0;
    std::size_t failingCount_ = 0;
    std::size_t degradedCount_ = 0;
};

// Whether a result answered but crossed a threshold of its service.
bool isDegraded(const ScanResult& result);
