/*
 * Converts services to and from JSON, and protocols to and from their names. Reading goes in a
 * fixed order: the protocol comes before the port and the echo count, which depend on it, and the
 * check of the whole service comes last. A runtime_error raised on the way leaves as a RecordError
 * that names the service. Fields are assigned as they are read, so after an exception the object
 * may hold a mix of old and new values.
 */
#include "model/Service.h"

#include "model/FieldLimits.h"
#include "model/JsonFields.h"
#include "model/RecordError.h"

#include <array>
#include <stdexcept>
#include <utility>

namespace {

// Both conversions cast between a position here and the enum's value, so the order must follow
// Protocol.
constexpr std::array<std::string_view, 5> kProtocolNames = {"ICMP", "TCP", "UDP", "HTTP", "HTTPS"};

} // namespace

std::string protocolToString(Protocol protocol) {
    const auto index = static_cast<std::size_t>(protocol);
    if (index < kProtocolNames.size()) {
        return std::string(kProtocolNames[index]);
    }
    // Not a name that protocolFromString accepts, so such a value cannot be read back.
    return "Unknown";
}

// The match is exact and case-sensitive: "TCP" is found, "tcp" throws.
Protocol protocolFromString(std::string_view text) {
    for (std::size_t i = 0; i < kProtocolNames.size(); ++i) {
        if (kProtocolNames[i] == text) {
            return static_cast<Protocol>(i);
        }
    }
    throw std::invalid_argument("Invalid protocol string: " + std::string(text));
}

// The echo count follows the protocol passed in; assigning another protocol later does not adjust
// it.
Service::Service(std::string name, Protocol protocol, std::uint16_t port, bool isDefault,
                 std::int32_t httpExpectedStatus)
    : name(std::move(name)), protocol(protocol), port(port), isDefault(isDefault),
      httpExpectedStatus(httpExpectedStatus), echoCount(defaultEchoCount(protocol)) {}

std::int32_t defaultEchoCount(Protocol protocol) {
    return protocol == Protocol::ICMP ? Service::kDefaultIcmpEchoCount : 1;
}

// Writes the same fields that operator== compares. A new field belongs in both, and in the reading
// below, or it is lost on the way through JSON.
nlohmann::json Service::toJson() const {
    return nlohmann::json{{"name", name},
                          {"protocol", protocolToString(protocol)},
                          {"port", port},
                          {"isDefault", isDefault},
                          {"httpExpectedStatus", httpExpectedStatus},
                          {"echoCount", echoCount},
                          {"warnLatencyMs", warnLatencyMs},
                          {"warnLossPercent", warnLossPercent},
                          {"certificateWarnDays", certificateWarnDays},
                          {"tls", tls},
                          {"httpPath", httpPath},
                          {"httpContains", httpContains}};
}

void Service::fromJson(const nlohmann::json& j) {
    // Fetched before the checks, so that the error can name the service whichever field fails.
    const std::string shownName = JsonFields::nameOf(j, "name");
    try {
        const JsonFields fields(j);
        name = fields.requiredText("name");
        if (name.empty()) {
            throw std::runtime_error("the name is empty.");
        }
        if (auto problem = textProblem("name", name, kMaxTextBytes)) {
            throw std::runtime_error(*problem);
        }
        const std::string protocolText = fields.requiredText("protocol");
        try {
            protocol = protocolFromString(protocolText);
        } catch (const std::invalid_argument&) {
            // invalid_argument is not a runtime_error, so without this translation it would pass
            // the handler below and carry no record name.
            throw std::runtime_error("the protocol \"" + shownText(protocolText) +
                                     "\" is none of ICMP, TCP, UDP, HTTP and HTTPS.");
        }
        const bool icmp = protocol == Protocol::ICMP;
        // ICMP may have port 0, while other protocols start at kMinPort. The range is checked
        // before the cast to 16 bits.
        port =
            static_cast<std::uint16_t>(fields.requiredInteger("port", icmp ? 0 : kMinPort, kMaxPort, "port"));
        isDefault = fields.flag("isDefault", false);
        httpExpectedStatus = static_cast<std::int32_t>(fields.integer(
            "httpExpectedStatus", 200, kMinHttpStatus, kMaxHttpStatus, "expected HTTP status"));
        readQualitySettings(fields);
        // Takes the whole service, so it has to wait until every field is set.
        if (auto problem = serviceProblem(*this)) {
            throw std::runtime_error(*problem);
        }
    } catch (const RecordError&) {
        // RecordError is itself a runtime_error; without this earlier handler it would be wrapped
        // again, with the record named twice.
        throw;
    } catch (const std::runtime_error& e) {
        // The message becomes the end of a sentence, which is why the texts thrown above start in
        // lower case and end with a full stop.
        throw RecordError(recordLabel("Service", 0, shownName), "", e.what());
    }
}

void Service::readQualitySettings(const JsonFields& fields) {
    // The fallback depends on the protocol, which must already have been read.
    echoCount = static_cast<std::int32_t>(
        fields.integer("echoCount", defaultEchoCount(protocol), kMinEchoCount, kMaxEchoCount, "echo count"));
    warnLatencyMs = static_cast<std::int32_t>(
        fields.integer("warnLatencyMs", 0, 0, kMaxWarnLatencyMs, "latency warning"));
    warnLossPercent = static_cast<std::int32_t>(
        fields.integer("warnLossPercent", kDefaultWarnLossPercent, 0, 100, "loss warning"));
    certificateWarnDays =
        static_cast<std::int32_t>(fields.integer("certificateWarnDays", kDefaultCertificateWarnDays, 0,
                                                 kMaxCertificateWarnDays, "certificate warning"));
    tls = fields.flag("tls", false);
    httpPath = fields.text("httpPath", "/");
    httpContains = fields.text("httpContains", "");
}

// A field missing here would let two services that differ in it pass as equal.
bool Service::operator==(const Service& other) const {
    return name == other.name && protocol == other.protocol && port == other.port &&
           isDefault == other.isDefault && httpExpectedStatus == other.httpExpectedStatus &&
           echoCount == other.echoCount && warnLatencyMs == other.warnLatencyMs &&
           warnLossPercent == other.warnLossPercent && certificateWarnDays == other.certificateWarnDays &&
           tls == other.tls && httpPath == other.httpPath && httpContains == other.httpContains;
}
