/*
 * Turns scan results, outages and durations into translated strings for notifications and list
 * cells. The notification builders combine a host title with smaller pieces: an outage's body gets
 * one line per failing service from statusText, which takes the reason of a degraded result from
 * degradedText, and a recovery's title carries durationText. Nothing is kept between calls; each
 * text is built from the arguments and the translator's current language. Stored UTF-8 is
 * converted to wxString on the way.
 */
#include "monitor/NotificationText.h"

#include "app/LatencyText.h"
#include "app/Translator.h"
#include "model/DegradationRule.h"
#include "model/TextCheck.h"
#include "monitor/ResultBoard.h"

#include <algorithm>

namespace {

constexpr std::int64_t kMinute = 60;
constexpr std::int64_t kHour = 60 * kMinute;
constexpr std::int64_t kDay = 24 * kHour;

} // namespace

wxString hostTitle(const Target& target) {
    // A text stored before such texts were refused is drawn on one line,
    // its control characters as spaces.
    wxString name = wxString::FromUTF8(displayableText(target.hostname));
    if (!target.description.empty()) {
        name << " (" << wxString::FromUTF8(displayableText(target.description)) << ")";
    }
    return name;
}

// Builds the reason from the kind of degradation and the measured figures rather than the stored
// sentence, so it follows the current language. The caller supplies the threshold because the
// result does not carry it.
wxString degradedText(const ScanResult& result, std::int32_t warnLatencyMs) {
    switch (result.degradation) {
    case Degradation::Loss:
        // A negative loss is shown as 0 %.
        return trFormat("degraded.loss", static_cast<int>(std::max(result.lossPercent, 0)));
    case Degradation::Slow:
        if (warnLatencyMs > 0) {
            // The threshold is in milliseconds and latencies are in microseconds, so 200 becomes
            // 200000. Widening to 64 bits before multiplying keeps a large threshold from
            // overflowing.
            return trFormat("degraded.slow", localLatencyText(result.latencyUs),
                            localLatencyText(std::int64_t{warnLatencyMs} * 1000));
        }
        return trFormat("degraded.slow_only", localLatencyText(result.latencyUs));
    case Degradation::CertificateExpiring: {
        // Counted as the rule counted them when it judged the result.
        const long long days = certificateDaysLeft(result.certificateNotAfter, result.scannedAt);
        // The days are passed twice: once to choose the plural form, once as the number in the
        // text. An expired certificate comes back as a negative count and gets a text without a
        // number.
        return days <= 0 ? tr("degraded.certificate_expired") : trPlural("degraded.certificate", days, days);
    }
    case Degradation::TextMissing:
        return tr("degraded.text_missing");
    case Degradation::None:
        break;
    }
    // Reached for None and for a kind the switch does not list: the stored reason is shown
    // untranslated.
    return wxString::FromUTF8(result.degradedReason);
}

// Before expiry the degradation rule does the counting, so text and verdict agree. From the moment
// of expiry the elapsed time is rounded up to whole days and negated: 1 second after gives (1 +
// 86399) / 86400 = 1, so -1, and 86401 seconds after gives -2. At the exact moment the division
// gives 0, which max lifts to 1, so this branch returns -1 at the latest and never 0.
long long certificateDaysLeft(std::int64_t notAfter, std::int64_t now) {
    if (notAfter > now) {
        return DegradationRule::daysLeft(notAfter, now);
    }
    return -std::max<long long>(1, (now - notAfter + kDay - 1) / kDay);
}

