#pragma once

#include "model/JsonSerializable.h"
#include "model/TextCheck.h" // containsControlCharacter, which callers of the records use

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

// One probe definition: what is probed on a host and how.
class Service : public JsonSerializable {
public:
    std::string name;
    Protocol protocol = Protocol::ICMP;
    std::uint16_t port = 0; // 0 for ICMP, 1..65535 otherwise
    bool isDefault = false; // part of the built-in catalogue
    std::int32_t httpExpectedStatus = 200;

    Service() = default;
    Service(std::string name, Protocol protocol, std::uint16_t port, bool isDefault = false,
            std::int32_t httpExpectedStatus = 200);

    nlohmann::json toJson() const override;
    // Throws RecordError ("Service \"Web\": port 70000 is outside 1 to
    // 65535.") for a missing or mistyped member and for a value outside the
    // ranges of FieldLimits.h.
    void fromJson(const nlohmann::json& j) override;

    bool operator==(const Service& other) const;
};
