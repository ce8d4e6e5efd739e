// The notifications' texts in English, and durations as people read them.
#include "monitor/NotificationText.h"
#include "app/Translator.h"

#include <gtest/gtest.h>

namespace {

// Checks the wording of notifications: outages, warnings, recoveries, the summary for many hosts,
// and the helpers for durations, certificate days and plural keys. Each test builds its results by
// hand and compares the finished title and body. The texts go through the one shared Translator,
// so the fixture loads the language files and selects English before each test. Tests that switch
// to another language therefore need not switch back for the next one.
class NotificationTextTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The path is joined to the macro as adjacent string literals, so the macro has to expand
        // to a quoted string. The tests read the language files in the source tree, and a changed
        // translation there shows up here.
        Translator::instance().scanLanguages(VORNELSTEAD_SOURCE_DIR "/lang");
        // A fatal failure in SetUp keeps the test body from running, so a language file that does
        // not load is reported once rather than as many wrong texts.
        ASSERT_TRUE(Translator::instance().selectLanguage("en"));
    }
};

// Below an hour one unit is shown, from an hour on two, and the remainder is cut, not rounded:
// 5430 s is 1 h 30 min 30 s and loses its seconds, 200000 s is 2 d 7 h 33 min and loses its
// minutes. Negative input reads as zero.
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

// The body has one line per result, in the order passed in. Details follow in square brackets, and
// a result without details, such as SQL, gets no brackets. The target has no services here, so the
// names must come from the results.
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
    EXPECT_EQ(text.body.utf8_string(), "SQL: Timeout\nWeb: Error [HTTP:503]");
    target.description = "Billing database";
    text = NotificationText::outage(target, {sql});
    EXPECT_EQ(text.title.utf8_string(), "db1 (Billing database) is not responding");
    // 754 s is 12 min 34 s, and the seconds are dropped as in any duration under an hour.
    EXPECT_EQ(NotificationText::recovery(target, 754).title.utf8_string(),
              "db1 (Billing database) is answering again after 12 min");
}

// A warning names its reason from the kind and figures in the current language, and a host whose
// services all answer is not called "not responding".
TEST_F(NotificationTextTest, AWarningNamesItsReasonInTheLanguage) {
    Target target;
    target.hostname = "gw";
    Service web("Web", Protocol::HTTP, 80);
    // The same limit as in the slow line of the expected body. The last check passes 0 as the
    // limit instead, and the "> 250 ms" part disappears.
    web.warnLatencyMs = 250;
    target.services = {Service("Ping", Protocol::ICMP, 0), web};
    ScanResult lossy;
    lossy.serviceName = "Ping";
    // The probe did answer; the degradation set below is what turns the label from available into
    // "Degraded".
    lossy.status = ProbeStatus::Available;
    lossy.latencyUs = 1200;
    lossy.lossPercent = 67;
    lossy.degradation = Degradation::Loss;
    // Stored English wording. The Spanish check further down expects "pérdida 67 %" from this same
    // result, which copying this string could not give.
    lossy.degradedReason = "loss 67 %";
    ScanResult slow;
    slow.serviceName = "Web";
    slow.status = ProbeStatus::Available;
    slow.latencyUs = 480'000;
    slow.degradation = Degradation::Slow;
    slow.degradedReason = "slow: 480 ms > 250 ms";
    NotificationText text = NotificationText::outage(target, {lossy, slow});
    EXPECT_EQ(text.title.utf8_string(), "gw has a warning");
    EXPECT_EQ(text.body.utf8_string(),
              "Ping: Degraded (1.2 ms) [loss 67 %]\nWeb: Degraded (480 ms) [slow: 480 ms > 250 ms]");
    // A timeout beside a degraded answer: one real failure is enough for the title to change from
    // a warning to "not responding".
    ScanResult down;
    down.serviceName = "Web";
    down.status = ProbeStatus::Timeout;
    EXPECT_EQ(NotificationText::outage(target, {lossy, down}).title.utf8_string(), "gw is not responding");
    // The third argument marks the end of a warning and selects "back to normal" in place of
    // "answering again".
    EXPECT_EQ(NotificationText::recovery(target, 120, true).title.utf8_string(),
              "gw is back to normal after 2 min");

    ASSERT_TRUE(Translator::instance().selectLanguage("es"));
    text = NotificationText::outage(target, {lossy});
    EXPECT_EQ(text.title.utf8_string(), "gw tiene un aviso");
    // The decimal separator follows the language too: 1200 µs is 1.2 ms in English and 1,2 ms
    // here.
    EXPECT_EQ(text.body.utf8_string(), "Ping: Degradado (1,2 ms) [pérdida 67 %]");
    // The copy keeps the stored reason about slowness, so the expected text can come only from the
    // kind set next.
    ScanResult missing = slow;
    missing.degradation = Degradation::TextMissing;
    missing.latencyUs = 3000;
    EXPECT_EQ(degradedText(missing).utf8_string(), "falta el texto esperado");
    ScanResult expiring = slow;
    expiring.degradation = Degradation::CertificateExpiring;
    // The days left are counted from the time of the scan, not from the clock, so the expected
    // texts hold whenever the test runs.
    expiring.scannedAt = 1'000'000;
    expiring.certificateNotAfter = 1'000'000 + 3600;
    EXPECT_EQ(degradedText(expiring).utf8_string(), "el certificado caduca en 1 día")
        << "a part day is a day";
    expiring.certificateNotAfter = 1'000'000 + 2 * 86400;
    EXPECT_EQ(degradedText(expiring).utf8_string(), "el certificado caduca en 2 días");
    expiring.certificateNotAfter = 1'000'000 - 10;
    EXPECT_EQ(degradedText(expiring).utf8_string(), "el certificado ha caducado");
    Translator::instance().selectLanguage("en");
    EXPECT_EQ(degradedText(expiring, 0).utf8_string(), "certificate has expired");
    slow.latencyUs = 480'000;
    EXPECT_EQ(degradedText(slow, 0).utf8_string(), "slow: 480 ms") << "no threshold known";
}