wxString statusText(const ScanResult& result, std::int32_t warnLatencyMs) {
    wxString text;
    // Degraded results are handled before the switch on the status; otherwise one with the status
    // Available would read as a plain success and lose its reason. A negative latency means there
    // is no figure to show.
    if (isDegraded(result)) {
        text = result.latencyUs < 0
                   ? tr("probe.degraded")
                   : trFormat("probe.degraded_with_latency", localLatencyText(result.latencyUs));
        text << " [" << degradedText(result, warnLatencyMs);
        if (!result.details.empty()) {
            text << "; " << wxString::FromUTF8(result.details);
        }
        return text << "]";
    }
    switch (result.status) {
    case ProbeStatus::Available:
        text = result.latencyUs < 0
                   ? tr("probe.available")
                   : trFormat("probe.available_with_latency", localLatencyText(result.latencyUs));
        break;
    case ProbeStatus::Timeout:
        text = tr("probe.timeout");
        break;
    case ProbeStatus::Refused:
        text = tr("probe.refused");
        break;
    // Every status not named above reads as a general error, so a new one still gets a text.
    default:
        text = tr("probe.error");
        break;
    }
    if (!result.details.empty()) {
        text << " [" << wxString::FromUTF8(result.details) << "]";
    }
    return text;
}

wxString durationText(std::int64_t seconds) {
    // A negative span, as when the clock was set back between start and end, counts as 0 seconds.
    seconds = std::max<std::int64_t>(seconds, 0);
    if (seconds < kMinute) {
        return trFormat("duration.seconds", static_cast<int>(seconds));
    }
    if (seconds < kHour) {
        return trFormat("duration.minutes", static_cast<int>(seconds / kMinute));
    }
    if (seconds < kDay) {
        // Units are cut off, not rounded: 7500 seconds gives 7500 / 3600 = 2 hours and 300 / 60 =
        // 5 minutes.
        return trFormat("duration.hours", static_cast<int>(seconds / kHour),
                        static_cast<int>(seconds % kHour / kMinute));
    }
    return trFormat("duration.days", static_cast<int>(seconds / kDay),
                    static_cast<int>(seconds % kDay / kHour));
}

NotificationText NotificationText::outage(const Target& target, const std::vector<ScanResult>& failing) {
    wxString services;
    // Starts false for an empty list, which would otherwise pass as all warnings. One result that
    // is not degraded is enough to turn it false for good.
    bool onlyWarnings = !failing.empty();
    for (const ScanResult& result : failing) {
        if (!services.empty()) {
            services << "\n";
        }
        services << wxString::FromUTF8(result.serviceName) << ": "
                 << statusText(result, warnLatencyOf(target, result.serviceName));
        onlyWarnings = onlyWarnings && isDegraded(result);
    }
    // A host whose services all answer, some crossing a threshold, is not "not responding".
    return {trFormat(onlyWarnings ? "notification.host_warning_title" : "notification.host_down_title",
                     hostTitle(target)),
            services};
}

std::int32_t warnLatencyOf(const Target& target, const std::string& serviceName) {
    for (const Service& service : target.services) {
        if (service.name == serviceName) {
            return service.warnLatencyMs;
        }
    }
    // No service of that name, for example one removed since the scan: 0 makes degradedText leave
    // the threshold out.
    return 0;
}

NotificationText NotificationText::recovery(const Target& target, std::int64_t durationSeconds,
                                            bool warningOnly) {
    return {trFormat(warningOnly ? "notification.host_normal_title" : "notification.host_up_title",
                     hostTitle(target), durationText(durationSeconds)),
            wxString()};
}

NotificationText NotificationText::moreHosts(const std::vector<wxString>& hosts) {
    const auto count = static_cast<long long>(hosts.size());
    wxString body;
    // With 12 hosts, 10 are named and the remaining 2 are counted after them, while the title
    // gives the full 12. With 10 or fewer, no rest is added.
    const std::size_t named = std::min(hosts.size(), kMaxNamedHosts);
    for (std::size_t i = 0; i < named; ++i) {
        body << (i == 0 ? "" : ", ") << hosts[i];
    }
    if (hosts.size() > named) {
        const auto rest = static_cast<long long>(hosts.size() - named);
        body << " " << trPlural("notification.more_hosts_rest", rest, rest);
    }
    return {trPlural("notification.more_hosts_title", count, count), body};
}
