// The notifications' texts in English, and durations as people read them.
#include "monitor/NotificationText.h"
#include "app/Translator.h"

#include <gtest/gtest.h>

namespace {

// Loads the language files and chooses English, as the expected texts are the translated ones.
class NotificationTextTest : public ::testing::Test {
protected:
    void SetUp() override {
        Translator::instance().scanLanguages(VORNELSTEAD_SOURCE_DIR "/lang");
        // Needs the scan above to have found the languages. If it fails, the test body does not
        // run, which spares a row of misleading text differences.
        ASSERT_TRUE(Translator::instance().selectLanguage("en"));
    }
};

// Two units at most, with the rest cut off and not rounded: 5430 s is 1 h 30 min 30 s and loses
// its 30 s; 200000 s is 2 days and 27200 s, which gives 7 h. A negative duration reads as 0 s.
TEST_F(NotificationTextTest, DurationsAtTheirBoundaries) {
    const struct {
        std::int64_t seconds;
        const char* text;
    } cases[] = {{-5, "0 s"},        {0, "0 s"},          {59, "59 s"},         {60, "1 min"},
                 {3599, "59 min"},   {3600, "1 h 0 min"}, {5430, "1 h 30 min"}, {86399, "23 h 59 min"},
                 {86400, "1 d 0 h"}, {200000, "2 d 7 h"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(durationText(c.seconds).utf8_string(), c.text);
    }
}

TEST_F(NotificationTextTest, OutageNamesTheHostItsDescriptionAndEveryFailingService) {
    Target target;
    target.hostname = "db1";
    ScanResult sql;
    sql.serviceName = "SQL";
    sql.status = ProbeStatus::Timeout;
    ScanResult web;
    web.serviceName = "Web";
    web.status = ProbeStatus::Error;
    web.details = "HTTP:503";
    NotificationText text = NotificationText::outage(target, {sql, web});
    EXPECT_EQ(text.title.utf8_string(), "db1 is not responding");
    // One line for each service, in the order passed in; the details follow in brackets where
    // there are some.
    EXPECT_EQ(text.body.utf8_string(), "SQL: Timeout\nWeb: Error [HTTP:503]");
    // A description adds the parentheses to the title; while it was empty the title held the bare
    // hostname.
    target.description = "Billing database";
    text = NotificationText::outage(target, {sql});
    EXPECT_EQ(text.title.utf8_string(), "db1 (Billing database) is not responding");
    // 754 s is 12 min 34 s, shown as 12 min.
    EXPECT_EQ(NotificationText::recovery(target, 754).title.utf8_string(),
              "db1 (Billing database) is answering again after 12 min");
    EXPECT_EQ(NotificationText::moreHosts(3).title.utf8_string(), "3 more hosts are not responding");
}

} // namespace
