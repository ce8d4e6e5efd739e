/*
 * Shows the program's state image, tool tip and menu in the desktop's tray by one of two routes: a
 * StatusNotifierTray when a watcher is present at construction, otherwise the toolkit's own icon.
 * update hands the image to the notifier if there is one and stores it with the tool tip, so that
 * showXEmbed can put up the toolkit's icon if the watcher goes away later. Menu choices from
 * either route end in command_, with the ids that buildMenu gives out.
 */
#include "ui/desktop/TrayIcon.h"

#include "ui/desktop/StatusNotifierTray.h"

#include <wx/bmpbndl.h>

namespace {

// A menu label shows '&' as a mnemonic mark; a hostname's own stays visible.
wxString escapeMnemonics(const wxString& text) {
    wxString escaped = text;
    escaped.Replace("&", "&&");
    return escaped;
}

int idOf(TrayMenuEntry::Action action) {
    using Action = TrayMenuEntry::Action;
    switch (action) {
    case Action::Restore:
        return TrayIcon::ID_RESTORE;
    case Action::PauseResume:
        return TrayIcon::ID_PAUSE_RESUME;
    case Action::ScanNow:
        return TrayIcon::ID_SCAN_NOW;
    case Action::ShowProblems:
        return TrayIcon::ID_SHOW_PROBLEMS;
    case Action::AcknowledgeAll:
        return TrayIcon::ID_ACKNOWLEDGE_ALL;
    case Action::Exit:
        return TrayIcon::ID_EXIT;
    case Action::ShowHost:
    case Action::None:
        break;
    }
    // ShowHost ends here because its id depends on its place in the list; buildMenu replaces this
    // value with a numbered one.
    return wxID_ANY;
}

} // namespace

TrayIcon::TrayIcon(std::function<std::unique_ptr<wxMenu>()> createMenu, std::function<void(int)> command)
    : createMenu_(std::move(createMenu)), command_(std::move(command)) {
    // One click brings the window back; a double click is two of them (showing it twice changes
    // nothing).
    Bind(wxEVT_TASKBAR_LEFT_DOWN, [this](wxTaskBarIconEvent&) { command_(ID_RESTORE); });
    Bind(wxEVT_TASKBAR_LEFT_DCLICK, [this](wxTaskBarIconEvent&) { command_(ID_RESTORE); });
    Bind(
        wxEVT_MENU, [this](wxCommandEvent& event) { command_(event.GetId()); }, ID_RESTORE, ID_HOST_LAST);
    if (StatusNotifierTray::watcherPresent()) {
        watched_ = true; // until the watcher says otherwise
        statusNotifier_ = std::make_unique<StatusNotifierTray>([this](bool watched) {
            watched_ = watched;
            if (watched) {
                RemoveIcon();
            } else {
                // Before the first update image_ is not valid, so showXEmbed puts nothing up yet.
                showXEmbed();
            }
        });
    }
}

TrayIcon::~TrayIcon() = default;

std::unique_ptr<wxMenu> TrayIcon::menuForStatusNotifier() {
    std::unique_ptr<wxMenu> menu = createMenu_ ? createMenu_() : nullptr;
    if (menu) {
        // The desktop shows this menu without the toolkit's popup, so the choice is caught on the
        // menu itself.
        menu->Bind(
            wxEVT_MENU, [this](wxCommandEvent& event) { command_(event.GetId()); }, ID_RESTORE, ID_HOST_LAST);
    }
    return menu;
}

bool TrayIcon::showXEmbed() {
    return image_.IsOk() && SetIcon(wxBitmapBundle(image_), toolTip_);
}

bool TrayIcon::update(int state, const wxBitmap& image, const wxString& toolTip) {
    if (!image.IsOk()) {
        return false;
    }
    // The item is updated even while watched_ is false, so it has the current picture when a
    // watcher takes it again. A failure here leaves the stored image and tool tip as they were.
    if (statusNotifier_) {
        if (!statusNotifier_->update(image, toolTip, menuForStatusNotifier())) {
            return false;
        }
    }
    image_ = image;
    toolTip_ = toolTip;
    if (!statusNotifier() && !showXEmbed()) {
        return false;
    }
    shownState_ = state;
    return true;
}

bool TrayIcon::trayAvailable() {
    return StatusNotifierTray::watcherPresent() || wxTaskBarIcon::IsAvailable();
}

std::unique_ptr<wxMenu> TrayIcon::buildMenu(const std::vector<TrayMenuEntry>& entries) {
    auto menu = std::make_unique<wxMenu>();
    int hostId = ID_HOST_FIRST;
    for (const TrayMenuEntry& entry : entries) {
        if (entry.label.empty()) {
            menu->AppendSeparator();
            continue;
        }
        int id = idOf(entry.action);
        if (entry.action == TrayMenuEntry::Action::ShowHost) {
            // Hosts past ID_HOST_LAST are left out, since their ids would lie outside the bound
            // range. The third host line gets 1030 + 2 = 1032, whatever other entries lie between.
            if (hostId > ID_HOST_LAST) {
                continue;
            }
            id = hostId++;
        }
        menu->Append(id, escapeMnemonics(entry.label))->Enable(entry.enabled);
    }
    return menu;
}

wxMenu* TrayIcon::CreatePopupMenu() {
    // The toolkit takes the menu and deletes it after it closed.
    return createMenu_ ? createMenu_().release() : nullptr;
}
