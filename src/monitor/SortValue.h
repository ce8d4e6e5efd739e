#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

// A cell text as the host list sorts it: an IPv4 address by its 32-bit number, an IPv6 address by
// its 128 bits, anything else as text without regard to case in which each run of digits counts as
// the number it spells ("web2" before "web10"). Addresses come first, IPv4 before IPv6, then the
// texts, so a column mixing names and addresses keeps each kind together.
class SortValue {
public:
    enum class Kind { Ipv4, Ipv6, Text };

    SortValue() = default;
    // The value of a cell's text (UTF-8).
    static SortValue of(std::string_view text);

    Kind kind() const { return kind_; }
    std::strong_ordering operator<=>(const SortValue& other) const;
    bool operator==(const SortValue& other) const { return std::is_eq(*this <=> other); }

private:
    Kind kind_ = Kind::Text;
    std::array<std::uint8_t, 16> address_{}; // network order; IPv4 in the first four bytes
    std::string folded_;                     // the text folded for a comparison without case
};

// Compares two folded texts so that runs of digits count by value: "a9" < "a10"; equal values
// with more leading zeros come after ("a1" < "a01"), so the order stays total.
std::strong_ordering compareNatural(std::string_view a, std::string_view b);
