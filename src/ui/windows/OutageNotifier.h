#pragma once

#include "ui/windows/AlarmTracker.h"

#include <wx/bitmap.h>
#include <wx/notifmsg.h>
#include <wx/string.h>

#include <memory>
#include <vector>

class wxWindow;

// Shows one desktop notification per alarm batch and keeps the newest one alive (the toolkit
// object must outlive the message it shows).
class OutageNotifier {
public:
    // The texts of the notification for a batch of outages.
    static wxString title();
    static wxString message(const std::vector<OutageKey>& outages);

    // Replaces the previous notification with a new one that stays until the user closes it.
    // `icon` may be invalid (no icon then). True when the desktop accepted it.
    bool notify(const std::vector<OutageKey>& outages, wxWindow* parent, const wxBitmap& icon);
    const wxNotificationMessage* last() const { return last_.get(); }

private:
    std::unique_ptr<wxNotificationMessage> last_;
};
