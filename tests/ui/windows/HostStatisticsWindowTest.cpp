/*
 * Drives the host statistics window against a real temporary database and compares its labels,
 * charts, report text, CSV export and screen contents with expected values. The usual path is to
 * save probe results, let the fixture open a window on a fixed clock, pump the event loop and read
 * the card of one service. The plain tests call the text and range functions directly, without a
 * window. The translator is one object for the whole process, so a test that switches language has
 * to set English again for the tests after it. Expected times are worked out by separate helpers,
 * which keeps them valid in whatever time zone the tests run.
 */
#include "ui/UiTestHelpers.h"

#include "ui/ExpectMessageBox.h"

#include "app/Translator.h"
#include "store/DatabaseManager.h"
#include "support/TempDir.h"
#include "ui/controls/wxBeveledPanel.h"
#include "ui/controls/wxGradientButton.h"
#include "ui/controls/wxLatencyChart.h"
#include "ui/controls/wxMessageDialogEx.h"
#include "ui/themes/ThemeManager.h"
#include "ui/windows/HostStatisticsWindow.h"
#include "ui/windows/ServiceStatsCard.h"

#include <gtest/gtest.h>
#include <wx/choice.h>
#include <wx/dcclient.h>
#include <wx/dcgraph.h>
#include <wx/dcmemory.h>
#include <wx/filedlg.h>
#include <wx/scrolwin.h>
#include <wx/stattext.h>
#include <wx/testing.h>
#include <wx/textctrl.h>
#include <wx/tokenzr.h>
#include <wx/weakref.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr std::int64_t kNow = 1'765'800'000; // a Monday in December 2025, 12:00 UTC

// The local clock text the window should show for `t`, worked out independently.
std::string localClock(std::int64_t t) {
    const auto time = static_cast<std::time_t>(t);
    std::tm local{};
    // Converts in the zone of the machine, as the window's clock texts are local too, so no
    // expected clock text can be a fixed string. The result takes 8 characters and a terminator,
    // which fits the 16-byte buffer.
    localtime_r(&time, &local);
    char buffer[16];
    std::strftime(buffer, sizeof buffer, "%H:%M:%S", &local);
    return buffer;
}

// The fields of one CSV line (RFC 4180 quoting).
std::vector<std::string> parseCsvLine(const std::string& line) {
    // Starts with one empty field so that `fields.back()` is valid from the first character. An
    // empty line thus gives one empty field, and a line ending in a comma gives an empty last
    // field.
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        // A doubled quote inside a quoted field stands for one quote, so this case must come
        // before the plain quote below. For `"Web, ""intranet"""` the first quote opens the field,
        // the comma is kept, each pair adds one quote, and the last quote closes it, which leaves
        // `Web, "intranet"`.
        if (quoted && c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
            fields.back() += '"';
            ++i;
        } else if (c == '"') {
            quoted = !quoted;
        } else if (c == ',' && !quoted) {
            fields.emplace_back();
        } else {
            fields.back() += c;
        }
    }
    return fields;
}

// Seconds since the epoch of "2025-12-15T13:00:00+01:00".
std::int64_t parseIsoTime(const std::string& text) {
    std::tm fields{};
    int zoneHours = 0;
    int zoneMinutes = 0;
    char sign = '+';
    // All nine parts must be read, the zone offset included. A time ending in "Z" stops after the
    // seventh and gives -1, which matches none of the times the tests expect.
    if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%c%2d:%2d", &fields.tm_year, &fields.tm_mon,
                    &fields.tm_mday, &fields.tm_hour, &fields.tm_min, &fields.tm_sec, &sign, &zoneHours,
                    &zoneMinutes) != 9) {
        return -1;
    }
    // `std::tm` counts years from 1900 and months from 0, so 2025-12 becomes 125 and 11.
    fields.tm_year -= 1900;
    fields.tm_mon -= 1;
    // The sign applies to hours and minutes together. For the time in the comment above, +01:00
    // gives 3600, and 13:00 less 3600 s is 12:00 UTC, which is exactly `kNow`.
    const std::int64_t offset =
        (std::int64_t{zoneHours} * 3600 + std::int64_t{zoneMinutes} * 60) * (sign == '-' ? -1 : 1);
    // `timegm` reads the fields as UTC, unlike `mktime`, so the zone of the machine does not enter
    // the result.
    return static_cast<std::int64_t>(timegm(&fields)) - offset;
}

// Splits a text into its non-empty lines as UTF-8, so a line break at the end does not count as
// one more line. The '\0' switches off the escape character of `wxSplit`, which is otherwise the
// backslash.
std::vector<std::string> lines(const wxString& text) {
    std::vector<std::string> out;
    for (const wxString& line : wxSplit(text, '\n', '\0')) {
        if (!line.empty()) {
            out.push_back(line.utf8_string());
        }
    }
    return out;
}

// A real database file with a host of three services, a theme manager and a
// fixed clock; windows made by `open` are closed at the end.
class HostStatisticsWindowTest : public ::testing::Test {
protected:
    // Runs once per suite, not before each test, so a language left selected by one test would
    // still be selected in the next.
    static void SetUpTestSuite() {
        Translator::instance().scanLanguages(VORNELSTEAD_SOURCE_DIR "/lang");
        Translator::instance().selectLanguage("en");
    }
    void SetUp() override {
        // A failed assertion here ends the set-up and gtest then skips the test body, so no test
        // runs on a database that is not open and migrated.
        ASSERT_TRUE(database->open(dir.file("vornelstead.db").string()));
        ASSERT_TRUE(database->migrate());
        target.hostname = "alpha";
        // The order matters, as the cards are expected in the same order. The tests also look the
        // cards up by these exact names.
        target.services = {Service("ICMP Ping", Protocol::ICMP, 0), Service("SSH", Protocol::TCP, 22),
                           Service("Web", Protocol::HTTP, 80)};
        ASSERT_TRUE(database->saveTarget(target));
    }
    void TearDown() override {
        for (const wxWeakRef<HostStatisticsWindow>& window : windows) {
            // The weak reference turns null when its window is deleted, so windows that a test has
            // already closed are passed over.
            if (window) {
                window->Destroy();
            }
        }
        // `Destroy` on a top-level window only queues the deletion. The event loop has to run once
        // more before the window is really gone, and that should happen before the fixture's
        // members are destroyed.
        uitest::pumpEvents();
    }

