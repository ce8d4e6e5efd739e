// Paints the controls on the real display in every theme and checks what the
// screen shows; with VORNELSTEAD_SCREENSHOTS set, the pictures are kept.
#include "UiTestHelpers.h"
#include "ui/controls/wxBeveledPanel.h"
#include "ui/controls/wxGradientButton.h"
#include "ui/themes/ThemeManager.h"

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <string>
#include <vector>

using uitest::colourDistance;
using uitest::pixelAt;

namespace {

// Feeds a synthetic event straight into the button's handler, which runs before the call returns,
// so no real pointer or focus change is involved. Focus needs its own event class; other types go
// out as mouse events at client point (5, 5).
void send(wxGradientButton* b, wxEventType type) {
    if (type == wxEVT_SET_FOCUS) {
        wxFocusEvent e(type, b->GetId());
        e.SetEventObject(b);
        b->GetEventHandler()->ProcessEvent(e);
        return;
    }
    wxMouseEvent e(type);
    e.SetPosition(wxPoint(5, 5));
    e.SetEventObject(b);
    b->GetEventHandler()->ProcessEvent(e);
}

class ControlGalleryTest : public ::testing::TestWithParam<int> {};

TEST_P(ControlGalleryTest, ButtonsInEveryStateReachTheScreen) {
    ThemeManager manager;
    manager.selectTheme(GetParam());
    const Theme& theme = *manager.current();
    // Drops the key's first six characters; substr() would throw on a shorter key.
    const std::string name = std::string(themeLabelKey(GetParam())).substr(6);

    auto* frame = new wxFrame(nullptr, wxID_ANY, "Controls: " + name);
    auto* outer = new wxBeveledPanel(frame, wxID_ANY, wxDefaultPosition, wxDefaultSize, 1, 2);
    auto* column = new wxBoxSizer(wxVERTICAL);
    auto* banner = new wxBeveledPanel(outer, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, 1);
    banner->SetBackgroundColour(theme.bannerColour());
    auto* bannerText = new wxStaticText(banner, wxID_ANY, "Monitoring is paused");
    bannerText->SetForegroundColour(theme.bannerTextColour());
    auto* bannerSizer = new wxBoxSizer(wxHORIZONTAL);
    bannerSizer->Add(bannerText, 0, wxALL, 8);
    banner->SetSizer(bannerSizer);
    column->Add(banner, 0, wxEXPAND | wxALL, 10);

    auto* card = new wxBeveledPanel(outer, wxID_ANY, wxDefaultPosition, wxDefaultSize, 2, 1);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    const char* labels[] = {"Normal", "Hover", "Pressed", "Disabled", "Focused"};
    std::vector<wxGradientButton*> buttons;
    for (const char* label : labels) {
        auto* b = new wxGradientButton(card, wxID_ANY, label, theme);
        row->Add(b, 0, wxALL, 6);
        buttons.push_back(b);
    }
    auto* cardSizer = new wxBoxSizer(wxVERTICAL);
    cardSizer->Add(row, 0, wxALL, 6);
    card->SetSizer(cardSizer);
    column->Add(card, 0, wxLEFT | wxRIGHT | wxBOTTOM, 10);
    outer->SetSizer(column);
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(outer, 1, wxEXPAND);
    frame->SetSizerAndFit(top);
    // Spreads the frames three to a row: theme 4 lands at x = 40 + 600 * 1 = 640, y = 40 + 250 * 1
    // = 290.
    frame->Move(40 + 600 * (GetParam() % 3), 40 + 250 * (GetParam() / 3));
    frame->Show();
    frame->Raise();
    uitest::pumpEvents();

    int paints = 0;
    for (wxGradientButton* b : buttons) {
        // The handler bound last runs first, so Skip() is what lets the button's own painting
        // follow.
        b->Bind(wxEVT_PAINT, [&paints](wxPaintEvent& e) {
            ++paints;
            e.Skip();
        });
    }
    // Button 0 stays untouched and the others are driven by index, so this order must match labels
    // and states. Button 4 needs both focus and hover to reach its combined state.
    send(buttons[1], wxEVT_ENTER_WINDOW);
    send(buttons[2], wxEVT_ENTER_WINDOW);
    send(buttons[2], wxEVT_LEFT_DOWN);
    buttons[3]->Enable(false);
    send(buttons[4], wxEVT_SET_FOCUS);
    send(buttons[4], wxEVT_ENTER_WINDOW);
    paints = 0;
    frame->Refresh();
    frame->Update();
    // GTK paints on its frame clock: wait until every button has been drawn.
    for (int i = 0; i < 200 && paints < int(buttons.size()); ++i) {
        uitest::pumpEvents(2);
        wxMilliSleep(10);
    }
    // After 200 rounds without enough paints the test stops here instead of judging an undrawn
    // picture.
    ASSERT_GE(paints, int(buttons.size()));
    for (int i = 0; i < 30; ++i) {
        uitest::pumpEvents(2);
        wxMilliSleep(10);
    }

    const wxImage shot = uitest::renderWindow(frame).ConvertToImage();
    // Saved before the checks, so a colour mismatch does not prevent the picture from being kept.
    uitest::saveScreenshot(wxBitmap(shot), "controls-" + name);

    const wxGradientButton::State states[] = {
        wxGradientButton::STATE_NORMAL, wxGradientButton::STATE_HOVER, wxGradientButton::STATE_PRESSED,
        wxGradientButton::STATE_DISABLED, wxGradientButton::STATE_FOCUSED_HOVER};
    for (size_t i = 0; i < buttons.size(); ++i) {
        SCOPED_TRACE(labels[i]);
        wxGradientButton* b = buttons[i];
        // The pressed button got no left-up and may still hold the mouse. Releasing it first keeps
        // a failed assertion below from leaving it captured; the pressed state must survive the
        // release.
        if (b->HasCapture()) {
            b->ReleaseMouse();
        }
        ASSERT_EQ(b->GetCurrentState(), states[i]);
        const wxGradientButtonStyle& s = b->GetStateStyle(states[i]);
        wxPoint at;
        // Each position is relative to its parent, so the sum gives frame coordinates. The first
        // button's x is 12 in the card, plus 10 for the card, plus 0 for outer: 22.
        for (wxWindow* w = b; w != frame; w = w->GetParent()) {
            at += w->GetPosition();
        }
        uitest::expectGradientFill(shot, wxRect(at, b->GetSize()), s);
    }
    // Destroy() only queues a frame for deletion. Pumping lets it go while paints, which the
    // handlers refer to, still exists.
    frame->Destroy();
    uitest::pumpEvents();
}

// GoogleTest needs unique names made of letters, digits and underscores, so the shortened label
// keys must meet that too.
INSTANTIATE_TEST_SUITE_P(AllThemes, ControlGalleryTest, ::testing::Range(0, ThemeManager::kThemeCount),
                         [](const auto& info) { return std::string(themeLabelKey(info.param)).substr(6); });

} // namespace
