#pragma once

#include "model/ScanResult.h"
#include "monitor/Monitor.h"

#include <string>
#include <vector>

// What a monitoring session tells the program that drives it: a window, or a
// loop without a display.
class SessionSink {
public:
    virtual ~SessionSink() = default;

    // From the scheduler's threads: events wait, and the driver calls the
    // session's process() on its own thread soon. Returns at once.
    virtual void sessionWake() = 0;

    // The calls below come from process(), on the driver's thread.
    virtual void passStarted() {}
    // A batch of results, recorded in the store and judged by the alarm rule:
    // the results in arrival order, with the verdicts, the alarms and the
    // hosts' outage changes.
    virtual void batchApplied(const std::vector<ScanResult>& results, const BatchReport& report) = 0;
    virtual void passCompleted() {}
    // Hosts no longer monitored (deleted, disabled, replaced by an import)
    // whose outage was notified: their notification is withdrawn.
    virtual void outagesForgotten(const std::vector<std::string>& hostnames) { (void)hostnames; }
    // What keeps hosts quiet changed (an acknowledgement, a mute given or run out, a maintenance
    // window begun or ended): `changes` withdraws the notifications of hosts that became quiet
    // (Withdrawn); rows, counts and the time left are to be shown again.
    virtual void quietChanged(const std::vector<OutageChange>& changes) { (void)changes; }
};
