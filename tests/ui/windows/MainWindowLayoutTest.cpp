// The main window's status bar in every shipped language: each field shows
// its longest text whole (the status bar draws a text that does not fit with
// an ellipsis and says so).
#include "MainWindowFixture.h"

#include "app/Translator.h"
#include "ui/UiTestHelpers.h"
#include "ui/controls/wxCellView.h"
#include "ui/controls/wxCellViewDefaultDataSource.h"
#include "ui/windows/WindowTestSupport.h"

#include <wx/checkbox.h>
#include <wx/datetime.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include <chrono>
#include <cstdlib>
#include <string>

namespace uitest {
namespace {

class MainWindowLayoutTest : public MainWindowFixture, public ::testing::WithParamInterface<const char*> {};

TEST_P(MainWindowLayoutTest, StatusBarFieldsHoldTheirTexts) {
    ASSERT_TRUE(Translator::instance().selectLanguage(GetParam()));
    openWindow();
    wxStatusBar* bar = window->GetStatusBar();
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(bar->GetFieldsCount(), 2);
    // The widest clock time of the day in the form the window writes.
    const wxString time = wxDateTime(1, wxDateTime::Dec, 2000, 23, 58, 58).Format("%X");
    const wxString texts[][2] = {
        {tr("main.status_ready"), trFormat("main.status_last_scan", time)},
        {tr("main.status_scanning"), trFormat("main.status_last_scan", time)},
        {tr("main.status_stopped"), trFormat("main.status_last_scan", time)},
    };
    for (const auto& shown : texts) {
        SCOPED_TRACE(shown[0].utf8_string() + " | " + shown[1].utf8_string());
        bar->SetStatusText(shown[0], 0);
        bar->SetStatusText(shown[1], 1);
        bar->Refresh();
        bar->Update();
        pumpEvents();
        for (int field = 0; field < 2; ++field) {
            EXPECT_FALSE(bar->GetField(field).IsEllipsized()) << "field " << field << " is cut";
        }
    }
    Translator::instance().selectLanguage("en");
}

// The row above the host list: the title, the filter box and "Only problems" each get the room
// they ask for, inside the window, without overlapping; with VORNELSTEAD_SCREENSHOTS set the
// window is captured from the display.
TEST_P(MainWindowLayoutTest, FilterRowFitsBesideTheTitle) {
    ASSERT_TRUE(Translator::instance().selectLanguage(GetParam()));
    addHost("gateway.example.org", "Office");
    addHost("printer", "Office");
    addHost("nas");
    config->setShowDescription(true);
    openWindow();
    wxTextCtrl* filter = window->filterBox();
    wxCheckBox* problems = window->onlyProblemsBox();
    const wxWindow* panel = filter->GetParent();
    EXPECT_GE(problems->GetSize().x, problems->GetBestSize().x) << "the check box's label is cut";
    EXPECT_GE(problems->GetSize().y, problems->GetBestSize().y);
    EXPECT_GE(filter->GetSize().y, filter->GetBestSize().y);
    EXPECT_LE(problems->GetRect().GetRight(), panel->GetClientSize().x) << "outside the window";
    EXPECT_LT(filter->GetRect().GetRight(), problems->GetRect().GetLeft()) << "the two overlap";
    EXPECT_FALSE(window->hostList()->GetRect().Intersects(problems->GetRect()));
    EXPECT_FALSE(window->hostList()->GetRect().Intersects(filter->GetRect()));

    const std::string folder = screenshotDir();
    if (!folder.empty()) {
        window->hostList()->SelectRowById(window->hostListData()->GetRowId(1));
        wxUIActionSimulator().MouseMove(1900, 1060);
        pumpUntil([] { return false; }, std::chrono::milliseconds(600));
        const wxRect r = window->GetScreenRect();
        const char* gtkTheme = std::getenv("GTK_THEME");
        const std::string file =
            folder + "/main-" + GetParam() + (gtkTheme ? std::string("-") + gtkTheme : "") + ".png";
        const std::string command = "import -window root -crop " + std::to_string(r.width) + "x" +
                                    std::to_string(r.height) + "+" + std::to_string(r.x) + "+" +
                                    std::to_string(r.y) + " '" + file + "'";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
    }
    Translator::instance().selectLanguage("en");
}

INSTANTIATE_TEST_SUITE_P(Languages, MainWindowLayoutTest, ::testing::Values("en", "de", "fr", "es"));

} // namespace
} // namespace uitest
