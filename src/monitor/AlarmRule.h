#pragma once

#include "app/AlarmMode.h"
#include "app/AlarmOn.h"
#include "model/ScanResult.h"
#include "model/Target.h"
#include "monitor/OutageKey.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

// What one result means for the alarms.
enum class AlarmVerdict {
    Clear,   // not a failure by the host's rule: any outage of the service ends
    Failing, // a failure of an outage that raises no alarm now
    Alarm,   // a failure that raises an alarm
};

// The alarm settings that apply to a host's results.
struct AlarmSettings {
    AlarmMode mode = AlarmMode::Once;
    int period = 60; // seconds; "after retries" counts in it
    AlarmOn on = AlarmOn::TimeoutsOnly;
};

// Decides which failing results are outages worth an alarm. What counts as a failure follows the
// "alarm on" choice: only a timeout, any failure (a timeout, a refused port, an error, or a web
// answer with another status than the expected one), or failures and warnings (also an answer
// that crossed a threshold of its service: degraded). A certificate about to expire alarms at most
// once a day, whatever the mode: it stays degraded for days. When it alarms follows the mode: on every
// failure, on the first of an outage, or on every failure once the outage has lasted three scan
// periods. An outage starts with a failure and ends with the next result that is not one. The
// time is passed in, so the rule holds no clock.
class AlarmRule {
public:
    // Records `result` of a service of `target` seen at `now` (seconds) under the settings the
    // host's overrides leave of `global`. A mode other than 0, 1 and 2 never alarms.
    AlarmVerdict evaluate(const ScanResult& result, const Target& target, std::int64_t now,
                          const AlarmSettings& global);
    // The same with the host's settings already worked out and the expected web status given.
    AlarmVerdict evaluate(const ScanResult& result, std::int64_t now, const AlarmSettings& settings,
                          std::int32_t expectedHttpStatus);

    // Forgets every outage (a restart of the window), or those of one host (a deleted host).
    void clear();
    void forgetHost(const std::string& hostname);
    // Lets the next failure of an outage alarm as its first did (its alarm was kept quiet).
    void forgetAlarm(const OutageKey& key) { alarmedOnce_.erase(key); }
    // The services of the host in an outage, by name.
    std::vector<std::string> failingServices(const std::string& hostname) const;
    bool inOutage(const OutageKey& key) const { return failureStart_.count(key) != 0; }
    // The hosts with at least one service in an outage.
    std::set<std::string> hostsInOutage() const;
    // The time of the outage's first failure, or -1 when there is none.
    std::int64_t failureStart(const OutageKey& key) const;

    // A certificate warning alarms again only this long after the last of the same certificate.
    static constexpr std::int64_t kCertificateAlarmSeconds = 86400;

private:
    // Whether an alarm of this result may sound: always, except for a certificate warning that
    // sounded for the same certificate of the host less than a day ago. Records the alarm.
    bool certificateAlarmDue(const ScanResult& result, std::int64_t now);

    std::unordered_map<OutageKey, std::int64_t, OutageKeyHash> failureStart_;
    std::unordered_set<OutageKey, OutageKeyHash> alarmedOnce_;
    // By host and certificate expiry (Unix seconds): the time of its last alarm.
    std::map<std::pair<std::string, std::int64_t>, std::int64_t> certificateAlarms_;
};

// The settings for a host's results: its own alarm mode and alarm-on choice when it has them, its
// own scan period when it has one (at least 1 second), else the global ones.
AlarmSettings alarmSettingsFor(const Target& target, const AlarmSettings& global);
// Whether `result` is a failure under `on`. A web probe that got an answer other than
// `expectedHttpStatus` reports it in its details ("HTTP 503 Service Unavailable"); with any failure it
// counts.
bool isAlarmFailure(const ScanResult& result, AlarmOn on, std::int32_t expectedHttpStatus);
// The expected web status of the target's service named like the result's, 200 without one.
std::int32_t expectedHttpStatusOf(const Target& target, const std::string& serviceName);
