#pragma once

#include "probe/IkeV2PayloadStrategy.h"

// The IKEv2 request for the NAT traversal port 4500: four zero bytes (the
// marker that tells IKE apart from ESP there) before a fresh IKE_SA_INIT.
class IkeV2NatTPayloadStrategy : public IkeV2PayloadStrategy {
public:
    std::vector<std::uint8_t> buildPayload() const override;

    static constexpr std::size_t kMarkerSize = 4;
};
