#include "actions/ActionSettings.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

namespace {

struct ProgramCase {
    const char* json;
    bool usable;
    std::size_t words;
};

TEST(ActionSettings, ProgramMustBeAnArrayOfStringsWithAnAbsolutePath) {
    const ProgramCase cases[] = {
        {"", true, 0},
        {"[]", true, 0},
        {R"(["/usr/local/bin/page", "--team", "ops"])", true, 3},
        {R"(["/bin/true"])", true, 1},
        {R"("/bin/true")", false, 0},
        {R"(["page", "--team"])", false, 0},
        {R"(["./page"])", false, 0},
        {R"([""])", false, 0},
        {R"(["/bin/true", 3])", false, 0},
        {R"({"program": "/bin/true"})", false, 0},
        {"[\"/bin/true\", \"a\\u0000b\"]", false, 0},
        {"not json", false, 0},
    };
    for (const auto& c : cases) {
        std::vector<std::string> program{"left over"};
        const std::string why = checkActionProgram(c.json, &program);
        EXPECT_EQ(why.empty(), c.usable) << c.json << ": " << why;
        if (c.usable) {
            EXPECT_EQ(program.size(), c.words) << c.json;
        }
    }
}

TEST(ActionSettings, HeaderMustBeOneNameValueLine) {
    const std::pair<const char*, bool> cases[] = {
        {"", true},
        {"Authorization: Bearer abc.def", true},
        {"X-Token:abc", true},
        {"Priority: high\tnow", true},
        {"no colon", false},
        {": value", false},
        {"Bad Name: x", false},
        {"X-Token: a\r\nHost: evil", false},
        {"X-Token: a\nb", false},
        {"Host: elsewhere", false},
        {"content-length: 5", false},
    };
    for (const auto& [header, usable] : cases) {
        EXPECT_EQ(checkActionWebhookHeader(header).empty(), usable) << header;
    }
}

TEST(ActionSettings, UnusableValuesFromTheFileAreLoggedWithoutTheValueAndIgnored) {
    test::LogCapture log;
    const ActionSettings settings = ActionSettings::fromTexts(
        R"(["relative/page"])", "gopher://secret-token@example.org/", "X-Token: hunter2", 7, true);
    EXPECT_TRUE(settings.program.empty());
    EXPECT_TRUE(settings.webhookUrl.empty());
    EXPECT_EQ(settings.webhookHeader, "X-Token: hunter2");
    EXPECT_EQ(settings.webhookFormat, WebhookFormat::Json);
    EXPECT_TRUE(settings.onWarnings);
    EXPECT_FALSE(settings.any());
    EXPECT_EQ(log.countContaining("the program setting is ignored"), 1);
    EXPECT_EQ(log.countContaining("the webhook address is ignored"), 1);
    EXPECT_EQ(log.countContaining("secret-token"), 0);
}

TEST(ActionSettings, UsableValuesAreKept) {
    const ActionSettings settings =
        ActionSettings::fromTexts(R"(["/bin/echo", "x"])", "https://example.org/hook", "", 1, false);
    EXPECT_EQ(settings.program, (std::vector<std::string>{"/bin/echo", "x"}));
    EXPECT_EQ(settings.webhookUrl, "https://example.org/hook");
    EXPECT_EQ(settings.webhookFormat, WebhookFormat::Text);
    EXPECT_TRUE(settings.any());
}

} // namespace
