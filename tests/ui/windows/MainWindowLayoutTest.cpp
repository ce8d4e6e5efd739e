// The main window's status bar in every shipped language: each field shows
// its longest text whole (the status bar draws a text that does not fit with
// an ellipsis and says so).
#include "MainWindowFixture.h"

#include "app/Translator.h"
#include "ui/UiTestHelpers.h"

#include <wx/datetime.h>
#include <wx/statusbr.h>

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

INSTANTIATE_TEST_SUITE_P(Languages, MainWindowLayoutTest, ::testing::Values("en", "de", "fr", "es"));

} // namespace
} // namespace uitest
