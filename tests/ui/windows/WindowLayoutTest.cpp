// Every window and dialog, shown in every shipped language and in several
// colour themes: no label, button or field is cut by its parent or smaller
// than it needs, and the main window's status bar fields hold their texts.
// The test program runs these again under GTK's light and dark theme
// (GTK_THEME, read once when GTK starts; see tests/CMakeLists.txt). With
// VORNELSTEAD_SCREENSHOTS set, each window is also captured from the display
// (with ImageMagick's import) for a person to look at.
#include "ui/windows/WindowTestSupport.h"

#include "app/AppConfig.h"
#include "app/Translator.h"
#include "scan/TargetRegistry.h"
#include "store/DatabaseManager.h"
#include "support/TempDir.h"
#include "ui/UiTestHelpers.h"
#include "ui/controls/wxBeveledPanel.h"
#include "ui/controls/wxCellView.h"
#include "ui/controls/wxGradientButton.h"
#include "ui/themes/ThemeManager.h"
#include "ui/windows/AboutWindow.h"
#include "ui/windows/ActionsWindow.h"
#include "ui/windows/AddTargetWindow.h"
#include "ui/windows/EditServiceWindow.h"
#include "ui/windows/HostStatisticsWindow.h"
#include "ui/windows/LogWindow.h"
#include "ui/windows/MaintenanceEditWindow.h"
#include "ui/windows/MuteUntilWindow.h"
#include "ui/windows/PreferencesWindow.h"
#include "ui/windows/ServiceStatsCard.h"

#include <gtest/gtest.h>

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/radiobut.h>
#include <wx/scrolwin.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include <cstdlib>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <tuple>

using namespace uitest;

namespace {

// A language code and a colour theme.
using LayoutCase = std::tuple<const char*, int>;

// A fresh fixture object is built for each test and each pair of language and theme, so nothing
// kept in a member passes from one case to the next. What does outlive a case is the Translator
// singleton, which SetUp() and TearDown() switch and restore.
class WindowLayoutTest : public ::testing::TestWithParam<LayoutCase> {
protected:
    // useEnglish() goes first because it scans the language directory, and a language can only be
    // selected once it has been found. A failed ASSERT here makes gtest skip the test body, while
    // TearDown() still runs.
    void SetUp() override {
        useEnglish();
        ASSERT_TRUE(Translator::instance().selectLanguage(language()));
    }
    // The translator is shared by the whole program, so a case that left it in French would change
    // the texts of every test after it. Events are pumped because Destroy() on a top-level window
    // defers the deletion to event processing.
    void TearDown() override {
        Translator::instance().selectLanguage("en");
        uitest::pumpEvents();
    }
    static const char* language() { return std::get<0>(GetParam()); }
    static int theme() { return std::get<1>(GetParam()); }

    // The order matters: sizes are measured only after the window is on screen and its pending
    // events have been handled, and the picture is taken last, of the same state that was
    // measured. The trace puts the window's name into each failure reported below it.
    void check(wxWindow* window, const std::string& name) {
        SCOPED_TRACE(name);
        window->Show();
        pumpUntil([&] { return window->IsShownOnScreen(); });
        pumpEvents();
        expectNothingClipped(window);
        // substr(6) drops the first six characters of the theme's label key, so a key of ten
        // characters adds four to the name. It throws when the key is shorter than six.
        captureWindow(window, name + "-" + language() + "-" + std::string(themeLabelKey(theme())).substr(6));
    }

