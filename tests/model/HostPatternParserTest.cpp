/*
 * Checks how typed host specs expand into a flat list of names and addresses, and how bad ones are
 * refused. parseText splits a text at line ends, blanks, commas and semicolons and skips comments,
 * while parseSpecs takes a list in which each string is exactly one spec. Both give the hosts in
 * the order first met, and a Failure carries the line, or the position in that list, along with a
 * message. The tests reach parseText mostly through two helpers, one for the hosts and one for the
 * failure. Blocks, ranges and their sum share a limit of 65536 hosts.
 */
#include "model/HostPatternParser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Hosts = std::vector<std::string>;

// Drops the count of repeats. A Failure is left to escape, which makes the calling test fail.
Hosts hostsOf(const std::string& text) {
    return HostPatternParser::parseText(text).hosts;
}

// The message of the failure `text` raises, and its line.
std::pair<std::size_t, std::string> failureOf(const std::string& text) {
    try {
        HostPatternParser::parseText(text);
    } catch (const HostPatternParser::Failure& e) {
        return {e.line(), e.what()};
    }
    ADD_FAILURE() << "no failure for " << text;
    return {0, {}};
}

} // namespace

TEST(HostPatternParser, ExpandsEachForm) {
    const struct {
        const char* name;
        const char* text;
        Hosts hosts;
    } cases[] = {
        {"a name", "printer-3.example.org", {"printer-3.example.org"}},
        {"a name with a final dot", "db1.example.", {"db1.example."}},
        {"an IPv4 address", "192.0.2.7", {"192.0.2.7"}},
        {"an IPv6 address, made canonical", "2001:DB8:0::7", {"2001:db8::7"}},
        {"a bracketed IPv6 address", "[2001:db8::7]", {"2001:db8::7"}},
        {"a /30 without network and broadcast", "192.0.2.4/30", {"192.0.2.5", "192.0.2.6"}},
        {"a /31 whole", "192.0.2.4/31", {"192.0.2.4", "192.0.2.5"}},
        {"a /32", "192.0.2.9/32", {"192.0.2.9"}},
        {"a block given with host bits", "192.0.2.77/30", {"192.0.2.77", "192.0.2.78"}},
        {"an IPv6 block", "2001:db8::/126", {"2001:db8::", "2001:db8::1", "2001:db8::2", "2001:db8::3"}},
        {"a full range", "10.0.0.10-10.0.0.12", {"10.0.0.10", "10.0.0.11", "10.0.0.12"}},
        {"a last-number range", "10.0.0.10-12", {"10.0.0.10", "10.0.0.11", "10.0.0.12"}},
        {"a range over a byte boundary", "10.0.0.255-10.0.1.1", {"10.0.0.255", "10.0.1.0", "10.0.1.1"}},
        {"a one-address range", "10.0.0.5-5", {"10.0.0.5"}},
        {"an IPv6 range",
         "2001:db8::fe-2001:db8::101",
         {"2001:db8::fe", "2001:db8::ff", "2001:db8::100", "2001:db8::101"}},
        {"several a line, commas and tabs",
         "a.example, b.example\t10.0.0.1 ; c",
         {"a.example", "b.example", "10.0.0.1", "c"}},
        {"blank lines and comments skipped", "\n# printers\nlp1  # the first\n\r\n  lp2\n", {"lp1", "lp2"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(hostsOf(c.text), c.hosts);
    }
}

TEST(HostPatternParser, CountsEachRepeatOnceAndKeepsTheFirst) {
    const HostPatternParser::Expansion e = HostPatternParser::parseText(
        "10.0.0.1-3\n10.0.0.2\nweb\n10.0.0.0/30\nweb\n2001:db8::1 2001:DB8::0:1");
    EXPECT_EQ(e.hosts, (Hosts{"10.0.0.1", "10.0.0.2", "10.0.0.3", "web", "2001:db8::1"}));
    // 10.0.0.2 twice more (line 2 and the block), 10.0.0.1 in the block, web, the IPv6 address.
    EXPECT_EQ(e.repeated, 5u);
}

TEST(HostPatternParser, TakesBlocksUpToTheLimitAndRefusesWiderOnes) {
    EXPECT_EQ(hostsOf("10.1.0.0/16").size(), 65534u);
    EXPECT_EQ(hostsOf("2001:db8::/112").size(), 65536u);
    EXPECT_EQ(hostsOf("10.0.0.0-10.0.255.255").size(), 65536u);
    const auto [line, message] = failureOf("web\n10.0.0.0/15");
    EXPECT_EQ(line, 2u);
    EXPECT_EQ(message, "Line 2: \"10.0.0.0/15\" is wider than /16: at most 65536 hosts are added at once.");
    EXPECT_EQ(failureOf("2001:db8::/111").second,
              "Line 1: \"2001:db8::/111\" is wider than /112: at most 65536 hosts are added at once.");
    EXPECT_EQ(failureOf("::/0").first, 1u);
    EXPECT_EQ(
        failureOf("10.0.0.0-10.1.0.0").second,
        "Line 1: \"10.0.0.0-10.1.0.0\" holds more than 65536 addresses, the most that are added at once.");
}

// Each block is small enough alone, but 65534 + 254 = 65788 passes the limit. The failure names
// the spec that went over, not the first one.
TEST(HostPatternParser, RefusesMoreThanTheLimitInAll) {
    const auto [line, message] = failureOf("10.1.0.0/16\n10.2.0.0/24\n");
    EXPECT_EQ(line, 2u);
    EXPECT_EQ(message, "Line 2: \"10.2.0.0/24\" brings the hosts to more than 65536, the most that are "
                       "added at once.");
}

// A blank separates specs, so of "bad name!" only "name!" is at fault. A prefix length with a
// leading zero is refused like one out of range, and a range may not run backwards or change
// address family.
TEST(HostPatternParser, NamesTheLineAndTheReasonOfAMalformedSpec) {
    const struct {
        const char* text;
        std::size_t line;
        const char* message;
    } cases[] = {
        {"ok\n10.0.0.300", 2,
         "Line 2: \"10.0.0.300\" is neither a host name nor an IPv4 or IPv6 address, block or range."},
        {"bad name!", 1,
         "Line 1: \"name!\" is neither a host name nor an IPv4 or IPv6 address, block or range."},
        {"-web", 1, "Line 1: \"-web\" is neither a host name nor an IPv4 or IPv6 address, block or range."},
        {"10.0.0.0/33", 1, "Line 1: \"10.0.0.0/33\" has no prefix length from 0 to 32 after '/'."},
        {"10.0.0.0/", 1, "Line 1: \"10.0.0.0/\" has no prefix length from 0 to 32 after '/'."},
        {"10.0.0.0/024", 1, "Line 1: \"10.0.0.0/024\" has no prefix length from 0 to 32 after '/'."},
        {"web/24", 1,
         "Line 1: \"web/24\" is not a block: the part before '/' is not an IPv4 or IPv6 address."},
        {"10.0.0.50-10", 1, "Line 1: \"10.0.0.50-10\" is not a range: it ends before it starts."},
        {"10.0.0.1-256", 1,
         "Line 1: \"10.0.0.1-256\" is not a range: after '-' comes neither an address nor a last number from "
         "0 to "
         "255."},
        {"10.0.0.1-2001:db8::1", 1,
         "Line 1: \"10.0.0.1-2001:db8::1\" is not a range: it starts and ends in different address "
         "families."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto [line, message] = failureOf(c.text);
        EXPECT_EQ(line, c.line);
        EXPECT_EQ(message, c.message);
    }
}

// With no spec at all there is no line to blame, so the line is 0, whether the text is empty,
// blank or only comments.
TEST(HostPatternParser, EmptyInputFailsWithoutALine) {
    for (const char* text : {"", "\n\n", "  # only a comment\n"}) {
        SCOPED_TRACE(text);
        const auto [line, message] = failureOf(text);
        EXPECT_EQ(line, 0u);
        EXPECT_NE(message.find("No host given"), std::string::npos);
    }
}

// Blanks around an argument are trimmed, but one inside is an error, because arguments are not
// split any further. For these, line() gives the position counted from 1.
TEST(HostPatternParser, ArgumentsAreOneSpecEachAndAnEmptyOneIsNamed) {
    EXPECT_EQ(HostPatternParser::parseSpecs({"web", " 10.0.0.1-2 "}).hosts,
              (Hosts{"web", "10.0.0.1", "10.0.0.2"}));
    try {
        HostPatternParser::parseSpecs({"web", "  "});
        ADD_FAILURE() << "an empty spec was taken";
    } catch (const HostPatternParser::Failure& e) {
        EXPECT_EQ(e.line(), 2u);
        EXPECT_STREQ(e.what(), "Host 2 is empty.");
    }
    EXPECT_THROW(HostPatternParser::parseSpecs({"a b"}), HostPatternParser::Failure);
}

// A name may start with a digit, but four plain numbers are taken for an address. A label is at
// most 63 bytes long, must not be empty and must not end in a hyphen.
TEST(HostPatternParser, TellsNamesFromMistypedAddresses) {
    EXPECT_TRUE(HostPatternParser::isHostName("a"));
    EXPECT_TRUE(HostPatternParser::isHostName("_ldap._tcp.example"));
    EXPECT_TRUE(HostPatternParser::isHostName("1host.example"));
    EXPECT_FALSE(HostPatternParser::isHostName("10.0.0.1"));
    EXPECT_FALSE(HostPatternParser::isHostName("a..b"));
    EXPECT_FALSE(HostPatternParser::isHostName("web-"));
    EXPECT_FALSE(HostPatternParser::isHostName(std::string(64, 'a')));
    EXPECT_TRUE(HostPatternParser::isHostName(std::string(63, 'a')));
    EXPECT_EQ(HostPatternParser::canonicalAddress("[::FFFF:192.0.2.1]"), "::ffff:192.0.2.1");
    // An empty string is the answer for text that is no address.
    EXPECT_EQ(HostPatternParser::canonicalAddress("web"), "");
}
