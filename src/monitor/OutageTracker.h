#pragma once

#include "model/ScanResult.h"
#include "monitor/AlarmRule.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

// What changed in a host's outage with one batch of results, for its notification.
struct OutageChange {
    enum class Kind {
        Raised,    // the host's first alarm of this outage: show its notification
        Updated,   // its failing services changed while the outage goes on: update it in place
        Recovered, // every service answers again after an alarm: withdraw it, say so
        Withdrawn, // its failures no longer count (the alarm rule changed) but still fail: withdraw
                   // it without saying that the host answers
    };
    Kind kind = Kind::Raised;
    std::string hostname;
    // The failing services and their newest results, by service name (empty on recovery).
    std::vector<ScanResult> failing;
    std::int64_t start = 0;    // the outage's first failure (seconds)
    std::int64_t duration = 0; // seconds from the start to the recovery
    // Every failure of the outage so far answered, crossing a threshold (degraded): a warning.
    bool warningsOnly = false;
};

// The outages of hosts: a host's outage starts with the first failure of one of its services and
// ends when none fails any more. A host whose outage raised an alarm has a notification; it is
// updated when the set of failing services or their outcomes change and withdrawn on recovery. An
// outage that ends before it alarmed leaves nothing to say.
class OutageTracker {
public:
    // Records the verdict of one result seen at `now`.
    void record(const ScanResult& result, AlarmVerdict verdict, std::int64_t now);
    // The changes of the hosts recorded since the last call, in hostname order; `now` is the time
    // of a recovery.
    std::vector<OutageChange> takeChanges(std::int64_t now);
    // Forgets a host's outage (a deleted or disabled host); true when it had a notification.
    bool forgetHost(const std::string& hostname);
    void clear();
    // The host has turned quiet (acknowledged, muted or in maintenance): its notification is withdrawn; its
    // next alarm notifies anew. Returns the outage's start (0 without one).
    std::int64_t silence(const std::string& hostname);

    bool inOutage(const std::string& hostname) const { return hosts_.count(hostname) != 0; }
    // Whether the host's outage has a notification.
    bool notified(const std::string& hostname) const;
    std::size_t outageCount() const { return hosts_.size(); }

private:
    struct Outage {
        std::int64_t start = 0;
        std::map<std::string, ScanResult> failing;
        // Services whose outage ended with a failure the rule no longer counts.
        std::set<std::string> uncounted;
        bool alarmed = false;  // an alarm came in this outage
        bool notified = false; // the notification shows it
        bool changed = false;  // the failing services changed since it was shown
        bool failed = false;   // a result of it was a failure, not only degraded
    };

    std::unordered_map<std::string, Outage> hosts_;
    std::set<std::string> touched_;
};
