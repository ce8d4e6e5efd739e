/*
 * Drives the main window through its accessors and command ids and checks that menus, tool bar,
 * status bar, scheduler and saved configuration agree. Tests that need hosts add them before
 * openWindow(), and menu and bar pointers are fetched only after it, since they belong to the
 * window just opened. What a command changes is checked at once, while scans, focus and typed keys
 * arrive later and are awaited with pumpUntil(). The frame size rule is tested on its own as a
 * plain function, without a window.
 */
#include "MainWindowFixture.h"

#include "app/Translator.h"
#include "resources/Artwork.h"
#include "ui/UiTestHelpers.h"
#include "ui/controls/wxCellView.h"

#include <wx/menu.h>
#include <wx/statusbr.h>
#include <wx/toolbar.h>
#include <wx/uiaction.h>

#include <chrono>
#include <thread>

namespace uitest {
namespace {

using MainWindowTest = MainWindowFixture;

// Whether the tool shows the picture `kind` (compared at the tool size).
bool toolShows(wxToolBar* bar, int id, ToolImage kind) {
    // A missing tool counts as a mismatch, so the caller's expectation fails instead of the test
    // crashing.
    const wxToolBarToolBase* tool = bar->FindById(id);
    if (!tool) {
        return false;
    }
    // Both bundles are asked for the same size, so they are compared at one resolution.
    const wxSize size(kToolImageSize, kToolImageSize);
    const wxImage shown = tool->GetNormalBitmapBundle().GetBitmap(size).ConvertToImage();
    const wxImage expected = toolImage(kind).GetBitmap(size).ConvertToImage();
    // The sizes are compared first because std::equal reads as many bytes from the expected image
    // as from the shown one. wxImage keeps three bytes per pixel, so a 24 by 24 picture would mean
    // 1728 bytes; alpha is stored apart and is not compared.
    return shown.GetSize() == expected.GetSize() &&
           std::equal(shown.GetData(), shown.GetData() + std::ptrdiff_t{3} * size.x * size.y,
                      expected.GetData());
}

// Pumps events until `done` holds or five seconds pass.
template <typename Done> bool pumpUntil(Done done) {
    // A steady clock keeps the limit at five seconds even if the system time is changed meanwhile.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // The condition is tested before the clock, so one that already holds costs no wait.
    while (!done() && std::chrono::steady_clock::now() < limit) {
        pumpEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Asked once more, so a condition that came true in the last round still counts. As it is
    // called repeatedly, it must give its answer without side effects.
    return done();
}

TEST_F(MainWindowTest, EveryCommandIsInTheMenusOrOnTheToolBar) {
    openWindow();
    wxMenuBar* menus = window->GetMenuBar();
    ASSERT_NE(menus, nullptr);
    ASSERT_EQ(menus->GetMenuCount(), 4u);
    struct Item {
        int id;
        const char* key;
    };
    // Labels are compared through their translation keys, so the test does not depend on the
    // language in use.
    const Item items[] = {
        {MainWindow::ID_SAVE_CONFIG, "menu.save_config"},
        {MainWindow::ID_LOAD_CONFIG, "menu.load_config"},
        {MainWindow::ID_SETTINGS, "menu.settings"},
        {wxID_EXIT, "menu.exit"},
        {MainWindow::ID_ADD_TARGET, "menu.add_host"},
        {MainWindow::ID_EDIT_TARGET, "menu.edit_host"},
        {MainWindow::ID_DELETE_TARGET, "menu.delete_host"},
        {MainWindow::ID_MANAGE_SERVICES, "menu.manage_services"},
        {MainWindow::ID_SHOW_LOGS, "menu.logs"},
        {MainWindow::ID_VIEW_STATISTICS, "menu.view_statistics"},
        {MainWindow::ID_HELP_CONTENTS, "menu.help_contents"},
        {wxID_ABOUT, "menu.about"},
    };
    for (const Item& item : items) {
        SCOPED_TRACE(item.key);
        const wxMenuItem* found = menus->FindItem(item.id);
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->GetItemLabel(), tr(item.key));
    }
    // The theme ids form an unbroken range with both ends included; radio items let one theme be
    // marked at a time.
    for (int id = MainWindow::ID_THEME_FIRST; id <= MainWindow::ID_THEME_LAST; ++id) {
        ASSERT_NE(menus->FindItem(id), nullptr) << id;
        EXPECT_TRUE(menus->FindItem(id)->IsRadio());
    }

    wxToolBar* bar = window->GetToolBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->GetName(), "toolbar");
    EXPECT_EQ(bar->GetId(), MainWindow::ID_TOOLBAR);
    const int tools[] = {MainWindow::ID_ADD_TARGET,    MainWindow::ID_EDIT_TARGET,
                         MainWindow::ID_DELETE_TARGET, MainWindow::ID_MANAGE_SERVICES,
                         MainWindow::ID_START_STOP,    MainWindow::ID_SCAN_NOW};
    for (const int id : tools) {
        ASSERT_NE(bar->FindById(id), nullptr) << id;
        EXPECT_TRUE(bar->FindById(id)->GetNormalBitmapBundle().IsOk()) << id;
    }
    EXPECT_EQ(bar->GetToolShortHelp(MainWindow::ID_ADD_TARGET), tr("toolbar.add_host_help"));
    EXPECT_EQ(bar->GetToolShortHelp(MainWindow::ID_MANAGE_SERVICES), tr("toolbar.ports_list_help"));
}

// With no host added, the scheduler runs but no pass leaves a time, so the second status field
// stays empty.
TEST_F(MainWindowTest, StartsMonitoringIdleWithNoLastScanTime) {
    openWindow();
    ASSERT_NE(window->scheduler(), nullptr);
    EXPECT_TRUE(window->scheduler()->isRunning());
    wxStatusBar* status = window->GetStatusBar();
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->GetName(), "statusBar");
    ASSERT_EQ(status->GetFieldsCount(), 2);
    EXPECT_EQ(status->GetStatusText(0), tr("main.status_idle"));
    EXPECT_EQ(status->GetStatusText(1), "");
    EXPECT_FALSE(window->lastScanTime().IsValid());
    EXPECT_EQ(window->GetName(), "frame");
}

