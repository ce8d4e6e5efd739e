#pragma once

#include "ui/controls/wxBeveledPanel.h"

#include <wx/datetime.h>
#include <wx/string.h>

class Theme;
class wxGradientButton;
class wxStaticText;

// The strip above the host list while monitoring is stopped: since when nothing has been
// scanned, and a button that resumes (id 2009, handled by the window as Start / stop).
class PausedBanner : public wxBeveledPanel {
public:
    enum : int { ID_RESUME = 2009 };

    PausedBanner(wxWindow* parent, const Theme& theme);

    // The theme's banner colours on the panel and its text; the button follows the theme.
    void applyColours(const Theme& theme);
    // Sets the message for the last scan time (invalid: none yet) and the button's label again.
    void updateTexts(const wxDateTime& lastScan);
    // Why monitoring is paused when the user did not pause it (the history cannot be written):
    // shown instead of the last scan time; empty for a pause of the user's.
    void setReason(const wxString& reason) { reason_ = reason; }
    const wxString& reason() const { return reason_; }

    wxStaticText* text() const { return text_; }
    // The message shown, as one line (the text control holds it wrapped).
    const wxString& message() const { return label_; }
    wxGradientButton* button() const { return button_; }

    // The banner's message for the time of the last completed pass.
    static wxString bannerText(const wxDateTime& lastScan);
    // Status bar text while paused: the last scan time and its age in seconds up to 59, then in
    // whole minutes.
    static wxString statusText(const wxDateTime& lastScan, const wxDateTime& now);

private:
    // Shows the message wrapped to the room beside the button.
    void wrapText();

    wxStaticText* text_;
    wxGradientButton* button_;
    wxString reason_;
    wxString label_;        // the message, unwrapped
    int wrappedWidth_ = -1; // the width it was wrapped for
};
