#pragma once

#include "monitor/OutageKey.h"

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

// When a service counts as flapping: more than `changes` changes between answering and failing
// within `seconds`.
struct FlapSettings {
    int changes = 5;
    std::int64_t seconds = 1800;
};

// A service that started or stopped flapping.
struct FlapChange {
    std::string hostname;
    std::string service;
    bool flapping = false; // true: it started

    bool operator==(const FlapChange&) const = default;
};

// Notices services that keep changing between answering and failing. A flapping service stops
// flapping once it has not changed for the same time that the changes are counted in.
class FlapDetector {
public:
    void configure(const FlapSettings& settings) { settings_ = settings; }
    const FlapSettings& settings() const { return settings_; }

    // Records whether the service was failing at `now`; says so when it starts or stops flapping.
    std::optional<FlapChange> record(const std::string& hostname, const std::string& service, bool failing,
                                     std::int64_t now);
    bool flapping(const std::string& hostname, const std::string& service) const;
    // The services flapping now.
    std::vector<OutageKey> flappingServices() const;
    void forgetHost(const std::string& hostname);
    void clear() { services_.clear(); }

private:
    struct History {
        bool failing = false;
        bool flapping = false;
        std::deque<std::int64_t> changes; // times of the changes within the settings' time
    };

    FlapSettings settings_;
    std::unordered_map<OutageKey, History, OutageKeyHash> services_;
};
