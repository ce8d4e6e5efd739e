#include "probe/NtpPayloadStrategy.h"

std::vector<std::uint8_t> NtpPayloadStrategy::buildPayload() const {
    std::vector<std::uint8_t> datagram(48, 0x00);
    datagram[0] = 0x1B; // leap indicator 0, version 3, mode 3 (client)
    return datagram;
}
