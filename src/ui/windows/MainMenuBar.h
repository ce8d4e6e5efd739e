#pragma once

#include <wx/menu.h>

// The main window's menu bar in the current language: File, Edit, View (with
// the theme and language submenus) and Help. The theme item of
// `themeIndex` and the current language are marked, and the description column's item while
// `showDescription`.
class MainMenuBar : public wxMenuBar {
public:
    MainMenuBar(int themeIndex, bool showDescription);

    // The submenu that mutes a host (scope 0), a group (1) or everything (2): for 15 minutes, an
    // hour, four hours, until a chosen time, until unmuted, and the item that unmutes.
    static wxMenu* buildMuteMenu(int scope, bool canMute = true, bool canUnmute = true);

private:
    wxMenu* buildFileMenu();
    wxMenu* buildEditMenu();
    wxMenu* buildViewMenu(int themeIndex, bool showDescription);
    wxMenu* buildThemeMenu(int themeIndex);
    wxMenu* buildLanguageMenu();
    wxMenu* buildHelpMenu();
};