    // `latency` in whole milliseconds (-1: none).
    void save(const std::string& service, ProbeStatus status, std::int64_t latency, std::int64_t at,
              const std::string& host = "alpha", const std::string& details = {}) {
        ScanResult r;
        r.details = details;
        r.hostname = host;
        r.serviceName = service;
        r.protocol = service == "SSH" ? Protocol::TCP : Protocol::ICMP;
        r.port = service == "SSH" ? 22 : 0;
        r.status = status;
        // Tests -1 before scaling, since -1 times 1000 would store -1000 instead of the value for
        // "no latency".
        r.latencyUs = latency < 0 ? -1 : latency * 1000;
        r.scannedAt = at;
        // An ASSERT macro returns from the function it stands in, so this helper must return void,
        // and a failure here does not stop the calling test.
        ASSERT_TRUE(database->saveScanResult(r));
    }
    HostStatisticsWindow* open(const Target& t) {
        // The window has no parent and is not owned by the fixture, which keeps only a weak
        // reference; it goes away through `Destroy`. The lambda replaces the clock, so ages and
        // range starts come out the same on each run.
        auto* window = new HostStatisticsWindow(nullptr, t, database, themes, [] { return kNow; });
        windows.emplace_back(window);
        window->Show();
        uitest::pumpEvents(5);
        return window;
    }
    HostStatisticsWindow* open() { return open(target); }
    // Picks a range as the user does: the choice changes and tells its window.
    static void chooseRange(HostStatisticsWindow* window, int range) {
        wxChoice* choice = window->GetRangeChoice();
        // `SetSelection` changes the control but sends no event, so the event is built by hand.
        // `ProcessEvent` runs the handlers before it returns, and callers can check the window
        // straight away.
        choice->SetSelection(range);
        wxCommandEvent event(wxEVT_CHOICE, choice->GetId());
        event.SetEventObject(choice);
        event.SetInt(range);
        choice->GetEventHandler()->ProcessEvent(event);
    }
    // Returns the card itself, not a copy, so a test can hold the reference across range changes
    // and refreshes and see the new texts in it. It must not be used after the window is
    // destroyed.
    static const ServiceStatsCard& card(HostStatisticsWindow* window, const std::string& service) {
        for (const auto& c : window->GetCards()) {
            if (c->GetServiceName() == service) {
                return *c;
            }
        }
        // An unknown name ends the test through the exception, which spares each caller a null
        // check.
        throw std::runtime_error("no card for " + service);
    }

    // Members are destroyed in reverse order, so the fixture lets go of the database before the
    // folder holding its file is removed. `dir` therefore has to stay declared first.
    test::TempDir dir;
    std::shared_ptr<DatabaseManager> database = std::make_shared<DatabaseManager>();
    std::shared_ptr<ThemeManager> themes = std::make_shared<ThemeManager>();
    Target target;
    std::vector<wxWeakRef<HostStatisticsWindow>> windows;
};

TEST_F(HostStatisticsWindowTest, HostBoxShowsDashesForEmptyAddressAndDescription) {
    HostStatisticsWindow* window = open();
    EXPECT_EQ(window->GetTitle(), wxString::FromUTF8("Statistics — alpha"));
    EXPECT_EQ(window->GetHostLabel()->GetLabel(), "Host: alpha");
    EXPECT_EQ(window->GetAddressLabel()->GetLabel(), "Address: --");
    EXPECT_EQ(window->GetDescriptionLabel()->GetLabel(), "Description: --");

    target.ipAddress = "192.0.2.7";
    target.description = "Build server";
    HostStatisticsWindow* described = open(target);
    EXPECT_EQ(described->GetAddressLabel()->GetLabel(), "Address: 192.0.2.7");
    EXPECT_EQ(described->GetDescriptionLabel()->GetLabel(), "Description: Build server");
}

// A description stored before control characters were refused (an older
// database) is drawn on one line: no line break, bell or escape, and no
// override that would turn the rest of the title around.
TEST_F(HostStatisticsWindowTest, AStoredDescriptionWithControlCharactersIsShownOnOneLine) {
    // Each control character becomes one blank and the printable rest stays. The line break gives
    // "rack 3", the bell and the escape with the blank between them give three blanks before
    // "[31m", and the three bytes of the override are one character and so give one blank before
    // "txt".
    target.description = "rack\n3\x07 \x1b[31mred\xE2\x80\xAE"
                         "txt";
    HostStatisticsWindow* window = open(target);
    // A description follows the host name in brackets; the title of a host without one has no
    // brackets at all.
    EXPECT_EQ(window->GetTitle(), wxString::FromUTF8("Statistics — alpha (rack 3   [31mred txt)"));
    EXPECT_EQ(window->GetDescriptionLabel()->GetLabel(),
              wxString::FromUTF8("Description: rack 3   [31mred txt"));
}

TEST_F(HostStatisticsWindowTest, OneCardPerServiceInTheTargetsOrder) {
    HostStatisticsWindow* window = open();
    ASSERT_EQ(window->GetCards().size(), 3u);
    // A port is shown only for the services that have one, so the ICMP title ends after the
    // protocol.
    EXPECT_EQ(window->GetCards()[0]->GetTitle()->GetLabel(), "ICMP Ping (ICMP)");
    EXPECT_EQ(window->GetCards()[1]->GetTitle()->GetLabel(), "SSH (TCP:22)");
    EXPECT_EQ(window->GetCards()[2]->GetTitle()->GetLabel(), "Web (HTTP:80)");
    EXPECT_EQ(window->GetRangeChoice()->GetCount(), 4u);
    EXPECT_EQ(window->GetRangeChoice()->GetSelection(), HostStatisticsWindow::RANGE_DAY);
    EXPECT_EQ(window->GetCloseButton()->GetId(), wxID_CLOSE);
    EXPECT_EQ(window->GetCloseButton()->GetLabel(), "Close");
    EXPECT_FALSE(window->GetScrollArea()->IsFrozen()) << "the loading thaws what it froze";
}

