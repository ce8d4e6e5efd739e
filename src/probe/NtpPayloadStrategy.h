#pragma once

#include "probe/UdpPayloadStrategy.h"

// An NTP version 3 client request (48 bytes).
class NtpPayloadStrategy : public UdpPayloadStrategy {
public:
    std::vector<std::uint8_t> buildPayload() const override;
};
