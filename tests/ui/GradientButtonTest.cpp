/*
 * Drives the gradient button and the beveled panel with synthetic events and offscreen painting,
 * then checks state, emitted events, accessible names and pixels. Each fixture builds a shown
 * frame whose child windows belong to it, and destroys that frame after the test. Mouse, key and
 * focus events go straight to the button's handler, which answers before the call returns, so
 * results can be read on the next line. Render helpers paint into a bitmap of client size, which
 * makes pixel coordinates equal client coordinates. One test instead moves the real pointer and
 * has to wait for the click.
 */
#include "UiTestHelpers.h"
#include "ui/controls/wxAccessibleDescription.h"
#include "ui/controls/wxBeveledPanel.h"
#include "ui/controls/wxGradientButton.h"
#include "ui/themes/AmberTheme.h"
#include "ui/themes/ThemeManager.h"

#include <gtest/gtest.h>
#include <wx/checklst.h>
#include <wx/combobox.h>
#include <wx/dcgraph.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include <functional>
#include <memory>

using uitest::colourDistance;
using uitest::pixelAt;

namespace {

// A shown frame with one button on a panel; clicks are counted.
class GradientButtonTest : public ::testing::Test {
protected:
    // Several tests rely on these numbers: the button is at (20, 20) in its panel and measures 120
    // by 36, so x = 130 or 200 lies outside it, and id 42 must come back in the click event.
    void SetUp() override {
        frame = new wxFrame(nullptr, wxID_ANY, "button test", wxDefaultPosition, wxSize(400, 200));
        panel = new wxPanel(frame);
        button = new wxGradientButton(panel, 42, "OK", amber, wxPoint(20, 20), wxSize(120, 36));
        button->Bind(wxEVT_BUTTON, [this](wxCommandEvent& e) {
            ++clicks;
            lastId = e.GetId();
            lastObject = e.GetEventObject();
        });
        frame->Show();
        uitest::pumpEvents();
    }
    void TearDown() override {
        // A test may end between press and release, as the focus rectangle test does. wxWidgets
        // asserts when a window is destroyed while it holds the mouse capture.
        if (button->HasCapture()) {
            button->ReleaseMouse();
        }
        // Destroy() on a frame only queues the deletion, so events are pumped afterwards to let it
        // happen while the members captured by the click handler still exist.
        frame->Destroy();
        uitest::pumpEvents();
    }

    // Takes button client coordinates. The position alone implies nothing about hovering: a test
    // must send the enter and leave events itself.
    void mouse(wxEventType type, int x, int y) {
        wxMouseEvent e(type);
        e.SetPosition(wxPoint(x, y));
        e.SetEventObject(button);
        button->GetEventHandler()->ProcessEvent(e);
    }
    // Returns whether the button kept the key (not passed on).
    bool key(wxEventType type, int code) {
        wxKeyEvent e(type);
        e.m_keyCode = code;
        e.SetEventObject(button);
        // ProcessEvent returns false when no handler took the event or the handler called Skip(),
        // which is how a key that was passed on shows up.
        return button->GetEventHandler()->ProcessEvent(e);
    }
    // Sends just the notification; the window system's real keyboard focus does not move.
    void focus(bool gained) {
        wxFocusEvent e(gained ? wxEVT_SET_FOCUS : wxEVT_KILL_FOCUS, button->GetId());
        e.SetEventObject(button);
        button->GetEventHandler()->ProcessEvent(e);
    }
    wxImage render() {
        const wxSize size = button->GetClientSize();
        // At 24 bits there is no alpha channel, so pixels read back as plain opaque colours that
        // can be compared directly.
        wxBitmap bitmap(size, 24);
        {
            // Both contexts must be gone before the bitmap is read: the wxGCDC finishes its
            // drawing first, then the memory DC releases the bitmap.
            wxMemoryDC memory(bitmap);
            wxGCDC gcdc(memory);
            button->Render(gcdc);
        }
        return bitmap.ConvertToImage();
    }

