#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

// Builds the request datagram of one UDP protocol. A UDP service answers only
// a datagram it understands, so the UDP probe sends a small valid request of
// the protocol that usually listens on the target port.
class UdpPayloadStrategy {
public:
    virtual ~UdpPayloadStrategy() = default;
    virtual std::vector<std::uint8_t> buildPayload() const = 0;
};

// The datagram for a port: the request of the protocol that usually listens
// there, or the single byte 0x00 for a port without a known protocol.
std::vector<std::uint8_t> payloadForPort(std::uint16_t port);

// The well-known UDP services (port, name) that seed the service catalogue,
// in catalogue order.
const std::vector<std::pair<std::uint16_t, std::string>>& wellKnownUdpServices();

// The calling thread's own generator, seeded from the system's random device
// the first time the thread asks for it.
std::mt19937& threadRandomGenerator();

// One random byte: the top 8 bits of one output of the thread's generator.
std::uint8_t randomByte();
