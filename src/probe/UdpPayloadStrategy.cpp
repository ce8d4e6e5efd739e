/*
 * Picks the datagram for a UDP probe: the port selects a strategy object from a fixed table, and
 * that object builds the bytes anew on each call. The table does not change once built, so lookups
 * take no lock. The list of service names is separate data, and random bytes come from a generator
 * that each thread has to itself.
 */
#include "probe/UdpPayloadStrategy.h"

#include "probe/DnsPayloadStrategy.h"
#include "probe/IkeV2NatTPayloadStrategy.h"
#include "probe/IkeV2PayloadStrategy.h"
#include "probe/NtpPayloadStrategy.h"
#include "probe/OpenVpnPayloadStrategy.h"
#include "probe/SnmpPayloadStrategy.h"

#include <memory>
#include <unordered_map>

namespace {

using PortTable = std::unordered_map<std::uint16_t, std::unique_ptr<UdpPayloadStrategy>>;

// Built on first use (a function-local static is initialised exactly once even
// when threads race) and never destroyed before exit.
const PortTable& portTable() {
    static const PortTable table = [] {
        // Filled by emplace because the unique_ptr values can be moved but not copied, which rules
        // out an initializer list.
        PortTable t;
        t.emplace(53, std::make_unique<DnsPayloadStrategy>());
        t.emplace(123, std::make_unique<NtpPayloadStrategy>());
        t.emplace(161, std::make_unique<SnmpPayloadStrategy>());
        t.emplace(162, std::make_unique<SnmpPayloadStrategy>());
        t.emplace(500, std::make_unique<IkeV2PayloadStrategy>());
        t.emplace(1194, std::make_unique<OpenVpnPayloadStrategy>());
        t.emplace(4500, std::make_unique<IkeV2NatTPayloadStrategy>());
        return t;
    }();
    return table;
}

} // namespace

std::vector<std::uint8_t> payloadForPort(std::uint16_t port) {
    const PortTable& table = portTable();
    auto it = table.find(port);
    if (it == table.end()) {
        return {0x00};
    }
    return it->second->buildPayload();
}

const std::vector<std::pair<std::uint16_t, std::string>>& wellKnownUdpServices() {
    // Holds the same seven ports as the strategy table, but nothing ties the two: a port added
    // here alone still gets the single zero byte.
    static const std::vector<std::pair<std::uint16_t, std::string>> services = {
        {53, "DNS"},          {123, "NTP"},      {161, "SNMP"},         {162, "SNMP Trap"},
        {500, "IKEv2/IPSec"}, {1194, "OpenVPN"}, {4500, "IKEv2 NAT-T"},
    };
    return services;
}

std::mt19937& threadRandomGenerator() {
    // The reference handed out is to this thread's generator, so it must not be passed to another
    // thread.
    thread_local std::mt19937 generator{std::random_device{}()};
    return generator;
}

std::uint8_t randomByte() {
    // An output of 0xAB123456 gives 0xAB.
    return static_cast<std::uint8_t>(threadRandomGenerator()() >> 24);
}
