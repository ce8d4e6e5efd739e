/*
 * Checks how Protocol and Service are turned into text or JSON and read back. The read tests run
 * tables of JSON texts through fromJson and compare either the resulting Service or the type and
 * message of the exception. Together they fix the order of the checks and the loose number
 * conversion: the port is cut to 16 bits first and judged afterwards.
 */
#include "model/Service.h"

#include <gtest/gtest.h>

#include <stdexcept>

using nlohmann::json;

TEST(ProtocolText, RoundTripsEveryProtocolAndRejectsOthers) {
    const struct {
        Protocol protocol;
        const char* text;
    } cases[] = {{Protocol::ICMP, "ICMP"},
                 {Protocol::TCP, "TCP"},
                 {Protocol::UDP, "UDP"},
                 {Protocol::HTTP, "HTTP"},
                 {Protocol::HTTPS, "HTTPS"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(protocolToString(c.protocol), c.text);
        EXPECT_EQ(protocolFromString(c.text), c.protocol);
    }
    // A value outside the enumerators gives a text rather than an exception, but that text cannot
    // be read back, as the list below shows.
    EXPECT_EQ(protocolToString(static_cast<Protocol>(7)), "Unknown");
    // Matching is exact: case counts, and spaces are not trimmed.
    for (const char* bad : {"tcp", " TCP", "TCP ", "", "Unknown"}) {
        SCOPED_TRACE(bad);
        try {
            protocolFromString(bad);
            FAIL() << "accepted";
        } catch (const std::invalid_argument& e) {
            EXPECT_EQ(std::string(e.what()), std::string("Invalid protocol string: ") + bad);
        }
    }
}

TEST(ServiceJson, ReadsValidObjects) {
    // Numbers are converted without a range check: port 65558 becomes 65558 - 65536 = 22, 80.9
    // becomes 80 and true becomes 1. An expected status of -5 is kept as it is.
    const struct {
        const char* name;
        const char* text;
        Service expected;
    } cases[] = {
        {"defaults of the optional keys", R"({"name":"SSH","protocol":"TCP","port":22})",
         Service("SSH", Protocol::TCP, 22, false, 200)},
        {"port wraps to 16 bits", R"({"name":"SSH","protocol":"TCP","port":65558})",
         Service("SSH", Protocol::TCP, 22)},
        {"fraction dropped", R"({"name":"W","protocol":"HTTP","port":80.9})",
         Service("W", Protocol::HTTP, 80)},
        {"boolean port", R"({"name":"B","protocol":"UDP","port":true})", Service("B", Protocol::UDP, 1)},
        {"all keys",
         R"({"name":"Web","protocol":"HTTPS","port":443,"isDefault":true,"httpExpectedStatus":301})",
         Service("Web", Protocol::HTTPS, 443, true, 301)},
        {"ICMP with port 0", R"({"name":"Ping","protocol":"ICMP","port":0})",
         Service("Ping", Protocol::ICMP, 0)},
        {"status without range check",
         R"({"name":"W","protocol":"HTTP","port":8080,"httpExpectedStatus":-5})",
         Service("W", Protocol::HTTP, 8080, false, -5)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Service s;
        s.fromJson(json::parse(c.text));
        EXPECT_EQ(s, c.expected);
    }
}

// The four exception types do not derive from one another, so the handlers in the test below could
// stand in another order without changing which one is reached.
enum class ErrorKind { Runtime, InvalidArgument, JsonOutOfRange, JsonType };

TEST(ServiceJson, RejectsInvalidObjectsWithTheirMessage) {
    // The first row is wrong in both name and protocol and shows that the name is checked first.
    // Port 65536 wraps to 0, which is why its message speaks of port 0.
    const struct {
        const char* text;
        ErrorKind kind;
        const char* message; // nullptr: the library's own message
    } cases[] = {
        {R"({"name":"","protocol":"nope","port":1})", ErrorKind::Runtime, "Service has an empty name."},
        {R"({"name":"x","protocol":"tcp","port":1})", ErrorKind::InvalidArgument,
         "Invalid protocol string: tcp"},
        {R"({"name":"Echo","protocol":"ICMP","port":7})", ErrorKind::Runtime,
         "ICMP service 'Echo' must have port 0."},
        {R"({"name":"T","protocol":"TCP","port":0})", ErrorKind::Runtime, "Service 'T' has invalid port 0."},
        {R"({"name":"T","protocol":"TCP","port":65536})", ErrorKind::Runtime,
         "Service 'T' has invalid port 0."},
        {R"({"protocol":"TCP","port":1})", ErrorKind::JsonOutOfRange, nullptr},
        {R"({"name":5,"protocol":"TCP","port":1})", ErrorKind::JsonType, nullptr},
        {R"({"name":"T","protocol":"TCP"})", ErrorKind::JsonOutOfRange, nullptr},
        {R"({"name":"T","protocol":"TCP","port":"22"})", ErrorKind::JsonType, nullptr},
        {R"({"name":"T","protocol":"TCP","port":22,"isDefault":"yes"})", ErrorKind::JsonType, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Service s;
        try {
            s.fromJson(json::parse(c.text));
            ADD_FAILURE() << "accepted";
        } catch (const nlohmann::json::out_of_range&) {
            // The library's error for a required key that is absent, here the name or the port.
            EXPECT_EQ(c.kind, ErrorKind::JsonOutOfRange);
        } catch (const nlohmann::json::type_error&) {
            // The key is there but holds another JSON type, such as the port as "22".
            EXPECT_EQ(c.kind, ErrorKind::JsonType);
        } catch (const std::invalid_argument& e) {
            EXPECT_EQ(c.kind, ErrorKind::InvalidArgument);
            EXPECT_STREQ(e.what(), c.message);
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(c.kind, ErrorKind::Runtime);
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

TEST(ServiceJson, WritesAllKeysInKeyOrderAndRoundTrips) {
    const Service s("DNS", Protocol::UDP, 53, true, 204);
    // The library keeps object keys sorted, so the output does not follow the order of the
    // constructor's arguments.
    const json j = s.toJson();
    EXPECT_EQ(j.dump(),
              R"({"httpExpectedStatus":204,"isDefault":true,"name":"DNS","port":53,"protocol":"UDP"})");
    Service back;
    back.fromJson(j);
    EXPECT_EQ(back, s);
}
