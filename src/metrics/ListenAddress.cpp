/*
 * Splits a listen address into host, port and address family, and joins them again in text().
 * parseListenAddress checks each part in turn and leaves through refuse(), which throws, at the
 * first one that fails, so a returned value holds a numeric address and a port in range.
 */
#include "metrics/ListenAddress.h"

#include <arpa/inet.h>

#include <charconv>
#include <stdexcept>

namespace {

bool isAddress(int family, const std::string& text) {
    unsigned char buffer[16];
    return ::inet_pton(family, text.c_str(), buffer) == 1;
}

[[noreturn]] void refuse(std::string_view text, const char* why) {
    throw std::invalid_argument("Bad listen address '" + std::string(text) + "': " + why +
                                " (expected ADDRESS:PORT, such as 127.0.0.1:9947 or [::1]:9947)");
}

} // namespace

std::string ListenAddress::text() const {
    const std::string host = ipv6 ? "[" + address + "]" : address;
    return host + ":" + std::to_string(port);
}

ListenAddress parseListenAddress(std::string_view text) {
    // The last colon is the separator, as an IPv6 address has colons of its own: "[::1]:9947"
    // gives host "[::1]" and port "9947".
    const std::size_t colon = text.rfind(':');
    if (colon == std::string_view::npos) {
        refuse(text, "no port");
    }
    ListenAddress result;
    std::string_view host = text.substr(0, colon);
    const std::string_view portText = text.substr(colon + 1);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
        result.ipv6 = true;
        host = host.substr(1, host.size() - 2);
    }
    result.address = std::string(host);
    if (result.ipv6 ? !isAddress(AF_INET6, result.address) : !isAddress(AF_INET, result.address)) {
        refuse(text, result.ipv6 ? "not an IPv6 address" : "not an IPv4 address (IPv6 goes in brackets)");
    }
    unsigned port = 0;
    const auto [end, error] = std::from_chars(portText.data(), portText.data() + portText.size(), port);
    // from_chars stops at the first non-digit without an error, so "80x" reads as 80 and only the
    // end check refuses it. 65536 reads whole and needs the range check, or the cast below would
    // wrap it to 0.
    if (portText.empty() || error != std::errc() || end != portText.data() + portText.size() ||
        port > 65535) {
        refuse(text, "the port is not a number from 0 to 65535");
    }
    result.port = static_cast<std::uint16_t>(port);
    return result;
}