    // Initialised while the fixture is constructed, before SetUp(); gtest already provides
    // GetParam() at that point.
    std::shared_ptr<ThemeManager> themes = themesWith(theme());
};

TEST_P(WindowLayoutTest, TargetDialogInAddAndEditMode) {
    // Declared ahead of both dialogs so that it is destroyed after them, as they are given its
    // registry.
    CatalogueFixture catalogue;
    {
        // The inner block ends this dialog before the edit dialog is made, so the two are never on
        // screen together.
        AddTargetWindow add(nullptr, themes, catalogue.registry());
        // The registry position is used directly as the index in the choice, so both must list the
        // services in the same order.
        add.GetCatalogueChoice()->SetSelection(catalogue.catalogueIndex("SSH"));
        // The click is handled before the call returns, so the layout is measured after the Add
        // handler has run and not just as the dialog opens.
        click(add.FindWindow(AddTargetWindow::ID_ADD));
        check(&add, "target-add");
    }
    Target target;
    target.hostname = "gateway.example";
    target.ipAddress = "127.0.0.1";
    target.description = "The office router";
    target.group = "Office";
    target.services = {Service("ICMP Ping", Protocol::ICMP, 0, true), Service("SSH", Protocol::TCP, 22, true),
                       Service("HTTPS", Protocol::TCP, 443, true)};
    target.scanPeriod = 300;
    target.alarmModeOverride = 2;
    // The extra target argument is what sets this dialog apart from the one above. Its fields are
    // filled in, so they are measured with content.
    AddTargetWindow edit(nullptr, themes, catalogue.registry(), target);
    check(&edit, "target-edit");
}

TEST_P(WindowLayoutTest, ServiceCatalogue) {
    CatalogueFixture catalogue;
    EditServiceWindow window(nullptr, tr("edit_service.title"), themes, catalogue.registry(),
                             catalogue.database());
    check(&window, "services");
}

TEST_P(WindowLayoutTest, Preferences) {
    // The directory is declared before the configuration and the window, so it goes last. The
    // settings path lies inside it, away from the user's own file.
    test::TempDir dir;
    auto config = std::make_shared<AppConfig>(dir.file("vornelstead.conf").string());
    PreferencesWindow window(nullptr, config, themes);
    check(&window, "preferences");
}

TEST_P(WindowLayoutTest, Actions) {
    test::TempDir dir;
    auto config = std::make_shared<AppConfig>(dir.file("vornelstead.conf").string());
    // Each field gets a realistic value, and the program is a JSON array with the command first
    // and its arguments after it. The values are set before the window is constructed so that it
    // can read them.
    AppConfig::Actions actions;
    actions.program = R"(["/usr/local/bin/page", "--team", "ops"])";
    actions.webhook = "https://push.example.org/hook";
    actions.header = "Authorization: Bearer abc123";
    config->setActions(actions);
    ActionsWindow window(nullptr, config, themes);
    check(&window, "actions");
}

TEST_P(WindowLayoutTest, About) {
    AboutWindow window(nullptr, themes);
    check(&window, "about");
}

TEST_P(WindowLayoutTest, Log) {
    test::TempDir dir;
    std::string text;
    // The seconds run from 11 for i = 1 to 50 for i = 40, so each stamp is a valid time with two
    // digits and the lines are in rising order.
    for (int i = 1; i <= 40; ++i) {
        text += "[2026-12-15 10:00:" + std::to_string(10 + i) +
                ".000] [INFO] Scan scheduler: scan pass complete\n";
    }
    test::writeFile(dir.file("vornelstead.log"), text);
    auto* window = new LogWindow(nullptr, dir.file("vornelstead.log").string(), themes);
    // Loading goes on while events are delivered, so the test waits for it here; Flush() and the
    // layout check then work with the loaded text.
    pumpUntil([&] { return !window->IsLoading(); });
    window->Flush();
    check(window, "log");
    window->Destroy();
}

TEST_P(WindowLayoutTest, MaintenanceWindow) {
    MaintenanceWindow planned;
    planned.name = "Patch day";
    planned.groups = {"Office"};
    planned.hosts = {"db1.example", "web1.example"};
    planned.start = "2031-03-10 22:00";
    // Two and a half hours, 9000 seconds.
    planned.durationSeconds = 2 * 3600 + 30 * 60;
    planned.repeat = MaintenanceRepeat::Weekly;
    // Bit 0 stands for Sunday: the set bits 1 and 5 are Monday and Friday. The start above falls
    // on a Monday, so it agrees with the mask.
    planned.weekdays = 0b0100010; // Monday and Friday
    planned.comment = "Kernel updates and a reboot";
    MaintenanceEditWindow window(nullptr, themes, planned, {"Office", "Store"},
                                 {"db1.example", "nas.example", "web1.example"}, std::time(nullptr), {});
    check(&window, "maintenance-window");
}

TEST_P(WindowLayoutTest, MuteUntil) {
    // The prompt is translated here, after SetUp() has chosen the language, so its length varies
    // with the case.
    MuteUntilWindow window(nullptr, trFormat("mute_until.prompt_group", std::string("Office")),
                           std::time(nullptr), themes);
    check(&window, "mute-until");
}

TEST_P(WindowLayoutTest, Statistics) {
    test::TempDir dir;
    // The database must be open before it is migrated, and migrated before results are saved.
    // These ASSERTs and the one in the loop all come before the window is allocated, so leaving
    // early does not leak it.
    auto database = std::make_shared<DatabaseManager>();
    ASSERT_TRUE(database->open(dir.file("vornelstead.db").string()));
    ASSERT_TRUE(database->migrate());
    Target target;
    target.hostname = "gateway.example";
    target.ipAddress = "192.0.2.1";
    target.description = "The office router";
    target.services = {Service("ICMP Ping", Protocol::ICMP, 0, true), Service("SSH", Protocol::TCP, 22, true),
                       Service("Intranet", Protocol::HTTPS, 8443)};
    const auto now = static_cast<std::int64_t>(std::time(nullptr));
    // Sixty rounds over three services give 180 results. A round times out when i % 7 is 3, which
    // is 9 of the 60 (3, 10, up to 59), so the newest result of each service is a timeout.
    for (int i = 0; i < 60; ++i) {
        for (const Service& service : target.services) {
            ScanResult r;
            r.hostname = target.hostname;
            r.serviceName = service.name;
            r.protocol = service.protocol;
            r.port = service.port;
            r.status = i % 7 == 3 ? ProbeStatus::Timeout : ProbeStatus::Available;
            // Latencies stay between 10 and 49: i = 4 gives 10 + 52 % 40 = 22. A timeout has no
            // latency and stores -1.
            r.latencyUs = r.status == ProbeStatus::Available ? 10 + (i * 13) % 40 : -1;
            // Rounds are a minute apart and the last is one minute old. The first 20 are moved
            // back another 30 minutes, which leaves a gap: round 19 is 4260 seconds old and round
            // 20 is 2400, so 31 minutes lie between them.
            r.scannedAt = now - std::int64_t{60} * (60 - i) - (i < 20 ? 1800 : 0);
            ASSERT_TRUE(database->saveScanResult(r));
        }
    }
    auto* window = new HostStatisticsWindow(nullptr, target, database, themes);
    check(window, "statistics");
    // The whole of the first two cards is in view at the size it opens with.
    const wxSize visible = window->GetScrollArea()->GetClientSize();
    // Two cards must exist for this indexing. EXPECT is used so that a failure still reaches
    // Destroy() below.
    for (std::size_t i = 0; i < 2; ++i) {
        const wxRect panel = window->GetCards()[i]->GetPanel()->GetRect();
        EXPECT_LE(panel.GetBottom(), visible.y) << "card " << i;
    }
    window->Destroy();
}

// gtest accepts only letters, digits and underscores in a case name and needs each to be unique,
// hence the underscore here where the picture names use a dash. Four languages and three themes
// make 12 cases per test.
std::string caseName(const ::testing::TestParamInfo<LayoutCase>& info) {
    return std::string(std::get<0>(info.param)) + "_" +
           std::string(themeLabelKey(std::get<1>(info.param))).substr(6);
}

// Every shipped language in Blue (the default), Amber and the System theme
// (which follows GTK_THEME).
INSTANTIATE_TEST_SUITE_P(LanguagesAndThemes, WindowLayoutTest,
                         ::testing::Combine(::testing::Values("en", "de", "fr", "es"),
                                            ::testing::Values(1, 4, 0)),
                         caseName);

} // namespace
