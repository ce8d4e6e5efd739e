#pragma once

#include <cstdint>
#include <functional>
#include <string>

struct _GDBusConnection; // NOLINT(bugprone-reserved-identifier)
struct _GVariant;        // NOLINT(bugprone-reserved-identifier)

// The signals of the desktop's notification service: a button of a notification pressed
// (ActionInvoked) and a notification gone (NotificationClosed: expired, dismissed by the user,
// withdrawn). The service sends them to every program on the bus, so the handlers see the ids of
// other programs' notifications too and keep to their own. The handlers run on the thread that
// made this object (the GUI thread), from its main loop, and never after it is destroyed.
class NotificationSignals {
public:
    using ActionHandler = std::function<void(std::uint32_t id, const std::string& actionKey)>;
    using ClosedHandler = std::function<void(std::uint32_t id, std::uint32_t reason)>;
    // Why a notification closed, as the service says.
    static constexpr std::uint32_t kExpired = 1;
    static constexpr std::uint32_t kDismissed = 2;
    static constexpr std::uint32_t kWithdrawn = 3;

    NotificationSignals(ActionHandler onAction, ClosedHandler onClosed);
    ~NotificationSignals();
    NotificationSignals(const NotificationSignals&) = delete;
    NotificationSignals& operator=(const NotificationSignals&) = delete;

    // Whether a session bus was there to listen on.
    bool listening() const { return bus_ != nullptr; }

private:
    static void received(_GDBusConnection* connection, const char* sender, const char* path,
                         const char* interfaceName, const char* signal,
                         _GVariant* parameters, // NOLINT(bugprone-reserved-identifier)
                         void* self);

    ActionHandler onAction_;
    ClosedHandler onClosed_;
    _GDBusConnection* bus_ = nullptr; // NOLINT(bugprone-reserved-identifier)
    unsigned actionSubscription_ = 0;
    unsigned closedSubscription_ = 0;
};
