/*
 * Holds an IPv4 or IPv6 address in storage large enough for both and picks the layout by the
 * stored family. Addresses come in through the checking constructor, which fromLiteral also uses
 * after parsing text. An empty address has family AF_UNSPEC: setPort leaves it alone, text gives
 * an empty string and sameHost is false, even against another empty address.
 */
#include "probe/SocketAddress.h"

#include <arpa/inet.h>
#include <netdb.h>

#include <cstring>
#include <memory>

namespace {

// These helpers view the same bytes as one family's structure; they check nothing, so the caller
// must look at the family first.
sockaddr_in& v4(sockaddr_storage& s) {
    return reinterpret_cast<sockaddr_in&>(s);
}
const sockaddr_in& v4(const sockaddr_storage& s) {
    return reinterpret_cast<const sockaddr_in&>(s);
}
sockaddr_in6& v6(sockaddr_storage& s) {
    return reinterpret_cast<sockaddr_in6&>(s);
}
const sockaddr_in6& v6(const sockaddr_storage& s) {
    return reinterpret_cast<const sockaddr_in6&>(s);
}

// "[2001:db8::1]" names the same address as "2001:db8::1".
std::string withoutBrackets(const std::string& text) {
    if (text.size() >= 2 && text.front() == '[' && text.back() == ']') {
        return text.substr(1, text.size() - 2);
    }
    return text;
}

} // namespace

SocketAddress::SocketAddress(const sockaddr* address, socklen_t length) {
    if (address == nullptr) {
        return;
    }
    if ((address->sa_family == AF_INET && length >= static_cast<socklen_t>(sizeof(sockaddr_in))) ||
        (address->sa_family == AF_INET6 && length >= static_cast<socklen_t>(sizeof(sockaddr_in6)))) {
        // The length kept is that of the family's structure, not the one passed in: an IPv4
        // address handed over in a full sockaddr_storage still gets sizeof(sockaddr_in), and the
        // rest of storage_ stays zero.
        length_ = address->sa_family == AF_INET ? sizeof(sockaddr_in) : sizeof(sockaddr_in6);
        std::memcpy(&storage_, address, length_);
    }
}

std::optional<SocketAddress> SocketAddress::fromLiteral(const std::string& text) {
    const std::string bare = withoutBrackets(text);
    if (bare.empty()) {
        return std::nullopt;
    }
    // Numeric only: getaddrinfo then parses (scope names included) and never
    // asks a name server.
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_flags = AI_NUMERICHOST;
    addrinfo* found = nullptr;
    if (::getaddrinfo(bare.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) {
        return std::nullopt;
    }
    // Frees the list on each way out below; the address has its own copy of the bytes.
    std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> owner(found, &::freeaddrinfo);
    SocketAddress address(found->ai_addr, found->ai_addrlen);
    if (address.family() == AF_UNSPEC || (bare != text && !address.isIpv6())) {
        return std::nullopt; // brackets belong to IPv6 only
    }
    return address;
}

void SocketAddress::setPort(std::uint16_t port) {
    if (family() == AF_INET) {
        // Ports are held in network byte order: 443 (0x01bb) is stored as the bytes 01 bb.
        v4(storage_).sin_port = htons(port);
    } else if (family() == AF_INET6) {
        v6(storage_).sin6_port = htons(port);
    }
}

SocketAddress SocketAddress::withPort(std::uint16_t port) const {
    SocketAddress copy = *this;
    copy.setPort(port);
    return copy;
}

bool SocketAddress::sameHost(const sockaddr* other, socklen_t otherLength) const {
    const SocketAddress o(other, otherLength);
    if (o.family() != family()) {
        return false;
    }
    if (family() == AF_INET) {
        return v4(o.storage_).sin_addr.s_addr == v4(storage_).sin_addr.s_addr;
    }
    if (family() == AF_INET6) {
        // Only the 16 address bytes are compared; the scope and the port play no part.
        return std::memcmp(&v6(o.storage_).sin6_addr, &v6(storage_).sin6_addr, sizeof(in6_addr)) == 0;
    }
    return false;
}

std::string SocketAddress::text() const {
    // INET6_ADDRSTRLEN leaves room for the longest text of either family. A scope is not part of
    // what inet_ntop writes.
    char buffer[INET6_ADDRSTRLEN] = {};
    if (family() == AF_INET) {
        ::inet_ntop(AF_INET, &v4(storage_).sin_addr, buffer, sizeof buffer);
    } else if (family() == AF_INET6) {
        ::inet_ntop(AF_INET6, &v6(storage_).sin6_addr, buffer, sizeof buffer);
    }
    return buffer;
}

bool isIpv6Literal(const std::string& text) {
    const std::optional<SocketAddress> address = SocketAddress::fromLiteral(text);
    return address && address->isIpv6();
}

bool isAddressLiteral(const std::string& text) {
    return SocketAddress::fromLiteral(text).has_value();
}
