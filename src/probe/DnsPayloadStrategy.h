#pragma once

#include "probe/UdpPayloadStrategy.h"

// A standard DNS query for the root name, type A, class IN (17 bytes).
class DnsPayloadStrategy : public UdpPayloadStrategy {
public:
    std::vector<std::uint8_t> buildPayload() const override;
};
