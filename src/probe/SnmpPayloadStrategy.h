#pragma once

#include "probe/UdpPayloadStrategy.h"

// An SNMPv1 GetRequest for sysDescr.0 with the community "public" (40 bytes).
class SnmpPayloadStrategy : public UdpPayloadStrategy {
public:
    std::vector<std::uint8_t> buildPayload() const override;
};
