/*
 * Tests the service record: the protocol names, its JSON form, its defaults and the bounds of its
 * settings. Most tests run a table of cases in a loop, with a SCOPED_TRACE that names the case in
 * a failure. Valid JSON is read into a fresh Service and compared as a whole, while invalid JSON
 * must end in a RecordError with exactly the expected text. The last test runs one table through
 * both serviceProblem and fromJson, so the check and the reader have to agree on limits and
 * wording.
 */
#include "model/Service.h"

#include "model/FieldLimits.h"
#include "model/RecordError.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

using nlohmann::json;

// Each name is checked in both directions, and reading is exact: another case or a blank on either
// side is refused, not repaired.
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
    // A value outside the enumerators gives a text instead of an exception. That text is also in
    // the list below, so it cannot be read back as a protocol.
    EXPECT_EQ(protocolToString(static_cast<Protocol>(7)), "Unknown");
    for (const char* bad : {"tcp", " TCP", "TCP ", "", "Unknown"}) {
        SCOPED_TRACE(bad);
        try {
            protocolFromString(bad);
            // FAIL returns from the test at once, while the ADD_FAILURE of the tables below
            // records the failure and goes on with the next case.
            FAIL() << "accepted";
        } catch (const std::invalid_argument& e) {
            EXPECT_EQ(std::string(e.what()), std::string("Invalid protocol string: ") + bad);
        }
    }
}

