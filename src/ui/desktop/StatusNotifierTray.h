#pragma once

#include <wx/bitmap.h>
#include <wx/menu.h>
#include <wx/string.h>

#include <functional>
#include <memory>
#include <string>

// The library's own type (its header pulls in all of GTK).
struct _AppIndicator;                     // NOLINT(bugprone-reserved-identifier)
using AppIndicatorHandle = _AppIndicator; // NOLINT(bugprone-reserved-identifier)

// The tray icon as a StatusNotifierItem (through libayatana-appindicator3), the kind of tray
// GNOME Shell's extension, KDE Plasma, Xfce and the Wayland desktops show. It is used where the
// session bus has a StatusNotifierWatcher; elsewhere the XEmbed icon of the toolkit stands in.
// The item has no tool tip of its own in this library: the tool tip is its title, which the
// hosts show on hovering. Its picture is written to a file of a folder private to the user,
// since the protocol names pictures by file or icon name.
class StatusNotifierTray {
public:
    // `connected` is told whenever the watcher takes the item (true) or goes away (false).
    explicit StatusNotifierTray(std::function<void(bool)> connected);
    StatusNotifierTray(const StatusNotifierTray&) = delete;
    StatusNotifierTray& operator=(const StatusNotifierTray&) = delete;
    // Takes the item off the bus and removes its picture files.
    ~StatusNotifierTray();

    // Shows `image` with the tool tip and `menu` (kept until the next update; its items' ids go
    // to the menu's own handlers).
    bool update(const wxBitmap& image, const wxString& toolTip, std::unique_ptr<wxMenu> menu);

    // Whether the session bus has a StatusNotifierWatcher to take an item.
    static bool watcherPresent();
    // The item's id on the bus, as the hosts see it.
    static constexpr const char* kId = "vornelstead";

private:
    static void onConnectionChanged(AppIndicatorHandle* indicator, int connected, void* self);
    std::string writePicture(const wxBitmap& image);

    std::function<void(bool)> connected_;
    AppIndicatorHandle* indicator_ = nullptr;
    std::unique_ptr<wxMenu> menu_;
    std::string folder_;
    std::string picture_;
    unsigned pictures_ = 0;
};
