/*
 * Builds the events that actions receive, from an outage's change joined with its target or from
 * fixed sample values for a test. It also supplies the machine name that events carry as their
 * monitor.
 */
#include "actions/OutageEvents.h"

#include <unistd.h>

#include <climits>

std::optional<ActionEvent> outageEvent(const OutageChange& change, const Target* target,
                                       const std::string& monitor, std::int64_t now) {
    // An update says nothing new; a withdrawn alarm (the alarm rule changed, the host still fails)
    // is no recovery.
    const bool start = change.kind == OutageChange::Kind::Raised;
    const bool end = change.kind == OutageChange::Kind::Recovered;
    // The null test must come first, as `noActions` is read through the pointer.
    if (target == nullptr || target->noActions || (!start && !end)) {
        return std::nullopt;
    }
    ActionEvent event;
    // Services that all answer, some crossing a threshold, are a warning rather than an outage.
    if (start) {
        event.kind = change.warningsOnly ? ActionEventKind::Warning : ActionEventKind::Outage;
    } else {
        event.kind = ActionEventKind::Recovery;
        event.endsWarning = change.warningsOnly;
    }
    event.hosts.push_back({target->hostname, target->ipAddress, target->group, target->description});
    for (const ScanResult& result : change.failing) {
        const bool degraded =
            result.status == ProbeStatus::Available && result.degradation != Degradation::None;
        // For a degraded service the crossed threshold comes first: reason "slow" and details
        // "HTTP 200" give "slow; HTTP 200".
        std::string details = degraded ? result.degradedReason : result.details;
        if (degraded && !result.details.empty()) {
            details += "; " + result.details;
        }
        event.services.push_back({result.hostname, result.serviceName, protocolToString(result.protocol),
                                  result.port, degraded ? "Degraded" : probeStatusName(result.status),
                                  result.latencyUs, details});
    }
    event.startedAt = change.start;
    // A recovery carries its recorded duration; a start counts up to now, so start 1000 and now
    // 1030 give 30.
    event.durationSeconds =
        change.kind == OutageChange::Kind::Recovered ? change.duration : now - change.start;
    event.monitor = monitor;
    return event;
}

ActionEvent testEvent(const std::string& monitor, std::int64_t now) {
    ActionEvent event;
    event.kind = ActionEventKind::Test;
    event.hosts.push_back({"test.invalid", "192.0.2.1", "", "A test of the actions"});
    event.services.push_back({"test.invalid", "Ping", "ICMP", 0, "Timeout", -1, "a test, nothing is down"});
    event.startedAt = now;
    event.monitor = monitor;
    return event;
}

std::string thisMachineName() {
    char name[HOST_NAME_MAX + 1] = {};
    // Leaving out the last byte keeps the zeroed buffer terminated even if the name is cut.
    if (::gethostname(name, sizeof name - 1) != 0) {
        // An empty name makes the plain text omit its "Seen from" line.
        return {};
    }
    return name;
}