    AmberTheme amber;
    // Plain pointers without ownership: the frame deletes the panel and the button along with
    // itself.
    wxFrame* frame = nullptr;
    wxPanel* panel = nullptr;
    wxGradientButton* button = nullptr;
    int clicks = 0;
    int lastId = 0;
    wxObject* lastObject = nullptr;
};

// One expected row per button state. The gloss is stored as its alpha alone because its colour is
// white in each row: 80 stands for wxColour(255, 255, 255, 80).
struct StyleCase {
    wxGradientButton::State state;
    const char* name;
    wxColour top, bottom, border;
    int glossAlpha;
    wxColour text;
    int borderWidth;
};

// Colours are written out as literals except the border of the two hovered states, which is asked
// from the theme. A change to the other amber shades must therefore be repeated in this table.
TEST_F(GradientButtonTest, StateStylesFollowTheTheme) {
    const wxColour black(0, 0, 0);
    const StyleCase cases[] = {
        {wxGradientButton::STATE_NORMAL,
         "normal",
         {254, 250, 245},
         {233, 193, 137},
         {217, 160, 90},
         80,
         black,
         1},
        {wxGradientButton::STATE_HOVER,
         "hover",
         {251, 237, 215},
         {241, 208, 158},
         amber.selectionColour(),
         120,
         black,
         1},
        {wxGradientButton::STATE_PRESSED,
         "pressed",
         {241, 208, 158},
         {250, 233, 205},
         {173, 128, 72},
         40,
         black,
         2},
        {wxGradientButton::STATE_DISABLED,
         "disabled",
         {252, 244, 230},
         {241, 208, 158},
         {229, 184, 124},
         20,
         {108, 93, 71},
         1},
        {wxGradientButton::STATE_FOCUSED_HOVER,
         "focused and hovered",
         {250, 233, 205},
         {241, 208, 158},
         amber.selectionColour(),
         100,
         black,
         2},
    };
    for (const StyleCase& c : cases) {
        SCOPED_TRACE(c.name);
        const wxGradientButtonStyle& s = button->GetStateStyle(c.state);
        EXPECT_EQ(s.top, c.top);
        EXPECT_EQ(s.bottom, c.bottom);
        EXPECT_EQ(s.border, c.border);
        EXPECT_EQ(s.gloss, wxColour(255, 255, 255, c.glossAlpha));
        EXPECT_EQ(s.text, c.text);
        EXPECT_EQ(s.borderWidth, c.borderWidth);
        // These two values are the same in all five states, so they are not part of the table.
        EXPECT_EQ(s.glossLines, 2);
        EXPECT_EQ(s.direction, 0);
    }
}

// A screen reader is told a push button with the label it shows, and the new one after a change.
TEST_F(GradientButtonTest, IsAPushButtonNamedByItsLabelForScreenReaders) {
    EXPECT_EQ(wxAccessibleDescription::RoleNameOf(button), "push button");
    EXPECT_EQ(wxAccessibleDescription::NameOf(button), "OK");
    button->SetLabel("&Remove");
    EXPECT_EQ(wxAccessibleDescription::NameOf(button), "Remove") << "without its mnemonic mark";
    EXPECT_EQ(wxAccessibleDescription::RoleNameOf(button), "push button");
    // A plain panel beside it stays what it is.
    EXPECT_NE(wxAccessibleDescription::RoleNameOf(panel), "push button");
}

// Text fields are named after the label before them, else after their hint; a name given
// already stays.
TEST_F(GradientButtonTest, FieldsAreNamedAfterTheirLabelOrHint) {
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(new wxStaticText(panel, wxID_ANY, "&Host name:"));
    auto* host = new wxTextCtrl(panel, wxID_ANY);
    row->Add(host);
    sizer->Add(row);
    // Unlike "&Host name:" and "Group:", this text ends without a colon, and the field after it is
    // expected to take its hint instead.
    auto* heading = new wxBoxSizer(wxHORIZONTAL);
    heading->Add(new wxStaticText(panel, wxID_ANY, "Hosts"));
    auto* filter = new wxTextCtrl(panel, wxID_ANY);
    filter->SetHint("Filter: host, address");
    heading->Add(filter);
    sizer->Add(heading);
    auto* plain = new wxTextCtrl(panel, wxID_ANY);
    sizer->Add(plain);
    // The combo box is created before its label, and so is the check list below. Creation order
    // would put the wrong window in front of them, so the expected names can come only from the
    // order in the sizer.
    auto* group = new wxComboBox(panel, wxID_ANY);
    auto* groupRow = new wxBoxSizer(wxHORIZONTAL);
    groupRow->Add(new wxStaticText(panel, wxID_ANY, "Group:"));
    groupRow->Add(group);
    sizer->Add(groupRow);
    auto* hosts = new wxCheckListBox(panel, wxID_ANY);
    auto* hostsRow = new wxBoxSizer(wxHORIZONTAL);
    hostsRow->Add(new wxStaticText(panel, wxID_ANY, "Hosts:"));
    hostsRow->Add(hosts);
    sizer->Add(hostsRow);
    panel->SetSizer(sizer);
    // Proves that the field has no name beforehand, so the one found later was set by NameFields.
    EXPECT_EQ(wxAccessibleDescription::NameOf(host), "");

    // Starts at the frame although the fields are children of the panel, so the search has to go
    // down through nested windows.
    wxAccessibleDescription::NameFields(frame);
    // Both the mnemonic mark and the closing colon of "&Host name:" are dropped.
    EXPECT_EQ(wxAccessibleDescription::NameOf(host), "Host name");
    EXPECT_EQ(wxAccessibleDescription::NameOf(filter), "Filter: host, address") << "a heading names no field";
    EXPECT_EQ(wxAccessibleDescription::NameOf(group), "Group");
    EXPECT_EQ(wxAccessibleDescription::NameOf(hosts), "Hosts") << "a list to tick";
    EXPECT_EQ(wxAccessibleDescription::NameOf(plain), "") << "nothing to name it after";
    EXPECT_EQ(wxAccessibleDescription::NameOf(button), "OK") << "a button keeps its own name";
}

TEST_F(GradientButtonTest, MinimumSizeFromLabel) {
    const int shortWidth = button->GetTextExtent("OK").x;
    // The minimum width is the label plus 30, but at least 90. This makes sure the short label
    // falls under that floor: a text 20 wide at scale 1 gives 50, so 90 wins. The long label below
    // covers the other branch.
    ASSERT_LT(shortWidth + button->FromDIP(30), button->FromDIP(90));
    EXPECT_EQ(button->GetMinSize(),
              wxSize(button->FromDIP(90), button->GetTextExtent("OK").y + button->FromDIP(12)));

    const wxString longLabel = "Remove every selected host from the list";
    auto* wide = new wxGradientButton(panel, wxID_ANY, longLabel, amber);
    const wxSize text = wide->GetTextExtent(longLabel);
    EXPECT_EQ(wide->GetMinSize(), wxSize(text.x + wide->FromDIP(30), text.y + wide->FromDIP(12)));
    EXPECT_EQ(wide->GetBestSize(), wide->GetMinSize());
    EXPECT_EQ(wide->GetLabel(), longLabel);
    EXPECT_EQ(wide->GetName(), "panel");
    // wxWANTS_CHARS lets Enter reach the button instead of dialog navigation. The full repaint is
    // needed because a gradient stretches with the whole size, and the paint style stops the
    // system from erasing the background first.
    EXPECT_TRUE(wide->HasFlag(wxWANTS_CHARS));
    EXPECT_TRUE(wide->HasFlag(wxFULL_REPAINT_ON_RESIZE));
    EXPECT_EQ(wide->GetBackgroundStyle(), wxBG_STYLE_PAINT);
}

TEST_F(GradientButtonTest, ClickInsideEmitsOneButtonEvent) {
    mouse(wxEVT_ENTER_WINDOW, 5, 5);
    mouse(wxEVT_LEFT_DOWN, 10, 10);
    EXPECT_TRUE(button->IsPressed());
    // The pointer is also hovering here, so this shows that pressed wins over hover.
    EXPECT_EQ(button->GetCurrentState(), wxGradientButton::STATE_PRESSED);
    mouse(wxEVT_LEFT_UP, 10, 10);
    EXPECT_FALSE(button->IsPressed());
    EXPECT_FALSE(button->HasCapture());
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(lastId, 42);
    EXPECT_EQ(lastObject, button);
}

TEST_F(GradientButtonTest, LeavingWhilePressedCancelsTheClick) {
    mouse(wxEVT_ENTER_WINDOW, 5, 5);
    mouse(wxEVT_LEFT_DOWN, 10, 10);
    // The leave event itself drops the pressed flag, so the release that follows finds no press to
    // complete.
    mouse(wxEVT_LEAVE_WINDOW, 130, 10);
    EXPECT_FALSE(button->IsPressed());
    EXPECT_FALSE(button->IsHovered());
    mouse(wxEVT_LEFT_UP, 130, 10);
    EXPECT_EQ(clicks, 0);
}

// No leave event is sent this time, so the press is still active at the release. Only the
// position, x = 200 against a width of 120, can stop the click.
TEST_F(GradientButtonTest, ReleaseOutsideTheClientAreaEmitsNothing) {
    mouse(wxEVT_LEFT_DOWN, 10, 10);
    mouse(wxEVT_LEFT_UP, 200, 10);
    EXPECT_EQ(clicks, 0);
}

TEST_F(GradientButtonTest, SpaceAndEnterActivateOtherKeysPassOn) {
    // The casts give the list a single element type; the key constants are enumerators and 'A' in
    // the later list is a char.
    for (int code : {int(WXK_SPACE), int(WXK_RETURN)}) {
        SCOPED_TRACE(code);
        clicks = 0;
        EXPECT_TRUE(key(wxEVT_KEY_DOWN, code));
        EXPECT_TRUE(button->IsPressed());
        EXPECT_TRUE(key(wxEVT_KEY_UP, code));
        EXPECT_FALSE(button->IsPressed());
        EXPECT_EQ(clicks, 1);
    }
    clicks = 0;
    // These keys must come back unhandled on both events, or Tab and Escape could no longer move
    // the focus or close a dialog.
    for (int code : {int(WXK_TAB), int(WXK_ESCAPE), int('A')}) {
        SCOPED_TRACE(code);
        EXPECT_FALSE(key(wxEVT_KEY_DOWN, code));
        EXPECT_FALSE(key(wxEVT_KEY_UP, code));
    }
    EXPECT_EQ(clicks, 0);
}

TEST_F(GradientButtonTest, DisabledButtonIgnoresInputButFollowsFocus) {
    button->Enable(false);
    EXPECT_EQ(button->GetCurrentState(), wxGradientButton::STATE_DISABLED);
    mouse(wxEVT_ENTER_WINDOW, 5, 5);
    mouse(wxEVT_LEFT_DOWN, 10, 10);
    mouse(wxEVT_LEFT_UP, 10, 10);
    EXPECT_FALSE(button->IsHovered());
    EXPECT_FALSE(button->IsPressed());
    EXPECT_FALSE(key(wxEVT_KEY_DOWN, WXK_SPACE));
    EXPECT_FALSE(key(wxEVT_KEY_UP, WXK_SPACE));
    EXPECT_EQ(clicks, 0);
    // The focus flag is still tracked while disabled, so it is right once the button is enabled
    // again.
    focus(true);
    EXPECT_TRUE(button->HasFocusFlag());
    focus(false);
    EXPECT_FALSE(button->HasFocusFlag());
}

// Focus alone leaves the state normal; it counts only together with hovering. Taking the focus
// away again falls back to plain hover.
TEST_F(GradientButtonTest, StateChoiceFollowsPriority) {
    EXPECT_EQ(button->GetCurrentState(), wxGradientButton::STATE_NORMAL);
    focus(true);
    EXPECT_EQ(button->GetCurrentState(), wxGradientButton::STATE_NORMAL);
    mouse(wxEVT_ENTER_WINDOW, 5, 5);
    EXPECT_EQ(button->GetCurrentState(), wxGradientButton::STATE_FOCUSED_HOVER);
    focus(false);
    EXPECT_EQ(button->GetCurrentState(), wxGradientButton::STATE_HOVER);
}

TEST_F(GradientButtonTest, PaintedGradientEndsMatchEachState) {
    // The steps build on each other, so their order matters: hover stays on when focus is added,
    // and both are still set when the press comes, yet pressed must win.
    struct Step {
        const char* name;
        std::function<void()> enter;
        wxGradientButton::State state;
    } steps[] = {
        {"normal", [] {}, wxGradientButton::STATE_NORMAL},
        {"hover", [&] { mouse(wxEVT_ENTER_WINDOW, 5, 5); }, wxGradientButton::STATE_HOVER},
        {"focused and hovered", [&] { focus(true); }, wxGradientButton::STATE_FOCUSED_HOVER},
        {"pressed", [&] { mouse(wxEVT_LEFT_DOWN, 10, 10); }, wxGradientButton::STATE_PRESSED},
        {"disabled",
         [&] {
             // Ends the press far outside the button, so that no click is sent, before disabling
             // it.
             mouse(wxEVT_LEFT_UP, 500, 500);
             button->Enable(false);
         },
         wxGradientButton::STATE_DISABLED},
    };
    for (auto& step : steps) {
        step.enter();
        // Stops the test at once, since the later steps start from the state this one leaves.
        ASSERT_EQ(button->GetCurrentState(), step.state) << step.name;
        SCOPED_TRACE(step.name);
        uitest::expectGradientFill(render(), wxRect(button->GetClientSize()),
                                   button->GetStateStyle(step.state));
    }
}

TEST_F(GradientButtonTest, FocusRectangleIsDottedAndHiddenWhilePressed) {
    focus(true);
    // Counts nearly black pixels in a row, leaving out 6 at each end to stay clear of border and
    // corners. With a width of 120 it looks at x = 6 to 113, which is 108 pixels.
    const auto darkPixelsOnRow = [](const wxImage& image, int y) {
        int dark = 0;
        for (int x = 6; x < image.GetWidth() - 6; ++x) {
            dark += colourDistance(pixelAt(image, x, y), wxColour(0, 0, 0)) < 60;
        }
        return dark;
    };
    const wxImage focused = render();
    const int dots = darkPixelsOnRow(focused, 4);
    // Dotted: some pixels of the row are dark, and not all of them.
    EXPECT_GT(dots, 10);
    EXPECT_LT(dots, focused.GetWidth() - 12);
    // The focus flag is still set, so the missing dots come from the press alone.
    mouse(wxEVT_LEFT_DOWN, 10, 10);
    EXPECT_EQ(darkPixelsOnRow(render(), 4), 0);
}

TEST_F(GradientButtonTest, BackgroundPainterFillsTheCornersInParentCoordinates) {
    wxRect asked;
    // The painter receives the parent's whole client area, not the button's part of it, so a
    // pattern can run on unbroken behind the button.
    button->SetBackgroundPainter([&](wxDC& dc, const wxRect& rect) {
        asked = rect;
        dc.SetBrush(wxBrush(wxColour(200, 0, 0)));
        dc.SetPen(*wxTRANSPARENT_PEN);
        dc.DrawRectangle(rect);
        // A marker at the button's own top-left corner, in parent coordinates.
        dc.SetBrush(wxBrush(wxColour(0, 0, 200)));
        dc.DrawRectangle(20, 20, 1, 1);
    });
    const wxImage image = render();
    EXPECT_EQ(asked, panel->GetClientRect());
    // The button shifts the origin by its own position: the marker at parent (20, 20) lands on
    // image pixel (0, 0). The opposite corner, (119, 35), is parent (139, 55) and shows the plain
    // red.
    EXPECT_EQ(pixelAt(image, 0, 0), wxColour(0, 0, 200));
    EXPECT_EQ(pixelAt(image, image.GetWidth() - 1, image.GetHeight() - 1), wxColour(200, 0, 0));
    // The painter refers to this test's locals; a repaint while the fixture
    // tears down would call it after they are gone.
    button->SetBackgroundPainter({});
}

TEST_F(GradientButtonTest, WithoutPainterTheParentColourShowsInTheCorners) {
    // Set after the button was created, so a colour remembered at construction would fail here.
    panel->SetBackgroundColour(wxColour(10, 120, 30));
    const wxImage image = render();
    EXPECT_EQ(pixelAt(image, 0, 0), wxColour(10, 120, 30));
}

TEST_F(GradientButtonTest, SetThemeAndSetLabelRepaintWithNewValues) {
    ThemeManager manager;
    button->SetTheme(*manager.theme(1));
    // Amber gives (241, 208, 158) for this value, so the styles must have been rebuilt from the
    // new theme.
    EXPECT_EQ(button->GetStateStyle(wxGradientButton::STATE_PRESSED).top, wxColour(193, 216, 248));
    button->SetLabel("Apply");
    EXPECT_EQ(button->GetLabel(), "Apply");
}

TEST_F(GradientButtonTest, RealMouseClickThroughTheDisplay) {
    // Under Xvfb the X server delivers real pointer events to the window.
    frame->Raise();
    uitest::pumpEvents();
    wxUIActionSimulator sim;
    // Later tests show windows at the same place: a pointer left over them would hand them focus.
    struct PointerAway {
        // Runs when the test body is left, before TearDown destroys the frame.
        ~PointerAway() { wxUIActionSimulator().MouseMove(1900, 1060); }
    } away;
    sim.MouseMove(button->GetScreenRect().GetPosition() + wxPoint(30, 15));
    uitest::pumpEvents();
    sim.MouseClick();
    // Real pointer events arrive with a delay, so this polls up to 50 times with 10 ms pauses and
    // stops at the first click.
    for (int i = 0; i < 50 && clicks == 0; ++i) {
        uitest::pumpEvents(2);
        wxMilliSleep(10);
    }
    EXPECT_EQ(clicks, 1);
}

// ---- beveled panel ----

class BeveledPanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        frame = new wxFrame(nullptr, wxID_ANY, "panel test", wxDefaultPosition, wxSize(300, 200));
        frame->Show();
    }
    void TearDown() override {
        frame->Destroy();
        uitest::pumpEvents();
    }
    wxImage render(wxBeveledPanel* panel) {
        wxBitmap bitmap(panel->GetClientSize(), 24);
        {
            wxMemoryDC memory(bitmap);
            panel->Render(memory);
        }
        return bitmap.ConvertToImage();
    }
    wxFrame* frame = nullptr;
};

