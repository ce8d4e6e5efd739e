// The host list over a real database file and a registry, in a shown frame: rows and
// group order, cell texts, colours (status, uptime, theme only, faded while paused), batches of
// results with their alarms, the icon state, regrouping after a sort and the context menu.
#include "ui/windows/HostList.h"

#include "app/AppConfig.h"
#include "app/Translator.h"
#include "scan/TargetRegistry.h"
#include "session/MonitoringSession.h"
#include "store/DatabaseManager.h"
#include "support/TempDir.h"
#include "ui/controls/wxCellView.h"
#include "ui/controls/wxCellViewDefaultDataSource.h"
#include "ui/desktop/StatusBadge.h"
#include "ui/themes/Theme.h"
#include "ui/themes/ThemeManager.h"
#include "ui/windows/MainWindow.h"
#include "ui/windows/WindowTestSupport.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/settings.h>

#include <ctime>
#include <memory>
#include <string>
#include <vector>

namespace {

// The expected backgrounds are written out as literals instead of being taken from the list, so a
// change of a status, uptime or alarm colour there has to be repeated here. kRed marks a plain
// failure or a low uptime, kAlarm a failing cell whose outage has alarmed.
const wxColour kGreen(160, 230, 160);
const wxColour kYellow(255, 235, 140);
const wxColour kRed(255, 170, 170);
const wxColour kAlarm(255, 50, 50);

// The port is narrowed to 16 bits, so a value above 65535 would wrap without an error. The ICMP
// services in these tests pass 0, as ping has no port.
Service service(const std::string& name, Protocol protocol, int port) {
    Service s;
    s.name = name;
    s.protocol = protocol;
    s.port = static_cast<std::uint16_t>(port);
    return s;
}

Target target(const std::string& hostname, const std::string& group, std::vector<Service> services = {},
              bool enabled = true) {
    Target t;
    t.hostname = hostname;
    t.ipAddress = "127.0.0." + std::to_string(hostname.size());
    t.group = group;
    t.services = std::move(services);
    t.enabled = enabled;
    return t;
}

// Latency is in microseconds, and -1 means that none was measured, which is different from 0. The
// scan time is the current second; tests about uptime move it back afterwards to place a result
// inside or outside a window.
ScanResult result(const std::string& host, const std::string& svc, ProbeStatus status,
                  std::int64_t latency = -1, const std::string& details = {}) {
    ScanResult r;
    r.hostname = host;
    r.serviceName = svc;
    r.status = status;
    r.latencyUs = latency;
    r.details = details;
    r.scannedAt = std::time(nullptr);
    return r;
}

class HostListTest : public ::testing::Test {
protected:
    // The order matters: the language is chosen before the list exists because the tests compare
    // English titles and texts, the schema is migrated before the registry loads from it, and the
    // view has its data source before the list receives both.
    void SetUp() override {
        Translator::instance().scanLanguages(VORNELSTEAD_SOURCE_DIR "/lang");
        Translator::instance().selectLanguage("en");
        database_ = std::make_shared<DatabaseManager>();
        ASSERT_TRUE(database_->open(dir_.file("vornelstead.db").string()));
        ASSERT_TRUE(database_->migrate());
        registry_.load(database_);
        config_ = std::make_shared<AppConfig>(dir_.file("vornelstead.conf").string());
        themes_ = std::make_shared<ThemeManager>();
        frame_ = new wxFrame(nullptr, wxID_ANY, "host list", wxDefaultPosition, wxSize(900, 600));
        view_ = new wxCellView(frame_);
        view_->SetDataSource(&data_);
        frame_->Show();
        // The list gets a callback instead of a value, so a test can flip paused_ at any time
        // after construction and the list sees the new state the next time it asks.
        list_ = std::make_unique<HostList>(view_, &data_, config_, themes_, registry_, database_,
                                           [this] { return paused_; });
    }

    // The list goes first because it was given the raw view pointer, and the view dies with its
    // parent frame. Destroy() only queues a top-level window for deletion; processing the pending
    // events deletes it here, while data_, which the view still points to, is alive.
    void TearDown() override {
        list_.reset();
        frame_->Destroy();
        wxTheApp->ProcessPendingEvents();
        registry_.load(nullptr);
    }

    // This changes the registry alone; the tests call rebuild() before they look for the new row.
    // The order of the calls fixes the indices that rowTargets() reports: the first host added is
    // 0, the next 1.
    void add(const Target& t) { registry_.addTarget(t); }
    // Switches the monitoring of the host in `row` as the window does; the window writes the
    // change through its session, this fixture (which has none) into the registry.
    bool toggle(int row) {
        // The optional is empty for a heading or a row that does not exist, so toggle() returns
        // false and leaves both the registry and the display as they were. The display is switched
        // last, once the registry has accepted the change.
        const std::optional<Target> changed = list_->withMonitoringToggled(row);
        if (!changed || !registry_.updateTarget(*changed)) {
            return false;
        }
        list_->showMonitoringToggled(row);
        return true;
    }
    // A batch as the session takes it at `now` (the list's monitor judges it), then shown.
    BatchReport apply(const std::vector<ScanResult>& results, std::int64_t now) {
        // `now` is the monitor's clock and is independent of the scannedAt stamps in the results,
        // which is why tests can use small numbers such as 1000 and 1060. Targets and alarm
        // settings are read afresh on each call, so a changed alarm mode or a disabled host counts
        // from the next batch on.
        const BatchReport report = list_->monitor().apply(results, registry_.targets(), now,
                                                          MonitoringSession::alarmSettings(*config_));
        // The report has to exist before the cells are painted, because it tells the list which
        // failures alarmed.
        list_->showResults(results, report);
        return report;
    }

    // Heading rows are included, so a comparison with this covers the placing of the headings as
    // well as the order of the hosts.
    std::vector<std::string> column0() const {
        std::vector<std::string> texts;
        for (unsigned r = 0; r < data_.GetRowCount(); ++r) {
            texts.push_back(data_.GetCellText(r, 0).utf8_string());
        }
        return texts;
    }

    // Columns are found by title because their index moves: with hosts that have HTTP as their
    // first service it is column 2 without the uptime column and 3 with it. The result is -1 if no
    // title matches.
    int column(const std::string& title) const {
        for (unsigned c = 0; c < data_.GetColumnCount(); ++c) {
            if (data_.GetColumnTitle(c) == wxString::FromUTF8(title)) {
                return static_cast<int>(c);
            }
        }
        return -1;
    }

