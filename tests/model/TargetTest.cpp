/*
 * Tests the host record Target: how it is read from JSON and written back, and how its overrides
 * and address decide what a probe expects and where it goes. Reading is tried with missing keys,
 * with values at and just beyond their limits, and on objects that already hold data, since a read
 * must replace what was there. Refused records are compared by the full message, which names the
 * host and, where it applies, the service. The last two tests leave JSON aside and look at
 * copying, moving and the choice between hostname and address.
 */
#include "model/Target.h"

#include "model/RecordError.h"

#include <gtest/gtest.h>

#include <stdexcept>

using nlohmann::json;

TEST(TargetJson, OnlyHostnameGivesTheDefaults) {
    Target t;
    t.fromJson(json::parse(R"({"hostname":"a.example"})"));
    Target expected;
    expected.hostname = "a.example";
    EXPECT_EQ(t, expected);
    EXPECT_TRUE(t.enabled);
    EXPECT_EQ(t.scanPeriod, 0);
    // A period of 0 and a mode of -1 leave the choice to the global settings, so a record with
    // nothing but a hostname follows those.
    EXPECT_EQ(t.alarmModeOverride, -1);
}

// A container of the wrong JSON type is passed over and reads as empty; a wrong type inside a
// proper one is refused, as the override "Web":5 is in the next test.
TEST(TargetJson, ServicesThatAreNotAnArrayAreIgnored) {
    for (const char* text :
         {R"({"hostname":"h","services":{"name":"x"}})", R"({"hostname":"h","services":"x"})",
          R"({"hostname":"h","httpProbeOverrides":[1,2]})"}) {
        SCOPED_TRACE(text);
        Target t;
        // Entries from before show that old data is dropped even when the record has no usable
        // services or overrides.
        t.services.emplace_back("old", Protocol::TCP, 1);
        t.httpProbeOverrides["old"] = 5;
        t.fromJson(json::parse(text));
        EXPECT_TRUE(t.services.empty());
        EXPECT_TRUE(t.httpProbeOverrides.empty());
    }
}

