#pragma once

#include "probe/UdpPayloadStrategy.h"

// An OpenVPN control-channel client hard reset without message authentication (14 bytes).
class OpenVpnPayloadStrategy : public UdpPayloadStrategy {
public:
    std::vector<std::uint8_t> buildPayload() const override;
};
