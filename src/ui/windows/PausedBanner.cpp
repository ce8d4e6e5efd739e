/*
 * Keeps a paused message wrapped beside a resume button and words the paused texts. updateTexts
 * chooses the message, stores it in label_ and has wrapText show it; the size handler calls
 * wrapText again when the width has changed. A reason given to setReason shows up only with the
 * next updateTexts.
 */
#include "ui/windows/PausedBanner.h"

#include "app/Translator.h"
#include "ui/controls/wxGradientButton.h"
#include "ui/themes/Theme.h"

#include <wx/sizer.h>
#include <wx/stattext.h>

#include <algorithm>

namespace {

constexpr int kButtonWidth = 90;
constexpr int kButtonHeight = 26;
constexpr int kTextBorder = 10;
constexpr int kButtonBorder = 5;

wxString timeOfDay(const wxDateTime& time) {
    return time.Format("%X");
}

} // namespace

PausedBanner::PausedBanner(wxWindow* parent, const Theme& theme)
    : wxBeveledPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, BEVEL_NONE, BEVEL_RAISED) {
    text_ = new wxStaticText(this, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize, 0, "staticText");
    text_->SetFont(text_->GetFont().Bold());
    button_ = new wxGradientButton(this, ID_RESUME, tr("main.paused_resume"), theme, wxDefaultPosition,
                                   FromDIP(wxSize(kButtonWidth, kButtonHeight)));
    auto* sizer = new wxBoxSizer(wxHORIZONTAL);
    // wrapText subtracts the borders of this row from the width, so a change here has to be made
    // there too.
    sizer->Add(text_, 1, wxALIGN_CENTER_VERTICAL | wxLEFT, kTextBorder);
    sizer->Add(button_, 0, wxALIGN_CENTER_VERTICAL | wxALL, kButtonBorder);
    SetSizer(sizer);
    applyColours(theme);
    Hide();
    // A long reason wraps to the banner's width instead of running under the button.
    Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        event.Skip();
        // Wrapping lays windows out and can bring another size event; the stored width keeps that
        // from going round again. CallAfter puts the work off until this resize is done.
        if (GetClientSize().x != wrappedWidth_) {
            CallAfter([this] { wrapText(); });
        }
    });
}

void PausedBanner::wrapText() {
    const int width = GetClientSize().x;
    // The label is not set without a width. After updateTexts wrappedWidth_ is still -1 then, so
    // the next size event tries again.
    if (width <= 0) {
        return;
    }
    wrappedWidth_ = width;
    const int room = width - FromDIP(kTextBorder) - button_->GetSize().x - 2 * FromDIP(kButtonBorder);
    const int before = text_->GetSize().y;
    // Wrap leaves its line breaks in the control, so each pass starts from the unwrapped message.
    text_->SetLabel(label_);
    text_->Wrap(std::max(room, FromDIP(100)));
    // A new text height changes the height the banner needs, and only the parent's layout can
    // grant that.
    if (text_->GetBestSize().y != before && GetParent() != nullptr) {
        InvalidateBestSize();
        GetParent()->Layout();
    } else {
        Layout();
    }
}

void PausedBanner::applyColours(const Theme& theme) {
    SetBackgroundColour(theme.bannerColour());
    text_->SetForegroundColour(theme.bannerTextColour());
    button_->SetTheme(theme);
    Refresh();
}

void PausedBanner::updateTexts(const wxDateTime& lastScan) {
    label_ = reason_.empty() ? bannerText(lastScan) : reason_;
    wrappedWidth_ = -1;
    wrapText();
    button_->SetLabel(tr("main.paused_resume"));
}

wxString PausedBanner::bannerText(const wxDateTime& lastScan) {
    if (!lastScan.IsValid()) {
        return tr("main.paused_banner_no_data");
    }
    return trFormat("main.paused_banner", timeOfDay(lastScan));
}

wxString PausedBanner::statusText(const wxDateTime& lastScan, const wxDateTime& now) {
    if (!lastScan.IsValid()) {
        return tr("main.status_paused_no_data");
    }
    // Whole seconds, rounded down: 59 is still shown in seconds, while 60 and 119 both give 1
    // minute.
    const long long age = (now - lastScan).GetMilliseconds().GetValue() / 1000;
    if (age > 59) {
        return trFormat("main.status_paused_age_min", timeOfDay(lastScan), static_cast<int>(age / 60));
    }
    return trFormat("main.status_paused_age_sec", timeOfDay(lastScan), static_cast<int>(age));
}
