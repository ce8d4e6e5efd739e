/*
 * Builds the menus of the main window from translated labels and MainWindow's command ids; the
 * handlers are bound in that window. A bar is never relabelled as a whole: a change of language
 * makes a new one, so marks that must survive come in through the constructor. Ids of the theme,
 * language and mute items are computed from a first id plus a position, and the window's handlers
 * turn them back the same way, which ties the order of the items to those handlers.
 */
#include "ui/windows/MainMenuBar.h"

#include "app/Translator.h"
#include "ui/themes/ThemeManager.h"
#include "ui/windows/MainWindow.h"

#include <algorithm>

MainMenuBar::MainMenuBar(int themeIndex, bool showDescription) {
    Append(buildFileMenu(), tr("menu.file"));
    Append(buildEditMenu(), tr("menu.edit"));
    Append(buildViewMenu(themeIndex, showDescription), tr("menu.view"));
    Append(buildHelpMenu(), tr("menu.help"));
}

wxMenu* MainMenuBar::buildFileMenu() {
    auto* menu = new wxMenu;
    menu->Append(MainWindow::ID_SAVE_CONFIG, tr("menu.save_config"));
    menu->Append(MainWindow::ID_LOAD_CONFIG, tr("menu.load_config"));
    menu->Append(MainWindow::ID_IMPORT_HOSTS, tr("menu.import_hosts"));
    menu->Append(MainWindow::ID_EXPORT_HOSTS, tr("menu.export_hosts"));
    menu->AppendSeparator();
    menu->Append(MainWindow::ID_SETTINGS, tr("menu.settings"));
    menu->AppendSeparator();
    menu->Append(wxID_EXIT, tr("menu.exit"));
    return menu;
}

wxMenu* MainMenuBar::buildEditMenu() {
    auto* menu = new wxMenu;
    menu->Append(MainWindow::ID_ADD_TARGET, tr("menu.add_host"));
    menu->Append(MainWindow::ID_ADD_HOSTS, tr("menu.add_hosts"));
    menu->Append(MainWindow::ID_DISCOVER, tr("menu.discover"));
    menu->Append(MainWindow::ID_EDIT_TARGET, tr("menu.edit_host"));
    menu->Append(MainWindow::ID_DELETE_TARGET, tr("menu.delete_host"));
    menu->AppendSeparator();
    menu->Append(MainWindow::ID_ACKNOWLEDGE, tr("menu.acknowledge"));
    menu->Append(MainWindow::ID_UNACKNOWLEDGE, tr("menu.unacknowledge"));
    menu->AppendSubMenu(buildMuteMenu(MainWindow::kMuteHost), tr("menu.mute_host"));
    menu->AppendSubMenu(buildMuteMenu(MainWindow::kMuteGroup), tr("menu.mute_group"));
    menu->AppendSubMenu(buildMuteMenu(MainWindow::kMuteAll), tr("menu.mute_all"));
    menu->Append(MainWindow::ID_MAINTENANCE, tr("menu.maintenance"));
    menu->AppendSeparator();
    menu->Append(MainWindow::ID_MANAGE_SERVICES, tr("menu.manage_services"));
    menu->AppendSeparator();
    menu->Append(MainWindow::ID_SCAN_NOW, tr("menu.scan_now"));
    // The tool bar is outside the keyboard's reach: pausing is here too (its label follows the state).
    menu->Append(MainWindow::ID_START_STOP, tr("menu.pause_monitoring"));
    return menu;
}

// The choice number is the index into kKeys, so labels and choices must stay in one order. The
// first three labels also match the lengths in MainWindow::onMute: 15 minutes, one hour, four
// hours. The window's edit menu uses the defaults and has its items enabled and disabled later by
// updateQuietMenus.
wxMenu* MainMenuBar::buildMuteMenu(int scope, bool canMute, bool canUnmute) {
    static constexpr const char* kKeys[MainWindow::kMuteChoices] = {"menu.mute_15min",   "menu.mute_1h",
                                                                    "menu.mute_4h",      "menu.mute_until",
                                                                    "menu.mute_forever", "menu.unmute"};
    auto* menu = new wxMenu;
    for (int choice = 0; choice < MainWindow::kMuteChoices; ++choice) {
        if (choice == MainWindow::kUnmute) {
            menu->AppendSeparator();
        }
        const int id = MainWindow::muteCommand(scope, choice);
        menu->Append(id, tr(kKeys[choice]));
        // The item that unmutes follows canUnmute and the others follow canMute, so a caller can
        // offer a mute while there is nothing to unmute.
        menu->Enable(id, choice == MainWindow::kUnmute ? canUnmute : canMute);
    }
    return menu;
}

wxMenu* MainMenuBar::buildViewMenu(int themeIndex, bool showDescription) {
    auto* menu = new wxMenu;
    menu->Append(MainWindow::ID_SHOW_LOGS, tr("menu.logs"));
    menu->Append(MainWindow::ID_VIEW_STATISTICS, tr("menu.view_statistics"));
    menu->AppendSeparator();
    menu->Append(MainWindow::ID_FILTER_HOSTS, tr("menu.filter_hosts"));
    menu->AppendCheckItem(MainWindow::ID_SHOW_DESCRIPTION, tr("menu.show_description"));
    // An item can be checked only once it is in the menu, so this follows the append.
    menu->Check(MainWindow::ID_SHOW_DESCRIPTION, showDescription);
    menu->AppendSeparator();
    menu->AppendSubMenu(buildThemeMenu(themeIndex), tr("menu.theme"));
    menu->AppendSubMenu(buildLanguageMenu(), tr("menu.language"));
    return menu;
}

// Neighbouring radio items form one group, so checking one clears the others. The first item of a
// group starts out checked, and it stays marked when themeIndex is out of range.
wxMenu* MainMenuBar::buildThemeMenu(int themeIndex) {
    auto* menu = new wxMenu;
    for (int i = 0; i < ThemeManager::kThemeCount; ++i) {
        menu->AppendRadioItem(MainWindow::ID_THEME_FIRST + i, tr(themeLabelKey(i)));
    }
    if (themeIndex >= 0 && themeIndex < ThemeManager::kThemeCount) {
        menu->Check(MainWindow::ID_THEME_FIRST + themeIndex, true);
    }
    return menu;
}

wxMenu* MainMenuBar::buildLanguageMenu() {
    auto* menu = new wxMenu;
    const Translator& translator = Translator::instance();
    const auto& languages = translator.languages();
    // The ids for languages are a fixed range, so languages beyond kMaxLanguages get no item. With
    // more of them than that, the first kMaxLanguages in the translator's order are listed.
    const int count = std::min(static_cast<int>(languages.size()), MainWindow::kMaxLanguages);
    for (int i = 0; i < count; ++i) {
        // Each language is named in its own language, untranslated.
        const int id = MainWindow::ID_LANGUAGE_FIRST + i;
        menu->AppendRadioItem(id, wxString::FromUTF8(languages[i].name));
        if (languages[i].code == translator.currentLanguage()) {
            // The offset of the id is the position in languages(), which MainWindow::onLanguage
            // uses to find the code again.
            menu->Check(id, true);
        }
    }
    return menu;
}

wxMenu* MainMenuBar::buildHelpMenu() {
    auto* menu = new wxMenu;
    menu->Append(MainWindow::ID_HELP_CONTENTS, tr("menu.help_contents"));
    menu->AppendSeparator();
    menu->Append(wxID_ABOUT, tr("menu.about"));
    return menu;
}