TEST(TargetJson, RejectsInvalidObjectsNamingTheHostAndTheField) {
    const std::string longName(254, 'h');
    const struct {
        // A service is named by its position counted from 1, with its name in brackets if there is
        // one: the second service with an empty name is just "service 2".
        std::string text;
        // 3.5e19 is whole but too large for 64 bits, so it gets the "not a whole number" wording,
        // while 86401 is "outside" the range. When a text holds two control characters the first
        // is named: the description with U+001B and U+0007 reports U+001B.
        std::string message;
    } cases[] = {
        {R"({"hostname":""})", "Host: the hostname is empty."},
        {R"({"ipAddress":"1.2.3.4"})", "Host: the member \"hostname\" is missing."},
        {R"({"hostname":7})", "Host: \"hostname\" must be a string, not a number."},
        {R"({"hostname":"h1","scanPeriod":-1})", "Host \"h1\": scan period -1 is outside 0 to 86400."},
        {R"({"hostname":"h1","scanPeriod":86401})", "Host \"h1\": scan period 86401 is outside 0 to 86400."},
        {R"({"hostname":"h1","scanPeriod":3.5e19})",
         "Host \"h1\": scan period 3.5e+19 is not a whole number from 0 to 86400."},
        {R"({"hostname":"h1","alarmModeOverride":3})", "Host \"h1\": alarm mode 3 is outside -1 to 2."},
        {R"({"hostname":"h1","alarmOnOverride":-2})", "Host \"h1\": alarm-on choice -2 is outside -1 to 2."},
        {R"({"hostname":"h1","alarmOnOverride":3})", "Host \"h1\": alarm-on choice 3 is outside -1 to 2."},
        {R"({"hostname":"h","enabled":"yes"})",
         "Host \"h\": \"enabled\" must be true or false, not a string."},
        {R"({"hostname":"h","description":["a"]})",
         "Host \"h\": \"description\" must be a string, not an array."},
        {R"({"hostname":"h","services":[{"name":"a","protocol":"TCP","port":1},{"name":"","protocol":"TCP","port":1}]})",
         "Host \"h\", service 2: the name is empty."},
        {R"({"hostname":"h","services":[{"name":"a","protocol":"udp","port":1}]})",
         "Host \"h\", service 1 (\"a\"): the protocol \"udp\" is none of ICMP, TCP, UDP, HTTP and HTTPS."},
        {R"({"hostname":"x","services":[{"name":"Web","protocol":"TCP","port":70000}]})",
         "Host \"x\", service 1 (\"Web\"): port 70000 is outside 1 to 65535."},
        {R"({"hostname":"web1","services":[{"name":"Ping","protocol":"ICMP","port":0},
            {"name":"Health","protocol":"HTTPS","port":443,"httpPath":"/health check"}]})",
         "Host \"web1\", service 2 (\"Health\"): the HTTP path \"/health check\" holds a space (write it as "
         "%20)."},
        {R"({"hostname":"web1","services":[{"name":"Ping","protocol":"ICMP","port":0,"echoCount":25}]})",
         "Host \"web1\", service 1 (\"Ping\"): echo count 25 is outside 1 to 20."},
        {R"({"hostname":"h","httpProbeOverrides":{"Web":5}})",
         "Host \"h\": the HTTP override of \"Web\" must be an object, not a number."},
        {R"({"hostname":"h","httpProbeOverrides":{"Web":{"expectedStatus":42}}})",
         "Host \"h\": the HTTP override of \"Web\" expects status 42, which is outside 100 to 599."},
        {R"({"hostname":")" + longName + R"("})",
         "Host \"" + std::string(64, 'h') +
             "\xE2\x80\xA6\": the hostname is 254 bytes long; at most 253 are allowed."},
        {R"({"hostname":"h","description":")" + std::string(1025, 'd') + R"("})",
         "Host \"h\": the description is 1025 bytes long; at most 1024 are allowed."},
        {R"({"hostname":"h","group":")" + std::string(1025, 'g') + R"("})",
         "Host \"h\": the group is 1025 bytes long; at most 1024 are allowed."},
        {R"({"hostname":"h","ipAddress":")" + longName + R"("})",
         "Host \"h\": the address is 254 bytes long; at most 253 are allowed."},
        {R"({"hostname":"a\nb"})", "Host \"a\\nb\": the hostname holds a control character (U+000A)."},
        {R"({"hostname":"h","description":"bell\u0007"})",
         "Host \"h\": the description holds a control character (U+0007)."},
        {R"({"hostname":"h","description":"\u001b]0;owned\u0007"})",
         "Host \"h\": the description holds a control character (U+001B)."},
        {R"({"hostname":"h","description":"evil\u202Etxt"})",
         "Host \"h\": the description holds a control character (U+202E)."},
        {R"({"hostname":"h","description":"iso\u2066late"})",
         "Host \"h\": the description holds a control character (U+2066)."},
        {R"({"hostname":"h","group":"tab\there"})",
         "Host \"h\": the group holds a control character (U+0009)."},
        {R"({"hostname":"h","group":"c1\u009b"})",
         "Host \"h\": the group holds a control character (U+009B)."},
        {R"({"hostname":"h\u200f"})", "Host \"h\\u200f\": the hostname holds a control character (U+200F)."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 100));
        Target t;
        try {
            t.fromJson(json::parse(c.text));
            ADD_FAILURE() << "accepted";
        } catch (const RecordError& e) {
            EXPECT_EQ(e.what(), c.message);
        }
    }
}

// The accepted side of the limits above: 253 and 1024 bytes, a period of 86400, mode 2, port
// 65535, statuses 100 and 599. The group shows that letters beyond ASCII pass the control
// character check.
TEST(TargetJson, TakesEveryValueAtTheEdgesOfItsRange) {
    Target t;
    t.fromJson(json::parse(R"({"hostname":")" + std::string(253, 'h') + R"(","description":")" +
                           std::string(1024, 'd') + R"(","group":"Zürich – Büro","scanPeriod":86400,
        "alarmModeOverride":2,"alarmOnOverride":1,
        "services":[{"name":"Web","protocol":"HTTP","port":65535,"httpExpectedStatus":100}],
        "httpProbeOverrides":{"Web":{"expectedStatus":599},"Old":{"expectedStatus":-7}}})"));
    EXPECT_EQ(t.hostname.size(), 253u);
    EXPECT_EQ(t.description.size(), 1024u);
    EXPECT_EQ(t.group, "Zürich – Büro");
    EXPECT_EQ(t.scanPeriod, 86400);
    EXPECT_EQ(t.services.at(0).port, 65535);
    // The upper edge of a real status. Negative overrides are not held to that range, so -7 is
    // stored as it is while 42 is refused above.
    EXPECT_EQ(t.httpProbeOverrides.at("Web"), 599);
    EXPECT_EQ(t.httpProbeOverrides.at("Old"), -7); // below 0: no override, as stored files have it
}

