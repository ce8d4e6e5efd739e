/*
 * Checks the datagrams of payloadForPort() against byte tables, and the service list against a
 * fixed copy. Each table is a Layout of consecutive rows, which expectLayout() walks while
 * comparing fixed bytes and skipping random ones. What the skipped bytes must satisfy is tested
 * separately: the SPI is odd, SPI and nonce change between calls, and threads start with different
 * values.
 */
#include "probe/UdpPayloadStrategy.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>
#include <thread>

namespace {

// One row of a datagram layout: its offset, its bytes in hex ("??" for a
// random byte) and what it is.
struct Field {
    std::size_t offset;
    std::string hex;
    const char* name;
};

// The size is stated apart from the rows, so expectLayout() can notice a row missing at the end.
struct Layout {
    std::vector<Field> fields;
    std::size_t size;
};

// repeat("00", 3) gives "00 00 00 "; the trailing space is harmless because parseHex() splits on
// whitespace.
std::string repeat(const std::string& byte, int count) {
    std::string s;
    for (int i = 0; i < count; ++i) {
        s += byte + " ";
    }
    return s;
}

// Parses "30 26 ??" into bytes; -1 marks a random byte.
std::vector<int> parseHex(const std::string& hex) {
    std::istringstream in(hex);
    std::vector<int> bytes;
    std::string token;
    while (in >> token) {
        // Tokens are read in base 16, so "e8" gives 232. No byte can be mistaken for the -1
        // marker.
        bytes.push_back(token == "??" ? -1 : std::stoi(token, nullptr, 16));
    }
    return bytes;
}

// Checks that the rows tile the datagram without gap or overlap and that
// every fixed byte matches.
void expectLayout(const std::vector<std::uint8_t>& datagram, const Layout& layout, std::size_t base = 0) {
    // base is the number of bytes before the layout: with the 4-byte marker, 4 + 232 = 236. A
    // wrong size returns here, before any byte is indexed.
    ASSERT_EQ(datagram.size(), base + layout.size);
    std::size_t next = 0;
    for (const Field& f : layout.fields) {
        SCOPED_TRACE(std::string(f.name) + " at offset " + std::to_string(f.offset));
        // next is where the previous row ended. In kDns the flags at offset 2 take two bytes, so
        // the question count must start at 4.
        EXPECT_EQ(f.offset, next) << "rows must follow each other";
        std::vector<int> expected = parseHex(f.hex);
        for (std::size_t i = 0; i < expected.size(); ++i) {
            if (expected[i] >= 0) {
                EXPECT_EQ(datagram[base + f.offset + i], expected[i]) << "byte " << f.offset + i;
            }
        }
        next = f.offset + expected.size();
    }
    // The last row must end at the stated size: in kDns, 15 + 2 = 17.
    EXPECT_EQ(next, layout.size);
}

// Twelve header bytes, then a five-byte question for the root name.
const Layout kDns{{
                      {0, "00 01", "identifier 1"},
                      {2, "01 00", "flags: recursion desired"},
                      {4, "00 01", "question count"},
                      {6, "00 00", "answer count"},
                      {8, "00 00", "authority count"},
                      {10, "00 00", "additional count"},
                      {12, "00", "root name"},
                      {13, "00 01", "type A"},
                      {15, "00 01", "class IN"},
                  },
                  17};

// 0x1b is 00 011 011 in binary: leap indicator 0, version 3, mode 3 (client). One byte plus 47
// zeros makes 48.
const Layout kNtp{{{0, "1b", "LI 0, version 3, mode client"}, {1, repeat("00", 47), "zeros"}}, 48};

// The BER lengths are nested, and each must reach the end at 40: 0x26 is 38 bytes from offset 2,
// 0x19 is 25 from 15, 0x0e is 14 from 26 and 0x0c is 12 from 28. Changing the length of an inner
// value means changing each length around it.
const Layout kSnmp{{
                       {0, "30 26", "message SEQUENCE"},
                       {2, "02 01 00", "version SNMPv1"},
                       {5, "04 06", "community OCTET STRING"},
                       {7, "70 75 62 6c 69 63", "community \"public\""},
                       {13, "a0 19", "GetRequest PDU"},
                       {15, "02 01 01", "request identifier"},
                       {18, "02 01 00", "error status"},
                       {21, "02 01 00", "error index"},
                       {24, "30 0e", "variable bindings"},
                       {26, "30 0c", "binding"},
                       {28, "06 08 2b 06 01 02 01 01 01 00", "sysDescr.0"},
                       {38, "05 00", "NULL"},
                   },
                   40};

// The opcode sits in the upper five bits and the key id in the lower three: 7 << 3 | 0 is 0x38.
// The rows add up to 1 + 8 + 1 + 4 = 14.
const Layout kOpenVpn{{
                          {0, "38", "opcode 7, key id 0"},
                          {1, "01 02 03 04 05 06 07 08", "session identifier"},
                          {9, "00", "acknowledgement count"},
                          {10, "00 00 00 01", "packet identifier"},
                      },
                      14};

// Each payload header names the type of the next payload and gives its own length, header
// included. SA is 0x30 = 48 bytes (28 to 76), KE is 0x88 = 136 (76 to 212) and Nonce is 0x14 = 20
// (212 to 232). Inside SA, the proposal's 0x2c = 44 is its 8 bytes plus transforms of 12, 8, 8 and
// 8. Resizing a part changes the lengths around it and the total at offset 24.
const Layout kIkeV2{{
                        {0, repeat("??", 8), "initiator SPI"},
                        {8, repeat("00", 8), "responder SPI"},
                        {16, "21", "next payload SA"},
                        {17, "20", "version 2.0"},
                        {18, "22", "IKE_SA_INIT"},
                        {19, "08", "flags: initiator"},
                        {20, "00 00 00 00", "message identifier"},
                        {24, "00 00 00 e8", "length 232"},
                        {28, "22 00 00 30", "SA payload"},
                        {32, "00 00 00 2c", "proposal"},
                        {36, "01 01 00 04", "proposal 1, IKE, 4 transforms"},
                        {40, "03 00 00 0c 01 00 00 0c", "AES-CBC"},
                        {48, "80 0e 00 80", "key length 128"},
                        {52, "03 00 00 08 02 00 00 02", "PRF HMAC-SHA1"},
                        {60, "03 00 00 08 03 00 00 02", "integrity HMAC-SHA1-96"},
                        {68, "00 00 00 08 04 00 00 02", "DH group 2"},
                        {76, "28 00 00 88", "KE payload"},
                        {80, "00 02 00 00", "group 2"},
                        {84, repeat("00", 128), "key exchange data"},
                        {212, "00 00 00 14", "Nonce payload"},
                        {216, repeat("??", 16), "nonce"},
                    },
                    232};

TEST(UdpPayloadStrategyTest, FixedDatagramsMatchTheirLayoutByteForByte) {
    const struct {
        std::uint16_t port;
        const Layout* layout;
    } cases[] = {{53, &kDns}, {123, &kNtp}, {161, &kSnmp}, {162, &kSnmp}, {1194, &kOpenVpn}};
    for (const auto& c : cases) {
        SCOPED_TRACE("port " + std::to_string(c.port));
        expectLayout(payloadForPort(c.port), *c.layout);
    }
}

TEST(UdpPayloadStrategyTest, SnmpTrapPortSendsTheSameDatagramAsSnmp) {
    EXPECT_EQ(payloadForPort(162), payloadForPort(161));
}

TEST(UdpPayloadStrategyTest, PortWithoutProtocolGetsOneZeroByte) {
    // Covers both ends of the port range and 54, the neighbour of a port that has a protocol.
    for (std::uint16_t port : {0, 1, 54, 9999, 65535}) {
        SCOPED_TRACE(port);
        EXPECT_EQ(payloadForPort(port), std::vector<std::uint8_t>{0x00});
    }
}

TEST(UdpPayloadStrategyTest, IkeV2DatagramHasItsLayout) {
    expectLayout(payloadForPort(500), kIkeV2);
}

TEST(UdpPayloadStrategyTest, NatTraversalDatagramIsMarkerThenIkeV2) {
    std::vector<std::uint8_t> d = payloadForPort(4500);
    ASSERT_EQ(d.size(), 236u);
    EXPECT_EQ(std::vector<std::uint8_t>(d.begin(), d.begin() + 4), std::vector<std::uint8_t>(4, 0x00));
    expectLayout(d, kIkeV2, 4);
    // The SPI follows the marker, so its first byte is d[4]. The layout marks that byte as random
    // and does not check its low bit.
    EXPECT_EQ(d[4] & 1, 1);
}

TEST(UdpPayloadStrategyTest, TwoIkeV2DatagramsDifferOnlyInSpiAndNonce) {
    for (std::uint16_t port : {500, 4500}) {
        SCOPED_TRACE(port);
        // The marker shifts everything by four: on port 4500 the SPI is bytes 4 to 11 and the
        // nonce starts at 220.
        const std::size_t base = port == 4500 ? 4 : 0;
        std::vector<std::uint8_t> a = payloadForPort(port);
        std::vector<std::uint8_t> b = payloadForPort(port);
        ASSERT_EQ(a.size(), b.size());
        bool spiDiffers = false;
        bool nonceDiffers = false;
        for (std::size_t i = 0; i < a.size(); ++i) {
            bool inSpi = i >= base && i < base + 8;
            // No upper bound is needed, because the nonce is the last field: 216 + 16 = 232.
            bool inNonce = i >= base + 216;
            if (inSpi) {
                spiDiffers |= a[i] != b[i];
            } else if (inNonce) {
                nonceDiffers |= a[i] != b[i];
            } else {
                EXPECT_EQ(a[i], b[i]) << "offset " << i;
            }
        }
        // 64 and 128 random bits: equal only with negligible probability.
        EXPECT_TRUE(spiDiffers);
        EXPECT_TRUE(nonceDiffers);
    }
}

TEST(UdpPayloadStrategyTest, InitiatorSpiIsAlwaysOdd) {
    // One datagram would pass half the time with an unforced low bit; 2000 in a row leave no room
    // for luck.
    for (int i = 0; i < 2000; ++i) {
        ASSERT_EQ(payloadForPort(500)[0] & 1, 1) << "datagram " << i;
    }
}

TEST(UdpPayloadStrategyTest, RandomBytesUseTheWholeByteRange) {
    // The top 8 bits of each output: over many nonce bytes every bit is seen
    // both set and clear, and the low bit of the SPI's first byte is forced.
    std::uint8_t seenSet = 0;
    std::uint8_t seenClear = 0;
    for (int i = 0; i < 64; ++i) {
        for (std::uint8_t byte : payloadForPort(500)) {
            seenSet |= byte;
            seenClear |= static_cast<std::uint8_t>(~byte);
        }
    }
    EXPECT_EQ(seenSet, 0xFF);
    EXPECT_EQ(seenClear, 0xFF);
}

TEST(UdpPayloadStrategyTest, WellKnownServicesInCatalogueOrder) {
    const std::vector<std::pair<std::uint16_t, std::string>> expected = {
        {53, "DNS"},          {123, "NTP"},      {161, "SNMP"},         {162, "SNMP Trap"},
        {500, "IKEv2/IPSec"}, {1194, "OpenVPN"}, {4500, "IKEv2 NAT-T"},
    };
    // Vectors compare element by element, so order counts as well as content.
    EXPECT_EQ(wellKnownUdpServices(), expected);
    // Equal addresses mean that both calls return a reference to the same object, not a list built
    // anew.
    EXPECT_EQ(&wellKnownUdpServices(), &wellKnownUdpServices());
}

TEST(UdpPayloadStrategyTest, EightThreadsBuildPayloadsAtOnce) {
    constexpr int kThreads = 8;
    constexpr int kRounds = 300;
    // Static, so the lambda uses it without a capture, and const, so the threads can read it
    // without a lock. Port 9 stands for the ports without a protocol, with their single byte.
    static const std::map<std::uint16_t, std::size_t> kSizes = {
        {53, 17}, {123, 48}, {161, 40}, {162, 40}, {500, 232}, {1194, 14}, {4500, 236}, {9, 1}};
    std::vector<std::vector<std::uint8_t>> firstSpi(kThreads);
    // Both vectors have their full size before a thread starts, and each thread writes only its
    // own element, so no lock is needed. Faults are counted there and reported after the join.
    std::vector<int> faults(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &firstSpi, &faults] {
            for (int r = 0; r < kRounds; ++r) {
                for (const auto& [port, expected] : kSizes) {
                    std::vector<std::uint8_t> d = payloadForPort(port);
                    // The size is compared first: the later conditions index d only when it has
                    // the expected length.
                    if (d.size() != expected || (port == 500 && (d[0] & 1) == 0) ||
                        (port == 4500 && (d[0] | d[1] | d[2] | d[3]) != 0)) {
                        ++faults[t];
                    }
                    // Only the first round is kept, as it shows where each thread's generator
                    // started.
                    if (port == 500 && r == 0) {
                        firstSpi[t].assign(d.begin(), d.begin() + 8);
                    }
                }
            }
        });
    }
    // The results may be read only after every thread has been joined.
    for (std::thread& t : threads) {
        t.join();
    }
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(faults[t], 0) << "thread " << t;
    }
    // Each thread seeds its own generator: their first SPIs all differ.
    EXPECT_EQ(std::set<std::vector<std::uint8_t>>(firstSpi.begin(), firstSpi.end()).size(),
              static_cast<std::size_t>(kThreads));
}

} // namespace
