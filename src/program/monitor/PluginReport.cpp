/*
 * Turns one probe result into the single output line of a monitoring plugin: a state, a readable
 * summary and performance data. The constructor fills in missing warning limits and runs judge(),
 * which sets state_ and reason_; the text methods only read them. judge() asks crossed() about the
 * critical limits and then the warning limits, and line() joins summary() and performanceData().
 * Ages and remaining days are counted from the `now` passed in, not from the clock.
 */
#include "program/monitor/PluginReport.h"

#include "app/LatencyText.h"
#include "model/DegradationRule.h"
#include "probe/FailureReason.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace {

constexpr std::int64_t kDay = 86400;

// The pattern must take exactly one double. Text beyond 63 characters is cut off.
std::string format(const char* pattern, double value) {
    char text[64];
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}

// A threshold of the performance data, empty when there is none.
std::string limitText(const std::optional<double>& value, const char* pattern, double scale) {
    // The scale converts a limit in milliseconds to the unit of its value: 200 with 0.001 and
    // "%.6f" gives "0.200000".
    return value ? format(pattern, *value * scale) : std::string();
}

std::string limitText(const std::optional<int>& value) {
    return value ? std::to_string(*value) : std::string();
}

std::string daysText(std::int64_t days) {
    return std::to_string(days) + (days == 1 ? " day" : " days");
}

// The Unix time of midnight UTC of a "YYYY-MM-DD" day, or -1.
std::int64_t dayStart(const std::string& day) {
    std::tm tm{};
    int year = 0;
    int month = 0;
    int mday = 0;
    char rest = 0;
    // The extra %c detects trailing text: a clean date fills three fields, while "2024-05-01x"
    // fills four and is refused like a date that is too short.
    if (std::sscanf(day.c_str(), "%4d-%2d-%2d%c", &year, &month, &mday, &rest) != 3) {
        return -1;
    }
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = mday;
    // timegm reads the fields as UTC; mktime would shift the day by the local time zone.
    return static_cast<std::int64_t>(timegm(&tm));
}

} // namespace

const char* pluginStateName(PluginState state) {
    switch (state) {
    case PluginState::Ok:
        return "OK";
    case PluginState::Warning:
        return "WARNING";
    case PluginState::Critical:
        return "CRITICAL";
    case PluginState::Unknown:
        break;
    }
    return "UNKNOWN";
}

// Prefers the probe's own details and falls back to a text for the status only when they are
// empty. An expiry date is reworded as an age, and one that cannot be read keeps its original
// wording.
std::string pluginFailureReason(const ProbeResult& result, std::int32_t timeoutMs, std::int64_t now) {
    static const std::string kExpired = "certificate expired on ";
    if (result.details.starts_with(kExpired)) {
        const std::int64_t expired = dayStart(result.details.substr(kExpired.size()));
        if (expired >= 0) {
            // Whole days since midnight UTC of the expiry day, rounded down: expired on 2024-05-01
            // and now 2024-05-03 12:00 is 2.5 days, so "2 days ago". The first 24 hours give 0,
            // which reads "today".
            const std::int64_t days = (now - expired) / kDay;
            return days <= 0 ? "certificate expired today" : "certificate expired " + daysText(days) + " ago";
        }
    }
    if (!result.details.empty()) {
        return result.details;
    }
    switch (result.status) {
    case ProbeStatus::Timeout:
        return FailureReason::noAnswer(timeoutMs);
    case ProbeStatus::Refused:
        return "connection refused";
    case ProbeStatus::Available:
        return {};
    case ProbeStatus::Error:
        break;
    }
    return "error";
}

PluginReport::PluginReport(const PluginCheck& check, const ProbeResult& result, std::int64_t now)
    : check_(check), result_(result), now_(now) {
    // Without thresholds the catalogue's defaults apply.
    if (!check_.warning.lossPercent) {
        // Only the warning side gets defaults, so without critical limits just a failed probe is
        // CRITICAL. They are stored in check_ and so show up in the performance data too.
        check_.warning.lossPercent = Service::kDefaultWarnLossPercent;
    }
    if (!check_.certificateWarningDays) {
        check_.certificateWarningDays = Service::kDefaultCertificateWarnDays;
    }
    judge();
}

void PluginReport::judge() {
    // A service that did not answer is critical whatever the limits are, and its result is not
    // compared with them.
    if (result_.status != ProbeStatus::Available) {
        state_ = PluginState::Critical;
        reason_ = pluginFailureReason(result_, check_.timeoutMs, now_);
        return;
    }
    // A missing text is a warning: the page answered.
    if (auto reason = crossed(check_.critical, check_.certificateCriticalDays, false)) {
        // Critical is tried first because a value beyond it usually crosses the warning limit as
        // well. With neither crossed, state_ and reason_ keep their initial values.
        state_ = PluginState::Critical;
        reason_ = std::move(*reason);
    } else if (auto warning = crossed(check_.warning, check_.certificateWarningDays, true)) {
        state_ = PluginState::Warning;
        reason_ = std::move(*warning);
    }
}

