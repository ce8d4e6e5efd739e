#pragma once

#include "model/JsonSerializable.h"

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
    void fromJson(const nlohmann::json& j) override;

    bool operator==(const Service& other) const;
};

// True when `text` holds a control character: NUL and the other C0 codes,
// DEL, or a C1 code (U+0080 to U+009F). Host and service names never do; the
// configuration reader and the dialogs refuse them.
bool containsControlCharacter(std::string_view text);
