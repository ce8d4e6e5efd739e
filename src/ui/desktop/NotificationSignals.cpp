/*
 * Subscribes to two signals of the notification service on the session bus and hands them to the
 * owner's callbacks. GIO calls `received` for both; it tells them apart by name, checks the
 * parameter types and unpacks them. Without a session bus, bus_ stays null, nothing is subscribed
 * and the callbacks never run.
 */
#include "ui/desktop/NotificationSignals.h"

#include <gio/gio.h>

#include <cstring>

namespace {

constexpr const char* kService = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
constexpr const char* kInterface = "org.freedesktop.Notifications";

} // namespace

NotificationSignals::NotificationSignals(ActionHandler onAction, ClosedHandler onClosed)
    : onAction_(std::move(onAction)), onClosed_(std::move(onClosed)) {
    GError* error = nullptr;
    // Blocks until the bus is connected or fails. The reference returned is owned here and given
    // back in the destructor.
    bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (error != nullptr) {
        g_error_free(error);
        bus_ = nullptr;
        return;
    }
    // GIO holds back a signal queued for a subscription that has ended, so `this` is never
    // reached after the destructor.
    actionSubscription_ = g_dbus_connection_signal_subscribe(bus_, kService, kInterface, "ActionInvoked",
                                                             kPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
                                                             &NotificationSignals::received, this, nullptr);
    closedSubscription_ = g_dbus_connection_signal_subscribe(bus_, kService, kInterface, "NotificationClosed",
                                                             kPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
                                                             &NotificationSignals::received, this, nullptr);
}

NotificationSignals::~NotificationSignals() {
    if (bus_ == nullptr) {
        return;
    }
    g_dbus_connection_signal_unsubscribe(bus_, actionSubscription_);
    g_dbus_connection_signal_unsubscribe(bus_, closedSubscription_);
    // Last, because both unsubscribe calls still need the connection.
    g_object_unref(bus_);
}

void NotificationSignals::received(GDBusConnection*, const char*, const char*, const char*,
                                   const char* signal, GVariant* parameters, void* self) {
    auto* signals = static_cast<NotificationSignals*>(self);
    // The type is checked before unpacking, since g_variant_get requires a format that matches the
    // value.
    if (std::strcmp(signal, "ActionInvoked") == 0 &&
        g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)"))) {
        guint32 id = 0;
        const char* key = nullptr;
        // "&s" borrows the string from `parameters`: it is not freed here and is valid only during
        // this call. The handler receives a std::string copy.
        g_variant_get(parameters, "(u&s)", &id, &key);
        if (signals->onAction_) {
            signals->onAction_(id, key);
        }
    } else if (std::strcmp(signal, "NotificationClosed") == 0 &&
               g_variant_is_of_type(parameters, G_VARIANT_TYPE("(uu)"))) {
        guint32 id = 0;
        guint32 reason = 0;
        g_variant_get(parameters, "(uu)", &id, &reason);
        if (signals->onClosed_) {
            signals->onClosed_(id, reason);
        }
    }
}
