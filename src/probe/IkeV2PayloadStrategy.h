#pragma once

#include "probe/UdpPayloadStrategy.h"

// An IKEv2 IKE_SA_INIT request (232 bytes) offering AES-CBC-128, HMAC-SHA1,
// HMAC-SHA1-96 and Diffie-Hellman group 2, with a random initiator SPI and a
// random nonce, so two datagrams differ in those bytes only.
class IkeV2PayloadStrategy : public UdpPayloadStrategy {
public:
    std::vector<std::uint8_t> buildPayload() const override;

    static constexpr std::size_t kSize = 232;
    static constexpr std::size_t kSpiOffset = 0;
    static constexpr std::size_t kSpiSize = 8;
    static constexpr std::size_t kNonceOffset = 216;
    static constexpr std::size_t kNonceSize = 16;
};