TEST_F(HostStatisticsWindowTest, FiguresOfTheRange) {
    // Three of four checks answered, hence 75.00%. The refused one has no latency and stays out of
    // the average: (10 + 20 + 40) / 3 = 23.3 ms. It still counts as a check and as a point in the
    // chart. The status line comes from the newest result, the one 100 s ago.
    save("SSH", ProbeStatus::Available, 10, kNow - 400);
    save("SSH", ProbeStatus::Available, 20, kNow - 300);
    save("SSH", ProbeStatus::Refused, -1, kNow - 200);
    save("SSH", ProbeStatus::Available, 40, kNow - 100);
    HostStatisticsWindow* window = open();
    const ServiceStatsCard& ssh = card(window, "SSH");
    EXPECT_EQ(ssh.GetStatusText()->GetLabel(), "Status: OK");
    EXPECT_EQ(ssh.GetDot()->GetForegroundColour(), wxColour(34, 170, 68));
    EXPECT_EQ(ssh.GetUptimeText()->GetLabel(), "Uptime: 75.00% of 4 checks");
    EXPECT_EQ(ssh.GetResponseTimeText()->GetLabel(), "Response time: min 10.0 ms, avg 23.3 ms, max 40.0 ms");
    EXPECT_EQ(ssh.GetBreakdownText()->GetLabel(), "Available 3, timeouts 0, refused 1, errors 0");
    EXPECT_EQ(ssh.GetChart()->GetData().size(), 4u);

    // A service without probes shows the no-data texts.
    const ServiceStatsCard& web = card(window, "Web");
    EXPECT_EQ(web.GetStatusText()->GetLabel(), "No data in this range");
    EXPECT_EQ(web.GetDot()->GetForegroundColour(), wxColour(136, 136, 136));
    // The dot is a text control holding a filled circle, so its colour is the foreground colour,
    // and without data it turns grey instead of disappearing.
    EXPECT_EQ(web.GetDot()->GetLabel(), wxString(L"\u25CF"));
    EXPECT_TRUE(web.GetUptimeText()->GetLabel().empty());
    EXPECT_TRUE(web.GetChart()->GetData().empty());
}

TEST_F(HostStatisticsWindowTest, LastSeenAges) {
    struct Case {
        const char* service;
        std::int64_t ago;
        const char* age;
    } const cases[] = {
        {"ICMP Ping", 90, "1 min ago"},
        {"SSH", std::int64_t{2} * 3600, "2 h ago"},
        {"Web", 86400, "1 day ago"}, // the first second of the 24-hour range
    };
    // Gives each service an old answer and a newer timeout, so that two sources can be told apart:
    // the age must come from the last answer, the status and the dot from the newest check. 90 s
    // is cut down to 1 minute, not rounded to 2.
    for (const Case& c : cases) {
        save(c.service, ProbeStatus::Available, 5, kNow - c.ago);
        save(c.service, ProbeStatus::Timeout, -1, kNow - 30); // seen answering before, not now
    }
    HostStatisticsWindow* window = open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.service);
        const ServiceStatsCard& k = card(window, c.service);
        EXPECT_EQ(k.GetLastSeenText()->GetLabel().utf8_string(),
                  std::string("Last seen: ") + c.age + "  (" + localClock(kNow - c.ago) + ")");
        EXPECT_EQ(k.GetStatusText()->GetLabel(), "Status: Timeout");
        EXPECT_EQ(k.GetDot()->GetForegroundColour(), wxColour(221, 136, 0));
    }
}

TEST(StatsTexts, AgeText) {
    Translator::instance().scanLanguages(VORNELSTEAD_SOURCE_DIR "/lang");
    // The pairs sit on both sides of each change of unit: 59 and 60 s, 3599 and 3600 s, 86399 and
    // 86400 s. Counts are cut down, so 3599 s is 59 minutes and 172799 s is still 1 day. The
    // German column also checks the plural, "1 Tag" against "3 Tagen".
    struct Case {
        std::int64_t ago;
        const char* text;
        const char* german;
    } const cases[] = {
        {0, "< 1 min ago", "vor weniger als 1 Min."},
        {59, "< 1 min ago", "vor weniger als 1 Min."},
        {60, "1 min ago", "vor 1 Min."},
        {3599, "59 min ago", "vor 59 Min."},
        {3600, "1 h ago", "vor 1 Std."},
        {86399, "23 h ago", "vor 23 Std."},
        {86400, "1 day ago", "vor 1 Tag"},
        {2 * 86400 - 1, "1 day ago", "vor 1 Tag"},
        {3 * 86400 + 5, "3 days ago", "vor 3 Tagen"},
        {-120, "< 1 min ago", "vor weniger als 1 Min."}, // a clock set back
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ago);
        EXPECT_EQ(statsAgeText(kNow - c.ago, kNow), c.text);
        // The language is switched inside the loop and set back before the next round, since each
        // round begins with the English text.
        ASSERT_TRUE(Translator::instance().selectLanguage("de"));
        EXPECT_EQ(statsAgeText(kNow - c.ago, kNow), wxString::FromUTF8(c.german));
        Translator::instance().selectLanguage("en");
    }
    // Time 0 means that the service was never seen. It must not be read as an age of more than
    // fifty years, and its clock text is a pair of dashes.
    EXPECT_EQ(statsAgeText(0, kNow), tr("stats.never_seen"));
    EXPECT_EQ(statsClockText(0), "--");
    EXPECT_EQ(statsClockText(kNow).utf8_string(), localClock(kNow));
}

