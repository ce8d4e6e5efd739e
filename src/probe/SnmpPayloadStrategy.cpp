#include "probe/SnmpPayloadStrategy.h"

std::vector<std::uint8_t> SnmpPayloadStrategy::buildPayload() const {
    // The lengths of the message and the PDU below follow from the six
    // characters of the community.
    return {
        0x30, 0x26,                                                 // message: SEQUENCE of 38 bytes
        0x02, 0x01, 0x00,                                           // version: INTEGER 0 (SNMPv1)
        0x04, 0x06, 'p',  'u',  'b',  'l',  'i',  'c',              // community: OCTET STRING "public"
        0xa0, 0x19,                                                 // GetRequest PDU of 25 bytes
        0x02, 0x01, 0x01,                                           // request identifier 1
        0x02, 0x01, 0x00,                                           // error status 0
        0x02, 0x01, 0x00,                                           // error index 0
        0x30, 0x0e,                                                 // variable bindings: SEQUENCE of 14 bytes
        0x30, 0x0c,                                                 // one binding: SEQUENCE of 12 bytes
        0x06, 0x08, 0x2b, 0x06, 0x01, 0x02, 0x01, 0x01, 0x01, 0x00, // OID 1.3.6.1.2.1.1.1.0
        0x05, 0x00,                                                 // value: NULL
    };
}
