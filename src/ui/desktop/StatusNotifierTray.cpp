#include "ui/desktop/StatusNotifierTray.h"

#include <wx/image.h>

#include <gio/gio.h>
#include <libayatana-appindicator/app-indicator.h>

#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char* kWatcher = "org.kde.StatusNotifierWatcher";

} // namespace

StatusNotifierTray::StatusNotifierTray(std::function<void(bool)> connected)
    : connected_(std::move(connected)) {
    // Pictures go to a folder of the user's own, made private: another user must not replace
    // the picture the desktop reads.
    folder_ = std::string(g_get_user_runtime_dir()) + "/vornelstead-tray";
    ::mkdir(folder_.c_str(), 0700);
    ::chmod(folder_.c_str(), 0700);

    indicator_ = app_indicator_new(kId, "vornelstead", APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
    // Without a watcher the library would put up a GtkStatusIcon of its own; the program has
    // its own XEmbed icon for that case, with its double click and state.
    auto* type = APP_INDICATOR_GET_CLASS(indicator_);
    type->fallback = nullptr;
    type->unfallback = nullptr;
    g_signal_connect(indicator_, APP_INDICATOR_SIGNAL_CONNECTION_CHANGED, G_CALLBACK(onConnectionChanged),
                     this);
}

StatusNotifierTray::~StatusNotifierTray() {
    if (indicator_ != nullptr) {
        g_signal_handlers_disconnect_by_data(indicator_, this);
        app_indicator_set_status(indicator_, APP_INDICATOR_STATUS_PASSIVE);
        g_object_unref(indicator_);
    }
    if (!picture_.empty()) {
        ::unlink(picture_.c_str());
    }
    ::rmdir(folder_.c_str());
}

void StatusNotifierTray::onConnectionChanged(AppIndicatorHandle* /*indicator*/, int connected, void* self) {
    auto* tray = static_cast<StatusNotifierTray*>(self);
    if (tray->connected_) {
        tray->connected_(connected != 0);
    }
}

std::string StatusNotifierTray::writePicture(const wxBitmap& image) {
    // A new name for each picture: the hosts cache pictures by name.
    const std::string path = folder_ + "/vornelstead-tray-" + std::to_string(++pictures_) + ".png";
    if (!image.ConvertToImage().SaveFile(wxString::FromUTF8(path), wxBITMAP_TYPE_PNG)) {
        return {};
    }
    ::chmod(path.c_str(), 0600);
    return path;
}

bool StatusNotifierTray::update(const wxBitmap& image, const wxString& toolTip,
                                std::unique_ptr<wxMenu> menu) {
    if (!image.IsOk()) {
        return false;
    }
    const std::string picture = writePicture(image);
    if (picture.empty()) {
        return false;
    }
    const wxScopedCharBuffer title = toolTip.utf8_str();
    app_indicator_set_icon_full(indicator_, picture.c_str(), title.data());
    app_indicator_set_title(indicator_, title.data());
    if (menu) {
        // The toolkit's menu is a GtkMenu underneath; the library exports it over D-Bus and
        // activates its items, which reach the menu's handlers.
        app_indicator_set_menu(indicator_, GTK_MENU(menu->m_menu));
        // A left click opens the menu on these hosts (its first item shows the window); the
        // middle click shows the window at once.
        if (wxMenuItem* first = menu->FindItemByPosition(0);
            first != nullptr && menu->GetMenuItemCount() > 0) {
            app_indicator_set_secondary_activate_target(indicator_, first->GetMenuItem());
        }
        menu_ = std::move(menu); // the previous one is released only after the new one took its place
    }
    app_indicator_set_status(indicator_, APP_INDICATOR_STATUS_ACTIVE);
    if (!picture_.empty()) {
        ::unlink(picture_.c_str());
    }
    picture_ = picture;
    return true;
}

bool StatusNotifierTray::watcherPresent() {
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (bus == nullptr) {
        g_clear_error(&error);
        return false;
    }
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
        g_variant_new("(s)", kWatcher), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 1000, nullptr, &error);
    g_object_unref(bus);
    if (reply == nullptr) {
        g_clear_error(&error);
        return false;
    }
    gboolean owned = FALSE;
    g_variant_get(reply, "(b)", &owned);
    g_variant_unref(reply);
    return owned != FALSE;
}
