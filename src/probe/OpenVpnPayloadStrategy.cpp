#include "probe/OpenVpnPayloadStrategy.h"

std::vector<std::uint8_t> OpenVpnPayloadStrategy::buildPayload() const {
    return {
        0x38,                                           // opcode 7 (client hard reset v2), key id 0
        0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, // session identifier, fixed
        0x00,                                           // no acknowledgements
        0x00, 0x00, 0x00, 0x01,                         // message packet identifier 1
    };
}
