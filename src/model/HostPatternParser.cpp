/*
 * Turns typed host names, addresses, blocks and ranges into a flat list of hosts in the order
 * given, without repeats. parseText() splits free text and parseSpecs() takes ready items; both
 * feed addSpec(), which tries an address, a block, a range and a host name in that order. It
 * counts the hosts through reserve() before addHost() stores them. The total and the hosts already
 * seen live in the parser object, so each call makes a new one. The first bad item throws Failure,
 * and nothing of the list is returned.
 */
#include "model/HostPatternParser.h"

#include <arpa/inet.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <optional>

namespace {

// An address as its 4 or 16 bytes in network order, so both families share
// one stepping and counting.
struct Address {
    bool v6 = false;
    std::array<unsigned char, 16> bytes{};

    std::size_t size() const { return v6 ? 16 : 4; }
};

std::string_view trimmed(std::string_view text) {
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && space(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && space(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

std::optional<Address> parseAddress(std::string_view text) {
    // Brackets as in "[::1]" are dropped; they are accepted around an IPv4 address too.
    if (text.size() > 2 && text.front() == '[' && text.back() == ']') {
        text = text.substr(1, text.size() - 2);
    }
    // 45 characters is the longest textual IPv6 address, one with an IPv4 tail.
    if (text.empty() || text.size() > 45) {
        return std::nullopt;
    }
    const std::string copy(text);
    Address address;
    if (inet_pton(AF_INET, copy.c_str(), address.bytes.data()) == 1) {
        return address;
    }
    // Set before the second attempt, since size() and addressText() go by this flag to tell how
    // many bytes count.
    address.v6 = true;
    if (inet_pton(AF_INET6, copy.c_str(), address.bytes.data()) == 1) {
        return address;
    }
    return std::nullopt;
}

std::string addressText(const Address& address) {
    char text[INET6_ADDRSTRLEN] = {};
    inet_ntop(address.v6 ? AF_INET6 : AF_INET, address.bytes.data(), text, sizeof text);
    return text;
}

void step(Address& address) {
    for (std::size_t i = address.size(); i-- > 0;) {
        if (++address.bytes[i] != 0) {
            return;
        }
    }
}

// `last - first + 1` when it is at most `limit`; nothing when `last` comes
// before `first` or the count is larger.
std::optional<std::uint64_t> countBetween(const Address& first, const Address& last, std::uint64_t limit,
                                          bool& backwards) {
    // In network order the byte comparison is also the numeric one. Both addresses must be of the
    // same family, which addSpec() checks before it calls.
    backwards = std::lexicographical_compare(last.bytes.begin(), last.bytes.begin() + last.size(),
                                             first.bytes.begin(), first.bytes.begin() + first.size());
    if (backwards) {
        return std::nullopt;
    }
    // Every byte above the lowest four must match for a count within 2^32.
    const std::size_t low = first.size() - 4;
    // For IPv4 `low` is 0 and this compares nothing; for IPv6 it compares the first 12 bytes.
    if (!std::equal(first.bytes.begin(), first.bytes.begin() + low, last.bytes.begin())) {
        return std::nullopt;
    }
    std::uint64_t a = 0;
    std::uint64_t b = 0;
    for (std::size_t i = low; i < first.size(); ++i) {
        a = (a << 8) | first.bytes[i];
        b = (b << 8) | last.bytes[i];
    }
    const std::uint64_t count = b - a + 1;
    if (count > limit) {
        return std::nullopt;
    }
    return count;
}

std::optional<int> smallNumber(std::string_view text, int max) {
    int value = 0;
    // Forms such as "024" are refused, since a leading zero leaves open whether the number is
    // octal; "0" alone is accepted.
    if (text.empty() || text.size() > 3 || (text.size() > 1 && text.front() == '0')) {
        return std::nullopt;
    }
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text has to be consumed, so "24x" is no number.
    if (error != std::errc() || end != text.data() + text.size() || value > max) {
        return std::nullopt;
    }
    return value;
}

std::string quoted(std::string_view spec) {
    // Long junk is cut, so a message stays readable.
    constexpr std::size_t kShown = 60;
    if (spec.size() > kShown) {
        return "\"" + std::string(spec.substr(0, kShown)) + "...\"";
    }
    return "\"" + std::string(spec) + "\"";
}

} // namespace

bool HostPatternParser::isHostName(std::string_view text) {
    // One final dot, as in a fully qualified "example.com.", is allowed and not counted in the
    // length.
    if (!text.empty() && text.back() == '.') {
        text.remove_suffix(1);
    }
    if (text.empty() || text.size() > 253) {
        return false;
    }
    std::string_view last;
    while (true) {
        const std::size_t dot = text.find('.');
        const std::string_view label = text.substr(0, dot);
        // The emptiness test guards front() and back(), and it also rejects "a..b", whose middle
        // label is empty.
        const bool fits = !label.empty() && label.size() <= 63 && label.front() != '-' && label.back() != '-';
        const bool letters = std::all_of(label.begin(), label.end(), [](char c) {
            return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '-' || c == '_';
        });
        if (!fits || !letters) {
            return false;
        }
        last = label;
        if (dot == std::string_view::npos) {
            break;
        }
        text.remove_prefix(dot + 1);
    }
    // "10.0.0.300" is a mistyped address, not a name: no top-level label is all digits.
    return !std::all_of(last.begin(), last.end(),
                        [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
}

std::string HostPatternParser::canonicalAddress(std::string_view text) {
    const std::optional<Address> address = parseAddress(text);
    return address ? addressText(*address) : std::string();
}

HostPatternParser::Expansion HostPatternParser::parseText(std::string_view text) {
    HostPatternParser parser;
    std::size_t line = 0;
    while (!text.empty() || line == 0) {
        ++line;
        const std::size_t end = text.find('\n');
        std::string_view content = text.substr(0, end);
        // Moves past this line before it is split. A line feed at the very end leaves nothing, so
        // it does not count as a further line.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        // Everything from '#' on is a comment. Such lines and blank ones still raise `line`, so
        // messages match the text as typed.
        content = content.substr(0, content.find('#'));
        std::size_t start = 0;
        while (start < content.size()) {
            const std::size_t stop = content.find_first_of(" \t\r,;", start);
            const std::string_view spec = content.substr(start, stop - start);
            // Separators in a row, as in "a, b", leave empty pieces between them, which are
            // skipped.
            if (!spec.empty()) {
                parser.addSpec(line, "Line", spec);
            }
            if (stop == std::string_view::npos) {
                break;
            }
            start = stop + 1;
        }
    }
    // Reached with text that holds only blanks, separators or comments.
    if (parser.expansion_.hosts.empty() && parser.expansion_.repeated == 0) {
        throw Failure(0, "No host given: enter host names, addresses, blocks such as 192.0.2.0/24 or "
                         "ranges such as 192.0.2.10-50.");
    }
    return std::move(parser.expansion_);
}

HostPatternParser::Expansion HostPatternParser::parseSpecs(const std::vector<std::string>& specs) {
    HostPatternParser parser;
    std::size_t number = 0;
    for (const std::string& spec : specs) {
        ++number;
        // Only the ends are trimmed. An item is not split here, so "a b" stays one item and is
        // refused by addSpec().
        const std::string_view text = trimmed(spec);
        if (text.empty()) {
            throw Failure(number, "Host " + std::to_string(number) + " is empty.");
        }
        parser.addSpec(number, "Host", text);
    }
    if (specs.empty()) {
        throw Failure(0, "No host given.");
    }
    return std::move(parser.expansion_);
}

void HostPatternParser::addHost(std::string host) {
    // The set gets a copy and the list then takes the string itself, so the hosts keep the order
    // of their first appearance.
    if (seen_.insert(host).second) {
        expansion_.hosts.push_back(std::move(host));
    } else {
        ++expansion_.repeated;
    }
}

void HostPatternParser::reserve(std::size_t line, std::string_view label, std::string_view spec,
                                std::size_t count) {
    // Repeated hosts count as well, so the limit bounds the work done and not just the length of
    // the result. The callers hold `count` to kLimit beforehand, which keeps the sum from
    // overflowing.
    if (expanded_ + count > kLimit) {
        throw Failure(line, std::string(label) + " " + std::to_string(line) + ": " + quoted(spec) +
                                " brings the hosts to more than " + std::to_string(kLimit) +
                                ", the most that are added at once.");
    }
    expanded_ += count;
}

void HostPatternParser::addSpec(std::size_t line, std::string_view label, std::string_view spec) {
    const std::string where = std::string(label) + " " + std::to_string(line) + ": " + quoted(spec);
    // Always throws, so the code after each call may use the value whose absence was just tested.
    const auto fail = [&](const std::string& why) { throw Failure(line, where + " " + why); };

    if (const std::optional<Address> address = parseAddress(spec)) {
        reserve(line, label, spec, 1);
        // Stored in the form inet_ntop gives, so "0:0:0:0:0:0:0:1" and "::1" are one host.
        addHost(addressText(*address));
        return;
    }
    if (const std::size_t slash = spec.find('/'); slash != std::string_view::npos) {
        const std::optional<Address> base = parseAddress(spec.substr(0, slash));
        if (!base) {
            fail("is not a block: the part before '/' is not an IPv4 or IPv6 address.");
        }
        const int bits = base->v6 ? 128 : 32;
        const std::optional<int> prefix = smallNumber(spec.substr(slash + 1), bits);
        if (!prefix) {
            fail("has no prefix length from 0 to " + std::to_string(bits) + " after '/'.");
        }
        const int hostBits = bits - *prefix;
        // An IPv4 block of 4 or more leaves out its network and broadcast addresses.
        const bool ends = !base->v6 && hostBits >= 2;
        // The width is tested first because shifting a 64-bit value by 64 or more is undefined,
        // and an IPv6 prefix can leave up to 128 host bits.
        if (hostBits > 32 || (std::uint64_t{1} << hostBits) - (ends ? 2 : 0) > kLimit) {
            fail("is wider than " + std::string(base->v6 ? "/112" : "/16") + ": at most " +
                 std::to_string(kLimit) + " hosts are added at once.");
        }
        Address first = *base;
        for (int bit = 0; bit < hostBits; ++bit) {
            const std::size_t byte = base->size() - 1 - static_cast<std::size_t>(bit / 8);
            first.bytes[byte] &= static_cast<unsigned char>(~(1U << (bit % 8)));
        }
        std::uint64_t count = std::uint64_t{1} << hostBits;
        if (ends) {
            // Skips the network address; the count shrinks by 2 to drop the broadcast address too.
            // A /24 gives .1 to .254, a /30 two hosts, while /31 and /32 keep all their addresses.
            step(first);
            count -= 2;
        }
        reserve(line, label, spec, count);
        for (std::uint64_t i = 0; i < count; ++i, step(first)) {
            addHost(addressText(first));
        }
        return;
    }
    if (const std::size_t dash = spec.find('-'); dash != std::string_view::npos) {
        // A dash makes a range only after an address. "web-1" has none before it and goes on to
        // the host name check.
        if (const std::optional<Address> first = parseAddress(spec.substr(0, dash))) {
            const std::string_view end = spec.substr(dash + 1);
            std::optional<Address> last = parseAddress(end);
            // The short end works for IPv4 only; an IPv6 range needs a full address on both sides.
            if (!last && !first->v6) {
                // "192.0.2.10-50": the end changes the last byte only.
                if (const std::optional<int> lastByte = smallNumber(end, 255)) {
                    last = first;
                    last->bytes[3] = static_cast<unsigned char>(*lastByte);
                }
            }
            if (!last) {
                fail("is not a range: after '-' comes neither an address nor a last number from 0 to 255.");
            }
            if (last->v6 != first->v6) {
                fail("is not a range: it starts and ends in different address families.");
            }
            bool backwards = false;
            const std::optional<std::uint64_t> count = countBetween(*first, *last, kLimit, backwards);
            // Tested before the missing count, because countBetween() returns nothing in both
            // cases and only this flag tells them apart.
            if (backwards) {
                fail("is not a range: it ends before it starts.");
            }
            if (!count) {
                fail("holds more than " + std::to_string(kLimit) +
                     " addresses, the most that are added at once.");
            }
            reserve(line, label, spec, *count);
            Address address = *first;
            for (std::uint64_t i = 0; i < *count; ++i, step(address)) {
                addHost(addressText(address));
            }
            return;
        }
    }
    // Comes last, so a name containing '/' or starting with an address and a dash never gets here.
    // The name is stored as typed and is not looked up.
    if (isHostName(spec)) {
        reserve(line, label, spec, 1);
        addHost(std::string(spec));
        return;
    }
    fail("is neither a host name nor an IPv4 or IPv6 address, block or range.");
}
