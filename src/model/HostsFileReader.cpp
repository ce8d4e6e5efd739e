/*
 * Turns the text of a hosts file into targets in a single pass. Each line is cut off the front of
 * the text, stripped of its comment, split into fields and checked, and only then skipped or added
 * to the result. Because the checks come before the skip, a malformed name on a loopback line
 * still stops the import. The first bad line throws, so the caller gets either the whole list or
 * none of it.
 */
#include "model/HostsFileReader.h"

#include "model/FieldLimits.h"
#include "model/HostPatternParser.h"
#include "model/ImportError.h"
#include "model/ServiceNames.h"

#include <arpa/inet.h>

#include <string>
#include <unordered_set>

namespace {

// A carriage return counts as a separator, so a line ending in CRLF does not leave one stuck to
// its last name.
std::vector<std::string> fieldsOf(std::string_view line) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    while (true) {
        start = line.find_first_not_of(" \t\r", start);
        if (start == std::string_view::npos) {
            return fields;
        }
        const std::size_t end = line.find_first_of(" \t\r", start);
        fields.emplace_back(line.substr(start, end - start));
        if (end == std::string_view::npos) {
            return fields;
        }
        start = end;
    }
}

// The addresses a hosts file lists for the system itself rather than for a
// host of the network.
bool isLocalOnly(const std::string& address) {
    // Sixteen bytes hold an IPv6 address; an IPv4 one fills just the first four.
    unsigned char bytes[16] = {};
    if (inet_pton(AF_INET, address.c_str(), bytes) == 1) {
        // From 224 upwards lie multicast, the reserved range and the broadcast address
        // 255.255.255.255.
        return bytes[0] == 127 || bytes[0] == 0 || bytes[0] >= 224;
    }
    if (inet_pton(AF_INET6, address.c_str(), bytes) != 1) {
        return false;
    }
    bool zeroUpTo15 = true;
    for (int i = 0; i < 15; ++i) {
        zeroUpTo15 = zeroUpTo15 && bytes[i] == 0;
    }
    // ::, ::1, ff00::/8 (multicast) and fe00:: (ip6-localnet).
    return (zeroUpTo15 && bytes[15] <= 1) || bytes[0] == 0xff || (bytes[0] == 0xfe && bytes[1] == 0x00);
}

} // namespace

std::vector<Target> HostsFileReader::read(std::string_view text, const std::vector<Service>& catalogue) {
    const Service echo = echoService(catalogue);
    std::vector<Target> targets;
    std::unordered_set<std::string> seen;
    std::size_t number = 0;
    while (!text.empty()) {
        ++number;
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // A last line without a newline empties the text and so ends the loop.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        // Measured before the comment is cut off, so a long comment counts too.
        if (line.size() > kMaxImportLineBytes) {
            throw ImportError(number,
                              "the line is longer than " + std::to_string(kMaxImportLineBytes) + " bytes.");
        }
        line = line.substr(0, line.find('#'));
        const std::vector<std::string> fields = fieldsOf(line);
        if (fields.empty()) {
            continue;
        }
        const std::string address = HostPatternParser::canonicalAddress(fields[0]);
        // canonicalAddress also takes the bracketed form, which is refused here.
        if (address.empty() || fields[0].front() == '[') {
            throw ImportError(number, "\"" + fields[0] + "\" is not an IPv4 or IPv6 address.");
        }
        if (fields.size() < 2) {
            throw ImportError(number, "the address " + fields[0] + " has no host name.");
        }
        std::string aliases;
        for (std::size_t i = 1; i < fields.size(); ++i) {
            if (!HostPatternParser::isHostName(fields[i])) {
                throw ImportError(number, "\"" + fields[i] + "\" is not a host name.");
            }
            if (i > 1) {
                aliases += (aliases.empty() ? "" : " ") + fields[i];
            }
        }
        if (isLocalOnly(address) || !seen.insert(fields[1]).second) {
            continue;
        }
        Target target;
        target.hostname = fields[1];
        target.ipAddress = address;
        target.description = aliases;
        target.services.push_back(echo);
        if (const auto problem = targetProblem(target)) {
            throw ImportError(number, shownText(target.hostname), *problem);
        }
        targets.push_back(std::move(target));
    }
    return targets;
}