// Each ring has one colour for its top and left edges and another for bottom and right. Style 1 is
// light at the top left, style 2 is dark there, and an unknown value such as 7 must look like 1.
TEST_F(BeveledPanelTest, RingsSwapColoursBySunkenOrRaised) {
    const wxColour hi = systemColour(wxSYS_COLOUR_BTNHIGHLIGHT);
    const wxColour lo = systemColour(wxSYS_COLOUR_BTNSHADOW);
    struct Case {
        const char* name;
        int outer, inner;
        wxColour outerTopLeft, outerBottomRight, innerTopLeft, innerBottomRight;
    } cases[] = {
        {"raised over sunken", 1, 2, hi, lo, lo, hi},
        {"sunken over raised (cards)", 2, 1, lo, hi, hi, lo},
        {"unknown style draws raised", 7, 7, hi, lo, hi, lo},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* panel = new wxBeveledPanel(frame, wxID_ANY, wxPoint(0, 0), wxSize(60, 40), c.outer, c.inner);
        const wxImage image = render(panel);
        // On a 60 by 40 panel the outer ring lies at x = 0 and 59, y = 0 and 39, and the inner
        // ring one pixel further in. Sampling at 10 along each edge avoids the corners, where two
        // colours meet.
        EXPECT_EQ(pixelAt(image, 0, 10), c.outerTopLeft);
        EXPECT_EQ(pixelAt(image, 10, 0), c.outerTopLeft);
        EXPECT_EQ(pixelAt(image, 59, 10), c.outerBottomRight);
        EXPECT_EQ(pixelAt(image, 10, 39), c.outerBottomRight);
        EXPECT_EQ(pixelAt(image, 1, 10), c.innerTopLeft);
        EXPECT_EQ(pixelAt(image, 10, 1), c.innerTopLeft);
        EXPECT_EQ(pixelAt(image, 58, 10), c.innerBottomRight);
        EXPECT_EQ(pixelAt(image, 10, 38), c.innerBottomRight);
        panel->Destroy();
    }
}

