#pragma once

#include "scan/ScanResult.h"

#include <cstdint>
#include <string>

namespace test {

// A result of the TCP 22 probe of a host, as the scheduler would record it.
inline ScanResult sshResult(ProbeStatus status, std::int64_t latencyUs, std::int64_t scannedAt,
                            const std::string& service = "SSH", const std::string& host = "alpha") {
    ScanResult r;
    r.hostname = host;
    r.serviceName = service;
    r.protocol = Protocol::TCP;
    r.port = 22;
    r.status = status;
    r.latencyUs = latencyUs;
    r.scannedAt = scannedAt;
    return r;
}

} // namespace test
