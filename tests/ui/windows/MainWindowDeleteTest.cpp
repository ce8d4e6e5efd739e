// Delete host from each of its entry points: the menu item, the tool, the list's context menu
// and the Delete key. Each asks first; a yes removes the host from the list and the store and
// keeps its history.
#include "MainWindowFixture.h"

#include "scan/TargetRegistry.h"
#include "ui/ExpectMessageBox.h"
#include "ui/UiTestHelpers.h"
#include "ui/controls/wxCellView.h"
#include "ui/controls/wxCellViewDefaultDataSource.h"
#include "ui/windows/HostList.h"
#include "ui/windows/WindowTestSupport.h"

#include <gtest/gtest.h>
#include <wx/menu.h>
#include <wx/toolbar.h>

#include <ctime>
#include <functional>
#include <string>
#include <vector>

namespace {

using uitest::pumpEvents;

// Three places hold a host here: the registry in memory, the database and the list on screen. The
// helpers read the first two apart, so a test can tell a removed host from lost results.
class MainWindowDeleteTest : public uitest::MainWindowFixture {
protected:
    // Two hosts with a stored result each; the window shows them and "beta" is selected.
    void openWithTwoHosts() {
        // The order counts: "alpha" takes index 0 in the registry and "beta" index 1, which the
        // last check in this method relies on.
        addHost("alpha");
        addHost("beta");
        for (const char* host : {"alpha", "beta"}) {
            ScanResult result;
            result.hostname = host;
            // The same service that addHost() gives each host, so the result belongs to a service
            // the host has.
            result.serviceName = registry.services().front().name;
            result.status = ProbeStatus::Available;
            result.scannedAt = std::time(nullptr) - 3600;
            // An ASSERT leaves only this helper, not the test that called it, and it needs a
            // function that returns void.
            ASSERT_TRUE(database->saveScanResult(result));
        }
        openWindow();
        command(MainWindow::ID_START_STOP); // no probes meanwhile: the rows stay as they are
        // The row is looked up by name, because a row number and a registry index need not agree.
        selectRow(window->hostListModel()->rowOfHost("beta"));
        ASSERT_EQ(window->selectedTargetIndex(), 1);
    }
    // Names come in registry order, so callers compare against an ordered list.
    std::vector<std::string> hostnames() const {
        std::vector<std::string> names;
        for (const Target& t : registry.targets()) {
            names.push_back(t.hostname);
        }
        return names;
    }
    bool storedHistoryOf(const std::string& host) const {
        for (const ScanResult& r : database->loadLatestScanResults()) {
            if (r.hostname == host) {
                return true;
            }
        }
        return false;
    }
};

// Each entry point as the user reaches it.
struct EntryPoint {
    const char* name;
    // Takes the window as an argument because the table is built before any test has opened one.
    std::function<void(MainWindow*)> invoke;
};

// ProcessWindowEvent() runs the handlers before it returns; pumpEvents() then works off what they
// left in the queue.
void sendMenuCommand(MainWindow* window, int id) {
    wxCommandEvent event(wxEVT_MENU, id);
    event.SetEventObject(window);
    window->ProcessWindowEvent(event);
    pumpEvents();
}

const EntryPoint kEntryPoints[] = {
    {"menu item",
     [](MainWindow* window) {
         // The event below goes straight to the window and would get past a greyed item, so the
         // enabled state is checked on its own.
         ASSERT_TRUE(window->GetMenuBar()->IsEnabled(MainWindow::ID_DELETE_TARGET));
         sendMenuCommand(window, MainWindow::ID_DELETE_TARGET);
     }},
    {"tool",
     [](MainWindow* window) {
         wxToolBar* tools = window->GetToolBar();
         ASSERT_TRUE(tools->GetToolEnabled(MainWindow::ID_DELETE_TARGET));
         // Starts at the toolbar, not the window: a command event climbs to the parents, so the
         // frame's handler is reached by the route a real click takes.
         wxCommandEvent event(wxEVT_TOOL, MainWindow::ID_DELETE_TARGET);
         event.SetEventObject(tools);
         tools->ProcessWindowEvent(event);
         pumpEvents();
     }},
    {"context menu",
     [](MainWindow* window) {
         // The menu is built for the selected row but not popped up, which would wait for a user.
         // The local keeps it alive while its item is in use.
         const auto menu = window->hostListModel()->buildContextMenu(window->hostList()->GetSelectedRow());
         wxMenuItem* item = menu->FindItem(MainWindow::ID_DELETE_TARGET);
         ASSERT_NE(item, nullptr);
         ASSERT_TRUE(item->IsEnabled());
         EXPECT_EQ(item->GetItemLabelText().utf8_string(), "Delete host");
         sendMenuCommand(window, item->GetId());
     }},
    {"Delete key",
     [](MainWindow* window) {
         // A char hook event climbs from the control to its parents, so this works whether the
         // list or the window handles the key.
         wxKeyEvent key(wxEVT_CHAR_HOOK);
         key.m_keyCode = WXK_DELETE;
         key.SetEventObject(window->hostList());
         window->hostList()->GetEventHandler()->ProcessEvent(key);
         pumpEvents();
     }},
};

class MainWindowDeleteFrom : public MainWindowDeleteTest, public ::testing::WithParamInterface<std::size_t> {
protected:
    // The parameter is an index into the table, which the suite below keeps within its bounds.
    const EntryPoint& entry() const { return kEntryPoints[GetParam()]; }
};

TEST_P(MainWindowDeleteFrom, YesRemovesTheHostAndKeepsItsHistory) {
    openWithTwoHosts();
    wxString question;
    // The macro answers the dialog and fails the test if none comes up; the text asked is kept in
    // `question` for the next check.
    wxTEST_DIALOG(entry().invoke(window), wxExpectModal<wxMessageDialogEx>(wxYES, &question));
    EXPECT_EQ(question.utf8_string(), "Delete the host \"beta\"? Its history stays in the database.");
    EXPECT_EQ(hostnames(), (std::vector<std::string>{"alpha"}));
    // Read from the database again, since the registry alone would not show that the removal was
    // stored. The ASSERT guards the [0] that follows.
    ASSERT_EQ(database->loadTargets().size(), 1u);
    EXPECT_EQ(database->loadTargets()[0].hostname, "alpha");
    EXPECT_TRUE(storedHistoryOf("beta")) << "the history stays";
    EXPECT_EQ(window->hostListData()->GetRowCount(), 1u) << "the list was built again";
    EXPECT_EQ(window->hostListData()->GetCellText(0, 0).utf8_string(), "alpha");
    // The selection does not move on to "alpha": -1 means no host is selected.
    EXPECT_EQ(window->selectedTargetIndex(), -1);
}

TEST_P(MainWindowDeleteFrom, NoChangesNothing) {
    openWithTwoHosts();
    wxTEST_DIALOG(entry().invoke(window), wxExpectModal<wxMessageDialogEx>(wxNO));
    EXPECT_EQ(hostnames(), (std::vector<std::string>{"alpha", "beta"}));
    EXPECT_EQ(database->loadTargets().size(), 2u);
    EXPECT_EQ(window->hostListData()->GetRowCount(), 2u);
}

// The end of the range is left out, so four entries give 0 to 3, and an entry added to the table
// is tested without a change here.
INSTANTIATE_TEST_SUITE_P(EntryPoints, MainWindowDeleteFrom,
                         ::testing::Range<std::size_t>(0, std::size(kEntryPoints)),
                         [](const ::testing::TestParamInfo<std::size_t>& info) {
                             std::string name = kEntryPoints[info.param].name;
                             // Test names may not hold spaces: "menu item" becomes "menuitem".
                             std::erase(name, ' ');
                             return name;
                         });

TEST_F(MainWindowDeleteTest, NothingHappensWithoutASelectedHost) {
    // Groups must be on for the list to have a heading row, which can be selected without being a
    // host.
    config->setShowGroups(true);
    addHost("alpha", "office");
    openWindow();
    selectRow(0); // the group heading
    ASSERT_EQ(window->selectedTargetIndex(), -1);
    EXPECT_FALSE(window->GetToolBar()->GetToolEnabled(MainWindow::ID_DELETE_TARGET));
    uitest::MessageBoxRecorder messages; // would answer Yes
    sendMenuCommand(window, MainWindow::ID_DELETE_TARGET);
    // Entry 3 is the Delete key, the one entry that does not assert an enabled command first. Keep
    // its place in the table, or this line runs another entry.
    kEntryPoints[3].invoke(window);
    EXPECT_TRUE(messages.shown().empty()) << "no question is asked";
    EXPECT_EQ(registry.targets().size(), 1u);
}

} // namespace
