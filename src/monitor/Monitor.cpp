/*
 * Runs each batch through three stores in step: the board keeps every result, the alarm rule
 * judges those of a service an enabled host has, and the tracker gathers the verdicts into outages
 * per host. The board counts against the targets of its last recount, so targetsChanged has to
 * follow a change of the list before the next batch.
 */
#include "monitor/Monitor.h"

#include <algorithm>
#include <set>
#include <string_view>
#include <unordered_map>

namespace {

bool hasService(const Target& target, const std::string& name) {
    return std::any_of(target.services.begin(), target.services.end(),
                       [&](const Service& s) { return s.name == name; });
}

} // namespace

BatchReport Monitor::apply(const std::vector<ScanResult>& results, const std::vector<Target>& targets,
                           std::int64_t now, const AlarmSettings& global) {
    BatchReport report;
    report.verdicts.reserve(results.size());
    report.shown.reserve(results.size());
    // One lookup per result instead of a search of the list.
    std::unordered_map<std::string_view, std::size_t> enabledByHost;
    enabledByHost.reserve(targets.size());
    for (std::size_t i = 0; i < targets.size(); ++i) {
        if (targets[i].enabled) {
            // Of several enabled targets with one hostname the first stays. The keys are views
            // into `targets`, which this call leaves unmodified.
            enabledByHost.try_emplace(targets[i].hostname, i);
        }
    }
    for (const ScanResult& result : results) {
        // Stored before the check, so the board also keeps the newest result of a disabled or
        // removed host.
        board_.store(result);
        const auto it = enabledByHost.find(result.hostname);
        if (it == enabledByHost.end() || !hasService(targets[it->second], result.serviceName)) {
            // A placeholder that keeps both vectors aligned with the batch; neither the rule nor
            // the tracker sees this result.
            report.verdicts.push_back(AlarmVerdict::Clear);
            report.shown.push_back(false);
            continue;
        }
        const AlarmVerdict verdict = rule_.evaluate(result, targets[it->second], now, global);
        report.verdicts.push_back(verdict);
        report.shown.push_back(true);
        report.alarms += verdict == AlarmVerdict::Alarm ? 1 : 0;
        outages_.record(result, verdict, now);
    }
    // Taken once after the loop, so several services of one host failing together give one change.
    report.changes = outages_.takeChanges(now);
    return report;
}

std::vector<std::string> Monitor::targetsChanged(const std::vector<Target>& targets) {
    board_.recount(targets);
    std::set<std::string> monitored;
    for (const Target& target : targets) {
        if (target.enabled) {
            monitored.insert(target.hostname);
        }
    }
    std::vector<std::string> withdrawn;
    // The set is a copy, so forgetting hosts inside the loop doesn't disturb it.
    for (const std::string& hostname : rule_.hostsInOutage()) {
        if (monitored.count(hostname) != 0) {
            continue;
        }
        rule_.forgetHost(hostname);
        if (outages_.forgetHost(hostname)) {
            withdrawn.push_back(hostname);
        }
    }
    return withdrawn;
}