TEST(ServiceJson, ReadsValidObjects) {
    // The cases sit on the edges of what is accepted: ports 1 and 65535, a status of 599, a name
    // of exactly 1024 bytes. Port 80.0 passes because its value is whole, and port 0 passes for
    // ICMP, which has no port.
    const struct {
        const char* name;
        std::string text;
        // Built by the constructor. The first case spells out false and 200, which fixes what the
        // reader must fill in when those keys are missing.
        Service expected;
    } cases[] = {
        {"defaults of the optional keys", R"({"name":"SSH","protocol":"TCP","port":22})",
         Service("SSH", Protocol::TCP, 22, false, 200)},
        {"the lowest and the highest port", R"({"name":"A","protocol":"UDP","port":1})",
         Service("A", Protocol::UDP, 1)},
        {"the highest port", R"({"name":"Z","protocol":"TCP","port":65535})",
         Service("Z", Protocol::TCP, 65535)},
        {"a whole number written with a fraction", R"({"name":"W","protocol":"HTTP","port":80.0})",
         Service("W", Protocol::HTTP, 80)},
        {"a name of 1024 bytes", R"({"name":")" + std::string(1024, 'n') + R"(","protocol":"TCP","port":7})",
         Service(std::string(1024, 'n'), Protocol::TCP, 7)},
        {"all keys",
         R"({"name":"Web","protocol":"HTTPS","port":443,"isDefault":true,"httpExpectedStatus":301})",
         Service("Web", Protocol::HTTPS, 443, true, 301)},
        {"ICMP with port 0", R"({"name":"Ping","protocol":"ICMP","port":0})",
         Service("Ping", Protocol::ICMP, 0)},
        {"the lowest and highest statuses",
         R"({"name":"W","protocol":"HTTP","port":8080,"httpExpectedStatus":599})",
         Service("W", Protocol::HTTP, 8080, false, 599)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new object for each case, so that a value left by the case before cannot hide a key
        // the reader failed to set.
        Service s;
        s.fromJson(json::parse(c.text));
        EXPECT_EQ(s, c.expected);
    }
}

// The start of a message depends on how far the reader got: it quotes the name once there is one
// to quote, and says just "Service:" when the name is missing, empty or not a string, or when the
// record is no object.
TEST(ServiceJson, RejectsInvalidObjectsNamingTheServiceAndTheField) {
    const struct {
        // 65558 is 65536 + 22, so a reader that cut it to 16 bits before the range check would
        // take it for port 22. The huge values 1e300 and 18446744073709551615 do not fit a signed
        // 64-bit integer and get the "not a whole number" wording, as does 80.9; whole values that
        // fit, such as -1 or 70000, are "outside" the range.
        std::string text;
        // Quoted names are made printable: after a backslash, a control character below U+0080
        // appears as x and two hex digits, a higher one as u and four. A name that is too long is
        // cut to its first 64 bytes plus an ellipsis, which keeps the message short.
        std::string message;
    } cases[] = {
        // The name comes first: an empty one is named before a bad protocol.
        {R"({"name":"","protocol":"nope","port":1})", "Service: the name is empty."},
        {R"({"name":"x","protocol":"tcp","port":1})",
         "Service \"x\": the protocol \"tcp\" is none of ICMP, TCP, UDP, HTTP and HTTPS."},
        {R"({"name":"Echo","protocol":"ICMP","port":7})",
         "Service \"Echo\": an ICMP service has no port, so its port must be 0, not 7."},
        {R"({"name":"T","protocol":"TCP","port":0})", "Service \"T\": port 0 is outside 1 to 65535."},
        // Out of range is refused, never wrapped to 16 bits or clamped.
        {R"({"name":"T","protocol":"TCP","port":65536})", "Service \"T\": port 65536 is outside 1 to 65535."},
        {R"({"name":"T","protocol":"TCP","port":70000})", "Service \"T\": port 70000 is outside 1 to 65535."},
        {R"({"name":"T","protocol":"TCP","port":65558})", "Service \"T\": port 65558 is outside 1 to 65535."},
        {R"({"name":"T","protocol":"UDP","port":-1})", "Service \"T\": port -1 is outside 1 to 65535."},
        {R"({"name":"T","protocol":"UDP","port":1e300})",
         "Service \"T\": port 1e+300 is not a whole number from 1 to 65535."},
        {R"({"name":"T","protocol":"UDP","port":18446744073709551615})",
         "Service \"T\": port 18446744073709551615 is not a whole number from 1 to 65535."},
        {R"({"name":"W","protocol":"HTTP","port":80.9})",
         "Service \"W\": port 80.9 is not a whole number from 1 to 65535."},
        {R"({"name":"B","protocol":"UDP","port":true})",
         "Service \"B\": \"port\" must be a number, not true or false."},
        {R"({"name":"T","protocol":"TCP","port":"22"})",
         "Service \"T\": \"port\" must be a number, not a string."},
        {R"({"protocol":"TCP","port":1})", "Service: the member \"name\" is missing."},
        {R"({"name":5,"protocol":"TCP","port":1})", "Service: \"name\" must be a string, not a number."},
        {R"({"name":"T","protocol":"TCP"})", "Service \"T\": the member \"port\" is missing."},
        {R"({"name":"T","port":1})", "Service \"T\": the member \"protocol\" is missing."},
        {R"({"name":"T","protocol":"TCP","port":22,"isDefault":"yes"})",
         "Service \"T\": \"isDefault\" must be true or false, not a string."},
        {R"({"name":"W","protocol":"HTTP","port":8080,"httpExpectedStatus":-5})",
         "Service \"W\": expected HTTP status -5 is outside 100 to 599."},
        {R"({"name":"W","protocol":"HTTP","port":8080,"httpExpectedStatus":600})",
         "Service \"W\": expected HTTP status 600 is outside 100 to 599."},
        {R"([1, 2])", "Service: the record must be a JSON object, not an array."},
        // Control characters of every kind, and a name beyond 1 KB.
        {R"({"name":"\u001b[2J","protocol":"TCP","port":1})",
         "Service \"\\x1b[2J\": the name holds a control character (U+001B)."},
        {R"({"name":"a\u0000b","protocol":"TCP","port":1})",
         "Service \"a\\x00b\": the name holds a control character (U+0000)."},
        {R"({"name":"del\u007f","protocol":"TCP","port":1})",
         "Service \"del\\x7f\": the name holds a control character (U+007F)."},
        {R"({"name":"c1\u0085","protocol":"TCP","port":1})",
         "Service \"c1\\u0085\": the name holds a control character (U+0085)."},
        {R"({"name":"abc\u202Eexe.txt","protocol":"TCP","port":1})",
         "Service \"abc\\u202eexe.txt\": the name holds a control character (U+202E)."},
        {R"({"name":")" + std::string(1025, 'n') + R"(","protocol":"TCP","port":1})",
         "Service \"" + std::string(64, 'n') +
             "\xE2\x80\xA6\": the name is 1025 bytes long; at most 1024 are allowed."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 80));
        Service s;
        try {
            s.fromJson(json::parse(c.text));
            ADD_FAILURE() << "accepted";
        } catch (const RecordError& e) {
            EXPECT_EQ(e.what(), c.message);
        }
    }
}

// The object type of nlohmann::json sorts its keys, so the order here is alphabetical and not the
// order in which toJson sets them.
TEST(ServiceJson, WritesAllKeysInKeyOrderAndRoundTrips) {
    const Service s("DNS", Protocol::UDP, 53, true, 204);
    const json j = s.toJson();
    // dump without an indent writes no blanks or line breaks, so a key that is added, renamed or
    // given another default has to be changed here too.
    EXPECT_EQ(j.dump(),
              R"({"certificateWarnDays":14,"echoCount":1,"httpContains":"","httpExpectedStatus":204,)"
              R"("httpPath":"/","isDefault":true,"name":"DNS","port":53,"protocol":"UDP","tls":false,)"
              R"("warnLatencyMs":0,"warnLossPercent":20})");
    Service back;
    back.fromJson(j);
    EXPECT_EQ(back, s);
}

TEST(ServiceSettings, NewServicesStartWithTheirProtocolsDefaults) {
    const Service ping("Ping", Protocol::ICMP, 0);
    EXPECT_EQ(ping.echoCount, 3);
    EXPECT_EQ(ping.warnLossPercent, 20);
    EXPECT_EQ(ping.warnLatencyMs, 0);
    EXPECT_EQ(ping.certificateWarnDays, 14);
    EXPECT_FALSE(ping.tls);
    EXPECT_EQ(ping.httpPath, "/");
    EXPECT_EQ(ping.httpContains, "");
    EXPECT_EQ(Service("SSH", Protocol::TCP, 22).echoCount, 1);
    EXPECT_EQ(Service().echoCount, 3) << "a default service is an ICMP one";
    EXPECT_EQ(defaultEchoCount(Protocol::HTTPS), 1);
    // The defaults have to pass the check themselves, or a service that nobody changed would be
    // refused by the reader.
    EXPECT_EQ(serviceProblem(ping), std::nullopt);
}

TEST(ServiceSettings, EveryBoundIsCheckedAndNamed) {
    const std::string longText(kMaxHttpContainsBytes + 1, 'x');
    // One byte over the limit, because the slash comes on top of kMaxHttpPathBytes letters: 1 +
    // 1024 = 1025. Cutting it back to the limit gives the longest path that passes, still with its
    // leading slash.
    const std::string longPath = "/" + std::string(kMaxHttpPathBytes, 'p');
    const struct {
        const char* name;
        // Changes one setting of an otherwise valid service, so the problem found belongs to that
        // setting. std::function holds the plain lambdas as well as those that capture the long
        // strings by reference.
        std::function<void(Service&)> change;
        std::string problem; // empty: accepted
    } cases[] = {
        {"one echo", [](Service& s) { s.echoCount = 1; }, ""},
        {"twenty echoes", [](Service& s) { s.echoCount = 20; }, ""},
        {"no echo", [](Service& s) { s.echoCount = 0; }, "echo count 0 is outside 1 to 20."},
        {"21 echoes", [](Service& s) { s.echoCount = 21; }, "echo count 21 is outside 1 to 20."},
        {"latency warning off", [](Service& s) { s.warnLatencyMs = 0; }, ""},
        {"negative latency", [](Service& s) { s.warnLatencyMs = -1; },
         "latency warning -1 is outside 0 to 86400000."},
        {"loss warning off", [](Service& s) { s.warnLossPercent = 0; }, ""},
        {"all lost", [](Service& s) { s.warnLossPercent = 100; }, ""},
        {"loss above 100", [](Service& s) { s.warnLossPercent = 101; },
         "loss warning 101 is outside 0 to 100."},
        {"negative loss", [](Service& s) { s.warnLossPercent = -5; }, "loss warning -5 is outside 0 to 100."},
        {"certificate warning off", [](Service& s) { s.certificateWarnDays = 0; }, ""},
        {"negative days", [](Service& s) { s.certificateWarnDays = -1; },
         "certificate warning -1 is outside 0 to 3650."},
        {"path with query", [](Service& s) { s.httpPath = "/health?verbose=1&a=%2F"; }, ""},
        {"empty path", [](Service& s) { s.httpPath.clear(); },
         "the HTTP path \"\" does not start with \"/\"."},
        {"relative path", [](Service& s) { s.httpPath = "health"; },
         "the HTTP path \"health\" does not start with \"/\"."},
        {"absolute URL", [](Service& s) { s.httpPath = "http://x/"; },
         "the HTTP path \"http://x/\" does not start with \"/\"."},
        {"space", [](Service& s) { s.httpPath = "/a b"; },
         "the HTTP path \"/a b\" holds a space (write it as %20)."},
        {"line break", [](Service& s) { s.httpPath = "/a\r\nHost: evil"; },
         "the HTTP path holds a control character (U+000D)."},
        {"longest path", [&](Service& s) { s.httpPath = longPath.substr(0, kMaxHttpPathBytes); }, ""},
        {"path too long", [&](Service& s) { s.httpPath = longPath; },
         "the HTTP path is 1025 bytes long; at most 1024 are allowed."},
        {"text with spaces", [](Service& s) { s.httpContains = "All systems go"; }, ""},
        {"text with a line break", [](Service& s) { s.httpContains = "a\nb"; },
         "the expected text holds a control character (U+000A)."},
        {"text too long", [&](Service& s) { s.httpContains = longText; },
         "the expected text is 1025 bytes long; at most 1024 are allowed."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The service is HTTP in each case, and yet echo counts of 0 and 21 are refused: the
        // bounds hold whatever the protocol makes use of.
        Service s("Health", Protocol::HTTP, 80);
        c.change(s);
        // No problem is std::nullopt; value_or turns it into the empty text that marks an accepted
        // case.
        EXPECT_EQ(serviceProblem(s).value_or(""), c.problem);
        // The reader refuses what the check refuses, naming the service.
        Service read;
        if (c.problem.empty()) {
            read.fromJson(s.toJson());
            EXPECT_EQ(read, s);
        } else {
            try {
                read.fromJson(s.toJson());
                ADD_FAILURE() << "accepted";
            } catch (const RecordError& e) {
                // The reader's message is the check's own text behind the service name.
                EXPECT_EQ(e.what(), "Service \"Health\": " + c.problem);
            }
        }
    }
}
