/*
 * Turns a batch of outages into one notification: a single outage is described by both parts of
 * its key, any other number only by its count.
 */
#include "ui/windows/OutageNotifier.h"

#include "app/Translator.h"

#include <wx/icon.h>

wxString OutageNotifier::title() {
    return tr("notification.outage_title");
}

wxString OutageNotifier::message(const std::vector<OutageKey>& outages) {
    if (outages.size() == 1) {
        return trFormat("notification.outage_one", outages.front().first, outages.front().second);
    }
    return trFormat("notification.outage_many", static_cast<int>(outages.size()));
}

bool OutageNotifier::notify(const std::vector<OutageKey>& outages, wxWindow* parent, const wxBitmap& icon) {
    auto next =
        std::make_unique<wxNotificationMessage>(title(), message(outages), parent, wxICON_INFORMATION);
    last_ = std::move(next);
    if (icon.IsOk()) {
        wxIcon converted;
        // The notification takes a wxIcon, so the bitmap is converted, before Show so the icon is
        // there when it appears.
        converted.CopyFromBitmap(icon);
        last_->SetIcon(converted);
    }
    return last_->Show(wxNotificationMessage::Timeout_Never);
}
