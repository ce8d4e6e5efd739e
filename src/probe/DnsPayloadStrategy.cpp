#include "probe/DnsPayloadStrategy.h"

std::vector<std::uint8_t> DnsPayloadStrategy::buildPayload() const {
    return {
        0x00, 0x01, // identifier 1
        0x01, 0x00, // flags: recursion desired
        0x00, 0x01, // one question
        0x00, 0x00, // no answers
        0x00, 0x00, // no authority records
        0x00, 0x00, // no additional records
        0x00,       // the root name
        0x00, 0x01, // type A
        0x00, 0x01, // class IN
    };
}
