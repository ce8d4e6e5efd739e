#pragma once

#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdint>
#include <optional>
#include <string>

// One IPv4 or IPv6 socket address, held by value so that lists of them can be
// cached and copied between threads.
class SocketAddress {
public:
    SocketAddress() = default;
    // Copies `length` bytes of an AF_INET or AF_INET6 address; any other
    // family or a short length gives an empty address (family AF_UNSPEC).
    SocketAddress(const sockaddr* address, socklen_t length);

    // A numeric IPv4 or IPv6 address ("192.0.2.1", "2001:db8::1", or the
    // bracketed "[2001:db8::1]", with an optional "%scope" for link-local
    // addresses); empty when `text` is not one. Never looks anything up.
    static std::optional<SocketAddress> fromLiteral(const std::string& text);

    int family() const { return storage_.ss_family; }
    bool isIpv6() const { return family() == AF_INET6; }
    const sockaddr* get() const { return reinterpret_cast<const sockaddr*>(&storage_); }
    socklen_t length() const { return length_; }

    void setPort(std::uint16_t port);
    // The same address with `port`.
    SocketAddress withPort(std::uint16_t port) const;

    // Whether `other` is the same host (the port is not compared).
    bool sameHost(const sockaddr* other, socklen_t otherLength) const;
    bool sameHost(const SocketAddress& other) const { return sameHost(other.get(), other.length()); }

    // The numeric text of the host, without brackets or port.
    std::string text() const;

private:
    sockaddr_storage storage_{};
    socklen_t length_ = 0;
};

// Whether `text` is a numeric IPv6 address (bracketed or not).
bool isIpv6Literal(const std::string& text);
// Whether `text` is a numeric IPv4 or IPv6 address.
bool isAddressLiteral(const std::string& text);