TEST(TargetJson, OverridesDecideTheExpectedStatus) {
    Target t;
    t.fromJson(json::parse(R"({"hostname":"h",
        "services":[{"name":"Web","protocol":"HTTP","port":80,"httpExpectedStatus":204},
                    {"name":"Alt","protocol":"HTTP","port":8080},
                    {"name":"Tls","protocol":"HTTPS","port":443}],
        "httpProbeOverrides":{"Web":{},"Alt":{"expectedStatus":301},"Tls":{"expectedStatus":-3}}})"));
    // ASSERT stops the test here, because indexing a shorter vector below would be undefined
    // behaviour.
    ASSERT_EQ(t.services.size(), 3u);
    // An override object without a status is stored as -1, so the entry stays in the map but the
    // service's own 204 applies.
    EXPECT_EQ(t.httpProbeOverrides.at("Web"), -1);
    EXPECT_EQ(expectedStatusFor(t, t.services[0]), 204);
    EXPECT_EQ(expectedStatusFor(t, t.services[1]), 301);
    // -3 is no override, and the service names no status itself, so the default of 200 is left.
    EXPECT_EQ(expectedStatusFor(t, t.services[2]), 200);
    t.httpProbeOverrides["Web"] = 0;
    // The border lies between -1 and 0: 0 already counts as an override and replaces the 204.
    EXPECT_EQ(expectedStatusFor(t, t.services[0]), 0);
}

TEST(TargetJson, RoundTripKeepsEverythingInOrder) {
    Target t;
    t.hostname = "db.example";
    t.ipAddress = "10.0.0.5";
    t.description = "Datenbank \xc3\xa4";
    t.group = "Core";
    t.enabled = false;
    t.scanPeriod = 120;
    t.alarmModeOverride = 2;
    t.alarmOnOverride = 1;
    // The names are not in alphabetical order, so sorting the services on the way would show.
    t.services = {Service("Ping", Protocol::ICMP, 0, true), Service("Web", Protocol::HTTPS, 443),
                  Service("Alpha", Protocol::TCP, 5432)};
    t.httpProbeOverrides = {{"Web", 302}, {"Alpha", -1}};
    const json j = t.toJson();
    // Ten keys without noActions, which is written only when it is set; a new key that is always
    // written changes this count.
    EXPECT_EQ(j.size(), 10u);
    EXPECT_EQ(j.at("alarmOnOverride"), 1);
    EXPECT_EQ(j.at("services").at(2).at("name"), "Alpha");
    EXPECT_EQ(j.at("httpProbeOverrides").at("Web").at("expectedStatus"), 302);
    Target back;
    // Going through dump and parse tests the text form too; handing over the json value itself
    // would skip the formatting and parsing of strings and numbers.
    back.fromJson(json::parse(j.dump()));
    EXPECT_EQ(back, t);
}

TEST(TargetJson, NoActionsIsWrittenOnlyWhenSetAndReadBack) {
    Target t;
    t.hostname = "printer";
    EXPECT_FALSE(t.toJson().contains("noActions"));
    t.noActions = true;
    const json j = t.toJson();
    EXPECT_EQ(j.at("noActions"), true);
    Target back;
    back.fromJson(json::parse(j.dump()));
    EXPECT_TRUE(back.noActions);
    EXPECT_EQ(back, t);
    // The object still holds true from the read before, so a record without the key has to reset
    // it and not leave it as it was.
    back.fromJson(json::parse(R"({"hostname": "old"})"));
    EXPECT_FALSE(back.noActions);
}

