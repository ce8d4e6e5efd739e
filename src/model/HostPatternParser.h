#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

// Reads the host specs a user pastes or types to add many hosts at once and
// expands them into host names and addresses. A spec is one of:
//   a host name               printer-3.example.org
//   an IPv4 or IPv6 address   192.0.2.7, 2001:db8::7, [2001:db8::7]
//   a CIDR block              192.0.2.0/24 (IPv4 without its network and
//                             broadcast addresses up to /30), 2001:db8::/120
//   a range                   192.0.2.10-192.0.2.50, 192.0.2.10-50, 2001:db8::1-2001:db8::ff
// Addresses come out in their canonical text, so one address given twice is
// recognised. At most kLimit hosts are expanded at once: a block or a range
// of more (an IPv4 block wider than /16, an IPv6 one wider than /112) is
// refused before anything is expanded.
class HostPatternParser {
public:
    // More than this and the dialog asks before it adds them.
    static constexpr std::size_t kAskAbove = 256;
    static constexpr std::size_t kLimit = 65536;

    struct Expansion {
        std::vector<std::string> hosts; // each once, in input order
        std::size_t repeated = 0;       // hosts given more than once
    };

    // A spec that cannot be read: its line (or argument) number from 1, and a
    // complete English message that names it and says why.
    class Failure : public std::runtime_error {
    public:
        Failure(std::size_t line, const std::string& message) : std::runtime_error(message), line_(line) {}
        std::size_t line() const { return line_; }

    private:
        std::size_t line_;
    };

    // Pasted text: one or more specs per line, separated by spaces, tabs or
    // commas; blank lines and the rest of a line after '#' are skipped. Text
    // without any spec fails (line 0).
    static Expansion parseText(std::string_view text);
    // One spec per argument, as a command line gives them; an empty one fails.
    static Expansion parseSpecs(const std::vector<std::string>& specs);

    // Whether `text` has the form of a host name: 1 to 253 characters, dot-
    // separated labels of 1 to 63 letters, digits, '-' or '_', neither
    // starting nor ending with '-', the last not all digits.
    static bool isHostName(std::string_view text);
    // The canonical text of an IPv4 or IPv6 address (brackets taken off), or
    // empty when `text` is not one.
    static std::string canonicalAddress(std::string_view text);

private:
    HostPatternParser() = default;
    void addSpec(std::size_t line, std::string_view label, std::string_view spec);
    void addHost(std::string host);
    void reserve(std::size_t line, std::string_view label, std::string_view spec, std::size_t count);

    Expansion expansion_;
    std::size_t expanded_ = 0; // hosts of the specs read so far, repeats included
    std::unordered_set<std::string> seen_;
};
