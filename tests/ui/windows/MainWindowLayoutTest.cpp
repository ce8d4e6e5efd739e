// The main window in every shipped language (and, as a whole, in several colour themes): each
// status bar field shows its longest text whole (the status bar draws a text that does not fit
// with an ellipsis and says so), and no control is cut.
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
#include <wx/toolbar.h>
#include <wx/uiaction.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <tuple>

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

// Started in English, the language changed while the window runs: the last-pass field is measured
// again for the new language's text and shows it whole.
TEST_P(MainWindowLayoutTest, LastPassFieldFitsAfterALanguageChangeAtRunTime) {
    addHost("gateway.example.org");
    openWindow();
    ASSERT_TRUE(pumpUntil([&] { return window->lastScanTime().IsValid(); })) << "the first pass";
    wxStatusBar* bar = window->GetStatusBar();
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(Translator::instance().selectLanguage(GetParam()));
    pumpEvents();
    const wxString time = wxDateTime(1, wxDateTime::Dec, 2000, 23, 58, 58).Format("%X");
    bar->SetStatusText(trFormat("main.status_last_scan", time), 1);
    bar->Refresh();
    bar->Update();
    pumpEvents();
    EXPECT_FALSE(bar->GetField(1).IsEllipsized()) << bar->GetStatusText(1).utf8_string();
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

// The whole main window in a language and a colour theme: with hosts in groups, the description
// column, the filter row and a status bar that shows the last pass, no control is cut or leaves
// its parent, the tools fit the tool bar and each status field holds its text.
class MainWindowWholeLayoutTest : public MainWindowFixture,
                                  public ::testing::WithParamInterface<std::tuple<const char*, int>> {
protected:
    static const char* language() { return std::get<0>(GetParam()); }
    static int theme() { return std::get<1>(GetParam()); }
};

TEST_P(MainWindowWholeLayoutTest, NothingIsClippedWithHostsFilterRowAndStatusBar) {
    ASSERT_TRUE(Translator::instance().selectLanguage(language()));
    themes->selectTheme(theme());
    config->setShowDescription(true);
    addHost("gateway.example.org", "Office");
    addHost("printer-second-floor", "Office");
    addHost("nas");
    addHost("build-server.example.org", "Lab");
    openWindow();
    ASSERT_TRUE(pumpUntil([&] { return window->lastScanTime().IsValid(); })) << "the first pass";
    window->filterBox()->SetValue("example");
    pumpEvents();
    window->Raise();
    pumpUntil([&] { return window->IsShownOnScreen(); });
    pumpEvents();

    const wxSize client = window->GetClientSize();
    for (wxWindow* child : window->GetChildren()) {
        if (child == window->GetToolBar() || child == window->GetStatusBar() || child->IsTopLevel() ||
            !child->IsShown()) {
            continue;
        }
        const wxRect rect = child->GetRect();
        EXPECT_TRUE(rect.x >= 0 && rect.y >= 0 && rect.GetRight() < client.x && rect.GetBottom() < client.y)
            << child->GetClassInfo()->GetClassName() << " leaves the window";
        expectNothingClipped(child);
    }
    wxToolBar* tools = window->GetToolBar();
    ASSERT_NE(tools, nullptr);
    EXPECT_LE(tools->GetBestSize().x, tools->GetSize().x) << "a tool is cut off";
    wxStatusBar* bar = window->GetStatusBar();
    bar->Refresh();
    bar->Update();
    pumpEvents();
    for (int field = 0; field < bar->GetFieldsCount(); ++field) {
        EXPECT_FALSE(bar->GetField(field).IsEllipsized())
            << "field " << field << " is cut: " << bar->GetStatusText(field).utf8_string();
    }
    captureWindow(window, std::string("main-whole-") + language() + "-" +
                              std::string(themeLabelKey(theme())).substr(6));
    Translator::instance().selectLanguage("en");
}

INSTANTIATE_TEST_SUITE_P(LanguagesAndThemes, MainWindowWholeLayoutTest,
                         ::testing::Combine(::testing::Values("en", "de", "fr", "es"),
                                            ::testing::Values(1, 4, 0)),
                         [](const ::testing::TestParamInfo<std::tuple<const char*, int>>& info) {
                             return std::string(std::get<0>(info.param)) + "_" +
                                    std::string(themeLabelKey(std::get<1>(info.param))).substr(6);
                         });

} // namespace
} // namespace uitest