TEST_F(BeveledPanelTest, NoneDrawsOnlyTheBackground) {
    auto* panel = new wxBeveledPanel(frame, wxID_ANY, wxPoint(0, 0), wxSize(60, 40), 0, 0);
    const wxImage image = render(panel);
    const wxColour face = systemColour(wxSYS_COLOUR_BTNFACE);
    // These corner pixels would belong to the outer ring if one were drawn.
    EXPECT_EQ(pixelAt(image, 0, 0), face);
    EXPECT_EQ(pixelAt(image, 59, 39), face);
    EXPECT_EQ(panel->GetName(), "panel");
}

TEST_F(BeveledPanelTest, CustomBackgroundSurvivesSystemColourChange) {
    auto* plain = new wxBeveledPanel(frame, wxID_ANY, wxPoint(0, 0), wxSize(60, 40), 0, 1);
    auto* custom = new wxBeveledPanel(frame, wxID_ANY, wxPoint(0, 50), wxSize(60, 40), 0, 1);
    custom->SetBackgroundColour(wxColour(168, 200, 240));
    EXPECT_FALSE(plain->HasCustomBackground());
    EXPECT_TRUE(custom->HasCustomBackground());
    // Both panels get the same event; only the one without a colour of its own may go back to the
    // system face colour.
    for (wxBeveledPanel* p : {plain, custom}) {
        wxSysColourChangedEvent e;
        e.SetEventObject(p);
        p->GetEventHandler()->ProcessEvent(e);
    }
    EXPECT_EQ(plain->GetBackgroundColour(), systemColour(wxSYS_COLOUR_BTNFACE));
    EXPECT_EQ(custom->GetBackgroundColour(), wxColour(168, 200, 240));
    // The centre of the panel, well away from the rings, shows that the kept colour is also the
    // one painted.
    EXPECT_EQ(pixelAt(render(custom), 30, 20), wxColour(168, 200, 240));
}

} // namespace
