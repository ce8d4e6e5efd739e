// The main window's layout survives a restart: closed after the user moved and sized it,
// widened a column, sorted by the address and typed a filter, a window opened from the settings
// file read afresh comes back the same way.
#include "MainWindowFixture.h"

#include "ui/UiTestHelpers.h"
#include "ui/controls/wxCellView.h"
#include "ui/controls/wxCellViewDefaultDataSource.h"
#include "ui/windows/HostList.h"
#include "ui/windows/WindowTestSupport.h"

#include <wx/checkbox.h>
#include <wx/textctrl.h>
#include <wx/toplevel.h>

#include <string>
#include <vector>

namespace uitest {
namespace {

class MainWindowRestartTest : public MainWindowFixture {
protected:
    void addHostAt(const std::string& hostname, const std::string& address) {
        Target target;
        target.hostname = hostname;
        target.ipAddress = address;
        target.services.push_back(registry.services().front());
        ASSERT_TRUE(registry.addTarget(target));
    }
    std::vector<std::string> shownHosts() const {
        std::vector<std::string> names;
        for (int index : window->rowTargets()) {
            if (index >= 0) {
                names.push_back(registry.targets()[static_cast<std::size_t>(index)].hostname);
            }
        }
        return names;
    }
    void closeWindow() {
        window->Close(true);
        pumpEvents();
        ASSERT_EQ(wxTopLevelWindows.Find(window), nullptr) << "the window is gone";
        window = nullptr;
    }
};

TEST_F(MainWindowRestartTest, SizePlaceColumnWidthsSortAndFilterSurviveARestart) {
    addHostAt("web-a", "10.0.0.20");
    addHostAt("web-b", "10.0.0.3");
    addHostAt("db", "10.0.0.100");
    addHostAt("web-c", "::1");
    openWindow();
    window->SetSize(60, 50, 1000, 700);
    pumpEvents();
    const wxRect placed = window->GetRect();

    // The host column widened by the user, as the header's drag tells it.
    window->hostListData()->SetColumnWidth(HostList::kHostColumn, window->FromDIP(230));
    wxCommandEvent resized(wxEVT_CELLVIEW_COLUMN_RESIZED, window->hostList()->GetId());
    resized.SetInt(HostList::kHostColumn);
    resized.SetEventObject(window->hostList());
    window->hostList()->ProcessWindowEvent(resized);
    // Sorted by address, descending; filtered by a word.
    ASSERT_TRUE(window->hostListModel()->restoreSort("address", SortDescending));
    window->filterBox()->SetValue("web");
    pumpEvents();
    const std::vector<std::string> expected{"web-c", "web-a", "web-b"};
    ASSERT_EQ(shownHosts(), expected);
    closeWindow();

    // A new start reads the file the closed window wrote.
    config = std::make_shared<AppConfig>(config->path());
    config->load();
    EXPECT_EQ(config->windowLayout().sortColumn, "address");
    openWindow();
    EXPECT_EQ(window->GetRect(), placed);
    EXPECT_EQ(window->filterBox()->GetValue(), "web");
    EXPECT_FALSE(window->onlyProblemsBox()->GetValue());
    EXPECT_EQ(shownHosts(), expected) << "sorted and filtered as left";
    EXPECT_EQ(window->hostListData()->GetSortColumn(), HostList::kAddressColumn) << "the arrow";
    EXPECT_EQ(window->hostListData()->GetSortDirection(), SortDescending);
    EXPECT_EQ(window->hostListData()->GetColumnWidth(HostList::kHostColumn), window->FromDIP(230));
    // The width stays through the rebuilds that follow (a host added).
    addHostAt("web-d", "10.0.0.4");
    window->refreshTargetList(true);
    EXPECT_EQ(window->hostListData()->GetColumnWidth(HostList::kHostColumn), window->FromDIP(230));

    // Cleared and closed again: the next start shows every host, unfiltered.
    window->filterBox()->SetValue("");
    pumpEvents();
    closeWindow();
    config = std::make_shared<AppConfig>(config->path());
    config->load();
    openWindow();
    EXPECT_EQ(shownHosts().size(), 5u);
}

} // namespace
} // namespace uitest
