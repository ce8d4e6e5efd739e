#pragma once

#include <wx/image.h>
#include <wx/string.h>

#include <cstdint>
#include <string>
#include <vector>

// One notification of the desktop's notification service (org.freedesktop.Notifications on the
// session bus), shown, updated in place and withdrawn. The toolkit's own notification class sends
// neither an urgency nor the other hints a desktop files notifications by, so the program speaks
// the protocol itself: its own icon name, the desktop entry "vornelstead", an urgency and a
// category with every notification.
class DesktopNotification {
public:
    enum class Urgency : unsigned char { Low = 0, Normal = 1, Critical = 2 };
    // The expiry the desktop chooses, and none: shown until withdrawn.
    static constexpr int kTimeoutAuto = -1;
    static constexpr int kTimeoutNever = 0;

    // A button of the notification: the key the service reports when it is pressed, and its label.
    struct Action {
        std::string key;
        wxString label;
    };

    struct Content {
        wxString title;
        wxString body;
        Urgency urgency = Urgency::Normal;
        std::string category; // e.g. "network.error"; none when empty
        int timeoutMs = kTimeoutAuto;
        // Sent only to a service that offers buttons (offersActions).
        std::vector<Action> actions;
    };

    DesktopNotification() = default;
    DesktopNotification(const DesktopNotification&) = delete;
    DesktopNotification& operator=(const DesktopNotification&) = delete;
    // Withdraws the notification if it is still shown.
    ~DesktopNotification();

    // Shows the notification, or updates the one shown before in place. `image` is sent as the
    // picture when valid. False when no notification service took it.
    bool show(const Content& content, const wxImage& image);
    // Withdraws it; nothing when it was never shown.
    void close();
    // Leaves it to the desktop, which lets it expire by itself: it is not withdrawn at the end.
    void leave() { id_ = 0; }
    // The service's id of the notification; 0 while none is shown.
    std::uint32_t id() const { return id_; }

    // Whether the desktop's notification service shows buttons (its capability "actions").
    static bool offersActions();

    // The icon name and desktop entry the notifications name the program by.
    static constexpr const char* kIconName = "vornelstead";
    static constexpr const char* kDesktopEntry = "vornelstead";
    static constexpr const char* kApplicationName = "Vornelstead";

private:
    std::uint32_t id_ = 0;
};
