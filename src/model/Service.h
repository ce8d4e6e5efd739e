#pragma once

#include "model/JsonSerializable.h"
#include "model/TextCheck.h" // containsControlCharacter, which callers of the records use

class JsonFields;

#include <cstdint>
#include <string>
#include <string_view>

// The kind of a probe. The text forms are used in JSON and in the database.
enum class Protocol : std::uint8_t {
    ICMP = 0,
    TCP = 1,
    UDP = 2,
    HTTP = 3,
    HTTPS = 4,
};

// "ICMP", "TCP", "UDP", "HTTP", "HTTPS"; "Unknown" for any other value.
std::string protocolToString(Protocol protocol);
// Accepts exactly the five text forms (case-sensitive, untrimmed); throws
// std::invalid_argument("Invalid protocol string: " + text) otherwise.
Protocol protocolFromString(std::string_view text);

// One probe definition: what is probed on a host and how. A host's own copy
// carries the same members, so each setting can differ from host to host.
class Service : public JsonSerializable {
public:
    static constexpr std::int32_t kDefaultIcmpEchoCount = 3;
    static constexpr std::int32_t kDefaultWarnLossPercent = 20;
    static constexpr std::int32_t kDefaultCertificateWarnDays = 14;

    std::string name;
    Protocol protocol = Protocol::ICMP;
    std::uint16_t port = 0; // 0 for ICMP, 1..65535 otherwise
    bool isDefault = false; // part of the built-in catalogue
    std::int32_t httpExpectedStatus = 200;
    std::int32_t echoCount = kDefaultIcmpEchoCount;         // ICMP echoes per check, 100 ms apart
    std::int32_t warnLatencyMs = 0;                         // slower answers are degraded; 0: off
    std::int32_t warnLossPercent = kDefaultWarnLossPercent; // ICMP loss at or above it is degraded; 0: off
    std::int32_t certificateWarnDays = kDefaultCertificateWarnDays; // 0: off
    bool tls = false;           // TCP: a TLS handshake follows the connect
    std::string httpPath = "/"; // the request target, query included
    std::string httpContains;   // text the start of the body must hold; empty: none

    Service() = default;
    Service(std::string name, Protocol protocol, std::uint16_t port, bool isDefault = false,
            std::int32_t httpExpectedStatus = 200);

    nlohmann::json toJson() const override;
    // Throws RecordError ("Service \"Web\": port 70000 is outside 1 to
    // 65535.") for a missing or mistyped member and for a value outside the
    // ranges of FieldLimits.h. The newer settings read as their defaults
    // when missing, so older files keep working.
    void fromJson(const nlohmann::json& j) override;

    bool operator==(const Service& other) const;

private:
    void readQualitySettings(const JsonFields& fields);
};

// The echoes per check a new service of `protocol` starts with: several for
// ICMP, one otherwise (only ICMP sends more than one).
std::int32_t defaultEchoCount(Protocol protocol);
