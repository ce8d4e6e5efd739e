#include "model/Target.h"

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
    EXPECT_EQ(t.alarmModeOverride, -1);
}

TEST(TargetJson, ServicesThatAreNotAnArrayAreIgnored) {
    for (const char* text :
         {R"({"hostname":"h","services":{"name":"x"}})", R"({"hostname":"h","services":"x"})",
          R"({"hostname":"h","httpProbeOverrides":[1,2]})"}) {
        SCOPED_TRACE(text);
        Target t;
        t.services.emplace_back("old", Protocol::TCP, 1);
        t.httpProbeOverrides["old"] = 5;
        t.fromJson(json::parse(text));
        EXPECT_TRUE(t.services.empty());
        EXPECT_TRUE(t.httpProbeOverrides.empty());
    }
}

TEST(TargetJson, RejectsInvalidObjects) {
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {R"({"hostname":""})", "A target has an empty hostname."},
        {R"({"hostname":"h1","scanPeriod":-1})", "Target 'h1' has negative scanPeriod."},
        {R"({"hostname":"h","services":[{"name":"a","protocol":"TCP","port":1},{"name":"","protocol":"TCP","port":1}]})",
         "Service has an empty name."},
        {R"({"hostname":"h","services":[{"name":"a","protocol":"udp","port":1}]})",
         "Invalid protocol string: udp"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Target t;
        try {
            t.fromJson(json::parse(c.text));
            ADD_FAILURE() << "accepted";
        } catch (const std::exception& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
    Target t;
    EXPECT_THROW(t.fromJson(json::parse(R"({"ipAddress":"1.2.3.4"})")), nlohmann::json::out_of_range);
    EXPECT_THROW(t.fromJson(json::parse(R"({"hostname":"h","httpProbeOverrides":{"Web":5}})")),
                 nlohmann::json::type_error);
    EXPECT_THROW(t.fromJson(json::parse(R"({"hostname":"h","enabled":"yes"})")), nlohmann::json::type_error);
}

TEST(TargetJson, OverridesDecideTheExpectedStatus) {
    Target t;
    t.fromJson(json::parse(R"({"hostname":"h",
        "services":[{"name":"Web","protocol":"HTTP","port":80,"httpExpectedStatus":204},
                    {"name":"Alt","protocol":"HTTP","port":8080},
                    {"name":"Tls","protocol":"HTTPS","port":443}],
        "httpProbeOverrides":{"Web":{},"Alt":{"expectedStatus":301},"Tls":{"expectedStatus":-3}}})"));
    ASSERT_EQ(t.services.size(), 3u);
    EXPECT_EQ(t.httpProbeOverrides.at("Web"), -1);
    EXPECT_EQ(expectedStatusFor(t, t.services[0]), 204);
    EXPECT_EQ(expectedStatusFor(t, t.services[1]), 301);
    EXPECT_EQ(expectedStatusFor(t, t.services[2]), 200);
    t.httpProbeOverrides["Web"] = 0;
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
    t.services = {Service("Ping", Protocol::ICMP, 0, true), Service("Web", Protocol::HTTPS, 443),
                  Service("Alpha", Protocol::TCP, 5432)};
    t.httpProbeOverrides = {{"Web", 302}, {"Alpha", -1}};
    const json j = t.toJson();
    EXPECT_EQ(j.size(), 10u);
    EXPECT_EQ(j.at("alarmOnOverride"), 1);
    EXPECT_EQ(j.at("services").at(2).at("name"), "Alpha");
    EXPECT_EQ(j.at("httpProbeOverrides").at("Web").at("expectedStatus"), 302);
    Target back;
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
    back.fromJson(json::parse(R"({"hostname": "old"})"));
    EXPECT_FALSE(back.noActions);
}

TEST(TargetJson, ARecordWithoutTheAlarmOnChoiceFollowsTheGlobalOne) {
    // Files written before the choice existed have no such key.
    Target t;
    t.fromJson(json::parse(R"({"hostname": "h", "alarmModeOverride": 2})"));
    EXPECT_EQ(t.alarmOnOverride, -1);
    EXPECT_EQ(t.alarmModeOverride, 2);
    t.fromJson(json::parse(R"({"hostname": "h", "alarmOnOverride": 1})"));
    EXPECT_EQ(t.alarmOnOverride, 1);
}

TEST(TargetJson, EmptyTargetWritesEmptyContainers) {
    Target t;
    t.hostname = "h";
    const json j = t.toJson();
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
    EXPECT_EQ(t.httpProbeOverrides, (std::map<std::string, std::int32_t>{{"New", 204}}));
}

TEST(TargetValue, CopiesAreIndependentAndMovingEmptiesTheSource) {
    Target original;
    original.hostname = "h";
    original.services = {Service("Web", Protocol::HTTP, 80)};
    original.httpProbeOverrides = {{"Web", 301}};

    Target copy = original;
    copy.services[0].port = 8080;
    copy.httpProbeOverrides["Web"] = 404;
    EXPECT_EQ(original.services[0].port, 80);
    EXPECT_EQ(original.httpProbeOverrides.at("Web"), 301);

    Target moved = std::move(original);
    EXPECT_EQ(moved.hostname, "h");
    EXPECT_EQ(moved.services.size(), 1u);
    EXPECT_TRUE(
        original.hostname.empty()); // NOLINT(bugprone-use-after-move): the moved-from state is the point
    EXPECT_TRUE(original.services.empty());
    EXPECT_TRUE(original.httpProbeOverrides.empty());
}

TEST(TargetProbeHost, TheAddressIsProbedAndWebProbesKeepTheName) {
    const Service tcp("SSH", Protocol::TCP, 22);
    const Service https("Site", Protocol::HTTPS, 443);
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
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.hostname) + " / " + c.address);
        Target t;
        t.hostname = c.hostname;
        t.ipAddress = c.address;
        EXPECT_EQ(probeHostFor(t, c.service), c.probed);
    }
}