    // The match is on the start of the text, so that "off" also finds "off (disabled)". The first
    // hit wins, so a heading or a longer name with the same start would be returned if it stood
    // higher up; tests that use this need names for which that cannot happen.
    int row(const std::string& hostname) const {
        for (unsigned r = 0; r < data_.GetRowCount(); ++r) {
            if (data_.GetCellText(r, 0).utf8_string().rfind(hostname, 0) == 0) {
                return static_cast<int>(r);
            }
        }
        return -1;
    }

    wxColour background(const std::string& host, const std::string& col) const {
        return data_.GetCellBackgroundColour(row(host), column(col));
    }

    // Members are destroyed in reverse order, so the directory, declared first, goes last, after
    // the database object and the registry that were loaded from a file inside it.
    test::TempDir dir_;
    std::shared_ptr<DatabaseManager> database_;
    TargetRegistry registry_;
    std::shared_ptr<AppConfig> config_;
    std::shared_ptr<ThemeManager> themes_;
    // The frame and the view are plain pointers because wxWidgets owns them: the frame ends
    // through Destroy() and deletes the view as its child.
    wxFrame* frame_ = nullptr;
    wxCellView* view_ = nullptr;
    // The view and the list are only lent this object by address, so it has to outlive both;
    // TearDown() sees to that.
    wxCellViewDefaultDataSource data_;
    std::unique_ptr<HostList> list_;
    bool paused_ = false;
};

TEST_F(HostListTest, GroupOrderWithAndWithoutHeadings) {
    // The hosts are added out of group order on purpose, so that row numbers and registry indices
    // differ: b1 is 0, none is 1, a1 is 2 and b2 is 3. The row of a1 must then report 2, while a
    // heading reports -1. Groups come in name order, with the hosts without a group last.
    add(target("b1", "b"));
    add(target("none", ""));
    add(target("a1", "a"));
    add(target("b2", "b"));
    struct Case {
        const char* name;
        bool showGroups;
        std::vector<std::string> rows;
        std::vector<int> rowTargets;
    } cases[] = {
        {"groups shown", true, {"a", "a1", "b", "b1", "b2", "Ungrouped", "none"}, {-1, 2, -1, 0, 3, -1, 1}},
        {"groups hidden: the same order, no headings", false, {"a1", "b1", "b2", "none"}, {2, 0, 3, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        config_->setShowGroups(c.showGroups);
        list_->rebuild(true);
        EXPECT_EQ(column0(), c.rows);
        EXPECT_EQ(list_->rowTargets(), c.rowTargets);
    }
}

// Even with headings switched on, a lone "Ungrouped" heading above the whole list is left out when
// there is no named group to set it apart from.
TEST_F(HostListTest, NoHeadingsWhenNoTargetHasAGroup) {
    config_->setShowGroups(true);
    add(target("x", ""));
    add(target("y", ""));
    list_->rebuild(true);
    EXPECT_EQ(column0(), (std::vector<std::string>{"x", "y"}));
}

TEST_F(HostListTest, ColumnsAndCellTexts) {
    // The service columns are the union of what the hosts have, here in order of first appearance:
    // HTTP and Ping from web, then DNS from dns. The second HTTP adds no column, and the disabled
    // host still contributes its own.
    add(target("web", "", {service("HTTP", Protocol::HTTP, 80), service("Ping", Protocol::ICMP, 0)}));
    add(target("dns", "", {service("DNS", Protocol::UDP, 53), service("HTTP", Protocol::HTTP, 80)}, false));
    // The results are saved before the rebuild, which picks them up from the database. 35'000
    // microseconds appear as 35.0 ms.
    ASSERT_TRUE(database_->saveScanResult(result("web", "HTTP", ProbeStatus::Available, 35'000, "200 OK")));
    ASSERT_TRUE(database_->saveScanResult(result("dns", "DNS", ProbeStatus::Refused)));
    struct Case {
        const char* name;
        int uptimeMode;
        std::vector<std::string> titles;
    } modes[] = {{"no uptime column", 0, {"Host", "IP address", "HTTP", "Ping", "DNS"}},
                 {"uptime column", 1, {"Host", "IP address", "Uptime", "HTTP", "Ping", "DNS"}}};
    for (const auto& m : modes) {
        SCOPED_TRACE(m.name);
        config_->setUptimeMode(m.uptimeMode);
        list_->rebuild(true);
        std::vector<std::string> titles;
        for (unsigned c = 0; c < data_.GetColumnCount(); ++c) {
            titles.push_back(data_.GetColumnTitle(c).utf8_string());
        }
        EXPECT_EQ(titles, m.titles);
        // Host and address take the first two places, so the services start at 2, or at 3 when the
        // uptime column is put in between.
        EXPECT_EQ(list_->firstServiceColumn(), m.uptimeMode == 0 ? 2u : 3u);
        for (unsigned c = 0; c < data_.GetColumnCount(); ++c) {
            EXPECT_TRUE(view_->GetDataSource()->IsColumnSortable(c)) << "every column sorts: " << c;
        }
        // The two empty texts mean different things: "N/A" is a service the host has but which has
        // no result yet, the dash a service the host does not have. The stored refusal of the
        // disabled dns is still shown as text, though without its colour.
        struct Cell {
            const char* host;
            const char* column;
            const char* text;
        } cells[] = {{"web", "HTTP", "OK (35.0 ms) [200 OK]"},
                     {"web", "Ping", "N/A"},
                     {"web", "DNS", "—"},
                     {"dns", "DNS", "Refused"},
                     {"dns", "Ping", "—"}};
        for (const auto& cell : cells) {
            SCOPED_TRACE(std::string(cell.host) + " / " + cell.column);
            EXPECT_EQ(data_.GetCellText(row(cell.host), column(cell.column)).utf8_string(), cell.text);
        }
        EXPECT_EQ(data_.GetCellText(row("dns"), 0).utf8_string(), "dns (disabled)");
        EXPECT_EQ(background("web", "HTTP"), kGreen);
        EXPECT_NE(background("dns", "DNS"), kRed) << "a disabled host shows no status colours";
    }
}

TEST_F(HostListTest, ServiceColumnsFollowTheCatalogueAndKeepTheirWidths) {
    // The catalogue order, Ping, DNS, HTTP, differs from the order in which either host lists its
    // services, so the titles show which one decides. "Own" is missing from the catalogue and goes
    // behind the catalogue's services.
    for (const Service& s : {service("Ping", Protocol::ICMP, 0), service("DNS", Protocol::UDP, 53),
                             service("HTTP", Protocol::HTTP, 80)}) {
        ASSERT_TRUE(registry_.addService(s));
    }
    // The hosts list their services in other orders, and one has a service the catalogue lacks.
    add(target("web", "",
               {service("HTTP", Protocol::HTTP, 80), service("Own", Protocol::TCP, 9),
                service("Ping", Protocol::ICMP, 0)}));
    add(target("dns", "", {service("DNS", Protocol::UDP, 53), service("Ping", Protocol::ICMP, 0)}));
    list_->rebuild(true);
    std::vector<std::string> titles;
    for (unsigned c = 0; c < data_.GetColumnCount(); ++c) {
        titles.push_back(data_.GetColumnTitle(c).utf8_string());
    }
    EXPECT_EQ(titles, (std::vector<std::string>{"Host", "IP address", "Ping", "DNS", "HTTP", "Own"}));

    // Each service column is as wide as its widest outcome from the start.
    const int widest = MeasureTextWidth("OK (9999 ms)", view_->GetFont(), view_);
    std::vector<int> widths;
    for (unsigned c = list_->firstServiceColumn(); c < data_.GetColumnCount(); ++c) {
        EXPECT_GE(data_.GetColumnWidth(c), widest) << titles[c];
        widths.push_back(data_.GetColumnWidth(c));
    }
    // Results of every kind arrive: no column moves.
    std::int64_t now = 1000;
    // The results are applied one at a time, with the widths compared after each, so that a column
    // that grew and shrank again would still be noticed.
    for (const ScanResult& r :
         {result("web", "HTTP", ProbeStatus::Available, 1234), result("web", "Ping", ProbeStatus::Timeout),
          result("dns", "DNS", ProbeStatus::Error), result("web", "HTTP", ProbeStatus::Available, 3),
          result("web", "Own", ProbeStatus::Refused)}) {
        apply({r}, now += 60);
        for (unsigned c = list_->firstServiceColumn(); c < data_.GetColumnCount(); ++c) {
            EXPECT_EQ(data_.GetColumnWidth(c), widths[c - list_->firstServiceColumn()]) << titles[c];
        }
    }
    // A web answer's details longer than any outcome widen its column, once.
    apply({result("web", "HTTP", ProbeStatus::Available, 12, "HTTP 200 from a rather long server name")},
          now + 60);
    // Column 4 is HTTP, after Host, IP address, Ping and DNS. The saved widths begin at the first
    // service column, so the same column is entry 2 there (4 - 2).
    EXPECT_GT(data_.GetColumnWidth(4), widths[2]);
}

// These two tests run without the fixture, as statusText() and uptimeColour() need no window or
// database. The languages therefore have to be loaded here.
TEST(HostListText, StatusTexts) {
    Translator::instance().scanLanguages(VORNELSTEAD_SOURCE_DIR "/lang");
    Translator::instance().selectLanguage("en");
    // The number of decimals falls as the figure grows: 40 µs gives 0.04 ms, 12'345 µs gives 12.3
    // ms and 123'456 µs gives 123 ms. A latency of 0 is a measurement and is printed, while -1
    // leaves the figure out. Details follow in square brackets, and a status without a text of its
    // own reads as "Error".
    struct Case {
        const char* name;
        ProbeStatus status;
        std::int64_t latency;
        const char* details;
        const char* text;
    } cases[] = {
        {"available without latency", ProbeStatus::Available, -1, "", "OK"},
        {"available with latency 0", ProbeStatus::Available, 0, "", "OK (0.00 ms)"},
        {"a loopback echo", ProbeStatus::Available, 40, "", "OK (0.04 ms)"},
        {"a slow link", ProbeStatus::Available, 123'456, "", "OK (123 ms)"},
        {"web probe with details", ProbeStatus::Available, 12'345, "HTTP 200", "OK (12.3 ms) [HTTP 200]"},
        {"timeout", ProbeStatus::Timeout, -1, "", "Timeout"},
        {"refused", ProbeStatus::Refused, -1, "", "Refused"},
        {"error with details", ProbeStatus::Error, -1, "no route", "Error [no route]"},
        {"unknown status", static_cast<ProbeStatus>(7), -1, "", "Error"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(statusText(result("h", "s", c.status, c.latency, c.details)).utf8_string(), c.text);
    }
    // Each language writes the figure in its own number format.
    for (const char* language : {"de", "fr", "es"}) {
        SCOPED_TRACE(language);
        // The language file has to load, otherwise the text would stay in the previous language
        // and the failure below would point to the number format instead.
        ASSERT_TRUE(Translator::instance().selectLanguage(language));
        const std::string text = statusText(result("h", "s", ProbeStatus::Available, 12'345)).utf8_string();
        // Just the figure with its decimal comma is compared, since the word before it may differ
        // between the languages.
        EXPECT_NE(text.find("(12,3 ms)"), std::string::npos) << text;
    }
    // The translator is one instance shared by the whole test program, so the last language of the
    // loop would otherwise stay in force for the tests that run afterwards.
    Translator::instance().selectLanguage("en");
}

// Both limits belong to the better colour: exactly 95 is still green and exactly 80 still yellow,
// while 94.99 and 79.9 drop to the next one.
TEST(HostListText, UptimeColourBoundaries) {
    struct Case {
        double percent;
        wxColour colour;
    } cases[] = {{100, kGreen}, {95, kGreen}, {94.99, kYellow}, {80, kYellow}, {79.9, kRed}, {0, kRed}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.percent);
        EXPECT_EQ(uptimeColour(c.percent), c.colour);
    }
}

TEST_F(HostListTest, UptimeColumnFromTheHistory) {
    config_->setUptimeMode(3);
    const std::vector<Service> ping{service("Ping", Protocol::ICMP, 0)};
    // The counts are chosen to land on the limits: 19 of 20 is 95.0 % and green, 4 of 5 is 80.0 %
    // and yellow, 3 of 4 is 75.0 % and red. The host without results has a default colour, which
    // is not IsOk(), so its background is not compared.
    struct Case {
        const char* host;
        int available;
        int failed;
        const char* text;
        wxColour colour;
    } cases[] = {{"ninetyfive", 19, 1, "95.0%", kGreen},
                 {"eighty", 4, 1, "80.0%", kYellow},
                 {"seventyfive", 3, 1, "75.0%", kRed},
                 {"never", 0, 0, "N/A", {}}};
    for (const auto& c : cases) {
        add(target(c.host, "", ping));
        for (int i = 0; i < c.available + c.failed; ++i) {
            ScanResult r =
                result(c.host, "Ping", i < c.available ? ProbeStatus::Available : ProbeStatus::Timeout);
            // Each result gets its own second in the recent past: the first is 10 seconds old, the
            // next 11.
            r.scannedAt -= 10 + i;
            ASSERT_TRUE(database_->saveScanResult(r));
        }
    }
    // With true, the rebuild has the uptime figures ready when it returns; the checks below run
    // without pumping any events.
    list_->rebuild(true);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.host);
        EXPECT_EQ(data_.GetCellText(row(c.host), 2).utf8_string(), c.text);
        if (c.colour.IsOk()) {
            EXPECT_EQ(data_.GetCellBackgroundColour(row(c.host), 2), c.colour);
        }
    }
}

TEST_F(HostListTest, MinuteUptimeReadRunsAsideAndShowsItsFiguresWhenDone) {
    config_->setUptimeMode(3);
    add(target("web", "", {service("Ping", Protocol::ICMP, 0)}));
    for (int i = 0; i < 4; ++i) {
        ScanResult r = result("web", "Ping", i < 3 ? ProbeStatus::Available : ProbeStatus::Timeout);
        r.scannedAt -= 10 + i;
        ASSERT_TRUE(database_->saveScanResult(r));
    }
    list_->rebuild(false); // no read: the column waits for one
    EXPECT_EQ(data_.GetCellText(row("web"), 2).utf8_string(), "N/A");
    // With false, the history is read in the background and the figures arrive through the event
    // loop, so the test has to pump events before it can see them. Waiting for both conditions
    // makes sure that the read has ended and that it delivered figures: 3 of 4 answers, 75.0 %.
    list_->refreshUptime(false);
    ASSERT_TRUE(uitest::pumpUntil([&] { return !list_->readingUptime() && !list_->hostUptime().empty(); }));
    EXPECT_EQ(data_.GetCellText(row("web"), 2).utf8_string(), "75.0%");
    EXPECT_EQ(data_.GetCellBackgroundColour(row("web"), 2), kRed);
    list_->rebuild(false);
    EXPECT_EQ(data_.GetCellText(row("web"), 2).utf8_string(), "75.0%")
        << "a rebuild without a read keeps the figures";
    EXPECT_EQ(data_.GetCellBackgroundColour(row("web"), 2), kRed);
}

// The figures are kept as results are saved: a refresh shows a new save without reading the
// history again; a window change in the settings reads once more.
TEST_F(HostListTest, UptimeFollowsEverySaveAndReadsAgainOnlyForANewWindow) {
    config_->setUptimeMode(1);
    // The figures to expect: one answer gives 100 %; the timeout saved now makes it 1 of 2 in the
    // day, 50 %; the timeout of three days ago counts in the week alone and makes it 1 of 3 there,
    // 33.3 %.
    add(target("web", "", {service("Ping", Protocol::ICMP, 0)}));
    ASSERT_TRUE(database_->saveScanResult(result("web", "Ping", ProbeStatus::Available)));
    list_->rebuild(true);
    EXPECT_EQ(data_.GetCellText(row("web"), 2).utf8_string(), "100.0%");
    // The generation goes up with each read of the history that is started. It is noted after the
    // first rebuild, so the read which that rebuild needed is not counted below.
    const std::uint64_t reads = list_->uptimeRefresher().startedGeneration();
    ASSERT_TRUE(database_->saveScanResult(result("web", "Ping", ProbeStatus::Timeout)));
    ScanResult older = result("web", "Ping", ProbeStatus::Timeout);
    older.scannedAt -= std::int64_t{3} * 86400; // outside the day, inside the week
    ASSERT_TRUE(database_->saveScanResult(older));
    // Both saves went straight to the database, without passing through the list, and yet the
    // refresh shows them. The older timeout must not lower the figure, as it lies outside the day.
    list_->refreshUptime(true);
    EXPECT_EQ(data_.GetCellText(row("web"), 2).utf8_string(), "50.0%");
    EXPECT_EQ(list_->uptimeRefresher().startedGeneration(), reads) << "no read of the history";
    config_->setUptimeMode(2);
    list_->rebuild(true);
    EXPECT_EQ(data_.GetCellText(row("web"), 2).utf8_string(), "33.3%");
    EXPECT_EQ(list_->uptimeRefresher().startedGeneration(), reads + 1) << "one read for the new window";
}

TEST_F(HostListTest, ThemeColoursOnlyKeepsTheRowColours) {
    add(target("web", "", {service("HTTP", Protocol::HTTP, 80)}));
    ASSERT_TRUE(database_->saveScanResult(result("web", "HTTP", ProbeStatus::Timeout)));
    config_->setThemeColorsOnly(true);
    list_->rebuild(true);
    const Theme* theme = themes_->current();
    const wxColour base = theme->rowColour();
    // The expected colour is derived from the theme's row colour, so the test holds for whichever
    // theme is current. The timeout read from the database must leave no red behind.
    const wxColour expected(base.Red() - 4, base.Green() - 4, base.Blue());
    EXPECT_EQ(background("web", "HTTP"), expected) << "column 2 is darkened by 4 in red and green";
    EXPECT_EQ(data_.GetCellText(row("web"), column("HTTP")).utf8_string(), "Timeout");
    // The same rule is checked on the second path, a live batch: the text changes to the new
    // answer while the background stays that of the row.
    apply({result("web", "HTTP", ProbeStatus::Available, 3'000)}, 100);
    EXPECT_EQ(background("web", "HTTP"), expected);
    EXPECT_EQ(data_.GetCellText(row("web"), column("HTTP")).utf8_string(), "OK (3.0 ms)");
}

TEST_F(HostListTest, ColoursFadeWhilePausedAndComeBack) {
    add(target("web", "", {service("HTTP", Protocol::HTTP, 80), service("DNS", Protocol::UDP, 53)}));
    ASSERT_TRUE(database_->saveScanResult(result("web", "HTTP", ProbeStatus::Available, 3)));
    ASSERT_TRUE(database_->saveScanResult(result("web", "DNS", ProbeStatus::Refused)));
    list_->rebuild(true);
    const wxColour face = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE);
    // The host cell carries a theme colour, not a status colour. It is noted before the pause and
    // serves twice: faded, as the expected paused colour, and unchanged, as the colour to return
    // to.
    const wxColour hostCell = data_.GetCellBackgroundColour(row("web"), 0);
    paused_ = true;
    // Flipping paused_ repaints nothing by itself, so both colour passes are run by hand, here and
    // again after the pause.
    list_->applyThemeColours();
    list_->applyStatusColours();
    EXPECT_EQ(background("web", "HTTP"), fadeTowards(kGreen, face));
    EXPECT_EQ(background("web", "DNS"), fadeTowards(kRed, face));
    EXPECT_EQ(data_.GetCellBackgroundColour(row("web"), 0), fadeTowards(hostCell, face));
    EXPECT_EQ(view_->GetHoverColour(), fadeTowards(themes_->current()->rowHoverColour(), face));
    // The rule: each channel 62 % of the way to the face colour, truncated.
    EXPECT_EQ(fadeTowards(wxColour(0, 100, 200), wxColour(100, 100, 100)), wxColour(62, 100, 138));
    paused_ = false;
    list_->applyThemeColours();
    list_->applyStatusColours();
    EXPECT_EQ(background("web", "HTTP"), kGreen);
    EXPECT_EQ(background("web", "DNS"), kRed);
    // The exact colour has to come back. That works because a repaint starts from the unfaded
    // colours; fading or restoring what is already in the cell would lose precision.
    EXPECT_EQ(data_.GetCellBackgroundColour(row("web"), 0), hostCell);
}

TEST_F(HostListTest, ABatchUpdatesCellsAndCollectsItsOutages) {
    config_->setAlarmMode(AlarmMode::EveryFailure);
    add(target("web", "", {service("HTTP", Protocol::HTTP, 80), service("DNS", Protocol::UDP, 53)}));
    add(target("off", "", {service("HTTP", Protocol::HTTP, 80)}, false));
    list_->rebuild(true);
    // Two of the five timeouts may alarm, web's HTTP and DNS. The others belong to a disabled
    // host, to a service web does not have, and to a host the registry does not know.
    const std::vector<ScanResult> batch{
        result("web", "HTTP", ProbeStatus::Timeout), result("web", "DNS", ProbeStatus::Timeout),
        result("off", "HTTP", ProbeStatus::Timeout), result("web", "SSH", ProbeStatus::Timeout),
        result("ghost", "HTTP", ProbeStatus::Timeout)};
    const BatchReport report = apply(batch, 1000);
    EXPECT_EQ(report.alarms, 2u) << "only the shown cells of enabled hosts alarm";
    ASSERT_EQ(report.changes.size(), 1u) << "one host, one notification";
    EXPECT_EQ(report.changes[0].hostname, "web");
    EXPECT_EQ(report.changes[0].failing.size(), 2u);
    EXPECT_EQ(background("web", "HTTP"), kAlarm);
    EXPECT_EQ(data_.GetCellText(row("web"), column("HTTP")).utf8_string(), "Timeout");
    // A live result for a disabled host is kept in latestResults() but not written into its cell,
    // which stays as the rebuild left it. Nor does it open an outage, so the host does not start
    // out in an alarm state because of it.
    EXPECT_EQ(data_.GetCellText(row("off"), column("HTTP")).utf8_string(), "N/A");
    EXPECT_EQ(list_->latestResults().count({"off", "HTTP"}), 1u) << "stored all the same";
    EXPECT_EQ(list_->latestResults().count({"ghost", "HTTP"}), 1u);
    EXPECT_FALSE(list_->monitor().rule().inOutage({"off", "HTTP"}));
    // Reapplying the colours keeps the alarmed outage in the alarm colour.
    list_->applyStatusColours();
    EXPECT_EQ(background("web", "HTTP"), kAlarm);
    // Even in the mode that alarms on every failure, an outage that is still open raises nothing
    // by itself; it takes another failing result in the batch.
    EXPECT_EQ(apply({}, 1060).alarms, 0u);
}

// A degraded answer: its own colour, the reason from its kind and figures in the current
// language, counted apart for the icons; with "failures and warnings" it alarms without ever
// taking the alarm colour.
TEST_F(HostListTest, DegradedAnswersShowTheirOwnColourAndTheReasonInTheLanguage) {
    config_->setAlarmOn(AlarmOn::FailuresAndWarnings);
    config_->setAlarmMode(AlarmMode::EveryFailure);
    Service web = service("Web", Protocol::HTTP, 80);
    // This limit is the "200 ms" in the expected texts, next to the measured 310'000 µs, shown as
    // 310 ms.
    web.warnLatencyMs = 200;
    add(target("web", "", {service("Ping", Protocol::ICMP, 0), web, service("TLS", Protocol::HTTPS, 443)}));
    list_->rebuild(true);
    // The results arrive already judged: the fixture's apply() takes them as finished scans, so
    // the kind of degradation has to be set here by hand. The status stays Available, because a
    // degraded service did answer.
    ScanResult lossy = result("web", "Ping", ProbeStatus::Available, 40);
    lossy.lossPercent = 33;
    lossy.degradation = Degradation::Loss;
    // The stored reasons are English sentences. The German texts expected below show that the list
    // builds its wording from the kind and the figures instead of copying this string.
    lossy.degradedReason = "loss 33 %";
    ScanResult slow = result("web", "Web", ProbeStatus::Available, 310'000, "HTTP 200 OK");
    slow.degradation = Degradation::Slow;
    slow.degradedReason = "slow: 310 ms > 200 ms";
    ScanResult expiring = result("web", "TLS", ProbeStatus::Available, 1'500, "HTTP 200 OK");
    expiring.degradation = Degradation::CertificateExpiring;
    // One hour short of nine days, that is 8 days and 23 hours, is still shown as 9, so a started
    // day counts as a whole one. The seconds that pass while the test runs cannot change the
    // number.
    expiring.certificateNotAfter = expiring.scannedAt + std::int64_t{9} * 86400 - 3600;
    expiring.degradedReason = "certificate expires in 9 days";
    const BatchReport report = apply({lossy, slow, expiring}, 1000);
    EXPECT_EQ(report.alarms, 3u) << "warnings alarm when asked to";
    const struct {
        const char* language;
        const char* ping;
        const char* web;
        const char* tls;
    } languages[] = {
        {"en", "Degraded (0.04 ms) [loss 33 %]", "Degraded (310 ms) [slow: 310 ms > 200 ms; HTTP 200 OK]",
         "Degraded (1.5 ms) [certificate expires in 9 days; HTTP 200 OK]"},
        {"de", "Beeinträchtigt (0,04 ms) [Verlust 33 %]",
         "Beeinträchtigt (310 ms) [langsam: 310 ms > 200 ms; HTTP 200 OK]",
         "Beeinträchtigt (1,5 ms) [Zertifikat läuft in 9 Tagen ab; HTTP 200 OK]"},
    };
    for (const auto& language : languages) {
        SCOPED_TRACE(language.language);
        ASSERT_TRUE(Translator::instance().selectLanguage(language.language));
        // The cells hold finished strings, so a new language shows only once the rows are written
        // again. No history is needed for that, hence false.
        list_->rebuild(false);
        EXPECT_EQ(data_.GetCellText(row("web"), column("Ping")).utf8_string(), language.ping);
        EXPECT_EQ(data_.GetCellText(row("web"), column("Web")).utf8_string(), language.web);
        EXPECT_EQ(data_.GetCellText(row("web"), column("TLS")).utf8_string(), language.tls);
        for (const char* col : {"Ping", "Web", "TLS"}) {
            EXPECT_EQ(background("web", col), degradedColour())
                << col << ": degraded, never the alarm colour";
        }
    }
    Translator::instance().selectLanguage("en");
    list_->rebuild(false);
    // The mouse over the certificate's cell shows its days left; over the others, their text.
    EXPECT_EQ(list_->cellToolTip(static_cast<unsigned>(row("web")), static_cast<unsigned>(column("TLS")))
                  .utf8_string(),
              "Degraded (1.5 ms) [certificate expires in 9 days; HTTP 200 OK]\nCertificate: 9 days left");
    EXPECT_EQ(list_->cellToolTip(static_cast<unsigned>(row("web")), static_cast<unsigned>(column("Ping")))
                  .utf8_string(),
              "Degraded (0.04 ms) [loss 33 %]");
    // Three degraded answers give the warning state although the failing count is 0: the two are
    // counted separately.
    EXPECT_EQ(list_->iconState(), IconStateWarning);
    EXPECT_EQ(list_->failingCount(), 0u);
    EXPECT_EQ(list_->monitor().board().degradedCount(), 3u);
    // A failure wins for the icons; an answer within the thresholds is green again.
    apply({result("web", "Ping", ProbeStatus::Timeout)}, 1060);
    EXPECT_EQ(list_->iconState(), IconStateProblem);
    EXPECT_EQ(background("web", "Ping"), kAlarm);
    apply({result("web", "Web", ProbeStatus::Available, 12'000)}, 1120);
    EXPECT_EQ(background("web", "Web"), kGreen);
    EXPECT_EQ(list_->monitor().board().degradedCount(), 1u);
}

TEST_F(HostListTest, EveryFailureOfAnAlarmedOutageKeepsTheAlarmColour) {
    // In this mode only the first failure of an outage alarms, so the later ones show that the
    // colour follows the state of the outage and not the verdict on the latest result. An answer
    // closes the outage, and the next failure opens a new one.
    config_->setAlarmMode(AlarmMode::Once);
    add(target("web", "", {service("HTTP", Protocol::HTTP, 80)}));
    add(target("db", "", {service("HTTP", Protocol::HTTP, 80)}));
    list_->rebuild(true);
    struct Step {
        const char* what;
        ProbeStatus status;
        wxColour colour;
    } steps[] = {{"the failure that alarms", ProbeStatus::Timeout, kAlarm},
                 {"the next failure of the outage", ProbeStatus::Timeout, kAlarm},
                 {"a third one", ProbeStatus::Timeout, kAlarm},
                 {"the answer ends it", ProbeStatus::Available, kGreen},
                 {"a new outage alarms again", ProbeStatus::Timeout, kAlarm}};
    std::int64_t now = 1000;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        apply({result("web", "HTTP", step.status, 5)}, now += 60);
        EXPECT_EQ(background("web", "HTTP"), step.colour);
    }
    // A rebuild, a sort and the selection keep it.
    list_->rebuild(false);
    EXPECT_EQ(background("web", "HTTP"), kAlarm);
    // SortByColumn() moves the rows in the data source, and regroupAfterSort() then brings the
    // list back in step with them. Tests that sort make the two calls as a pair.
    data_.SortByColumn(0, SortDescending);
    list_->regroupAfterSort();
    EXPECT_EQ(background("web", "HTTP"), kAlarm);
    EXPECT_NE(background("db", "HTTP"), kAlarm) << "a host without results is not coloured";
}

TEST_F(HostListTest, AHostsOwnAlarmModeReplacesTheGlobalOne) {
    config_->setAlarmMode(AlarmMode::EveryFailure);
    Target once = target("once", "", {service("HTTP", Protocol::HTTP, 80)});
    // The value 1 selects the mode that alarms once per outage for this host, as the counts at the
    // end show: 1 alarm from three failures, against 3 for the host that follows the global
    // setting.
    once.alarmModeOverride = 1;
    add(once);
    add(target("every", "", {service("HTTP", Protocol::HTTP, 80)}));
    list_->rebuild(true);
    std::size_t onceAlarms = 0;
    std::size_t everyAlarms = 0;
    for (std::int64_t t : {0, 60, 120}) {
        const std::vector<ScanResult> batch{result("once", "HTTP", ProbeStatus::Timeout),
                                            result("every", "HTTP", ProbeStatus::Timeout)};
        const BatchReport report = apply(batch, t);
        // The verdicts run parallel to the batch: entry i judges result i, which is how an alarm
        // is assigned to its host.
        for (std::size_t i = 0; i < batch.size(); ++i) {
            if (report.verdicts[i] == AlarmVerdict::Alarm) {
                (batch[i].hostname == "once" ? onceAlarms : everyAlarms)++;
            }
        }
    }
    EXPECT_EQ(onceAlarms, 1u);
    EXPECT_EQ(everyAlarms, 3u);
}

TEST_F(HostListTest, IconStateFollowsTheEnabledHostsResults) {
    add(target("web", "", {service("HTTP", Protocol::HTTP, 80), service("DNS", Protocol::UDP, 53)}));
    list_->rebuild(true);
    EXPECT_EQ(list_->iconState(), IconStateNoData) << "a fresh database";
    // One answer is enough for the good state although DNS has no result yet; services without a
    // result do not hold it back.
    apply({result("web", "HTTP", ProbeStatus::Available, 4)}, 0);
    EXPECT_EQ(list_->iconState(), IconStateAllGood);
    apply({result("web", "DNS", ProbeStatus::Timeout)}, 0);
    EXPECT_EQ(list_->iconState(), IconStateProblem);
    // iconState() asks the pause callback when it is called, so no repaint is needed between the
    // change and the check.
    paused_ = true;
    EXPECT_EQ(list_->iconState(), IconStatePaused) << "paused wins over results";
    paused_ = false;
    // Disabling web takes its answer and its timeout out of the count, and the state falls back to
    // "no data" although both results are still known.
    ASSERT_TRUE(toggle(row("web")));
    EXPECT_FALSE(registry_.targets()[0].enabled);
    EXPECT_EQ(data_.GetCellText(row("web"), 0).utf8_string(), "web (disabled)");
    EXPECT_EQ(list_->iconState(), IconStateNoData) << "no other enabled host has results";
    add(target("other", "", {service("HTTP", Protocol::HTTP, 80)}, false));
    list_->rebuild(false);
    apply({result("other", "HTTP", ProbeStatus::Timeout)}, 0);
    EXPECT_EQ(list_->iconState(), IconStateNoData) << "a result for a disabled host changes nothing";
}

// After a reload the state counts only the stored results of enabled hosts' own services.
TEST_F(HostListTest, IconStateAfterAReloadCountsOnlyEnabledHostsServices) {
    // The results are written to the database directly and not applied as a batch, so the state
    // comes from the reload alone.
    struct Stored {
        const char* host;
        const char* service;
        ProbeStatus status;
    };
    struct Case {
        const char* name;
        std::vector<Stored> results;
        int state;
    } cases[] = {
        {"nothing stored", {}, IconStateNoData},
        {"all available",
         {{"web", "HTTP", ProbeStatus::Available}, {"web", "DNS", ProbeStatus::Available}},
         IconStateAllGood},
        {"one timeout",
         {{"web", "HTTP", ProbeStatus::Available}, {"web", "DNS", ProbeStatus::Timeout}},
         IconStateProblem},
        {"a disabled host's refusal",
         {{"web", "HTTP", ProbeStatus::Available}, {"off", "HTTP", ProbeStatus::Refused}},
         IconStateAllGood},
        {"a service the host no longer has",
         {{"web", "HTTP", ProbeStatus::Available}, {"web", "SSH", ProbeStatus::Timeout}},
         IconStateAllGood},
        {"an unknown host", {{"ghost", "HTTP", ProbeStatus::Error}}, IconStateNoData},
        {"only a disabled host", {{"off", "HTTP", ProbeStatus::Timeout}}, IconStateNoData},
    };
    int file = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a database file of its own.
        database_ = std::make_shared<DatabaseManager>();
        ASSERT_TRUE(database_->open(dir_.file("case" + std::to_string(++file) + ".db").string()));
        ASSERT_TRUE(database_->migrate());
        // The registry has to point to the new database before the hosts are added, because adding
        // a host also stores it. Loading replaces the hosts of the previous case.
        registry_.load(database_);
        add(target("web", "", {service("HTTP", Protocol::HTTP, 80), service("DNS", Protocol::UDP, 53)}));
        add(target("off", "", {service("HTTP", Protocol::HTTP, 80)}, false));
        // The list holds on to the database it was given, so a new database needs a new list. Its
        // pause callback is a constant false, which keeps the paused state from hiding the one
        // under test.
        list_ = std::make_unique<HostList>(view_, &data_, config_, themes_, registry_, database_,
                                           [] { return false; });
        for (const Stored& s : c.results) {
            ASSERT_TRUE(database_->saveScanResult(result(s.host, s.service, s.status)));
        }
        list_->rebuild(true);
        // The reload takes in each stored result, including those of disabled or unknown hosts.
        // Leaving them out is the job of iconState(), and this line keeps the two apart.
        EXPECT_EQ(list_->latestResults().size(), c.results.size());
        EXPECT_EQ(list_->iconState(), c.state);
    }
}

// The list offers the switched host and shows it once switched; it writes nothing itself.
TEST_F(HostListTest, MonitoringToggleIgnoresHeadingRowsAndLeavesTheWritingToTheWindow) {
    config_->setShowGroups(true);
    add(target("web", "g"));
    list_->rebuild(true);
    // Row 0 is the heading "g" and row 1 the host. A heading and a row beyond the end are both
    // answered with an empty optional, so a caller can pass on whatever row was clicked.
    EXPECT_FALSE(list_->withMonitoringToggled(0)) << "a heading row";
    EXPECT_FALSE(list_->withMonitoringToggled(7)) << "no such row";
    // The offer is a changed copy: its enabled flag is already flipped, while the registry and the
    // store still hold the old value, as the next checks show.
    const std::optional<Target> offered = list_->withMonitoringToggled(1);
    ASSERT_TRUE(offered);
    EXPECT_EQ(offered->hostname, "web");
    EXPECT_FALSE(offered->enabled);
    EXPECT_TRUE(registry_.targets()[0].enabled) << "the list does not write the registry";
    EXPECT_TRUE(database_->loadTargets()[0].enabled) << "nor the store";
    // Three switches go off, on and off again, so both directions are covered and the host ends up
    // disabled. The last check reads the database, which shows that the registry passed the change
    // on to the store.
    ASSERT_TRUE(toggle(1));
    ASSERT_TRUE(toggle(1));
    ASSERT_TRUE(toggle(1));
    EXPECT_EQ(data_.GetCellText(1, 0).utf8_string(), "web (disabled)");
    EXPECT_FALSE(database_->loadTargets()[0].enabled);
}

TEST_F(HostListTest, RegroupAfterSortKeepsHeadings) {
    config_->setShowGroups(true);
    add(target("alpha", "g2"));
    add(target("zulu", "g1"));
    add(target("mike", "g1", {}, false));
    add(target("kilo", ""));
    list_->rebuild(true);
    // Direction 2 is descending. It turns round the hosts inside a group, zulu before mike, but
    // not the groups: g1 stays before g2, and "Ungrouped" stays last.
    data_.SortByColumn(0, 2);
    list_->regroupAfterSort();
    EXPECT_EQ(column0(), (std::vector<std::string>{"g1", "zulu", "mike (disabled)", "g2", "alpha",
                                                   "Ungrouped", "kilo"}));
    EXPECT_EQ(list_->rowTargets(), (std::vector<int>{-1, 1, 2, -1, 0, -1, 3}));
    EXPECT_EQ(list_->savedSortColumn(), 0);
    EXPECT_EQ(list_->savedSortDirection(), 2);
    // A rebuild keeps the saved order inside each group.
    list_->rebuild(false);
    EXPECT_EQ(column0(), (std::vector<std::string>{"g1", "zulu", "mike (disabled)", "g2", "alpha",
                                                   "Ungrouped", "kilo"}));
    // Heading rows keep the heading colours after the regroup.
    EXPECT_EQ(data_.GetCellBackgroundColour(0, 1), themes_->current()->groupHeaderColour());
}

TEST_F(HostListTest, AGroupNamedLikeAHostStaysAHeadingAfterASort) {
    // Rows were once told apart by their text: the heading "web" turned into the host web's row.
    config_->setShowGroups(true);
    // Names cross over on purpose: group "db" holds the host web, and group "web" holds the host
    // db. The third host is literally called "web (disabled)", the same text a disabled web would
    // show. Texts cannot tell these rows apart, but the indices can.
    add(target("web", "db"));
    add(target("db", "web"));
    add(target("web (disabled)", ""));
    list_->rebuild(true);
    ASSERT_EQ(column0(), (std::vector<std::string>{"db", "web", "web", "db", "Ungrouped", "web (disabled)"}));
    EXPECT_EQ(list_->rowTargets(), (std::vector<int>{-1, 0, -1, 1, -1, 2}));
    data_.SortByColumn(0, 1);
    list_->regroupAfterSort();
    EXPECT_EQ(column0(), (std::vector<std::string>{"db", "web", "web", "db", "Ungrouped", "web (disabled)"}));
    EXPECT_EQ(list_->rowTargets(), (std::vector<int>{-1, 0, -1, 1, -1, 2}));
    EXPECT_EQ(data_.GetCellBackgroundColour(2, 1), themes_->current()->groupHeaderColour())
        << "the heading keeps its colours";
    // Two rows read "db": the heading in row 0 and the host in row 3. A lookup by host has to skip
    // the heading.
    EXPECT_EQ(list_->rowOfHost("db"), 3);
}

TEST_F(HostListTest, WithoutHeadingsASortMixesGroups) {
    config_->setShowGroups(false);
    add(target("alpha", "g2"));
    add(target("zulu", "g1"));
    // Before the sort the order still follows the groups, with zulu from g1 ahead of alpha from
    // g2. Without headings there is nothing to keep together, so the sort by name runs across the
    // whole list.
    list_->rebuild(true);
    data_.SortByColumn(0, 1);
    list_->regroupAfterSort();
    EXPECT_EQ(column0(), (std::vector<std::string>{"alpha", "zulu"}));
    EXPECT_EQ(list_->rowTargets(), (std::vector<int>{0, 1}));
}

TEST_F(HostListTest, HostAndAddressColumnsSortAddressesByValue) {
    config_->setShowGroups(false);
    const std::vector<std::pair<std::string, std::string>> hosts{
        {"127.0.1.201", "127.0.1.201"},
        {"web10", "2001:db8::10"},
        {"127.0.1.21", "127.0.1.21"},
        {"::1", "::1"},
        {"web2", "2001:db8::2"},
        {"Alpha", "10.0.0.9"},
        {"nowhere", ""},
    };
    for (const auto& [name, address] : hosts) {
        Target t = target(name, "");
        // This replaces the address that target() derives from the length of the name, which would
        // not give the values to be sorted.
        t.ipAddress = address;
        add(t);
    }
    list_->rebuild(true);
    // In the host column, names that are addresses come first, IPv4 before IPv6, and then the
    // other names. In the address column the empty address counts as the highest: last when
    // ascending, first when descending. Each descending order is the exact reverse of its
    // ascending one.
    struct Case {
        const char* name;
        unsigned column;
        int direction;
        std::vector<std::string> rows;
    } cases[] = {
        {"host ascending",
         0,
         SortAscending,
         {"127.0.1.21", "127.0.1.201", "::1", "Alpha", "nowhere", "web2", "web10"}},
        {"host descending",
         0,
         SortDescending,
         {"web10", "web2", "nowhere", "Alpha", "::1", "127.0.1.201", "127.0.1.21"}},
        {"address ascending",
         1,
         SortAscending,
         {"Alpha", "127.0.1.21", "127.0.1.201", "::1", "web2", "web10", "nowhere"}},
        {"address descending",
         1,
         SortDescending,
         {"nowhere", "web10", "web2", "::1", "127.0.1.201", "127.0.1.21", "Alpha"}},
    };
    // The cases run on the same list one after another, so each sort starts from the order the
    // previous case left behind and must not depend on it.
    for (const Case& c : cases) {
        data_.SortByColumn(c.column, c.direction);
        list_->regroupAfterSort();
        EXPECT_EQ(column0(), c.rows) << c.name;
        // A rebuild keeps the order.
        list_->rebuild(false);
        EXPECT_EQ(column0(), c.rows) << c.name << " after a rebuild";
    }
}

TEST_F(HostListTest, ContextMenu) {
    config_->setShowGroups(true);
    add(target("on", "g"));
    add(target("off", "g", {}, false));
    list_->rebuild(true);
    // A heading row offers the same active items as an enabled host, with the label "Disable
    // monitoring". Without a selection the row is -1: the menu keeps its full length, but the
    // items are greyed out.
    struct Case {
        const char* name;
        int row;
        const char* toggle;
        bool enabled;
    } cases[] = {{"heading row", 0, "Disable monitoring", true},
                 {"enabled host", 1, "Disable monitoring", true},
                 {"disabled host", 2, "Enable monitoring", true},
                 {"no selection", -1, "Disable monitoring", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto menu = list_->buildContextMenu(c.row);
        // The item count of a wxMenu includes the separators. Checking it first stops the test
        // before it looks up ids in a menu that is built differently.
        ASSERT_EQ(menu->GetMenuItemCount(), 7u) << "five items, two separators";
        EXPECT_EQ(menu->GetLabelText(1017).utf8_string(), c.toggle);
        for (int id : {1004, 1016, 1017, 1005}) {
            EXPECT_EQ(menu->IsEnabled(id), c.enabled) << id;
        }
        EXPECT_EQ(menu->GetLabelText(MainWindow::ID_COPY_ADDRESS).utf8_string(), "Copy address");
        // Copying an address needs a host, so this item is inactive on the heading row too, where
        // the other four are available.
        EXPECT_EQ(menu->IsEnabled(MainWindow::ID_COPY_ADDRESS), c.row == 1 || c.row == 2) << "hosts only";
    }
}

} // namespace