TEST(StatsTexts, LossJitterAndTheCertificatesDays) {
    Translator::instance().scanLanguages(VORNELSTEAD_SOURCE_DIR "/lang");
    Translator::instance().selectLanguage("en");
    ServiceStats stats;
    EXPECT_EQ(qualityText(stats), "") << "a range without these figures says nothing";
    // Jitter is held in microseconds and shown in milliseconds with two decimals, so 300 becomes
    // 0.30.
    stats.lossPercent = 12.5;
    stats.jitterUs = 300;
    stats.degraded = 4;
    EXPECT_EQ(qualityText(stats).utf8_string(), "Loss: 12.5 %, jitter: 0.30 ms, degraded checks: 4");
    // -1 marks a figure that is not known and is shown as a dash. The count of degraded checks
    // alone is enough to make the line appear.
    stats.lossPercent = -1;
    stats.jitterUs = -1;
    stats.degraded = 2;
    EXPECT_EQ(qualityText(stats).utf8_string(), "Loss: —, jitter: —, degraded checks: 2");

    ScanResult plain;
    ScanResult tls;
    // 100 s short of 80 days is 6911900 s, or 79.999 days, and the text says 80, so a part of a
    // day counts as a whole one.
    tls.certificateNotAfter = kNow + std::int64_t{80} * 86400 - 100;
    // The date format depends on the locale and the zone, so the expected text is made with the
    // same wxWidgets call instead of being written out.
    const wxString day = wxDateTime(static_cast<time_t>(tls.certificateNotAfter)).FormatDate();
    EXPECT_EQ(certificateText({plain}, kNow), "");
    // The list is newest first. `plain` saw no certificate and is passed over, so the date comes
    // from the older `tls`.
    EXPECT_EQ(certificateText({plain, tls}, kNow), "Certificate: 80 days left (expires " + day + ")")
        << "the newest check that saw one";
    tls.certificateNotAfter = kNow + 86400;
    EXPECT_EQ(certificateText({tls}, kNow),
              "Certificate: 1 day left (expires " +
                  wxDateTime(static_cast<time_t>(tls.certificateNotAfter)).FormatDate() + ")");
    // Once the time has passed, the wording changes to the date of expiry, with no negative count
    // of days.
    tls.certificateNotAfter = kNow - 10;
    EXPECT_EQ(certificateText({tls}, kNow),
              "Certificate expired on " +
                  wxDateTime(static_cast<time_t>(tls.certificateNotAfter)).FormatDate());
    ASSERT_TRUE(Translator::instance().selectLanguage("de"));
    tls.certificateNotAfter = kNow + std::int64_t{3} * 86400;
    EXPECT_EQ(certificateText({tls}, kNow).utf8_string(),
              "Zertifikat: noch 3 Tage gültig (bis " +
                  wxDateTime(static_cast<time_t>(tls.certificateNotAfter)).FormatDate().utf8_string() + ")");
    Translator::instance().selectLanguage("en");
}

TEST_F(HostStatisticsWindowTest, RangeWithOnlyTimeouts) {
    for (int i = 0; i < 3; ++i) {
        // The checks are 600, 540 and 480 s old, so the newest, which must be the first line of
        // the report, is the one from 480 s ago.
        save("SSH", ProbeStatus::Timeout, -1, kNow - 600 + std::int64_t{60} * i);
    }
    HostStatisticsWindow* window = open();
    const ServiceStatsCard& ssh = card(window, "SSH");
    EXPECT_EQ(ssh.GetLastSeenText()->GetLabel(), "Last seen: never");
    EXPECT_EQ(ssh.GetResponseTimeText()->GetLabel(), "Response time: no data");
    EXPECT_EQ(ssh.GetUptimeText()->GetLabel(), "Uptime: 0.00% of 3 checks");
    EXPECT_EQ(ssh.GetChart()->GetData().size(), 3u);
    const std::vector<std::string> report = lines(ssh.GetReport()->GetValue());
    ASSERT_EQ(report.size(), 3u);
    // "Timeout" has 7 characters and is padded to 10; two more blanks separate it from the dash
    // that stands for the missing latency.
    EXPECT_EQ(report[0], localClock(kNow - 480) + "  \u2717 Timeout     \u2014");
}

TEST_F(HostStatisticsWindowTest, SwitchingToARangeWithoutProbesKeepsTheChart) {
    for (int i = 0; i < 5; ++i) {
        // Three days ago lies outside the window's initial 24 hours but inside the full range, so
        // the same data gives an empty card first and a filled one after the switch.
        save("SSH", ProbeStatus::Available, 10 + i, kNow - std::int64_t{3} * 86400 + std::int64_t{60} * i);
    }
    HostStatisticsWindow* window = open();
    const ServiceStatsCard& ssh = card(window, "SSH");
    EXPECT_EQ(ssh.GetStatusText()->GetLabel(), "No data in this range") << "nothing in the last 24 hours";
    EXPECT_TRUE(ssh.GetChart()->GetData().empty()) << "the chart was never fed";

    chooseRange(window, HostStatisticsWindow::RANGE_ALL);
    EXPECT_EQ(ssh.GetUptimeText()->GetLabel(), "Uptime: 100.00% of 5 checks");
    EXPECT_EQ(lines(ssh.GetReport()->GetValue()).size(), 5u);
    ASSERT_EQ(ssh.GetChart()->GetData().size(), 5u);

    // Going back to a range without results empties the texts and the report but not the chart,
    // unlike the first load, where the chart had no points to keep.
    chooseRange(window, HostStatisticsWindow::RANGE_HOUR);
    EXPECT_EQ(ssh.GetStatusText()->GetLabel(), "No data in this range");
    EXPECT_EQ(ssh.GetDot()->GetForegroundColour(), wxColour(136, 136, 136));
    for (const wxStaticText* text :
         {ssh.GetUptimeText(), ssh.GetLastSeenText(), ssh.GetResponseTimeText(), ssh.GetBreakdownText()}) {
        EXPECT_TRUE(text->GetLabel().empty()) << text->GetLabel();
    }
    EXPECT_TRUE(ssh.GetReport()->GetValue().empty());
    EXPECT_EQ(ssh.GetChart()->GetData().size(), 5u) << "the chart keeps the points it had";
    EXPECT_FALSE(window->GetScrollArea()->IsFrozen());
}

