/*
 * Drives wx windows from test code and measures how their controls are laid out. Input comes at
 * two levels: click() and type() act on the widget directly, while typeThroughDisplay() sends real
 * pointer and key events and has to wait for their effect. Such waits go through pumpUntil(),
 * which keeps the event loop turning on the test's own thread. Modal dialogs block their caller,
 * so runModal() enters them from a timer and MessageBoxRecorder answers message boxes before they
 * open. Layout faults are reported as gtest failures, not as return values.
 */
#include "ui/windows/WindowTestSupport.h"

#include "app/Translator.h"
#include "scan/TargetRegistry.h"
#include "store/DatabaseManager.h"
#include "ui/UiTestHelpers.h"
#include "ui/controls/wxCellView.h"
#include "ui/controls/wxGradientButton.h"
#include "ui/controls/wxMessageDialogEx.h"
#include "ui/themes/ThemeManager.h"

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/dialog.h>
#include <wx/radiobut.h>
#include <wx/scrolwin.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/toplevel.h>
#include <wx/uiaction.h>
#include <wx/utils.h>

#include <cstdlib>
#include <string>

namespace uitest {

// wx calls this at the start of ShowModal(). wxID_NONE lets the dialog run as usual; any other
// value becomes the result of ShowModal() and the dialog never appears. GetAnswer() turns the
// button index into that value.
int MessageBoxRecorder::Enter(wxDialog* dialog) {
    auto* box = dynamic_cast<wxMessageDialogEx*>(dialog);
    if (!box) {
        return wxID_NONE;
    }
    m_shown.push_back({box->GetTitle(), box->GetMessage()});
    return box->GetAnswer(m_answer);
}

// The steps depend on each other: open, create the tables, seed the services, then load the
// registry from them. EXPECT is used because ASSERT cannot return from a constructor, so a failure
// is recorded and the rest still runs.
CatalogueFixture::CatalogueFixture() : m_database(std::make_shared<DatabaseManager>()) {
    EXPECT_TRUE(m_database->open(m_dir.file("vornelstead.db").string()));
    EXPECT_TRUE(m_database->migrate());
    EXPECT_TRUE(m_database->seedDefaultServices());
    m_registry.load(m_database);
}

// Members are destroyed in reverse order: registry, database, then the directory that holds the
// database file.
CatalogueFixture::~CatalogueFixture() = default;

// The match is exact, and the first of several equal names wins.
int catalogueIndex(const TargetRegistry& registry, const std::string& name) {
    const auto& services = registry.services();
    for (std::size_t i = 0; i < services.size(); ++i) {
        if (services[i].name == name) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

int CatalogueFixture::catalogueIndex(const std::string& name) const {
    // The qualifier is needed: inside the class the plain name finds the member, which hides the
    // free function.
    return uitest::catalogueIndex(m_registry, name);
}

// No pointer is involved, so the window need not be visible. The handlers have run by the time
// this returns, and as a command event it also travels up to the parents if the window does not
// handle it.
void click(wxWindow* window) {
    wxCommandEvent event(wxEVT_BUTTON, window->GetId());
    event.SetEventObject(window);
    window->GetEventHandler()->ProcessEvent(event);
}

void type(wxWindow* field, const wxString& text) {
    if (auto* spin = dynamic_cast<wxSpinCtrl*>(field)) {
        // The entry's text alone, as typing leaves it before focus loss.
        spin->SetValue(text);
    } else if (auto* entry = dynamic_cast<wxTextCtrl*>(field)) {
        // ChangeValue() sends no text event, so handlers bound to wxEVT_TEXT do not run. A field
        // of neither type is left as it is.
        entry->ChangeValue(text);
    }
}

bool typeThroughDisplay(wxSpinCtrl* field, const wxString& text) {
    wxUIActionSimulator sim;
    // Later tests show windows at the same place: a pointer left over them
    // would hand them the focus.
    struct PointerAway {
        // As a destructor this runs on every return, including the early one when the focus never
        // arrives.
        ~PointerAway() { wxUIActionSimulator().MouseMove(1900, 1060); }
    } away;
    wxGetTopLevelParent(field)->Raise();
    pumpEvents();
    // The simulator takes screen coordinates. A point near the left edge, at half height, hits the
    // text and not the spin buttons.
    sim.MouseMove(field->ClientToScreen(wxPoint(field->FromDIP(12), field->GetClientSize().y / 2)));
    pumpEvents();
    sim.MouseClick();
    // Keys sent before the field has the focus would go to another window.
    if (!pumpUntil([&] { return wxWindow::FindFocus() == field; }, std::chrono::milliseconds(2000))) {
        return false;
    }
    sim.Char('a', wxMOD_CONTROL);
    sim.Text(text.utf8_str());
    // The text is compared, not the numeric value, since the value may not be committed yet.
    return pumpUntil([&] { return field->GetTextValue() == text; }, std::chrono::milliseconds(2000));
}

// The condition is tested before the clock, so one that already holds returns at once without
// delivering events. Application handlers run inside this call and may change or close windows the
// caller uses.
bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        wxTheApp->ProcessPendingEvents();
        wxYield();
        wxMilliSleep(5);
    }
    return true;
}

// ShowModal() returns only when the dialog ends, so a timer ticks every 20 ms until the dialog is
// modal and then runs the script once. The flag and the early Stop() keep it from running again if
// the script itself delivers events. If a hook such as MessageBoxRecorder answers the dialog, the
// script does not run.
int runModal(wxDialog* dialog, std::function<void()> script) {
    wxTimer timer;
    bool started = false;
    timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        if (started || !dialog->IsModal()) {
            return;
        }
        started = true;
        timer.Stop();
        script();
    });
    timer.Start(20);
    const int code = dialog->ShowModal();
    timer.Stop();
    return code;
}

