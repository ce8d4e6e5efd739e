// Every window of this folder, shown in several themes: no label, button or
// field is cut by its parent or smaller than it needs. With
// VORNELSTEAD_SCREENSHOTS set, each window is also captured from the display
// (with ImageMagick's import) for a person to look at.
#include "ui/windows/WindowTestSupport.h"

#include "app/AppConfig.h"
#include "app/Translator.h"
#include "scan/TargetRegistry.h"
#include "support/TempDir.h"
#include "ui/UiTestHelpers.h"
#include "ui/controls/wxCellView.h"
#include "ui/controls/wxGradientButton.h"
#include "ui/themes/ThemeManager.h"
#include "ui/windows/AboutWindow.h"
#include "ui/windows/AddTargetWindow.h"
#include "ui/windows/EditServiceWindow.h"
#include "ui/windows/LogWindow.h"
#include "ui/windows/PreferencesWindow.h"

#include <gtest/gtest.h>

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/radiobut.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

using namespace uitest;

namespace {

// Controls whose whole face must be visible.
bool mustFit(wxWindow* w) {
    return dynamic_cast<wxStaticText*>(w) || dynamic_cast<wxCheckBox*>(w) ||
           dynamic_cast<wxRadioButton*>(w) || dynamic_cast<wxGradientButton*>(w) ||
           dynamic_cast<wxSpinCtrl*>(w) || dynamic_cast<wxChoice*>(w) || dynamic_cast<wxComboBox*>(w);
}

void expectNothingClipped(wxWindow* parent) {
    if (dynamic_cast<wxCellView*>(parent)) {
        return; // the cell view places its own header
    }
    const wxSize area = parent->GetClientSize();
    for (wxWindow* child : parent->GetChildren()) {
        if (!child->IsShown() || child->IsTopLevel()) {
            continue;
        }
        const wxRect rect = child->GetRect();
        const wxString what =
            child->GetClassInfo()->GetClassName() + wxString(" \"") + child->GetLabel() + "\"";
        EXPECT_TRUE(rect.x >= 0 && rect.y >= 0 && rect.GetRight() < area.x && rect.GetBottom() < area.y)
            << what << " at " << rect.x << "," << rect.y << " " << rect.width << "x" << rect.height
            << " leaves its parent of " << area.x << "x" << area.y;
        if (mustFit(child)) {
            const wxSize best = child->GetBestSize();
            EXPECT_GE(rect.width + 1, best.x) << what << " is narrower than it needs";
            EXPECT_GE(rect.height + 1, best.y) << what << " is lower than it needs";
        }
        expectNothingClipped(child);
    }
}

void capture(wxWindow* window, const std::string& name) {
    const std::string dir = screenshotDir();
    if (dir.empty()) {
        return;
    }
    pumpUntil([] { return false; }, std::chrono::milliseconds(400)); // let GTK paint everything
    const wxRect r = window->GetScreenRect();
    const char* gtkTheme = std::getenv("GTK_THEME");
    const std::string file = dir + "/" + name + (gtkTheme ? std::string("-") + gtkTheme : "") + ".png";
    const std::string command = "import -window root -crop " + std::to_string(r.width) + "x" +
                                std::to_string(r.height) + "+" + std::to_string(r.x) + "+" +
                                std::to_string(r.y) + " '" + file + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
}

class WindowLayoutTest : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override { useEnglish(); }
    void TearDown() override { uitest::pumpEvents(); }

    void check(wxWindow* window, const std::string& name) {
        SCOPED_TRACE(name);
        window->Show();
        pumpUntil([&] { return window->IsShownOnScreen(); });
        pumpEvents();
        expectNothingClipped(window);
        capture(window, name + "-" + themeLabelKey(GetParam()));
    }

    std::shared_ptr<ThemeManager> themes = themesWith(GetParam());
};

TEST_P(WindowLayoutTest, TargetDialogInAddAndEditMode) {
    CatalogueFixture catalogue;
    {
        AddTargetWindow add(nullptr, themes);
        add.GetCatalogueChoice()->SetSelection(CatalogueFixture::catalogueIndex("SSH"));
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
    AddTargetWindow edit(nullptr, themes, target);
    check(&edit, "target-edit");
}

TEST_P(WindowLayoutTest, ServiceCatalogue) {
    CatalogueFixture catalogue;
    EditServiceWindow window(nullptr, tr("edit_service.title"), themes, catalogue.database());
    check(&window, "services");
}

TEST_P(WindowLayoutTest, Preferences) {
    test::TempDir dir;
    auto config = std::make_shared<AppConfig>(dir.file("vornelstead.conf").string());
    PreferencesWindow window(nullptr, config, themes);
    check(&window, "preferences");
}

TEST_P(WindowLayoutTest, About) {
    AboutWindow window(nullptr, themes);
    check(&window, "about");
}

TEST_P(WindowLayoutTest, Log) {
    test::TempDir dir;
    std::string text;
    for (int i = 1; i <= 40; ++i) {
        text += "[2026-12-15 10:00:" + std::to_string(10 + i) +
                ".000] [INFO] Scan scheduler: scan pass complete\n";
    }
    test::writeFile(dir.file("vornelstead.log"), text);
    auto* window = new LogWindow(nullptr, dir.file("vornelstead.log").string(), themes);
    pumpUntil([&] { return !window->IsLoading(); });
    window->Flush();
    check(window, "log");
    window->Destroy();
}

// Blue (the default), Amber and the System theme (which follows GTK_THEME).
INSTANTIATE_TEST_SUITE_P(Themes, WindowLayoutTest, ::testing::Values(1, 4, 0));

} // namespace
