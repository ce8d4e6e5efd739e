/*
 * Runs parseListenAddress over a table of texts and checks either the parsed address, port and
 * IPv6 flag, or the exception type and the words in its message.
 */
#include "metrics/ListenAddress.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

TEST(ListenAddressTest, ReadsAddressAndPortOrRefusesWithTheReason) {
    struct Case {
        const char* text;
        const char* address; // null: refused
        std::uint16_t port;
        bool ipv6;
        // Looked for as a part of the message, so a row holds a keyword and not the full text.
        // Accepted rows leave it empty, as it is not read for them.
        const char* reason;
    };
    const Case cases[] = {
        {"127.0.0.1:9947", "127.0.0.1", 9947, false, ""},
        {"0.0.0.0:80", "0.0.0.0", 80, false, ""},
        {"[::1]:9947", "::1", 9947, true, ""},
        {"127.0.0.1:0", "127.0.0.1", 0, false, ""},
        {"127.0.0.1:65535", "127.0.0.1", 65535, false, ""},
        {"127.0.0.1:65536", nullptr, 0, false, "port"},
        {"127.0.0.1", nullptr, 0, false, "no port"},
        {"127.0.0.1:", nullptr, 0, false, "port"},
        {"127.0.0.1:80x", nullptr, 0, false, "port"},
        {"127.0.0.1:-1", nullptr, 0, false, "port"},
        {"localhost:9947", nullptr, 0, false, "not an IPv4 address"},
        {"::1:9947", nullptr, 0, false, "not an IPv4 address"},
        {"[127.0.0.1]:9947", nullptr, 0, false, "not an IPv6 address"},
        {"256.0.0.1:9947", nullptr, 0, false, "not an IPv4 address"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        if (c.address == nullptr) {
            try {
                parseListenAddress(c.text);
                ADD_FAILURE() << "accepted";
            } catch (const std::invalid_argument& e) {
                EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
                // The message has to quote the whole input as well as give the reason.
                EXPECT_NE(std::string(e.what()).find(c.text), std::string::npos) << e.what();
            }
            continue;
        }
        const ListenAddress parsed = parseListenAddress(c.text);
        EXPECT_EQ(parsed.address, c.address);
        EXPECT_EQ(parsed.port, c.port);
        EXPECT_EQ(parsed.ipv6, c.ipv6);
        // Writing the value back has to restore the brackets that the address lacks: "[::1]:9947"
        // is held as "::1" and comes out as "[::1]:9947".
        EXPECT_EQ(parsed.text(), c.text);
    }
}

} // namespace
