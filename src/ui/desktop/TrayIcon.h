#pragma once

#include <wx/bitmap.h>
#include <wx/menu.h>
#include <wx/string.h>
#include <wx/taskbar.h>

#include <functional>

// The tray icon of the main window: the state image with a tool tip, Restore on a double click
// and a menu with Restore and Exit. The toolkit cannot report what an icon shows, so the state
// last set is kept here for whoever needs it.
class TrayIcon : public wxTaskBarIcon {
public:
    enum : int { ID_RESTORE = 1018, ID_EXIT = 1019 };

    TrayIcon(std::function<void()> restore, std::function<void()> exit);

    // Sets the image and the tool tip; an invalid image leaves the icon as it was.
    bool update(int state, const wxBitmap& image, const wxString& toolTip);
    int shownState() const { return shownState_; }
    const wxString& toolTip() const { return toolTip_; }

    // Whether a tray is there to hold the icon; without one a hidden window could not come back.
    static bool trayAvailable();

    // Public so the menu can be checked without a tray host to right-click.
    wxMenu* CreatePopupMenu() override;

private:
    std::function<void()> restore_;
    std::function<void()> exit_;
    int shownState_ = 0;
    wxString toolTip_;
};
