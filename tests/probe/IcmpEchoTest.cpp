/*
 * Checks, without opening a socket, how echo requests are built and which received packets count
 * as the answer to one. A request from IcmpEcho::buildRequest is turned into the reply a peer
 * would send, put behind an IPv4 header where a raw IPv4 socket would deliver one, and altered one
 * detail at a time. Tables of such packets then go through IcmpEcho::isReplyTo together with the
 * sender the socket would report. The last test draws identities from many threads at once and
 * expects no repeats.
 */
#include "probe/IcmpEcho.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/ip.h>

#include <cstring>
#include <mutex>
#include <set>
#include <thread>

namespace {

// The parse result is dereferenced unchecked, so the text must be a valid IPv4 or IPv6 literal,
// not a host name.
SocketAddress address(const char* text) {
    return *SocketAddress::fromLiteral(text);
}

// The reply a peer sends to `request`: type 0 (129 for ICMPv6), same
// identifier, sequence and payload, fresh checksum.
std::vector<std::uint8_t> replyTo(std::vector<std::uint8_t> request) {
    // Echo request 128 becomes reply 129; anything else, in practice the IPv4 request type 8,
    // becomes 0.
    request[0] = request[0] == 128 ? 129 : 0;
    // The checksum is defined over the message with its own field zero; summing with the request's
    // old value still in place would give a wrong result.
    request[2] = request[3] = 0;
    std::uint16_t sum = icmpChecksum(request);
    // High byte first, as on the wire: a sum of 0xABCD is stored as AB, CD.
    request[2] = static_cast<std::uint8_t>(sum >> 8);
    request[3] = static_cast<std::uint8_t>(sum);
    return request;
}

// `icmp` behind an IPv4 header from `source` with `optionWords` 4-byte words
// of options.
std::vector<std::uint8_t> withIpHeader(const std::vector<std::uint8_t>& icmp, const char* source,
                                       int optionWords = 0) {
    std::vector<std::uint8_t> packet(20 + 4 * optionWords, 0);
    // The high half is version 4, the low half the header length in 4-byte words: two option words
    // give 5 + 2 = 7, so 0x47 and a header of 28 bytes. Four bits hold at most 15, so optionWords
    // must not exceed 10.
    packet[0] = static_cast<std::uint8_t>(0x40 | (5 + optionWords));
    const std::size_t total = packet.size() + icmp.size();
    // The total length covers header and message, high byte first: 20 + 55 = 75 is stored as 0,
    // 75.
    packet[2] = static_cast<std::uint8_t>(total >> 8);
    packet[3] = static_cast<std::uint8_t>(total);
    packet[8] = 64;
    packet[9] = IPPROTO_ICMP;
    in_addr s{};
    ::inet_pton(AF_INET, source, &s);
    // inet_pton already yields network byte order, so the four bytes are copied unchanged to the
    // source field at offset 12. The destination and the header checksum stay zero.
    std::memcpy(&packet[12], &s, 4);
    packet.insert(packet.end(), icmp.begin(), icmp.end());
    return packet;
}

TEST(IcmpEchoTest, RequestCarriesIdentityPayloadAndChecksum) {
    std::vector<std::uint8_t> r = IcmpEcho::buildRequest({0x1234, 0xABCD});
    // Eight bytes of ICMP header, then 11 + 10 + 26 = 47 bytes of payload. ASSERT stops here on a
    // wrong size, before the indexing below could run past the end.
    ASSERT_EQ(r.size(), 8u + 47u);
    EXPECT_EQ(r[0], 8);
    EXPECT_EQ(r[1], 0);
    // Identifier and sequence travel high byte first, whatever the byte order of the machine.
    EXPECT_EQ(r[4], 0x12);
    EXPECT_EQ(r[5], 0x34);
    EXPECT_EQ(r[6], 0xAB);
    EXPECT_EQ(r[7], 0xCD);
    EXPECT_EQ(std::string(r.begin() + 8, r.end()), "Vornelstead0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    // A packet with its checksum in place sums to zero.
    EXPECT_EQ(icmpChecksum(r), 0);
}

TEST(IcmpEchoTest, Icmpv6RequestLeavesTheChecksumToTheKernel) {
    std::vector<std::uint8_t> r = IcmpEcho::buildRequest({0x1234, 0xABCD}, AF_INET6);
    ASSERT_EQ(r.size(), 8u + 47u);
    EXPECT_EQ(r[0], 128);
    EXPECT_EQ(r[1], 0);
    // An ICMPv6 checksum also covers the IP source and destination addresses, which the message
    // itself does not hold, so the field stays zero for the kernel to fill in.
    EXPECT_EQ(r[2], 0);
    EXPECT_EQ(r[3], 0);
    EXPECT_EQ(r[5], 0x34);
    EXPECT_EQ(r[7], 0xCD);
    EXPECT_EQ(std::string(r.begin() + 8, r.end()), "Vornelstead0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ");
}

// A raw ICMPv6 socket hands over no IP header: the source is the one the
// socket reports.
TEST(IcmpEchoTest, OnlyTheIcmpv6ReplyToThisRequestMatches) {
    using Kind = IcmpEcho::SocketKind;
    const IcmpEcho::Id id{0x1234, 0x0042};
    const SocketAddress target = address("2001:db8::7");
    const std::vector<std::uint8_t> reply = replyTo(IcmpEcho::buildRequest(id, AF_INET6));
    // Works on a copy, so the rows stay independent, and leaves the checksum as it was. The
    // datagram row with a rewritten identifier must still match, so a datagram match cannot depend
    // on that checksum.
    auto changed = [&](std::size_t offset, std::uint8_t value) {
        std::vector<std::uint8_t> r = reply;
        r[offset] = value;
        return r;
    };
    const struct {
        const char* name;
        Kind kind;
        std::vector<std::uint8_t> packet;
        const char* from;
        bool matches;
    } cases[] = {
        {"raw: own reply", Kind::Raw, reply, "2001:db8::7", true},
        {"raw: from another host", Kind::Raw, reply, "2001:db8::8", false},
        {"raw: from the IPv4 host of the same bytes", Kind::Raw, reply, "127.0.0.7", false},
        {"raw: the request itself", Kind::Raw, IcmpEcho::buildRequest(id, AF_INET6), "2001:db8::7", false},
        {"raw: an IPv4 echo reply type", Kind::Raw, changed(0, 0), "2001:db8::7", false},
        {"raw: other identifier", Kind::Raw, changed(5, 0x35), "2001:db8::7", false},
        {"raw: other sequence", Kind::Raw, changed(7, 0x43), "2001:db8::7", false},
        {"raw: other payload", Kind::Raw, changed(20, 'x'), "2001:db8::7", false},
        {"datagram: own reply", Kind::Datagram, reply, "2001:db8::7", true},
        {"datagram: identifier rewritten by the kernel", Kind::Datagram, changed(5, 0x99), "2001:db8::7",
         true},
        {"datagram: other sequence", Kind::Datagram, changed(6, 0x01), "2001:db8::7", false},
    };
    for (const auto& c : cases) {
        // Names the row in a failure message; EXPECT lets the remaining rows run after one fails.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IcmpEcho::isReplyTo(c.packet, c.kind, address(c.from), target, id), c.matches);
    }
}

// Raw packets carry an IPv4 header here and datagram packets do not. In the row where the header
// source differs, the reported sender is the target, so only the address inside the header can
// rule the packet out.
TEST(IcmpEchoTest, OnlyTheReplyToThisRequestMatches) {
    using Kind = IcmpEcho::SocketKind;
    const IcmpEcho::Id id{0x1234, 0x0042};
    const SocketAddress target = address("127.0.0.7");
    const std::vector<std::uint8_t> reply = replyTo(IcmpEcho::buildRequest(id));
    // Offsets count from the ICMP header, before any IP header is added: 5 and 7 are the low bytes
    // of identifier and sequence, and 54 = 8 + 47 - 1 is the last payload byte, where Z becomes z.
    auto changed = [&](std::size_t offset, std::uint8_t value) {
        std::vector<std::uint8_t> r = reply;
        r[offset] = value;
        return r;
    };
    std::vector<std::uint8_t> longer = reply;
    longer.push_back('!');
    // What remains is a correct prefix of the reply, so comparing only the bytes received would
    // accept it; the length has to agree too.
    std::vector<std::uint8_t> shorter(reply.begin(), reply.end() - 1);

    const struct {
        const char* name;
        Kind kind;
        std::vector<std::uint8_t> packet;
        const char* from;
        bool matches;
    } cases[] = {
        {"raw: own reply", Kind::Raw, withIpHeader(reply, "127.0.0.7"), "127.0.0.7", true},
        {"raw: own reply behind IP options", Kind::Raw, withIpHeader(reply, "127.0.0.7", 2), "127.0.0.7",
         true},
        {"raw: reply from another host", Kind::Raw, withIpHeader(reply, "127.0.0.8"), "127.0.0.8", false},
        {"raw: header source differs", Kind::Raw, withIpHeader(reply, "127.0.0.8"), "127.0.0.7", false},
        {"raw: the request itself", Kind::Raw, withIpHeader(IcmpEcho::buildRequest(id), "127.0.0.7"),
         "127.0.0.7", false},
        {"raw: other identifier", Kind::Raw, withIpHeader(changed(5, 0x35), "127.0.0.7"), "127.0.0.7", false},
        {"raw: other sequence", Kind::Raw, withIpHeader(changed(7, 0x43), "127.0.0.7"), "127.0.0.7", false},
        {"raw: other payload", Kind::Raw, withIpHeader(changed(20, 'x'), "127.0.0.7"), "127.0.0.7", false},
        {"raw: nonzero code", Kind::Raw, withIpHeader(changed(1, 1), "127.0.0.7"), "127.0.0.7", false},
        {"raw: one byte longer", Kind::Raw, withIpHeader(longer, "127.0.0.7"), "127.0.0.7", false},
        {"raw: one byte shorter", Kind::Raw, withIpHeader(shorter, "127.0.0.7"), "127.0.0.7", false},
        {"raw: IP header only", Kind::Raw, withIpHeader({}, "127.0.0.7"), "127.0.0.7", false},
        {"raw: empty", Kind::Raw, {}, "127.0.0.7", false},
        {"datagram: own reply", Kind::Datagram, reply, "127.0.0.7", true},
        {"datagram: identifier rewritten by the kernel", Kind::Datagram, changed(5, 0x99), "127.0.0.7", true},
        {"datagram: other sequence", Kind::Datagram, changed(6, 0x01), "127.0.0.7", false},
        {"datagram: from another host", Kind::Datagram, reply, "127.0.0.8", false},
        {"datagram: other payload", Kind::Datagram, changed(54, 'z'), "127.0.0.7", false},
        {"datagram: one byte shorter", Kind::Datagram, shorter, "127.0.0.7", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IcmpEcho::isReplyTo(c.packet, c.kind, address(c.from), target, id), c.matches);
    }
}

TEST(IcmpEchoTest, EveryRequestHasItsOwnIdentity) {
    constexpr int kThreads = 16;
    constexpr int kPerThread = 2000;
    std::mutex mutex;
    std::set<std::pair<std::uint16_t, std::uint16_t>> seen;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            // Collected per thread without the lock, so that the calls to nextId overlap as much
            // as possible instead of being serialised by the test's mutex.
            std::vector<std::pair<std::uint16_t, std::uint16_t>> mine;
            for (int i = 0; i < kPerThread; ++i) {
                IcmpEcho::Id id = IcmpEcho::nextId();
                mine.emplace_back(id.identifier, id.sequence);
            }
            std::lock_guard lock(mutex);
            seen.insert(mine.begin(), mine.end());
        });
    }
    // All threads must have ended before seen is read without the lock, and destroying a thread
    // that was not joined would terminate the process.
    for (std::thread& t : threads) {
        t.join();
    }
    // The set drops duplicates, so a single repeated pair among the 16 * 2000 = 32000 drawn leaves
    // it smaller.
    EXPECT_EQ(seen.size(), static_cast<std::size_t>(kThreads * kPerThread));
}

} // namespace