std::optional<std::string> PluginReport::crossed(const CheckLimit& limit, std::optional<int> certificateDays,
                                                 bool textCounts) const {
    // The certificate and the loss as the monitor judges them, by the same rule; the latency
    // threshold here may be a fraction of a millisecond, which a service's cannot.
    Service thresholds;
    // Latency is compared further down, so the rule gets 0 here, the same value that stands for a
    // missing loss or certificate limit.
    thresholds.warnLatencyMs = 0;
    thresholds.warnLossPercent = limit.lossPercent.value_or(0);
    thresholds.certificateWarnDays = certificateDays.value_or(0);
    ProbeResult judged = result_;
    // Cleared in the copy so the rule cannot report the missing text; it is looked at last, and
    // only for the warning.
    judged.textMissing = false;
    if (const DegradationRule::Verdict verdict = DegradationRule(thresholds).judge(judged, now_);
        verdict.degradation != Degradation::None) {
        return verdict.reason;
    }
    // Limits are in milliseconds and results in microseconds: 0.5 becomes 500, so 501 crosses it
    // and 500 does not. A negative latency means none was measured.
    if (limit.latencyMs && result_.latencyUs >= 0 &&
        static_cast<double>(result_.latencyUs) > *limit.latencyMs * 1000.0) {
        return "slow: " + latencyText(result_.latencyUs) + " > " +
               latencyText(static_cast<std::int64_t>(*limit.latencyMs * 1000.0));
    }
    if (textCounts && result_.textMissing) {
        return std::string("expected text not found");
    }
    return std::nullopt;
}

std::optional<std::int64_t> PluginReport::certificateDaysLeft() const {
    if (result_.certificateNotAfter <= 0) {
        return std::nullopt;
    }
    return DegradationRule::daysLeft(result_.certificateNotAfter, now_);
}

std::optional<int> PluginReport::lossPercent() const {
    if (check_.protocol != Protocol::ICMP) {
        return std::nullopt;
    }
    if (result_.lossPercent >= 0) {
        return result_.lossPercent;
    }
    // A result without its own count: an answer lost nothing, a timeout everything, and a probe
    // that sent no echo (a name that does not resolve) nothing it could count.
    if (result_.status == ProbeStatus::Available) {
        return 0;
    }
    // Refused and other errors have no loss figure, which performanceData() prints as "U".
    return result_.status == ProbeStatus::Timeout ? std::optional<int>(100) : std::nullopt;
}

std::string PluginReport::summary() const {
    std::string text = check_.host + " " + protocolToString(check_.protocol);
    if (check_.protocol != Protocol::ICMP) {
        text += " port " + std::to_string(check_.port);
    }
    // A failed probe ends with its reason; latency, loss and certificate are left out.
    if (result_.status != ProbeStatus::Available) {
        return text + " - " + reason_;
    }
    if (result_.latencyUs >= 0) {
        text += " " + latencyText(result_.latencyUs);
    }
    if (const std::optional<int> loss = lossPercent()) {
        text += ", loss " + std::to_string(*loss) + "%";
    }
    if (!result_.details.empty()) {
        text += ", " + result_.details;
    }
    if (const std::optional<std::int64_t> days = certificateDaysLeft()) {
        text += ", certificate " + daysText(*days) + " left";
    }
    return reason_.empty() ? text : text + " - " + reason_;
}

std::string PluginReport::performanceData() const {
    const bool measured = result_.status == ProbeStatus::Available && result_.latencyUs >= 0;
    const double seconds = static_cast<double>(result_.latencyUs) / 1e6;
    std::string data;
    if (check_.protocol == Protocol::ICMP) {
        // Each entry is value;warning;critical;minimum;maximum, and a missing limit leaves its
        // field empty. An answer after 12345 microseconds without loss under "-w 200,20" gives
        // "rta=12.345ms;200.000;;0; pl=0%;20;;0;".
        data = "rta=" + (measured ? format("%.3fms", seconds * 1000.0) : std::string("U")) + ";" +
               limitText(check_.warning.latencyMs, "%.3f", 1.0) + ";" +
               limitText(check_.critical.latencyMs, "%.3f", 1.0) + ";0;";
        const std::optional<int> loss = lossPercent();
        data += " pl=" + (loss ? std::to_string(*loss) + "%" : std::string("U")) + ";" +
                limitText(check_.warning.lossPercent) + ";" + limitText(check_.critical.lossPercent) + ";0;";
        return data;
    }
    // Other protocols report seconds, so the limits are scaled by 0.001 to match. The maximum is
    // the timeout: 5000 ms gives 5.000000.
    data = "time=" + (measured ? format("%.6fs", seconds) : std::string("U")) + ";" +
           limitText(check_.warning.latencyMs, "%.6f", 0.001) + ";" +
           limitText(check_.critical.latencyMs, "%.6f", 0.001) + ";0;" +
           format("%.6f", static_cast<double>(check_.timeoutMs) / 1000.0);
    if (const std::optional<std::int64_t> days = certificateDaysLeft()) {
        data += " cert_days=" + std::to_string(*days) + ";" + limitText(check_.certificateWarningDays) + ";" +
                limitText(check_.certificateCriticalDays);
    }
    return data;
}

std::string PluginReport::line() const {
    // A bar in the text (a server's reason phrase) would start the performance data early.
    std::string text = summary();
    std::replace(text.begin(), text.end(), '|', '/');
    // The bar added here is the only one in the line, since the performance data holds just fixed
    // labels and numbers.
    return std::string("VORNELSTEAD ") + pluginStateName(state_) + " - " + text + " | " + performanceData();
}
