#include "actions/ActionPayload.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <map>

namespace {

ActionEvent outage() {
    ActionEvent event;
    event.kind = ActionEventKind::Outage;
    event.hosts = {{"db1.example.org", "192.0.2.10", "Servers", "Primary \"db\"; rack 4"},
                   {"db2.example.org", "192.0.2.11", "Servers", ""}};
    event.services = {{"db1.example.org", "Postgres", "TCP", 5432, "Timeout", -1, "no answer within 5 s"},
                      {"db2.example.org", "Ping", "ICMP", 0, "Timeout", -1, ""}};
    event.startedAt = 1798000000;
    event.durationSeconds = 42;
    event.monitor = "office-monitor";
    return event;
}

TEST(ActionPayload, EnvironmentNamesTheFirstHostAndListsAll) {
    std::map<std::string, std::string> env;
    for (const auto& [name, value] : ActionPayload::environment(outage())) {
        env[name] = value;
    }
    EXPECT_EQ(env["VORNELSTEAD_EVENT"], "outage");
    EXPECT_EQ(env["VORNELSTEAD_HOST"], "db1.example.org");
    EXPECT_EQ(env["VORNELSTEAD_HOSTS"], "db1.example.org\ndb2.example.org");
    EXPECT_EQ(env["VORNELSTEAD_ADDRESS"], "192.0.2.10");
    EXPECT_EQ(env["VORNELSTEAD_GROUP"], "Servers");
    EXPECT_EQ(env["VORNELSTEAD_DESCRIPTION"], "Primary \"db\"; rack 4");
    EXPECT_EQ(env["VORNELSTEAD_SERVICES"],
              "db1.example.org / Postgres (TCP 5432): Timeout, no answer within 5 s\n"
              "db2.example.org / Ping (ICMP): Timeout");
    EXPECT_EQ(env["VORNELSTEAD_STARTED"], "1798000000");
    EXPECT_EQ(env["VORNELSTEAD_DURATION"], "42");
}

TEST(ActionPayload, JsonBodyCarriesTheDocumentedFields) {
    const auto body = nlohmann::json::parse(ActionPayload::jsonBody(outage()));
    EXPECT_EQ(body["event"], "outage");
    EXPECT_EQ(body["host"], "db1.example.org");
    EXPECT_EQ(body["address"], "192.0.2.10");
    EXPECT_EQ(body["group"], "Servers");
    EXPECT_EQ(body["description"], "Primary \"db\"; rack 4");
    EXPECT_EQ(body["startedAt"], 1798000000);
    EXPECT_EQ(body["durationSeconds"], 42);
    EXPECT_EQ(body["monitor"], "office-monitor");
    ASSERT_EQ(body["hosts"].size(), 2u);
    EXPECT_EQ(body["hosts"][1]["host"], "db2.example.org");
    ASSERT_EQ(body["services"].size(), 2u);
    const auto& service = body["services"][0];
    EXPECT_EQ(service["name"], "Postgres");
    EXPECT_EQ(service["protocol"], "TCP");
    EXPECT_EQ(service["port"], 5432);
    EXPECT_EQ(service["status"], "Timeout");
    EXPECT_EQ(service["latencyUs"], -1);
    EXPECT_EQ(service["details"], "no answer within 5 s");
}

TEST(ActionPayload, BodyStaysWithinItsBoundAndValidWhateverTheTexts) {
    ActionEvent event = outage();
    event.services.clear();
    for (int i = 0; i < 2000; ++i) {
        event.services.push_back({"h" + std::to_string(i), "Web", "HTTP", 80, "Error", -1,
                                  std::string(100, 'x') + "\xff\xfe bad UTF-8"});
    }
    const std::string text = ActionPayload::jsonBody(event);
    EXPECT_LE(text.size(), ActionPayload::kMaxBody);
    const auto body = nlohmann::json::parse(text);
    EXPECT_GT(body["services"].size(), 100u);
    EXPECT_LT(body["services"].size(), 2000u);
    EXPECT_LE(ActionPayload::textBody(event).size(), ActionPayload::kMaxBody);
}

TEST(ActionPayload, TextFormTitles) {
    ActionEvent event = outage();
    EXPECT_EQ(ActionPayload::textTitle(event), "db1.example.org and 1 more are not responding");
    event.hosts.resize(1);
    EXPECT_EQ(ActionPayload::textTitle(event), "db1.example.org is not responding");
    event.kind = ActionEventKind::Recovery;
    EXPECT_EQ(ActionPayload::textTitle(event), "db1.example.org is answering again");
    EXPECT_NE(ActionPayload::textBody(event).find("Down for 42 s."), std::string::npos);
}

} // namespace