TEST_F(HostStatisticsWindowTest, TwentyFiveResultsGiveTwentyLinesAndTwentyFivePoints) {
    for (int i = 0; i < 25; ++i) {
        // The oldest result is 3000 s old and the newest 1560 s, so all 25 fall into the 24-hour
        // range. The latencies rise from 100 to 124 ms, which makes each result recognisable by
        // its number.
        save("SSH", ProbeStatus::Available, 100 + i, kNow - 3000 + std::int64_t{60} * i);
    }
    HostStatisticsWindow* window = open();
    const ServiceStatsCard& ssh = card(window, "SSH");
    const std::vector<std::string> report = lines(ssh.GetReport()->GetValue());
    // The report stops at 20 lines and keeps the newest, i = 24 down to 5, while the chart gets
    // all 25 points in the opposite order.
    ASSERT_EQ(report.size(), 20u);
    EXPECT_EQ(report.front(), localClock(kNow - 3000 + std::int64_t{60} * 24) + "  \u2713 OK          124 ms")
        << "newest first";
    EXPECT_EQ(report.back(), localClock(kNow - 3000 + std::int64_t{60} * 5) + "  \u2713 OK          105 ms");
    const std::vector<ScanResult>& points = ssh.GetChart()->GetData();
    ASSERT_EQ(points.size(), 25u);
    EXPECT_EQ(points.front().latencyUs, 100'000) << "oldest on the left";
    EXPECT_EQ(points.back().latencyUs, 124'000);
    EXPECT_FALSE(ssh.GetChart()->IsZoomed());
}

TEST_F(HostStatisticsWindowTest, UnknownStatusIsShownAsError) {
    save("SSH", ProbeStatus::Available, 12, kNow - 120);
    // The cast stores a number that has no status word of its own. The label, the dot and the
    // report line must all fall back to the ones for an error.
    save("SSH", static_cast<ProbeStatus>(7), -1, kNow - 60);
    HostStatisticsWindow* window = open();
    const ServiceStatsCard& ssh = card(window, "SSH");
    EXPECT_EQ(ssh.GetStatusText()->GetLabel(), "Status: Error");
    EXPECT_EQ(ssh.GetDot()->GetForegroundColour(), wxColour(170, 34, 34));
    const std::vector<std::string> report = lines(ssh.GetReport()->GetValue());
    ASSERT_EQ(report.size(), 2u);
    EXPECT_EQ(report[0], localClock(kNow - 60) + "  \u2717 Error       \u2014");
}

// Translated status words with accented letters keep the report's columns:
// the padding counts characters, not UTF-8 bytes.
TEST_F(HostStatisticsWindowTest, ReportColumnsLineUpWithAccentedStatusWords) {
    test::TempDir langDir;
    std::filesystem::copy_file(VORNELSTEAD_SOURCE_DIR "/lang/en.lng", langDir.file("en.lng"));
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the folder is scanned. There is no word for an error in the file, which lets the third row
    // cover a status without its own translation.
    std::ofstream(langDir.file("xx.lng")) << "_language_name = Test\n"
                                          << "probe.available = Réussi\n"
                                          << "probe.timeout = Délai dépassé\n"
                                          << "probe.refused = Refusé\n";
    Translator::instance().scanLanguages(langDir.path().string());
    ASSERT_TRUE(Translator::instance().selectLanguage("xx"));

    // `statsReportText` takes its results newest first, hence the falling times set in the loop
    // below. All three get a latency, even the refused one, so that each row has a digit to line
    // up.
    std::vector<ScanResult> newestFirst(3);
    newestFirst[0].status = ProbeStatus::Available;
    newestFirst[0].latencyUs = 7'000;
    newestFirst[1].status = ProbeStatus::Refused;
    newestFirst[1].latencyUs = 3'000;
    newestFirst[1].details = "connection refused";
    newestFirst[2].status = ProbeStatus::Error;
    newestFirst[2].latencyUs = 12'000;
    for (std::size_t i = 0; i < 3; ++i) {
        newestFirst[i].scannedAt = kNow - static_cast<std::int64_t>(i);
    }
    const wxString report = statsReportText(newestFirst, 20);
    // The real languages are restored before the checks, because a failed ASSERT leaves the test
    // at once and would keep the made-up language selected for later tests.
    Translator::instance().scanLanguages(VORNELSTEAD_SOURCE_DIR "/lang");
    Translator::instance().selectLanguage("en");

    const wxArrayString rows = wxSplit(report, '\n', '\0');
    // Only a lower limit, since a line break at the end of the report gives one more, empty row.
    ASSERT_GE(rows.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(rows[i].utf8_string());
        // Clock (8 characters), two blanks, the mark and a blank: the word
        // starts at character 12 and is padded to 10, so the latency's two
        // blanks are at 22 and its digits start at 24 on every line.
        EXPECT_EQ(rows[i].Mid(22, 2), "  ");
        EXPECT_TRUE(wxIsdigit(rows[i][24]));
    }
    EXPECT_EQ(rows[0].Mid(12), wxString::FromUTF8("Réussi      7.0 ms"));
    EXPECT_TRUE(rows[1].EndsWith("3.0 ms  connection refused")) << "the reason follows";
    EXPECT_EQ(padToWidth(wxString::FromUTF8("Délai dépassé"), 10), wxString::FromUTF8("Délai dépassé"))
        << "a longer word is not cut";
}

TEST_F(HostStatisticsWindowTest, DeletedHostKeepsShowingItsHistory) {
    save("SSH", ProbeStatus::Available, 12, kNow - 120);
    HostStatisticsWindow* window = open();
    ASSERT_TRUE(database->removeTarget("alpha"));
    ASSERT_TRUE(database->loadTargets().empty());
    // Changing the range after the removal asks for the figures again, so this checks that the
    // stored results are still found without the target, not just that old labels stay on the
    // screen.
    chooseRange(window, HostStatisticsWindow::RANGE_ALL);
    const ServiceStatsCard& ssh = card(window, "SSH");
    EXPECT_EQ(ssh.GetUptimeText()->GetLabel(), "Uptime: 100.00% of 1 checks");
    EXPECT_EQ(ssh.GetChart()->GetData().size(), 1u);
    EXPECT_EQ(window->GetCards().size(), 3u) << "the window's own copy of the target";
}

TEST_F(HostStatisticsWindowTest, SeveralWindowsEachKeepTheirOwnTarget) {
    save("SSH", ProbeStatus::Available, 12, kNow - 120);
    HostStatisticsWindow* first = open();
    // Changes the fixture's target while the first window is open. That window must not notice, so
    // it needs a copy of its own and not a reference to the caller's.
    target.services.pop_back();
    target.description = "changed";
    HostStatisticsWindow* second = open();
    EXPECT_EQ(first->GetTarget().services.size(), 3u);
    EXPECT_EQ(first->GetDescriptionLabel()->GetLabel(), "Description: --");
    EXPECT_EQ(second->GetCards().size(), 2u);
    chooseRange(second, HostStatisticsWindow::RANGE_HOUR);
    EXPECT_EQ(first->GetRangeChoice()->GetSelection(), HostStatisticsWindow::RANGE_DAY);
}

TEST_F(HostStatisticsWindowTest, CloseButtonDestroysTheWindow) {
    HostStatisticsWindow* window = open();
    // The raw pointer dangles once the window is deleted, so the check below goes through the weak
    // reference, which turns null.
    const wxWeakRef<HostStatisticsWindow> ref(window);
    wxCommandEvent click(wxEVT_BUTTON, wxID_CLOSE);
    click.SetEventObject(window->GetCloseButton());
    window->GetCloseButton()->GetEventHandler()->ProcessEvent(click);
    uitest::pumpEvents();
    EXPECT_FALSE(ref) << "closed windows delete themselves";
}

TEST_F(HostStatisticsWindowTest, EscapeClosesTheWindow) {
    HostStatisticsWindow* window = open();
    const wxWeakRef<HostStatisticsWindow> ref(window);
    wxKeyEvent escape(wxEVT_CHAR_HOOK);
    escape.m_keyCode = WXK_ESCAPE;
    // The key event names the range choice as its source, as if the focus were on that control and
    // not on the window itself.
    escape.SetEventObject(window->GetRangeChoice());
    window->GetEventHandler()->ProcessEvent(escape);
    uitest::pumpEvents();
    EXPECT_FALSE(ref);
}

// Results stored while the window is open reach it: the refresh timer runs,
// and each of its ticks reloads when a service has something newer.
TEST_F(HostStatisticsWindowTest, NewResultsOfTheHostAreShownWhileOpen) {
    save("SSH", ProbeStatus::Available, 12, kNow - 120);
    HostStatisticsWindow* window = open();
    EXPECT_TRUE(window->GetRefreshTimer().IsRunning());
    EXPECT_EQ(window->GetRefreshTimer().GetInterval(), HostStatisticsWindow::kRefreshMillis);
    const ServiceStatsCard& ssh = card(window, "SSH");
    ASSERT_EQ(ssh.GetChart()->GetData().size(), 1u);

    save("SSH", ProbeStatus::Timeout, -1, kNow - 60);
    save("alpha-other", ProbeStatus::Available, 5, kNow - 30, "beta"); // another host's result
    // Called directly, so the test does not have to wait for `kRefreshMillis` to pass. The result
    // of "beta" must not be counted: the card gets its second point from the timeout, and 1 answer
    // out of 2 gives 50.00%.
    window->RefreshIfNew();
    EXPECT_EQ(ssh.GetChart()->GetData().size(), 2u);
    EXPECT_EQ(ssh.GetStatusText()->GetLabel(), "Status: Timeout");
    EXPECT_EQ(ssh.GetUptimeText()->GetLabel(), "Uptime: 50.00% of 2 checks");
    EXPECT_EQ(lines(ssh.GetReport()->GetValue()).size(), 2u);
}

// A zoom into the chart survives a refresh: it stays on the times it showed.
TEST_F(HostStatisticsWindowTest, ARefreshKeepsTheChartsZoom) {
    for (int i = 0; i < 10; ++i) {
        save("SSH", ProbeStatus::Available, 10 + i, kNow - 1000 + std::int64_t{60} * i);
    }
    HostStatisticsWindow* window = open();
    wxLatencyChart* chart = card(window, "SSH").GetChart();
    std::vector<ScanResult> data = chart->GetData();
    ASSERT_EQ(data.size(), 10u);
    chart->UpdateData(data); // equal data: nothing changes
    // An eleventh result that the chart has not got yet. Without something newer in the database
    // the refresh would have no reason to reload, and the zoom would not be put to the test.
    save("SSH", ProbeStatus::Available, 50, kNow - 10);
    // Zoomed into points 2..5 as a drag leaves it.
    window->SetSize(window->FromDIP(wxSize(800, 700)));
    uitest::pumpEvents(5);
    // Draws the chart once into a bitmap so that its plot area is laid out for the new size before
    // mouse positions are derived from it. The block ends both drawing contexts, `dc` before the
    // `memory` it draws on.
    wxBitmap bitmap(chart->GetClientSize(), 24);
    {
        wxMemoryDC memory(bitmap);
        wxGCDC dc(memory);
        chart->Render(dc);
    }
    const wxRect plot = chart->GetPlotRect();
    ASSERT_GT(plot.width, 0);
    // Sends a mouse event straight to the chart at half the height of the plot. A drag is made of
    // press, move and release, in that order.
    const auto mouse = [&](wxEventType type, int x) {
        wxMouseEvent e(type);
        e.SetPosition(wxPoint(x, plot.y + plot.height / 2));
        e.SetEventObject(chart);
        chart->GetEventHandler()->ProcessEvent(e);
    };
    mouse(wxEVT_LEFT_DOWN, chart->GetPointPosition(2, plot).x);
    mouse(wxEVT_MOTION, chart->GetPointPosition(5, plot).x);
    mouse(wxEVT_LEFT_UP, chart->GetPointPosition(5, plot).x);
    ASSERT_TRUE(chart->IsZoomed());
    // Keeps the times at both edges of the zoom, not the indexes, as the promise is about the
    // period shown, whatever points are added.
    const std::int64_t from = chart->ShownPoint(0).scannedAt;
    const std::int64_t to = chart->ShownPoint(chart->GetShownCount() - 1).scannedAt;

    window->RefreshIfNew();
    ASSERT_EQ(chart->GetData().size(), 11u);
    EXPECT_TRUE(chart->IsZoomed());
    EXPECT_EQ(chart->ShownPoint(0).scannedAt, from);
    EXPECT_EQ(chart->ShownPoint(chart->GetShownCount() - 1).scannedAt, to);
}

// The window opens tall enough for the host box and two whole cards.
TEST_F(HostStatisticsWindowTest, TheDefaultSizeShowsTwoWholeCards) {
    for (const char* language : {"en", "de"}) {
        SCOPED_TRACE(language);
        ASSERT_TRUE(Translator::instance().selectLanguage(language));
        HostStatisticsWindow* window = open();
        uitest::pumpEvents(5);
        wxScrolledWindow* scroll = window->GetScrollArea();
        // `GetRect` is relative to the parent window, so comparing it with a rectangle at 0,0
        // holds for parts lying directly in the scroll area while nothing is scrolled.
        const wxRect visible(wxPoint(0, 0), scroll->GetClientSize());
        for (std::size_t i = 0; i < 2; ++i) {
            const ServiceStatsCard& c = *window->GetCards()[i];
            for (wxWindow* part :
                 {static_cast<wxWindow*>(c.GetTitle()), static_cast<wxWindow*>(c.GetPanel())}) {
                const wxRect rect = part->GetRect();
                EXPECT_TRUE(visible.Contains(rect))
                    << "card " << i << " at " << rect.y << "+" << rect.height << " in " << visible.height;
            }
        }
        // Each language gets a window of its own, which is gone before the next one opens.
        window->Destroy();
        uitest::pumpEvents();
    }
    Translator::instance().selectLanguage("en");
}

// Export writes the results of the chosen range, every service, oldest
// first; read back, each line gives its time, service, status and latency.
TEST_F(HostStatisticsWindowTest, ExportWritesTheRangeAsCsv) {
    // The comma and the quotes in the name force the export to quote the field and double the
    // quotes. The target is not saved again; the window learns of the service from the object
    // passed to `open`.
    target.services.emplace_back("Web, \"intranet\"", Protocol::HTTP, 8080);
    save("SSH", ProbeStatus::Available, 12, kNow - 7200); // outside the last hour
    save("SSH", ProbeStatus::Available, 15, kNow - 300);
    save("ICMP Ping", ProbeStatus::Timeout, -1, kNow - 200);
    save("Web, \"intranet\"", ProbeStatus::Refused, -1, kNow - 100, "alpha", "connection refused");
    // Has the same time as the result before it. The export is expected to list SSH first although
    // it was stored second, so equal times do not follow the order of storing.
    save("SSH", ProbeStatus::Error, -1, kNow - 100, "alpha", "connection reset");
    // Builds results for the columns that `save` cannot fill. It takes microseconds, not
    // milliseconds, so that 2500 can check the decimal in "2.5".
    const auto available = [](const std::string& service, std::int64_t latencyUs, std::int64_t at) {
        ScanResult r;
        r.hostname = "alpha";
        r.serviceName = service;
        r.status = ProbeStatus::Available;
        r.latencyUs = latencyUs;
        r.scannedAt = at;
        return r;
    };
    ScanResult lossy = available("ICMP Ping", 2'500, kNow - 50);
    lossy.lossPercent = 40;
    // 1260 µs is 1.26 ms and is written as "1.3": the file rounds jitter to one decimal, where the
    // text on the card has two.
    lossy.jitterUs = 1'260;
    lossy.degradation = Degradation::Loss;
    lossy.degradedReason = "loss 40 %";
    ASSERT_TRUE(database->saveScanResult(lossy));
    ScanResult web = available("Web, \"intranet\"", 30'000, kNow - 40);
    web.protocol = Protocol::HTTP;
    web.port = 8080;
    web.httpStatus = 200;
    web.certificateNotAfter = kNow + std::int64_t{5} * 86400;
    web.degradation = Degradation::CertificateExpiring;
    web.degradedReason = "certificate expires in 5 days";
    ASSERT_TRUE(database->saveScanResult(web));
    HostStatisticsWindow* window = open(target);
    chooseRange(window, HostStatisticsWindow::RANGE_HOUR);
    const std::string path = dir.file("alpha.csv").string();
    // `Export` opens a modal dialog that would otherwise wait for a user. The macro answers it
    // with `path` and fails the test if the dialog does not appear.
    wxTEST_DIALOG(window->Export(), wxExpectModal<wxFileDialog>(path));

    // Binary mode keeps the CR LF pairs as they are in the file, since they are checked below.
    std::ifstream file(path, std::ios::binary);
    ASSERT_TRUE(file) << path;
    const std::string csv((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::vector<std::vector<std::string>> rows;
    // Cuts at each CR LF and steps over its two characters. The last line needs one too, or `find`
    // returns `npos` and the test stops. This works only while no quoted field contains a line
    // break.
    for (std::size_t at = 0; at < csv.size();) {
        const std::size_t end = csv.find("\r\n", at);
        ASSERT_NE(end, std::string::npos) << "every line ends in CR LF";
        rows.push_back(parseCsvLine(csv.substr(at, end - at)));
        at = end + 2;
    }
    ASSERT_EQ(rows.size(), 7u);
    EXPECT_EQ(rows[0], (std::vector<std::string>{"timestamp", "service", "status", "latency_ms", "details",
                                                 "loss_percent", "jitter_ms", "degraded", "http_status",
                                                 "certificate_expires"}));
    // The timestamp column is left out here and compared through `times`, which has to stay in the
    // same order. "*" marks a certificate time, which is likewise parsed, because its text depends
    // on the zone.
    const std::vector<std::vector<std::string>> expected = {
        {"SSH", "Available", "15.0", "", "", "", "", "", ""},
        {"ICMP Ping", "Timeout", "", "", "", "", "", "", ""},
        {"SSH", "Error", "", "connection reset", "", "", "", "", ""},
        {"Web, \"intranet\"", "Refused", "", "connection refused", "", "", "", "", ""},
        {"ICMP Ping", "Available", "2.5", "", "40", "1.3", "loss 40 %", "", ""},
        {"Web, \"intranet\"", "Available", "30.0", "", "", "", "certificate expires in 5 days", "200", "*"},
    };
    const std::int64_t times[] = {kNow - 300, kNow - 200, kNow - 100, kNow - 100, kNow - 50, kNow - 40};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        // Must come before the copy below, which skips the first field and needs the row to have
        // one.
        ASSERT_EQ(rows[i + 1].size(), 10u);
        EXPECT_EQ(parseIsoTime(rows[i + 1][0]), times[i]) << rows[i + 1][0];
        std::vector<std::string> fields(rows[i + 1].begin() + 1, rows[i + 1].end());
        if (expected[i].back() == "*") {
            EXPECT_EQ(parseIsoTime(fields.back()), kNow + std::int64_t{5} * 86400) << fields.back();
            // Puts the marker in place of the time just checked, so that the whole row can be
            // compared at once.
            fields.back() = "*";
        }
        EXPECT_EQ(fields, expected[i]);
    }
}

TEST_F(HostStatisticsWindowTest, AnExportThatCannotBeWrittenSaysSo) {
    HostStatisticsWindow* window = open();
    // The folder is never created, so the file cannot be opened for writing.
    const std::string path = dir.file("no-such-folder/alpha.csv").string();
    wxString message;
    // The two dialogs are expected in this order, first the choice of the file, then the message
    // box, whose text is caught in `message`.
    wxTEST_DIALOG(window->Export(), wxExpectModal<wxFileDialog>(path),
                  wxExpectModal<wxMessageDialogEx>(wxOK, &message));
    EXPECT_EQ(message, trFormat("stats.export_failed", path));
}

TEST(HostStatisticsRanges, RangeStarts) {
    // The start is counted back from the time passed in, with 604800 s for seven days. A result
    // exactly at the start still belongs to the range, as the "1 day ago" case of the last-seen
    // test relies on.
    EXPECT_EQ(HostStatisticsWindow::RangeStart(HostStatisticsWindow::RANGE_HOUR, kNow), kNow - 3600);
    EXPECT_EQ(HostStatisticsWindow::RangeStart(HostStatisticsWindow::RANGE_DAY, kNow), kNow - 86400);
    EXPECT_EQ(HostStatisticsWindow::RangeStart(HostStatisticsWindow::RANGE_WEEK, kNow), kNow - 604800);
    EXPECT_EQ(HostStatisticsWindow::RangeStart(HostStatisticsWindow::RANGE_ALL, kNow), 0);
    EXPECT_EQ(HostStatisticsWindow::RangeStart(-1, kNow), kNow - 86400) << "no selection: the last 24 hours";
}

} // namespace

namespace {

// What is on the screen inside `window` (its client area), as the user sees it.
wxBitmap grabClientArea(wxWindow* window) {
    // Lets pending painting finish before copying. The pixels come from the window's place on the
    // screen, so it has to be shown.
    window->Update();
    uitest::pumpEvents(5);
    const wxSize size = window->GetClientSize();
    wxBitmap bitmap(size, 24);
    wxClientDC screen(window);
    wxMemoryDC memory(bitmap);
    memory.Blit(0, 0, size.x, size.y, &screen, 0, 0);
    return bitmap;
}

// A healthy, a flapping and a dead service, each with 60 results a minute apart.
class StatisticsLookTest : public HostStatisticsWindowTest {
protected:
    void fill() {
        target.ipAddress = "192.0.2.10";
        target.description = "Edge router, rack 4";
        for (int i = 0; i < 60; ++i) {
            // Runs from 60 minutes ago for i = 0 to 1 minute ago for i = 59, so all results stay
            // within the last hour unless they are moved back below.
            const std::int64_t at = kNow - std::int64_t{60} * (60 - i);
            save("ICMP Ping", ProbeStatus::Available, 8 + (i * 7) % 9, at);
            // Each group of ten has six answers, timeouts at phases 6, 7 and 9, and a refusal at
            // phase 8. Over 60 results that makes 36 available, 18 timeouts and 6 refused, the
            // numbers the test expects.
            const int phase = i % 10;
            if (phase < 6) {
                save("SSH", ProbeStatus::Available, 30 + (i * 13) % 70, at);
            } else {
                save("SSH", phase == 8 ? ProbeStatus::Refused : ProbeStatus::Timeout, -1, at);
            }
            // The first five answers are moved two days back, out of the 24-hour range. The window
            // then sees 55 timeouts only and reports the service as never seen, although the
            // database holds answers from it.
            save("Web", i < 5 ? ProbeStatus::Available : ProbeStatus::Timeout, i < 5 ? 120 : -1,
                 at - std::int64_t{2} * 86400 * (i < 5 ? 1 : 0));
        }
    }
    std::string suffix() const {
        const char* gtkTheme = std::getenv("GTK_THEME");
        // Drops the first six characters of the theme's key, which must be at least that long or
        // `substr` throws. It names the theme selected at the moment of the call, so each round
        // gets file names of its own.
        return std::string(themeLabelKey(themes->currentIndex())).substr(6) + (gtkTheme ? "-gtkdark" : "");
    }
};

TEST_F(StatisticsLookTest, HealthyFlappingAndDeadServices) {
    fill();
    for (int theme : {0, 1, 4}) {
        SCOPED_TRACE(theme);
        // Selected before the window opens, so the window is built in this theme; the button check
        // below compares its colour with the theme's own style.
        themes->selectTheme(theme);
        HostStatisticsWindow* window = open();
        window->SetSize(window->FromDIP(wxSize(640, 540)));
        EXPECT_EQ(window->GetCloseButton()->GetStateStyle(wxGradientButton::STATE_NORMAL).top,
                  gradientButtonStyles(*themes->current())[wxGradientButton::STATE_NORMAL].top);
        const ServiceStatsCard& healthy = card(window, "ICMP Ping");
        const ServiceStatsCard& flapping = card(window, "SSH");
        const ServiceStatsCard& dead = card(window, "Web");
        EXPECT_EQ(healthy.GetUptimeText()->GetLabel(), "Uptime: 100.00% of 60 checks");
        EXPECT_EQ(flapping.GetBreakdownText()->GetLabel(), "Available 36, timeouts 18, refused 6, errors 0");
        EXPECT_EQ(dead.GetStatusText()->GetLabel(), "Status: Timeout");
        EXPECT_EQ(dead.GetLastSeenText()->GetLabel(), "Last seen: never") << "not within the last 24 hours";
        uitest::saveScreenshot(grabClientArea(window), "stats-" + suffix() + "-top");

        // Tall enough for all three cards, then a zoom into the flapping chart.
        window->SetSize(0, 0, window->FromDIP(640), window->FromDIP(1040));
        uitest::pumpEvents(5);
        uitest::saveScreenshot(grabClientArea(window), "stats-" + suffix() + "-all");
        wxLatencyChart* chart = flapping.GetChart();
        // Read after the screenshots, because painting the chart at its new size is what gives the
        // plot area its width.
        const wxRect plot = chart->GetPlotRect();
        ASSERT_GT(plot.width, 0) << "the chart was painted";
        // Drags from a quarter to half of the plot's width; in a plot 400 pixels wide that is from
        // 100 to 200, measured from its left edge.
        for (const auto& [type, x] : {std::pair{wxEVT_LEFT_DOWN, plot.x + plot.width / 4},
                                      std::pair{wxEVT_MOTION, plot.x + plot.width / 2},
                                      std::pair{wxEVT_LEFT_UP, plot.x + plot.width / 2}}) {
            wxMouseEvent e(type);
            e.SetPosition(wxPoint(x, plot.y + 10));
            e.SetEventObject(chart);
            chart->GetEventHandler()->ProcessEvent(e);
        }
        EXPECT_TRUE(chart->IsZoomed());
        uitest::saveScreenshot(grabClientArea(window), "stats-" + suffix() + "-zoomed");
        // Closes the window before the next theme is selected, so only one is open at a time. Its
        // weak reference is null by then, and `TearDown` passes over it.
        window->Destroy();
        uitest::pumpEvents();
    }
}

} // namespace