TEST_F(MainWindowTest, CompletedPassShowsIdleAndItsTime) {
    addHost("alpha");
    openWindow();
    // The checks below follow without another wait, so the idle state and both status texts must
    // be in place once the time is valid.
    ASSERT_TRUE(pumpUntil([&] { return window->lastScanTime().IsValid(); }));
    EXPECT_GT(sensor->probes(), 0);
    EXPECT_FALSE(window->isScanning());
    EXPECT_EQ(window->GetStatusBar()->GetStatusText(0), tr("main.status_idle"));
    EXPECT_EQ(window->GetStatusBar()->GetStatusText(1),
              trFormat("main.status_last_scan", window->lastScanTime().Format("%X")));
}

TEST_F(MainWindowTest, HostCommandsAreEnabledOnlyForAHostRow) {
    addHost("alpha", "Servers");
    addHost("beta", "Servers");
    openWindow();
    // Row 0 is the heading "Servers", rows 1 and 2 its hosts.
    ASSERT_EQ(window->rowTargets(), (std::vector<int>{-1, 0, 1}));
    struct Case {
        const char* name;
        int row;
        bool enabled;
    };
    // Row 2 is "beta", whose registry index is 1, so a mix-up of row and target index would show.
    // Row -1 clears the selection.
    const Case cases[] = {{"no selection", -1, false}, {"heading row", 0, false}, {"host row", 2, true}};
    wxToolBar* bar = window->GetToolBar();
    wxMenuBar* menus = window->GetMenuBar();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        selectRow(c.row);
        EXPECT_EQ(window->selectedTargetIndex(), c.enabled ? 1 : -1);
        EXPECT_EQ(bar->GetToolEnabled(MainWindow::ID_EDIT_TARGET), c.enabled);
        EXPECT_EQ(bar->GetToolEnabled(MainWindow::ID_DELETE_TARGET), c.enabled);
        EXPECT_EQ(menus->IsEnabled(MainWindow::ID_EDIT_TARGET), c.enabled);
        EXPECT_EQ(menus->IsEnabled(MainWindow::ID_DELETE_TARGET), c.enabled);
        EXPECT_EQ(menus->IsEnabled(MainWindow::ID_VIEW_STATISTICS), c.enabled);
        // Adding a host needs no selection, so it stays enabled in every case.
        EXPECT_TRUE(bar->GetToolEnabled(MainWindow::ID_ADD_TARGET));
    }
}

TEST_F(MainWindowTest, StartStopTogglesImageToolTipScanNowAndStatus) {
    openWindow();
    wxToolBar* bar = window->GetToolBar();
    // The tool pictures what a click will do, not the present state: Stop while monitoring runs.
    ASSERT_TRUE(toolShows(bar, MainWindow::ID_START_STOP, ToolImage::Stop));

    command(MainWindow::ID_START_STOP);
    EXPECT_FALSE(window->scheduler()->isRunning());
    EXPECT_TRUE(toolShows(bar, MainWindow::ID_START_STOP, ToolImage::Start));
    EXPECT_EQ(bar->GetToolShortHelp(MainWindow::ID_START_STOP), tr("toolbar.start_help"));
    EXPECT_FALSE(bar->GetToolEnabled(MainWindow::ID_SCAN_NOW));
    // While paused the status tells the age of the last scan.
    EXPECT_EQ(window->GetStatusBar()->GetStatusText(0), tr("main.status_paused_no_data"));

    command(MainWindow::ID_START_STOP);
    EXPECT_TRUE(window->scheduler()->isRunning());
    EXPECT_TRUE(toolShows(bar, MainWindow::ID_START_STOP, ToolImage::Stop));
    EXPECT_EQ(bar->GetToolShortHelp(MainWindow::ID_START_STOP), tr("toolbar.stop_help"));
    EXPECT_TRUE(bar->GetToolEnabled(MainWindow::ID_SCAN_NOW));
}

