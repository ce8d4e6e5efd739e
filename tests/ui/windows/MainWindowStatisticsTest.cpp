/*
 * Opens statistics windows through the main window's menu command and finds them again in
 * wxWidgets' global list of top-level windows. The test selects a row, sends the command, then
 * counts what that list holds. It closes its windows itself, because the list is shared by the
 * whole process.
 */
#include "MainWindowFixture.h"

#include "ui/UiTestHelpers.h"
#include "ui/windows/HostStatisticsWindow.h"

#include <wx/toplevel.h>

#include <vector>

namespace uitest {
namespace {

using MainWindowStatisticsTest = MainWindowFixture;

std::vector<HostStatisticsWindow*> statisticsWindows() {
    std::vector<HostStatisticsWindow*> found;
    for (wxWindow* window : wxTopLevelWindows) {
        // A closed window can stay in the list until its deferred deletion runs, so those already
        // marked for deletion are not counted.
        if (auto* statistics = dynamic_cast<HostStatisticsWindow*>(window);
            statistics && !statistics->IsBeingDeleted()) {
            found.push_back(statistics);
        }
    }
    return found;
}

void closeAll() {
    // Walks a separate vector, so windows leaving the global list cannot disturb the loop.
    for (HostStatisticsWindow* window : statisticsWindows()) {
        window->Close();
    }
    pumpEvents();
}

TEST_F(MainWindowStatisticsTest, ViewStatisticsOpensAWindowPerCommandForTheSelectedHost) {
    addHost("alpha", "Servers");
    addHost("beta", "Servers");
    openWindow();

    selectRow(-1);
    command(MainWindow::ID_VIEW_STATISTICS);
    EXPECT_TRUE(statisticsWindows().empty()) << "no host selected";
    selectRow(0);
    command(MainWindow::ID_VIEW_STATISTICS);
    EXPECT_TRUE(statisticsWindows().empty()) << "a group heading";

    // Row 0 is the heading, so row 2 is beta and row 1 alpha.
    selectRow(2);
    command(MainWindow::ID_VIEW_STATISTICS);
    selectRow(1);
    command(MainWindow::ID_VIEW_STATISTICS);
    const std::vector<HostStatisticsWindow*> open = statisticsWindows();
    ASSERT_EQ(open.size(), 2u) << "several statistics windows at once";
    std::vector<std::string> hosts;
    for (HostStatisticsWindow* w : open) {
        EXPECT_TRUE(w->IsShown());
        EXPECT_EQ(w->GetParent(), window);
        hosts.push_back(w->GetTarget().hostname);
    }
    // Sorted so that the order in which the windows were opened does not matter.
    std::sort(hosts.begin(), hosts.end());
    EXPECT_EQ(hosts, (std::vector<std::string>{"alpha", "beta"}));
    closeAll();
    EXPECT_TRUE(statisticsWindows().empty());
}

} // namespace
} // namespace uitest
