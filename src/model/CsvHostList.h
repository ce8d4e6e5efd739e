#pragma once

#include "model/Service.h"
#include "model/Target.h"

#include <string>
#include <string_view>
#include <vector>

// The host list as CSV, for spreadsheets: a header line
//   hostname,address,description,group,services,period
// then one host a line. "services" holds catalogue service names separated
// by ';' (empty: the ICMP echo), "period" the host's own scan period in
// seconds (empty or 0: the global one), "address" an IPv4 or IPv6 address
// or nothing. Line breaks in a description become spaces. Fields are quoted as RFC 4180 says.
class CsvHostList {
public:
    static constexpr std::string_view kHeader = "hostname,address,description,group,services,period";

    // Whether the text starts with the header (any case, spaces around the
    // names allowed), which is how a CSV host list is recognised.
    static bool startsWithHeader(std::string_view text);

    // The hosts of the file, each with its services from `catalogue`. Throws
    // ImportError naming the line and the reason: a missing header, a line
    // with another number of fields, an empty hostname, an address that is
    // none, a service the catalogue does not have, a period that is not a
    // number of seconds.
    static std::vector<Target> read(std::string_view text, const std::vector<Service>& catalogue);

    // The header and one line per target, CRLF-terminated as RFC 4180 has it.
    static std::string write(const std::vector<Target>& targets);
    // Writes that text to `path`. Throws std::runtime_error with a complete
    // English message when the file cannot be written.
    static void save(const std::string& path, const std::vector<Target>& targets);
};
