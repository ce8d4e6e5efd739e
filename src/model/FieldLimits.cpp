/*
 * Checks a service or a host field by field and returns the first problem as text, or nothing when
 * the record may be stored. targetProblem() runs serviceProblem() on each of the host's services,
 * and that ends in qualityProblem() for the thresholds and web settings. The messages pass names
 * and paths through shownText(), and recordLabel() names the record a problem belongs to. Nothing
 * is corrected or clamped; the caller gets only the message.
 */
#include "model/FieldLimits.h"

#include "model/TextCheck.h"

#include "app/Logger.h"

namespace {

std::string range(std::int64_t least, std::int64_t most) {
    return std::to_string(least) + " to " + std::to_string(most);
}

// The thresholds, the echoes and the web probe's request.
std::optional<std::string> qualityProblem(const Service& service) {
    // The values are widened to 64 bits so that one loop can compare and print them all. The order
    // of the rows decides which problem is reported when several numbers are out of range.
    const struct {
        const char* field;
        std::int64_t value;
        std::int64_t least;
        std::int64_t most;
    } numbers[] = {{"echo count", service.echoCount, kMinEchoCount, kMaxEchoCount},
                   {"latency warning", service.warnLatencyMs, 0, kMaxWarnLatencyMs},
                   {"loss warning", service.warnLossPercent, 0, 100},
                   {"certificate warning", service.certificateWarnDays, 0, kMaxCertificateWarnDays}};
    for (const auto& n : numbers) {
        if (n.value < n.least || n.value > n.most) {
            return std::string(n.field) + " " + std::to_string(n.value) + " is outside " +
                   range(n.least, n.most) + ".";
        }
    }
    // The web settings are checked whatever the protocol, so an ICMP service also needs a path
    // that starts with "/".
    if (auto problem = textProblem("HTTP path", service.httpPath, kMaxHttpPathBytes)) {
        return problem;
    }
    // The emptiness test has to come first, because front() on an empty string is undefined.
    if (service.httpPath.empty() || service.httpPath.front() != '/') {
        return "the HTTP path \"" + shownText(service.httpPath) + "\" does not start with \"/\".";
    }
    // In an HTTP request line a space ends the request target, so the rest of such a path would be
    // read as something else.
    if (service.httpPath.find(' ') != std::string::npos) {
        return "the HTTP path \"" + shownText(service.httpPath) + "\" holds a space (write it as %20).";
    }
    return textProblem("expected text", service.httpContains, kMaxHttpContainsBytes);
}

} // namespace

std::optional<std::string> serviceProblem(const Service& service) {
    if (service.name.empty()) {
        return "the name is empty.";
    }
    if (auto problem = textProblem("name", service.name, kMaxTextBytes)) {
        return problem;
    }
    // The two cases exclude each other: ICMP demands port 0, every other protocol refuses it.
    if (service.protocol == Protocol::ICMP) {
        if (service.port != 0) {
            return "an ICMP service has no port, so its port must be 0, not " + std::to_string(service.port) +
                   ".";
        }
    } else if (service.port < kMinPort) { // the 16 bits hold no more than kMaxPort
        return "port " + std::to_string(service.port) + " is outside " + range(kMinPort, kMaxPort) + ".";
    }
    if (service.httpExpectedStatus < kMinHttpStatus || service.httpExpectedStatus > kMaxHttpStatus) {
        return "expected HTTP status " + std::to_string(service.httpExpectedStatus) + " is outside " +
               range(kMinHttpStatus, kMaxHttpStatus) + ".";
    }
    return qualityProblem(service);
}

std::optional<std::string> targetProblem(const Target& target) {
    if (target.hostname.empty()) {
        return "the hostname is empty.";
    }
    // The rows refer to the target's own strings instead of copying them, so the table must not
    // outlive `target`.
    const struct {
        const char* field;
        const std::string& value;
        std::size_t limit;
    } texts[] = {{"hostname", target.hostname, kMaxHostnameBytes},
                 {"address", target.ipAddress, kMaxHostnameBytes},
                 {"description", target.description, kMaxTextBytes},
                 {"group", target.group, kMaxTextBytes}};
    for (const auto& t : texts) {
        if (auto problem = textProblem(t.field, t.value, t.limit)) {
            return problem;
        }
    }
    // 0 is let through although kMinHostPeriod is 1, because it selects the global period.
    if (target.scanPeriod < 0 || target.scanPeriod > kMaxHostPeriod) {
        return "scan period " + std::to_string(target.scanPeriod) + " is outside 0 to " +
               std::to_string(kMaxHostPeriod) + " seconds (0: the global period).";
    }
    if (target.alarmModeOverride < kMinAlarmMode || target.alarmModeOverride > kMaxAlarmMode) {
        return "alarm mode " + std::to_string(target.alarmModeOverride) + " is outside " +
               range(kMinAlarmMode, kMaxAlarmMode) + ".";
    }
    if (target.alarmOnOverride < kMinAlarmOn || target.alarmOnOverride > kMaxAlarmOn) {
        return "alarm-on choice " + std::to_string(target.alarmOnOverride) + " is outside " +
               range(kMinAlarmOn, kMaxAlarmOn) + ".";
    }
    for (std::size_t i = 0; i < target.services.size(); ++i) {
        if (auto problem = serviceProblem(target.services[i])) {
            // Positions are passed from 1, since recordLabel() takes 0 to mean that there is none.
            return recordLabel("service", i + 1, target.services[i].name) + ": " + *problem;
        }
    }
    for (const auto& [name, status] : target.httpProbeOverrides) {
        if (auto problem = textProblem("name of an HTTP override", name, kMaxTextBytes)) {
            return problem;
        }
        // A negative status skips the range check: -1 passes, 99 and 600 are refused, 404 is
        // accepted.
        if (status >= 0 && (status < kMinHttpStatus || status > kMaxHttpStatus)) {
            return "the HTTP override of \"" + shownText(name) + "\" expects status " +
                   std::to_string(status) + ", which is outside " + range(kMinHttpStatus, kMaxHttpStatus) +
                   ".";
        }
    }
    return std::nullopt;
}

std::string recordLabel(const std::string& kind, std::size_t position, const std::string& name) {
    std::string label = kind;
    // Shortened and escaped before the emptiness tests, so every label with a name carries the
    // displayable form.
    const std::string shown = shownText(name);
    if (position > 0) {
        label += " " + std::to_string(position);
        if (!shown.empty()) {
            label += " (\"" + shown + "\")";
        }
    } else if (!shown.empty()) {
        label += " \"" + shown + "\"";
    }
    return label;
}

std::string shownText(const std::string& name) {
    constexpr std::size_t kShown = 64;
    // Control characters are written out before the length is measured, so the bound holds for the
    // text as shown, not for the raw name.
    std::string text = displayableText(escapeControlCharacters(name));
    if (text.size() <= kShown) {
        return text;
    }
    std::size_t cut = kShown;
    // Steps back over UTF-8 continuation bytes so that no character is split. If a three-byte
    // character fills bytes 63 to 65, byte 64 is a continuation byte and the cut moves to 63.
    // Reading text[64] is within bounds, as the text is longer than 64 bytes here.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xc0) == 0x80) {
        --cut;
    }
    // The mark appended takes three more bytes, so the result can be up to 67 bytes long.
    return text.substr(0, cut) + "\xE2\x80\xA6";
}