// The tool bar is not on the keyboard's way: monitoring is paused and resumed from the Edit menu
// or with Ctrl+P, typed on the display, and the item says what it will do.
TEST_F(MainWindowTest, CtrlPAndTheEditMenuPauseAndResumeMonitoring) {
    openWindow();
    wxMenuBar* menus = window->GetMenuBar();
    ASSERT_NE(menus, nullptr);
    // A menu has no id to search by, so it is found by its translated title with the mnemonic mark
    // stripped. The result must be checked before the cast below, which would turn wxNOT_FOUND
    // into a huge index.
    const int edit = menus->FindMenu(wxMenuItem::GetLabelText(tr("menu.edit")));
    ASSERT_NE(edit, wxNOT_FOUND);
    // Searched in this menu alone, so the same command placed in another menu would not satisfy
    // the test.
    wxMenuItem* item = menus->GetMenu(static_cast<size_t>(edit))->FindItem(MainWindow::ID_START_STOP);
    ASSERT_NE(item, nullptr) << "no pause item in the Edit menu";
    EXPECT_EQ(item->GetItemLabel(), tr("menu.pause_monitoring"));
    ASSERT_NE(item->GetAccel(), nullptr) << "no shortcut";
    EXPECT_EQ(item->GetAccel()->GetKeyCode(), 'P');
    EXPECT_EQ(item->GetAccel()->GetFlags(), wxACCEL_CTRL);

    window->Raise();
    window->hostList()->SetFocus();
    // The simulated key goes to whatever has the keyboard focus, so typing waits until the list
    // really has it.
    ASSERT_TRUE(pumpUntil([&] { return wxWindow::FindFocus() == window->hostList(); }));
    wxUIActionSimulator sim;
    // The key travels through the display's event queue, so its effect is awaited rather than
    // checked at once.
    sim.Char('p', wxMOD_CONTROL);
    ASSERT_TRUE(pumpUntil([&] { return !window->scheduler()->isRunning(); })) << "Ctrl+P did not pause";
    EXPECT_EQ(item->GetItemLabel(), tr("menu.resume_monitoring"));
    EXPECT_TRUE(toolShows(window->GetToolBar(), MainWindow::ID_START_STOP, ToolImage::Start));
    sim.Char('p', wxMOD_CONTROL);
    ASSERT_TRUE(pumpUntil([&] { return window->scheduler()->isRunning(); })) << "Ctrl+P did not resume";
    EXPECT_EQ(item->GetItemLabel(), tr("menu.pause_monitoring"));
}

TEST_F(MainWindowTest, ThemeCommandSelectsMarksAndSavesTheTheme) {
    struct Case {
        int id;
        int theme;
    };
    // The theme index is the id's distance from ID_THEME_FIRST. Theme 0 comes last, after a change
    // to 1, so it cannot pass merely by having been in force from the start.
    const Case cases[] = {{MainWindow::ID_THEME_FIRST + 5, 5},
                          {MainWindow::ID_THEME_FIRST + 1, 1},
                          {MainWindow::ID_THEME_FIRST, 0}};
    openWindow();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        command(c.id);
        EXPECT_EQ(themes->currentIndex(), c.theme);
        EXPECT_EQ(config->theme(), c.theme);
        EXPECT_TRUE(window->GetMenuBar()->IsChecked(c.id));
        // A second configuration object reads the file afresh, which proves that the command
        // itself saved the theme while the window is still open.
        AppConfig saved(config->path());
        saved.load();
        EXPECT_EQ(saved.theme(), c.theme);
    }
}

TEST(FitFrameSizeTest, FrameNeverOutgrowsTheUsableArea) {
    struct Case {
        const char* name;
        wxSize area;
        wxSize expected;
    };
    // Each axis is limited separately: 800 by 600 in an area of 1024 by 552 keeps its width and
    // becomes 800 by 552. An area of 0 by 0 means unknown and leaves the size as it was.
    const Case cases[] = {
        {"large screen", {1920, 1050}, {800, 600}}, {"exactly the size", {800, 600}, {800, 600}},
        {"small netbook", {1024, 552}, {800, 552}}, {"narrow portrait", {600, 1000}, {600, 600}},
        {"tiny", {640, 480}, {640, 480}},           {"unknown area", {0, 0}, {800, 600}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fitFrameSize(wxSize(800, 600), c.area), c.expected);
    }
}

TEST_F(MainWindowTest, FrameIsTheDipSizeOnALargeScreen) {
    openWindow();
    EXPECT_EQ(window->GetSize(), window->FromDIP(wxSize(MainWindow::kWidth, MainWindow::kHeight)));
    // The opening size is also the minimum, so the user can enlarge the frame but not shrink it
    // below that.
    EXPECT_EQ(window->GetMinSize(), window->GetSize());
}

} // namespace
} // namespace uitest