// The first argument is the expiry, the second the current time. Time left is rounded up to whole
// days and time past is rounded away from zero, so one second beyond three days gives -4. The
// exact moment of expiry gives -1 instead of 0, which lets a caller test for expiry by the sign.
TEST_F(NotificationTextTest, CertificateDaysCountAPartDayAsOne) {
    EXPECT_EQ(certificateDaysLeft(std::int64_t{86400} * 10, 0), 10);
    EXPECT_EQ(certificateDaysLeft(std::int64_t{86400} * 10 - 1, 0), 10);
    EXPECT_EQ(certificateDaysLeft(std::int64_t{86400} * 10 + 1, 0), 11);
    EXPECT_EQ(certificateDaysLeft(100, 0), 1);
    EXPECT_EQ(certificateDaysLeft(0, 0), -1) << "expired: below 0";
    EXPECT_EQ(certificateDaysLeft(0, 100), -1);
    EXPECT_EQ(certificateDaysLeft(0, std::int64_t{86400} * 3), -3);
    EXPECT_EQ(certificateDaysLeft(0, std::int64_t{86400} * 3 + 1), -4);
}

std::vector<wxString> hostNames(int count) {
    std::vector<wxString> names;
    for (int i = 1; i <= count; ++i) {
        names.push_back(wxString::Format("h%d", i));
    }
    return names;
}

// The title counts the whole list, while the body stops after ten names: for 250 hosts it adds 250
// - 10 = 240 more. Ten and eleven hosts sit on either side of that limit, and eleven also needs
// the singular form for the one left over.
TEST_F(NotificationTextTest, SummaryNamesTenHostsAndCountsTheRestInEveryLanguage) {
    const std::string ten = "h1, h2, h3, h4, h5, h6, h7, h8, h9, h10";
    const struct {
        const char* language;
        int hosts;
        const char* title;
        // A std::string, because some bodies are joined from the ten names at run time.
        std::string body;
    } cases[] = {
        {"en", 1, "1 more host is not responding", "h1"},
        {"en", 6, "6 more hosts are not responding", "h1, h2, h3, h4, h5, h6"},
        {"en", 10, "10 more hosts are not responding", ten},
        {"en", 11, "11 more hosts are not responding", ten + " and 1 more"},
        {"en", 250, "250 more hosts are not responding", ten + " and 240 more"},
        {"de", 1, "1 weiterer Host antwortet nicht", "h1"},
        {"de", 6, "6 weitere Hosts antworten nicht", "h1, h2, h3, h4, h5, h6"},
        {"de", 11, "11 weitere Hosts antworten nicht", ten + " und 1 weiterer"},
        {"de", 250, "250 weitere Hosts antworten nicht", ten + " und 240 weitere"},
        {"fr", 1, "1 autre hôte ne répond pas", "h1"},
        {"fr", 6, "6 autres hôtes ne répondent pas", "h1, h2, h3, h4, h5, h6"},
        {"fr", 11, "11 autres hôtes ne répondent pas", ten + " et 1 autre"},
        {"fr", 250, "250 autres hôtes ne répondent pas", ten + " et 240 autres"},
        {"es", 1, "1 host más no responde", "h1"},
        {"es", 6, "6 hosts más no responden", "h1, h2, h3, h4, h5, h6"},
        {"es", 11, "11 hosts más no responden", ten + " y 1 más"},
        {"es", 250, "250 hosts más no responden", ten + " y 240 más"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.language) + " " + std::to_string(c.hosts));
        ASSERT_TRUE(Translator::instance().selectLanguage(c.language));
        const NotificationText text = NotificationText::moreHosts(hostNames(c.hosts));
        EXPECT_EQ(text.title.utf8_string(), c.title);
        EXPECT_EQ(text.body.utf8_string(), c.body);
    }
}

// French uses the singular for 0, the other languages here do not, and 21 in Spanish is plural
// although it ends in 1. Just the key is compared, so "k" needs no entry in the language files.
TEST_F(NotificationTextTest, PluralKeysFollowEachLanguagesRule) {
    const struct {
        const char* language;
        long long count;
        const char* key;
    } cases[] = {{"en", 0, "k_other"}, {"en", 1, "k_one"},   {"en", 2, "k_other"}, {"de", 0, "k_other"},
                 {"de", 1, "k_one"},   {"fr", 0, "k_one"},   {"fr", 1, "k_one"},   {"fr", 2, "k_other"},
                 {"es", 1, "k_one"},   {"es", 21, "k_other"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.language) + " " + std::to_string(c.count));
        ASSERT_TRUE(Translator::instance().selectLanguage(c.language));
        EXPECT_EQ(Translator::instance().pluralKey("k", c.count), c.key);
    }
}

} // namespace
