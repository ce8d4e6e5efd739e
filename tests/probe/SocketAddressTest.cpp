/*
 * Checks the text side of addressing, without any network traffic: which strings are address
 * literals, when two addresses are the same host, how a host appears in a web request, and which
 * names are fit for lookup. The tests are independent tables of input and expected result.
 */
#include "probe/SocketAddress.h"
#include "probe/Resolver.h"
#include "probe/WebResponse.h"

#include <gtest/gtest.h>

namespace {

// Brackets are accepted only as a pair around an IPv6 address. The canonical text is lower case
// and shortened, so "2001:DB8:0::1" becomes "2001:db8::1", and a zone such as %lo is accepted but
// left out of the text.
TEST(SocketAddressTest, LiteralsOfBothFamiliesAndNothingElse) {
    const struct {
        const char* text;
        int family; // AF_UNSPEC: not a literal
        const char* canonical;
    } cases[] = {
        {"192.0.2.1", AF_INET, "192.0.2.1"},
        {"::1", AF_INET6, "::1"},
        {"2001:DB8:0::1", AF_INET6, "2001:db8::1"},
        {"[2001:db8::1]", AF_INET6, "2001:db8::1"},
        {"fe80::1%lo", AF_INET6, "fe80::1"},
        {"[192.0.2.1]", AF_UNSPEC, ""},
        {"localhost", AF_UNSPEC, ""},
        {"2001:db8::1]", AF_UNSPEC, ""},
        {"[]", AF_UNSPEC, ""},
        {"", AF_UNSPEC, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<SocketAddress> a = SocketAddress::fromLiteral(c.text);
        // Must be an ASSERT on both outcomes: a mismatch ends the test before the checks on the
        // value.
        ASSERT_EQ(a.has_value(), c.family != AF_UNSPEC);
        if (a) {
            EXPECT_EQ(a->family(), c.family);
            EXPECT_EQ(a->text(), c.canonical);
        }
    }
}

TEST(SocketAddressTest, SameHostIgnoresThePortAndTellsFamiliesApart) {
    const SocketAddress v6 = *SocketAddress::fromLiteral("2001:db8::1");
    EXPECT_TRUE(v6.sameHost(v6.withPort(443)));
    EXPECT_FALSE(v6.sameHost(*SocketAddress::fromLiteral("2001:db8::2")));
    // Both addresses end in the byte 1 with zeros before it, so only the family tells them apart.
    EXPECT_FALSE(SocketAddress::fromLiteral("0.0.0.1")->sameHost(*SocketAddress::fromLiteral("::1")));
}

// A name or an IPv4 address stays bare even on port 8080 or 8443. IPv6 is bracketed once, also
// when it came in brackets, loses its zone, and gets the port only if it differs from the default.
TEST(WebHostTest, Ipv6AddressesAreBracketedWithTheirPort) {
    const struct {
        const char* host;
        std::uint16_t port;
        std::uint16_t defaultPort;
        const char* header;
    } cases[] = {
        {"example.test", 8080, 80, "example.test"},       {"192.0.2.1", 8443, 443, "192.0.2.1"},
        {"2001:db8::1", 8443, 443, "[2001:db8::1]:8443"}, {"2001:db8::1", 443, 443, "[2001:db8::1]"},
        {"[2001:db8::1]", 80, 80, "[2001:db8::1]"},       {"fe80::1%lo", 8080, 80, "[fe80::1]:8080"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.host);
        EXPECT_EQ(webHost(c.host, c.port, c.defaultPort), c.header);
    }
}

TEST(HostNameFormTest, OnlyWellFormedNamesAreLookedUp) {
    // A label may have 63 characters at most: this one just fits, and the row that adds another
    // "a" makes 64 and fails. One trailing dot is fine, but empty labels are not.
    const std::string label63(63, 'a');
    const struct {
        std::string name;
        bool wellFormed;
    } cases[] = {
        {"example.test", true},
        {"example.test.", true},
        {"localhost", true},
        {label63 + ".test", true},
        {label63 + "a.test", false},
        {"no..such..host", false},
        {".test", false},
        {"", false},
        {".", false},
        {std::string(254, 'a'), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(isWellFormedHostName(c.name), c.wellFormed);
    }
}

} // namespace