TEST(TargetJson, ARecordWithoutTheAlarmOnChoiceFollowsTheGlobalOne) {
    // Files written before the choice existed have no such key.
    Target t;
    // The two overrides are separate: setting the mode leaves the alarm-on choice at -1.
    t.fromJson(json::parse(R"({"hostname": "h", "alarmModeOverride": 2})"));
    EXPECT_EQ(t.alarmOnOverride, -1);
    EXPECT_EQ(t.alarmModeOverride, 2);
    t.fromJson(json::parse(R"({"hostname": "h", "alarmOnOverride": 1})"));
    EXPECT_EQ(t.alarmOnOverride, 1);
    t.fromJson(json::parse(R"({"hostname": "h", "alarmOnOverride": 2})"));
    EXPECT_EQ(t.alarmOnOverride, 2) << "failures and warnings";
    EXPECT_EQ(t.toJson().at("alarmOnOverride"), 2);
}

TEST(TargetJson, EmptyTargetWritesEmptyContainers) {
    Target t;
    t.hostname = "h";
    const json j = t.toJson();
    // A json value with nothing assigned is null, so the writer has to create the empty array and
    // object on purpose for this to hold.
    EXPECT_TRUE(j.at("services").is_array());
    EXPECT_TRUE(j.at("httpProbeOverrides").is_object());
    EXPECT_TRUE(j.at("httpProbeOverrides").empty());
}

TEST(TargetJson, ReadingReplacesEarlierServicesAndOverrides) {
    Target t;
    t.services = {Service("Old", Protocol::TCP, 1), Service("Older", Protocol::UDP, 2)};
    t.httpProbeOverrides = {{"Old", 500}};
    t.fromJson(json::parse(R"({"hostname":"h","services":[{"name":"New","protocol":"HTTP","port":80}],
        "httpProbeOverrides":{"New":{"expectedStatus":204}}})"));
    ASSERT_EQ(t.services.size(), 1u);
    EXPECT_EQ(t.services[0], Service("New", Protocol::HTTP, 80));
    // The outer parentheses keep the macro from splitting its arguments at the comma between the
    // map's types.
    EXPECT_EQ(t.httpProbeOverrides, (std::map<std::string, std::int32_t>{{"New", 204}}));
}

TEST(TargetValue, CopiesAreIndependentAndMovingEmptiesTheSource) {
    Target original;
    original.hostname = "h";
    original.services = {Service("Web", Protocol::HTTP, 80)};
    original.httpProbeOverrides = {{"Web", 301}};

    Target copy = original;
    // Changes an element inside each container, which would show in the original if the copy
    // shared them.
    copy.services[0].port = 8080;
    copy.httpProbeOverrides["Web"] = 404;
    EXPECT_EQ(original.services[0].port, 80);
    EXPECT_EQ(original.httpProbeOverrides.at("Web"), 301);

    Target moved = std::move(original);
    EXPECT_EQ(moved.hostname, "h");
    EXPECT_EQ(moved.services.size(), 1u);
    // The standard leaves a moved std::string in a valid but unspecified state, so asking for an
    // empty one is a stricter demand than the language makes.
    EXPECT_TRUE(
        original.hostname.empty()); // NOLINT(bugprone-use-after-move): the moved-from state is the point
    EXPECT_TRUE(original.services.empty());
    EXPECT_TRUE(original.httpProbeOverrides.empty());
}

TEST(TargetProbeHost, TheAddressIsProbedAndWebProbesKeepTheName) {
    const Service tcp("SSH", Protocol::TCP, 22);
    const Service https("Site", Protocol::HTTPS, 443);
    // TCP by protocol like SSH above; the tls flag set below is what makes it keep the hostname.
    Service imaps("IMAPS", Protocol::TCP, 993);
    imaps.tls = true; // its certificate names the host too
    const struct {
        const char* hostname;
        const char* address;
        const Service& service;
        const char* probed;
    } cases[] = {
        {"db1.example", "", tcp, "db1.example"},
        {"db1.example", "192.0.2.5", tcp, "192.0.2.5"},
        {"db1.example", "192.0.2.5", https, "db1.example"},
        {"", "192.0.2.5", https, "192.0.2.5"},
        {"mail.example", "192.0.2.6", imaps, "mail.example"},
        {"", "192.0.2.6", imaps, "192.0.2.6"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.hostname) + " / " + c.address);
        Target t;
        t.hostname = c.hostname;
        t.ipAddress = c.address;
        EXPECT_EQ(probeHostFor(t, c.service), c.probed);
    }
}