void useEnglish() {
    // Only the first call scans and selects; later calls just check the stored result. They do not
    // switch back to English, so a test that changes the language must restore it.
    static const bool loaded = [] {
        Translator::instance().scanLanguages(VORNELSTEAD_SOURCE_DIR "/lang");
        return Translator::instance().selectLanguage("en");
    }();
    EXPECT_TRUE(loaded);
}

std::shared_ptr<ThemeManager> themesWith(int index) {
    auto themes = std::make_shared<ThemeManager>();
    themes->selectTheme(index);
    return themes;
}

// Controls whose whole face must be visible.
namespace {

// Text fields are not in this list, so they are checked for position but not for size.
bool mustFit(wxWindow* w) {
    return dynamic_cast<wxStaticText*>(w) || dynamic_cast<wxCheckBox*>(w) ||
           dynamic_cast<wxRadioButton*>(w) || dynamic_cast<wxGradientButton*>(w) ||
           dynamic_cast<wxSpinCtrl*>(w) || dynamic_cast<wxChoice*>(w) || dynamic_cast<wxComboBox*>(w);
}

} // namespace

void expectNothingClipped(wxWindow* parent) {
    if (parent == nullptr) {
        ADD_FAILURE() << "no window to check";
        return;
    }
    if (dynamic_cast<wxCellView*>(parent)) {
        return; // the cell view places its own header
    }
    // Children of a scrolled area are laid out over its whole virtual size.
    const auto* scrolled = dynamic_cast<wxScrolledWindow*>(parent);
    // Child positions are relative to this area, so each level of the recursion compares with its
    // own parent.
    const wxSize area = scrolled ? scrolled->GetVirtualSize() : parent->GetClientSize();
    for (wxWindow* child : parent->GetChildren()) {
        // Skipping a hidden child skips everything below it. A dialog may be listed as a child
        // too, but its position is on the screen, not in the parent.
        if (!child->IsShown() || child->IsTopLevel()) {
            continue;
        }
        const wxRect rect = child->GetRect();
        const wxString what =
            child->GetClassInfo()->GetClassName() + wxString(" \"") + child->GetLabel() + "\"";
        // GetRight() is x + width - 1, so a child at 0 that is 100 wide fits a parent of 100 (99 <
        // 100), and one of 101 does not.
        EXPECT_TRUE(rect.x >= 0 && rect.y >= 0 && rect.GetRight() < area.x && rect.GetBottom() < area.y)
            << what << " at " << rect.x << "," << rect.y << " " << rect.width << "x" << rect.height
            << " leaves its parent of " << area.x << "x" << area.y;
        if (mustFit(child)) {
            const wxSize best = child->GetBestSize();
            // One pixel of rounding is allowed: with a best width of 80, 79 passes and 78 fails.
            EXPECT_GE(rect.width + 1, best.x) << what << " is narrower than it needs";
            EXPECT_GE(rect.height + 1, best.y) << what << " is lower than it needs";
        }
        expectNothingClipped(child);
    }
}

void captureWindow(wxWindow* window, const std::string& name) {
    const std::string dir = screenshotDir();
    if (dir.empty()) {
        return;
    }
    wxUIActionSimulator().MouseMove(1900, 1060);                     // no tool tip in the picture
    // The condition never holds, which makes this a 400 ms pause that still handles events.
    pumpUntil([] { return false; }, std::chrono::milliseconds(400)); // let GTK paint everything
    const wxRect r = window->GetScreenRect();
    const char* gtkTheme = std::getenv("GTK_THEME");
    const std::string file = dir + "/" + name + (gtkTheme ? std::string("-") + gtkTheme : "") + ".png";
    // The picture is cut out of the whole screen, so anything covering the window would be in it.
    // A window of 640 by 480 at 10,20 gives 640x480+10+20.
    const std::string command = "import -window root -crop " + std::to_string(r.width) + "x" +
                                std::to_string(r.height) + "+" + std::to_string(r.x) + "+" +
                                std::to_string(r.y) + " '" + file + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
}

} // namespace uitest
