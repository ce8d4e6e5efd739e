#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Where the metrics are served: an IPv4 address and a port ("127.0.0.1:9947"),
// or an IPv6 address in brackets ("[::1]:9947"). Port 0 asks the system for a
// free one.
struct ListenAddress {
    std::string address; // numeric, without brackets
    std::uint16_t port = 0;
    bool ipv6 = false;

    // The form the exposer's web server takes: "127.0.0.1:9947", "[::1]:9947".
    std::string text() const;
};

// Reads "ADDR:PORT". Host names are refused: a listening socket is bound to
// one address, and which one a name gives is up to the resolver. Throws
// std::invalid_argument with a complete English message.
ListenAddress parseListenAddress(std::string_view text);

// The default: loopback only, so a monitor never serves its figures to the
// network unless asked to.
inline constexpr const char* kDefaultMetricsListen = "127.0.0.1:9947";
