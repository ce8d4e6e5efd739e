#pragma once

#include "model/Service.h"
#include "model/Target.h"

#include <string_view>
#include <vector>

// Reads the lines of a hosts file (/etc/hosts): an IPv4 or IPv6 address,
// then the host's names, separated by spaces or tabs; '#' starts a comment.
// Each line gives one host named by its first name, with the address as its
// address and the other names (aliases) as its description, probed by the
// ICMP echo of `catalogue`. The lines every system has for itself (loopback,
// the IPv6 multicast and local network names, unspecified addresses) are
// skipped; of two lines with one name the first counts. Throws ImportError
// naming the line: a first field that is no address, an address without a
// name, a name that is none, a line longer than kMaxImportLineBytes.
class HostsFileReader {
public:
    static std::vector<Target> read(std::string_view text, const std::vector<Service>& catalogue);
};
