/*
 * Keeps one outage per host and turns verdicts into notification changes in two steps. record()
 * files each result of a batch under its host and marks the host as touched; takeChanges() then
 * looks only at the touched hosts, so several results of one host give at most one change. Outages
 * stay in the table between batches, and their flags remember what has already been told.
 */
#include "monitor/OutageTracker.h"

void OutageTracker::record(const ScanResult& result, AlarmVerdict verdict, std::int64_t now) {
    if (verdict == AlarmVerdict::Clear) {
        const auto it = hosts_.find(result.hostname);
        if (it != hosts_.end() && it->second.failing.erase(result.serviceName) > 0) {
            it->second.changed = true;
            touched_.insert(result.hostname);
            // A failure that no longer raises alarms ends the outage, but the host has not recovered.
            if (result.status != ProbeStatus::Available) {
                it->second.uncounted.insert(result.serviceName);
            }
        }
        // An answer also settles a service that had left the outage while still failing, so the
        // host can count as recovered once its other services clear.
        if (it != hosts_.end() && result.status == ProbeStatus::Available) {
            it->second.uncounted.erase(result.serviceName);
        }
        return;
    }
    // Only the first failure creates the entry and sets its start; later ones join it and leave
    // the start alone.
    auto [it, created] = hosts_.try_emplace(result.hostname);
    Outage& outage = it->second;
    if (created) {
        outage.start = now;
    }
    // An existing entry is not overwritten here, so the old result is still there to compare with.
    // The newest one is stored below, after the comparison.
    const auto [service, added] = outage.failing.try_emplace(result.serviceName, result);
    // A failure that goes on with the same outcome changes nothing the notification says.
    if (added || service->second.status != result.status || service->second.details != result.details ||
        service->second.degradation != result.degradation) {
        outage.changed = true;
    }
    // Stays set for the rest of the outage: once a service has failed outright, the outage no
    // longer counts as a mere warning, even if that service clears.
    outage.failed = outage.failed || result.status != ProbeStatus::Available;
    service->second = result;
    outage.uncounted.erase(result.serviceName);
    if (verdict == AlarmVerdict::Alarm) {
        outage.alarmed = true;
    }
    touched_.insert(result.hostname);
}

std::vector<OutageChange> OutageTracker::takeChanges(std::int64_t now) {
    std::vector<OutageChange> changes;
    for (const std::string& hostname : touched_) {
        const auto it = hosts_.find(hostname);
        if (it == hosts_.end()) {
            continue;
        }
        Outage& outage = it->second;
        OutageChange change;
        change.hostname = hostname;
        change.start = outage.start;
        change.warningsOnly = !outage.failed;
        if (outage.failing.empty()) {
            if (outage.notified) {
                // A service still failing outside the rule makes this a withdrawal, since
                // announcing a recovery would be untrue.
                change.kind =
                    outage.uncounted.empty() ? OutageChange::Kind::Recovered : OutageChange::Kind::Withdrawn;
                // Measured from the first failure, not from the alarm: failing at 1000 and
                // clearing at 1300 gives 300 seconds.
                change.duration = now - outage.start;
                changes.push_back(std::move(change));
            }
            hosts_.erase(it);
            continue;
        }
        // An outage without an alarm yet stays in the table untold, and one already shown is
        // repeated only if something changed.
        if (!outage.alarmed || (outage.notified && !outage.changed)) {
            continue;
        }
        change.kind = outage.notified ? OutageChange::Kind::Updated : OutageChange::Kind::Raised;
        for (const auto& [name, result] : outage.failing) {
            change.failing.push_back(result);
        }
        outage.notified = true;
        outage.changed = false;
        changes.push_back(std::move(change));
    }
    touched_.clear();
    return changes;
}

bool OutageTracker::forgetHost(const std::string& hostname) {
    touched_.erase(hostname);
    const auto it = hosts_.find(hostname);
    if (it == hosts_.end()) {
        return false;
    }
    const bool wasNotified = it->second.notified;
    hosts_.erase(it);
    return wasNotified;
}

void OutageTracker::clear() {
    hosts_.clear();
    touched_.clear();
}

bool OutageTracker::notified(const std::string& hostname) const {
    const auto it = hosts_.find(hostname);
    return it != hosts_.end() && it->second.notified;
}

// The outage itself stays, with its failing services and start, so a later notification still
// gives the true beginning. With the alarm flag cleared, further failures alone raise nothing
// until a new Alarm verdict is recorded.
std::int64_t OutageTracker::silence(const std::string& hostname) {
    const auto it = hosts_.find(hostname);
    if (it == hosts_.end()) {
        return 0;
    }
    it->second.alarmed = false;
    it->second.notified = false;
    it->second.changed = true;
    return it->second.start;
}
