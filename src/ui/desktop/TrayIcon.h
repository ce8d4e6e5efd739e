#pragma once

#include "monitor/TrayMenuModel.h"

#include <wx/bitmap.h>
#include <wx/menu.h>
#include <wx/string.h>
#include <wx/taskbar.h>

#include <functional>
#include <memory>
#include <vector>

class StatusNotifierTray;

// The tray icon of the main window: the state image with a tool tip, the window on a double click
// and a menu built afresh each time it opens. The chosen item's id goes to the owner. The toolkit
// cannot report what an icon shows, so the state last set is kept here for whoever needs it.
// Where the desktop has a StatusNotifierWatcher the icon is a StatusNotifierItem (its menu built
// afresh at each update, since the desktop shows it without asking); otherwise the toolkit's
// XEmbed icon, and again that one whenever the watcher goes away.
class TrayIcon : public wxTaskBarIcon {
public:
    enum : int {
        ID_RESTORE = 1018,
        ID_EXIT = 1019,
        ID_PAUSE_RESUME = 1022,
        ID_SCAN_NOW = 1023,
        ID_SHOW_PROBLEMS = 1024,
        ID_ACKNOWLEDGE_ALL = 1025,
        ID_HOST_FIRST = 1030, // the n-th host line of the menu has ID_HOST_FIRST + n
        ID_HOST_LAST = ID_HOST_FIRST + static_cast<int>(TrayMenuModel::kMaxHosts) - 1,
    };

    // `createMenu` makes the menu when it opens; `command` takes the id of the chosen item
    // (ID_RESTORE for a double click on the icon).
    TrayIcon(std::function<std::unique_ptr<wxMenu>()> createMenu, std::function<void(int)> command);
    ~TrayIcon() override;

    // Sets the image and the tool tip; an invalid image leaves the icon as it was.
    bool update(int state, const wxBitmap& image, const wxString& toolTip);
    int shownState() const { return shownState_; }
    const wxString& toolTip() const { return toolTip_; }

    // Whether a tray is there to hold the icon (a StatusNotifierWatcher or an XEmbed tray);
    // without one a hidden window could not come back.
    static bool trayAvailable();
    // Whether the icon is a StatusNotifierItem taken by the desktop's watcher.
    bool statusNotifier() const { return statusNotifier_ != nullptr && watched_; }

    // The menu of the entries, with the ids above (host lines numbered from ID_HOST_FIRST in
    // their order).
    static std::unique_ptr<wxMenu> buildMenu(const std::vector<TrayMenuEntry>& entries);

    // Public so the menu can be checked without a tray host to right-click.
    wxMenu* CreatePopupMenu() override;

private:
    bool showXEmbed();
    std::unique_ptr<wxMenu> menuForStatusNotifier();

    std::unique_ptr<StatusNotifierTray> statusNotifier_;
    bool watched_ = false;
    wxBitmap image_;
    std::function<std::unique_ptr<wxMenu>()> createMenu_;
    std::function<void(int)> command_;
    int shownState_ = 0;
    wxString toolTip_;
};
