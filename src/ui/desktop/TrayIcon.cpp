#include "ui/desktop/TrayIcon.h"

#include "app/Translator.h"

#include <wx/bmpbndl.h>

TrayIcon::TrayIcon(std::function<void()> restore, std::function<void()> exit)
    : restore_(std::move(restore)), exit_(std::move(exit)) {
    Bind(wxEVT_TASKBAR_LEFT_DCLICK, [this](wxTaskBarIconEvent&) { restore_(); });
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { restore_(); }, ID_RESTORE);
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { exit_(); }, ID_EXIT);
}

bool TrayIcon::update(int state, const wxBitmap& image, const wxString& toolTip) {
    if (!image.IsOk()) {
        return false;
    }
    if (!SetIcon(wxBitmapBundle(image), toolTip)) {
        return false;
    }
    shownState_ = state;
    toolTip_ = toolTip;
    return true;
}

bool TrayIcon::trayAvailable() {
    return wxTaskBarIcon::IsAvailable();
}

wxMenu* TrayIcon::CreatePopupMenu() {
    auto* menu = new wxMenu;
    menu->Append(ID_RESTORE, tr("tray.restore"));
    menu->AppendSeparator();
    menu->Append(ID_EXIT, tr("tray.exit"));
    return menu;
}
