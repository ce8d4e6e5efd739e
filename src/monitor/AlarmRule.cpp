/*
 * Turns probe results into Clear, Failing or Alarm verdicts. The evaluate() that takes a Target
 * works out the host's settings and expected status and hands them to the other one, which holds
 * the logic. Between calls the rule remembers, per host and service, when the outage began and
 * whether it has alarmed in the once mode; a result that is no failure drops both. Results of one
 * service therefore have to arrive in time order.
 */
#include "monitor/AlarmRule.h"

#include <algorithm>
#include <charconv>
#include <string_view>

namespace {

// Outages alarm from this many scan periods on in the "after retries" mode.
constexpr std::int64_t kRetryPeriods = 3;

// The status code a web probe wrote into its details ("HTTP 503 Service Unavailable"; older
// results "HTTP:503"), or -1.
int httpCode(const std::string& details) {
    constexpr std::string_view kPrefix = "HTTP";
    // The size test comes first so that the separator after the prefix can be read.
    if (details.size() <= kPrefix.size() || details.compare(0, kPrefix.size(), kPrefix) != 0 ||
        (details[kPrefix.size()] != ' ' && details[kPrefix.size()] != ':')) {
        return -1;
    }
    int code = -1;
    const char* first = details.data() + kPrefix.size() + 1;
    const char* last = details.data() + details.size();
    const auto [end, error] = std::from_chars(first, last, code);
    // The number must end the text or be followed by a space, so "HTTP 503 Service Unavailable"
    // gives 503 and "HTTP 503x" gives -1.
    return error == std::errc() && (end == last || *end == ' ') ? code : -1;
}

} // namespace

bool isAlarmFailure(const ScanResult& result, AlarmOn on, std::int32_t expectedHttpStatus) {
    // A value outside the enumeration lands here as well and is treated as timeouts only.
    if (on != AlarmOn::AnyFailure && on != AlarmOn::FailuresAndWarnings) {
        return result.status == ProbeStatus::Timeout;
    }
    if (result.status != ProbeStatus::Available) {
        return true;
    }
    if (on == AlarmOn::FailuresAndWarnings && result.degradation != Degradation::None) {
        return true;
    }
    if (result.protocol != Protocol::HTTP && result.protocol != Protocol::HTTPS) {
        return false;
    }
    const int code = httpCode(result.details);
    // Details without a readable code give -1 and do not count as a failure.
    return code >= 0 && code != expectedHttpStatus;
}

std::int32_t expectedHttpStatusOf(const Target& target, const std::string& serviceName) {
    for (const Service& service : target.services) {
        if (service.name == serviceName) {
            return expectedStatusFor(target, service);
        }
    }
    return 200;
}

AlarmSettings alarmSettingsFor(const Target& target, const AlarmSettings& global) {
    AlarmSettings settings = global;
    if (target.alarmModeOverride >= 0 && target.alarmModeOverride <= 2) {
        settings.mode = static_cast<AlarmMode>(target.alarmModeOverride);
    }
    if (target.alarmOnOverride >= 0 && target.alarmOnOverride <= 2) {
        settings.on = static_cast<AlarmOn>(target.alarmOnOverride);
    }
    // A host period of 0 or less falls back to the global one. The lower bound of 1 also covers a
    // global period of 0.
    settings.period = std::max(target.scanPeriod > 0 ? target.scanPeriod : global.period, 1);
    return settings;
}

AlarmVerdict AlarmRule::evaluate(const ScanResult& result, const Target& target, std::int64_t now,
                                 const AlarmSettings& global) {
    return evaluate(result, now, alarmSettingsFor(target, global),
                    expectedHttpStatusOf(target, result.serviceName));
}

AlarmVerdict AlarmRule::evaluate(const ScanResult& result, std::int64_t now, const AlarmSettings& settings,
                                 std::int32_t expectedHttpStatus) {
    OutageKey key(result.hostname, result.serviceName);
    if (!isAlarmFailure(result, settings.on, expectedHttpStatus)) {
        // Both go together, so the next failure starts a new outage that can alarm again in the
        // once mode.
        failureStart_.erase(key);
        alarmedOnce_.erase(key);
        return AlarmVerdict::Clear;
    }
    // emplace() leaves an existing entry alone, so this is the time of the outage's first failure,
    // not of this one.
    const std::int64_t start = failureStart_.emplace(key, now).first->second;
    bool alarm = false;
    switch (settings.mode) {
    case AlarmMode::EveryFailure:
        alarm = true;
        break;
    case AlarmMode::Once:
        alarm = alarmedOnce_.count(key) == 0;
        break;
    case AlarmMode::AfterRetries:
        // Whole periods are counted: with a period of 60 and a start at 1000, a failure at 1179
        // gives 2 and stays quiet, one at 1180 gives 3 and alarms.
        alarm = (now - start) / std::max(settings.period, 1) >= kRetryPeriods;
        break;
    default:
        break;
    }
    // Asked only when the mode wants an alarm, because the call records one as raised and would
    // otherwise use up the certificate's daily alarm.
    if (alarm && !certificateAlarmDue(result, now)) {
        alarm = false;
    }
    // Marked only after the certificate check, so an alarm held back there does not count as the
    // outage's one alarm.
    if (alarm && settings.mode == AlarmMode::Once) {
        alarmedOnce_.insert(std::move(key));
    }
    return alarm ? AlarmVerdict::Alarm : AlarmVerdict::Failing;
}

bool AlarmRule::certificateAlarmDue(const ScanResult& result, std::int64_t now) {
    if (result.status != ProbeStatus::Available || result.degradation != Degradation::CertificateExpiring) {
        return true;
    }
    // One certificate is one expiry of one host, whichever of its services presents it.
    auto [it, first] = certificateAlarms_.try_emplace({result.hostname, result.certificateNotAfter}, now);
    if (first) {
        return true;
    }
    // At exactly 86400 seconds the alarm is due again. A suppressed warning leaves the stored time
    // alone, so frequent results cannot push the next alarm back.
    if (now - it->second < kCertificateAlarmSeconds) {
        return false;
    }
    it->second = now;
    return true;
}

void AlarmRule::clear() {
    failureStart_.clear();
    alarmedOnce_.clear();
    certificateAlarms_.clear();
}

void AlarmRule::forgetHost(const std::string& hostname) {
    // Only the outage state goes. The certificate times stay, so the same certificate on a host of
    // that name keeps its daily limit.
    std::erase_if(failureStart_, [&](const auto& entry) { return entry.first.first == hostname; });
    std::erase_if(alarmedOnce_, [&](const OutageKey& key) { return key.first == hostname; });
}

std::int64_t AlarmRule::failureStart(const OutageKey& key) const {
    const auto it = failureStart_.find(key);
    return it == failureStart_.end() ? -1 : it->second;
}

std::set<std::string> AlarmRule::hostsInOutage() const {
    std::set<std::string> hosts;
    for (const auto& [key, start] : failureStart_) {
        hosts.insert(key.first);
    }
    return hosts;
}

std::vector<std::string> AlarmRule::failingServices(const std::string& hostname) const {
    std::vector<std::string> services;
    for (const auto& [key, start] : failureStart_) {
        if (key.first == hostname) {
            services.push_back(key.second);
        }
    }
    // The map is unordered, so without sorting the names could come out in any order.
    std::sort(services.begin(), services.end());
    return services;
}
