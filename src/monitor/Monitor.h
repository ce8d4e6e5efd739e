#pragma once

#include "model/ScanResult.h"
#include "model/Target.h"
#include "monitor/AlarmRule.h"
#include "monitor/FlapDetector.h"
#include "monitor/OutageTracker.h"
#include "monitor/QuietRules.h"
#include "monitor/ResultBoard.h"

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

// What one batch of results did.
struct BatchReport {
    // The verdict of each result in batch order, for those of a service an enabled host shows;
    // `shown[i]` is false for the others (a removed or disabled host, a service it does not have).
    std::vector<AlarmVerdict> verdicts;
    std::vector<bool> shown;
    std::size_t alarms = 0; // results that raised an alarm: the batch sounds once when above 0
    std::vector<OutageChange> changes;
    // Services that started or stopped flapping: a start is told once, its alarms are quiet.
    std::vector<FlapChange> flaps;
    // Hosts whose acknowledgement ended: they recovered, or another service failed.
    std::vector<std::string> acknowledgementsEnded;
};

// The monitoring state without a display: the newest results with their counts, the alarm rule
// and the outages of the hosts. The main window shows it; a program without a window could run it
// as well. Targets are passed in (the registry's list), so it holds no lock of its own and runs on
// one thread, the GUI thread in the program.
class Monitor {
public:
    // Takes a batch: stores each result, evaluates the rule for those of a service an enabled host
    // has, and collects the outages' changes. `now` is in seconds.
    BatchReport apply(const std::vector<ScanResult>& results, const std::vector<Target>& targets,
                      std::int64_t now, const AlarmSettings& global);
    // The list of targets changed (added, edited, removed, monitoring toggled): recount, and
    // forget the outages of hosts no longer monitored and the acknowledgements of hosts no longer
    // in the list. Returns the hosts whose notification must be withdrawn.
    std::vector<std::string> targetsChanged(const std::vector<Target>& targets);

    // Acknowledges the host's outage at `now`: its failing services raise no alarm until they
    // answer again. False when nothing of it fails.
    bool acknowledge(const std::string& hostname, std::int64_t now);
    // Whether an acknowledgement ended or covers fewer services since the last call (by a batch or
    // a change of the targets), so the kept ones must be written again.
    bool takeAcknowledgementsChanged();
    // The notified hosts that are quiet at `now` (acknowledged, muted, in maintenance): their
    // notifications are withdrawn (Withdrawn changes), and a failure once the quiet has ended
    // alarms anew.
    std::vector<OutageChange> quietChanges(const std::vector<Target>& targets, std::int64_t now);
    // The services of the host failing by its alarm rule now.
    std::vector<std::string> failingServices(const std::string& hostname) const;

    ResultBoard& board() { return board_; }
    const ResultBoard& board() const { return board_; }
    AlarmRule& rule() { return rule_; }
    const OutageTracker& outages() const { return outages_; }
    QuietRules& quiet() { return quiet_; }
    const QuietRules& quiet() const { return quiet_; }
    FlapDetector& flaps() { return flaps_; }
    const FlapDetector& flaps() const { return flaps_; }

private:
    // The acknowledgement, flapping and quiet of one result; an alarm of a quiet host or a
    // flapping service becomes a failure that raises none.
    void judgeQuiet(const ScanResult& result, const Target& target, std::int64_t now, AlarmVerdict& verdict,
                    BatchReport& report, std::set<std::string>& ended);

    ResultBoard board_;
    AlarmRule rule_;
    OutageTracker outages_;
    QuietRules quiet_;
    FlapDetector flaps_;
    bool acknowledgementsChanged_ = false;
};
