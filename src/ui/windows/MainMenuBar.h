#pragma once

#include <wx/menu.h>

// The main window's menu bar in the current language: File, Edit, View (with
// the theme and language submenus) and Help. The theme item of
// `themeIndex` and the current language are marked.
class MainMenuBar : public wxMenuBar {
public:
    explicit MainMenuBar(int themeIndex);

private:
    wxMenu* buildFileMenu();
    wxMenu* buildEditMenu();
    wxMenu* buildViewMenu(int themeIndex);
    wxMenu* buildThemeMenu(int themeIndex);
    wxMenu* buildLanguageMenu();
    wxMenu* buildHelpMenu();
};
