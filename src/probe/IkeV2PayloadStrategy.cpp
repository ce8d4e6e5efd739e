#include "probe/IkeV2PayloadStrategy.h"

#include <algorithm>

std::vector<std::uint8_t> IkeV2PayloadStrategy::buildPayload() const {
    std::vector<std::uint8_t> d;
    d.reserve(kSize);
    auto put = [&d](std::initializer_list<std::uint8_t> bytes) { d.insert(d.end(), bytes); };

    d.resize(8, 0x00);             // initiator SPI, filled in below
    d.resize(16, 0x00);            // responder SPI 0
    put({0x21, 0x20, 0x22, 0x08}); // next payload SA, version 2.0, IKE_SA_INIT, initiator
    put({0x00, 0x00, 0x00, 0x00}); // message identifier 0
    put({0x00, 0x00, 0x00, 0xe8}); // length 232
    put({0x22, 0x00, 0x00, 0x30}); // SA payload, next KE, length 48
    put({0x00, 0x00, 0x00, 0x2c}); // last proposal, length 44
    put({0x01, 0x01, 0x00, 0x04}); // proposal 1, IKE, no SPI, 4 transforms
    put({0x03, 0x00, 0x00, 0x0c, 0x01, 0x00, 0x00, 0x0c}); // encryption AES-CBC
    put({0x80, 0x0e, 0x00, 0x80});                         // key length 128
    put({0x03, 0x00, 0x00, 0x08, 0x02, 0x00, 0x00, 0x02}); // PRF HMAC-SHA1
    put({0x03, 0x00, 0x00, 0x08, 0x03, 0x00, 0x00, 0x02}); // integrity HMAC-SHA1-96
    put({0x00, 0x00, 0x00, 0x08, 0x04, 0x00, 0x00, 0x02}); // last: DH group 2
    put({0x28, 0x00, 0x00, 0x88});                         // KE payload, next Nonce, length 136
    put({0x00, 0x02, 0x00, 0x00});                         // group 2, reserved
    d.resize(d.size() + 128, 0x00);                        // key exchange data, all zero
    put({0x00, 0x00, 0x00, 0x14});                         // Nonce payload, last, length 20
    d.resize(kSize, 0x00);                                 // nonce, filled in below

    std::generate_n(d.begin() + kSpiOffset, kSpiSize, randomByte);
    d[kSpiOffset] |= 0x01; // the initiator SPI must never be zero
    std::generate_n(d.begin() + kNonceOffset, kNonceSize, randomByte);
    return d;
}
