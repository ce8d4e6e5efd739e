/*
 * Puts the zero marker before the base class's request: 4 + 232 = 236 bytes in all.
 */
#include "probe/IkeV2NatTPayloadStrategy.h"

std::vector<std::uint8_t> IkeV2NatTPayloadStrategy::buildPayload() const {
    std::vector<std::uint8_t> datagram(kMarkerSize, 0x00);
    std::vector<std::uint8_t> ike = IkeV2PayloadStrategy::buildPayload();
    datagram.insert(datagram.end(), ike.begin(), ike.end());
    return datagram;
}
