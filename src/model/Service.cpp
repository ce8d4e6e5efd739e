/*
 * Converts a probe definition to and from JSON and refuses records that could not be probed or
 * shown. Reading goes field by field: the name is checked first, because later error messages
 * quote it, then the protocol, then the port, whose valid range depends on the protocol. Protocol
 * texts and enum values are mapped both ways through one table, so what is written reads back
 * unchanged. The control character test is shared with the reading of targets.
 */
#include "model/Service.h"

#include "app/Logger.h"

#include <array>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <utility>

namespace {

// The position is the enum's value: index 3 is "HTTP" because Protocol::HTTP is 3. Reordering one
// without the other would change the meaning of stored texts.
constexpr std::array<std::string_view, 5> kProtocolNames = {"ICMP", "TCP", "UDP", "HTTP", "HTTPS"};

// The port is converted the way the JSON library converts numbers to a
// 16-bit unsigned value: a fraction is dropped and the value wraps modulo
// 65536. Floating-point values are truncated through a 64-bit integer first,
// because converting an out-of-range double straight to an integer is
// undefined.
std::uint16_t portFromJson(const nlohmann::json& value) {
    if (value.is_number_float()) {
        const double d = std::trunc(value.get<double>());
        constexpr double kLimit = 9.2e18;
        // The limit lies just under 2^63 (about 9.22e18), so the cast below is defined. NaN and
        // infinities give 0 too. 65616.7 becomes 65616, then 80.
        if (!std::isfinite(d) || d > kLimit || d < -kLimit) {
            return 0;
        }
        return static_cast<std::uint16_t>(static_cast<std::int64_t>(d));
    }
    return value.get<std::uint16_t>();
}

} // namespace

std::string protocolToString(Protocol protocol) {
    const auto index = static_cast<std::size_t>(protocol);
    if (index < kProtocolNames.size()) {
        return std::string(kProtocolNames[index]);
    }
    return "Unknown";
}

Protocol protocolFromString(std::string_view text) {
    for (std::size_t i = 0; i < kProtocolNames.size(); ++i) {
        if (kProtocolNames[i] == text) {
            return static_cast<Protocol>(i);
        }
    }
    throw std::invalid_argument("Invalid protocol string: " + std::string(text));
}

Service::Service(std::string name, Protocol protocol, std::uint16_t port, bool isDefault,
                 std::int32_t httpExpectedStatus)
    : name(std::move(name)), protocol(protocol), port(port), isDefault(isDefault),
      httpExpectedStatus(httpExpectedStatus) {}

nlohmann::json Service::toJson() const {
    return nlohmann::json{{"name", name},
                          {"protocol", protocolToString(protocol)},
                          {"port", port},
                          {"isDefault", isDefault},
                          {"httpExpectedStatus", httpExpectedStatus}};
}

void Service::fromJson(const nlohmann::json& j) {
    name = j.at("name").get<std::string>();
    if (name.empty()) {
        throw std::runtime_error("Service has an empty name.");
    }
    if (containsControlCharacter(name)) {
        throw std::runtime_error("Service name '" + escapeControlCharacters(name) +
                                 "' contains a control character.");
    }
    protocol = protocolFromString(j.at("protocol").get<std::string>());
    port = portFromJson(j.at("port"));
    // Checked after the conversion, so 65536, which wraps to 0, is refused here as well.
    if (protocol != Protocol::ICMP && port == 0) {
        throw std::runtime_error("Service '" + name + "' has invalid port " + std::to_string(port) + ".");
    }
    if (protocol == Protocol::ICMP && port != 0) {
        throw std::runtime_error("ICMP service '" + name + "' must have port 0.");
    }
    // The default covers an absent key; a present value that is not a boolean raises the library's
    // type error.
    isDefault = j.value("isDefault", false);
    httpExpectedStatus = int32Value(j, "httpExpectedStatus", 200);
}

bool Service::operator==(const Service& other) const {
    return name == other.name && protocol == other.protocol && port == other.port &&
           isDefault == other.isDefault && httpExpectedStatus == other.httpExpectedStatus;
}

bool containsControlCharacter(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Plain char may be signed, which would make 0xc2 negative and every comparison with it
        // fail.
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x20 || byte == 0x7f) {
            return true;
        }
        // U+0080 to U+009F are C2 80 to C2 9F in UTF-8.
        if (byte == 0xc2 && i + 1 < text.size()) {
            const auto next = static_cast<unsigned char>(text[i + 1]);
            if (next >= 0x80 && next <= 0x9f) {
                return true;
            }
        }
    }
    return false;
}
