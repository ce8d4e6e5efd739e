#pragma once

#include "model/Target.h"
#include "monitor/FlapDetector.h"
#include "monitor/OutageTracker.h"
#include "ui/desktop/DesktopNotification.h"
#include "ui/desktop/NotificationSignals.h"

#include <wx/bitmap.h>
#include <wx/image.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

class NotificationText;

// The desktop notifications of the hosts' outages: one per host, naming the host and every failing
// service, shown until the host answers again. A change of the failing services updates it in
// place (the desktop replaces a notification shown again through the same object); on recovery it
// is withdrawn and, when asked, replaced by a short note that the host answers again. Beyond
// kMaxHostNotifications hosts at once the others share one notification that counts them, so a
// network failure does not bury the desktop. An outage is sent as urgent (category
// "network.error"), so the desktop shows it even when it files other notifications away; a
// recovery note is of normal urgency (category "network"). Where the desktop shows buttons, a
// host's outage notification has one that acknowledges the outage. A notification the desktop
// closed (the user dismissed it) is not withdrawn again; a later change shows a new one.
class HostNotifier {
public:
    static constexpr std::size_t kMaxHostNotifications = 5;
    // The key of the button that acknowledges a host's outage.
    static constexpr const char* kAcknowledgeAction = "acknowledge";
    using AcknowledgeHandler = std::function<void(const std::string& hostname)>;

    HostNotifier();
    HostNotifier(const HostNotifier&) = delete;
    HostNotifier& operator=(const HostNotifier&) = delete;
    // Withdraws every notification still shown.
    ~HostNotifier();

    // Outage notifications carry the acknowledge button (where the desktop shows buttons) while a
    // handler is set; pressing it calls the handler with the host, on the GUI thread.
    void setAcknowledgeHandler(AcknowledgeHandler handler) { acknowledge_ = std::move(handler); }
    // The picture shown with every notification (none when invalid).
    void setIcon(const wxBitmap& icon);
    // Shows, updates and withdraws the notifications for one batch's outage changes. The texts
    // name the hosts as `targets` describe them; `recoveryNotes` asks for the recovery notes.
    void apply(const std::vector<OutageChange>& changes, const std::vector<Target>& targets,
               bool recoveryNotes);
    // Tells once that a service started flapping (its later alarms are quiet until it is steady);
    // withdraws that notification when it is steady again. `changes` and `minutes` are what counts
    // as flapping.
    void applyFlaps(const std::vector<FlapChange>& flaps, const std::vector<Target>& targets, int changes,
                    int minutes);
    bool showsFlapping(const std::string& hostname, const std::string& service) const {
        return flapping_.count(hostname + '\n' + service) != 0;
    }
    // Withdraws a host's notifications without a note (a deleted or disabled host).
    void withdraw(const std::string& hostname);

    bool showsOutage(const std::string& hostname) const { return outages_.count(hostname) != 0; }
    // The desktop's id of the host's outage notification; 0 when none is shown.
    std::uint32_t outageId(const std::string& hostname) const;
    std::size_t outageNotifications() const { return outages_.size(); }
    // The hosts counted in the shared notification.
    std::size_t moreHosts() const { return more_.size(); }
    // Whether the desktop accepted every notification shown so far.
    bool allAccepted() const { return allAccepted_; }

private:
    using Message = std::unique_ptr<DesktopNotification>;
    enum class Kind { Outage, Recovery };
    void show(Message& message, const NotificationText& text, Kind kind);
    void updateMoreHosts();
    void actionInvoked(std::uint32_t id, const std::string& key);
    void closedByDesktop(std::uint32_t id);

    wxImage icon_;
    std::map<std::string, Message> outages_;
    std::map<std::string, Message> recoveries_;
    // The flapping services' notifications, by hostname and service (a line break between).
    std::map<std::string, Message> flapping_;
    // The hosts counted in the shared notification, by hostname, with the names it shows.
    std::map<std::string, wxString> more_;
    Message moreMessage_;
    bool allAccepted_ = true;
    AcknowledgeHandler acknowledge_;
    // Last: its handlers reach the members above.
    std::unique_ptr<NotificationSignals> signals_;
};
