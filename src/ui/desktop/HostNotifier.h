#pragma once

#include "model/Target.h"
#include "monitor/OutageTracker.h"

#include <wx/bitmap.h>
#include <wx/icon.h>
#include <wx/notifmsg.h>

#include <cstddef>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

class NotificationText;
class wxWindow;

// The desktop notifications of the hosts' outages: one per host, naming the host and every failing
// service, shown until the host answers again. A change of the failing services updates it in
// place (the desktop replaces a notification shown again through the same object); on recovery it
// is withdrawn and, when asked, replaced by a short note that the host answers again. Beyond
// kMaxHostNotifications hosts at once the others share one notification that counts them, so a
// network failure does not bury the desktop.
class HostNotifier {
public:
    static constexpr std::size_t kMaxHostNotifications = 5;

    explicit HostNotifier(wxWindow* parent = nullptr) : parent_(parent) {}
    HostNotifier(const HostNotifier&) = delete;
    HostNotifier& operator=(const HostNotifier&) = delete;
    // Withdraws every notification still shown.
    ~HostNotifier();

    // The picture shown with every notification (none when invalid).
    void setIcon(const wxBitmap& icon);
    // Shows, updates and withdraws the notifications for one batch's outage changes. The texts
    // name the hosts as `targets` describe them; `recoveryNotes` asks for the recovery notes.
    void apply(const std::vector<OutageChange>& changes, const std::vector<Target>& targets,
               bool recoveryNotes);
    // Withdraws a host's notifications without a note (a deleted or disabled host).
    void withdraw(const std::string& hostname);

    bool showsOutage(const std::string& hostname) const { return outages_.count(hostname) != 0; }
    std::size_t outageNotifications() const { return outages_.size(); }
    // The hosts counted in the shared notification.
    std::size_t moreHosts() const { return more_.size(); }
    // Whether the desktop accepted every notification shown so far.
    bool allAccepted() const { return allAccepted_; }

private:
    using Message = std::unique_ptr<wxNotificationMessage>;
    void show(Message& message, const NotificationText& text, int timeout);
    void updateMoreHosts();

    wxWindow* parent_;
    wxIcon icon_;
    std::map<std::string, Message> outages_;
    std::map<std::string, Message> recoveries_;
    std::set<std::string> more_;
    Message moreMessage_;
    bool allAccepted_ = true;
};
