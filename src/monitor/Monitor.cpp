/*
 * Turns a batch of scan results into verdicts, alarms and outage changes. apply() stores each
 * result on the board and, for an enabled host that has the service, passes it through the alarm
 * rule, the quiet check and the outage record, in that order, because each step works on the
 * verdict left by the one before. targetsChanged() brings this state in line with a new target
 * list. Changes to acknowledgements made along the way are gathered in a flag until
 * takeAcknowledgementsChanged() reads and clears it.
 */
#include "monitor/Monitor.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <set>
#include <string_view>
#include <unordered_map>
#include <utility>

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
            // The keys are views of the targets' hostnames, so `targets` must stay unchanged while
            // the map is used. Of two enabled targets with the same hostname the first is kept.
            enabledByHost.try_emplace(targets[i].hostname, i);
        }
    }
    // Comes before the results, so withdrawals for hosts that have become quiet stand ahead of
    // this batch's own changes in the report.
    report.changes = quietChanges(targets, now);
    // Collects each host once, in sorted order, even if several of its results are in the batch.
    std::set<std::string> ended;
    for (const ScanResult& result : results) {
        board_.store(result);
        const auto it = enabledByHost.find(result.hostname);
        if (it == enabledByHost.end() || !hasService(targets[it->second], result.serviceName)) {
            // A result that is not judged still gets an entry in both lists, so that index i there
            // belongs to results[i].
            report.verdicts.push_back(AlarmVerdict::Clear);
            report.shown.push_back(false);
            continue;
        }
        const Target& target = targets[it->second];
        AlarmVerdict verdict = rule_.evaluate(result, target, now, global);
        // May lower the verdict from Alarm to Failing, so it has to run before the verdict is
        // reported, counted and recorded as an outage.
        judgeQuiet(result, target, now, verdict, report, ended);
        report.verdicts.push_back(verdict);
        report.shown.push_back(true);
        report.alarms += verdict == AlarmVerdict::Alarm ? 1 : 0;
        outages_.record(result, verdict, now);
    }
    std::vector<OutageChange> changes = outages_.takeChanges(now);
    report.changes.insert(report.changes.end(), std::make_move_iterator(changes.begin()),
                          std::make_move_iterator(changes.end()));
    report.acknowledgementsEnded.assign(ended.begin(), ended.end());
    return report;
}

// The acknowledgement is settled first, because the quiet check at the end depends on it. If a
// host is acknowledged for one service and a second one alarms, the acknowledgement ends and that
// same alarm goes through, unless the host is quiet for another reason or the service is flapping.
void Monitor::judgeQuiet(const ScanResult& result, const Target& target, std::int64_t now,
                         AlarmVerdict& verdict, BatchReport& report, std::set<std::string>& ended) {
    const bool failing = verdict != AlarmVerdict::Clear;
    if (quiet_.acknowledged(result.hostname)) {
        // Asked before the service is cleared below, since clearing can change the answer.
        const bool covered = quiet_.acknowledgementCovers(result.hostname, result.serviceName);
        bool over = false;
        if (!failing) {
            // A covered service answering shrinks what the acknowledgement covers.
            acknowledgementsChanged_ = acknowledgementsChanged_ || covered;
            over = quiet_.acknowledgedServiceCleared(result.hostname, result.serviceName);
        } else {
            // Only a new alarm ends it: a failure the rule does not alarm for yet is no news.
            over = verdict == AlarmVerdict::Alarm && !covered;
        }
        if (over) {
            quiet_.unacknowledge(result.hostname);
            ended.insert(result.hostname);
            acknowledgementsChanged_ = true;
        }
    }
    // Records the failure as the rule judged it, before any quieting, so changes during a quiet
    // time count as well. It precedes the flapping check below, so the change that makes a service
    // flap already silences its own alarm.
    if (std::optional<FlapChange> flap = flaps_.record(result.hostname, result.serviceName, failing, now)) {
        report.flaps.push_back(std::move(*flap));
    }
    if (verdict != AlarmVerdict::Alarm) {
        return;
    }
    if (quiet_.stateOf(target, now).quiet() || flaps_.flapping(result.hostname, result.serviceName)) {
        // Quiet while acknowledged, muted or in maintenance; the first failure after that alarms again.
        verdict = AlarmVerdict::Failing;
        rule_.forgetAlarm(OutageKey(result.hostname, result.serviceName));
    }
}

bool Monitor::takeAcknowledgementsChanged() {
    return std::exchange(acknowledgementsChanged_, false);
}

// Covers just the services failing at this moment; a host with none cannot be acknowledged.
bool Monitor::acknowledge(const std::string& hostname, std::int64_t now) {
    std::vector<std::string> failing = failingServices(hostname);
    if (failing.empty()) {
        return false;
    }
    quiet_.acknowledge(Acknowledgement{hostname, std::move(failing), now});
    return true;
}

std::vector<std::string> Monitor::failingServices(const std::string& hostname) const {
    return rule_.failingServices(hostname);
}

std::vector<OutageChange> Monitor::quietChanges(const std::vector<Target>& targets, std::int64_t now) {
    std::vector<OutageChange> changes;
    for (const Target& target : targets) {
        if (!outages_.notified(target.hostname) || !quiet_.stateOf(target, now).quiet()) {
            continue;
        }
        OutageChange change;
        change.kind = OutageChange::Kind::Withdrawn;
        change.hostname = target.hostname;
        change.start = outages_.silence(target.hostname);
        change.duration = now - change.start;
        // With its alarms forgotten, a service still failing when the quiet time ends can alarm
        // anew.
        for (const std::string& service : rule_.failingServices(target.hostname)) {
            rule_.forgetAlarm(OutageKey(target.hostname, service));
        }
        changes.push_back(std::move(change));
    }
    return changes;
}

std::vector<std::string> Monitor::targetsChanged(const std::vector<Target>& targets) {
    board_.recount(targets);
    std::set<std::string> monitored;
    for (const Target& target : targets) {
        if (target.enabled) {
            monitored.insert(target.hostname);
        }
    }
    // Disabled hosts are in this set but not in `monitored`: switching a host off ends its outage
    // below but keeps its acknowledgement.
    std::set<std::string> catalogued;
    for (const Target& target : targets) {
        catalogued.insert(target.hostname);
    }
    // A host that left the catalogue takes its acknowledgement along: one of the same name added
    // later is a new host.
    for (const Acknowledgement& acknowledgement : quiet_.acknowledgements()) {
        if (catalogued.count(acknowledgement.hostname) == 0) {
            quiet_.unacknowledge(acknowledgement.hostname);
            acknowledgementsChanged_ = true;
        }
    }
    std::vector<std::string> withdrawn;
    for (const std::string& hostname : rule_.hostsInOutage()) {
        if (monitored.count(hostname) != 0) {
            continue;
        }
        rule_.forgetHost(hostname);
        flaps_.forgetHost(hostname);
        // The rule and the flap history are cleared in either case; the host is returned only if
        // the outage record says there is something to withdraw.
        if (outages_.forgetHost(hostname)) {
            withdrawn.push_back(hostname);
        }
    }
    return withdrawn;
}
