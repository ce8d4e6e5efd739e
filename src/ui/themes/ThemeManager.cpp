/*
 * Creates all themes up front and switches between them by index, publishing the active one for
 * code that calls currentTheme. Selecting a theme only moves the index and the published pointer;
 * colours are recomputed by reloadAll, which a system colour change triggers.
 */
#include "ui/themes/ThemeManager.h"

#include "app/Logger.h"
#include "ui/themes/AmberTheme.h"
#include "ui/themes/BlueTheme.h"
#include "ui/themes/GreenTheme.h"
#include "ui/themes/LavenderTheme.h"
#include "ui/themes/SlateTheme.h"
#include "ui/themes/SystemTheme.h"

#include <wx/settings.h>
#include <wx/toplevel.h>

ThemeManager::ThemeManager() {
    // The slot order must match the keys in themeLabelKey.
    themes_[0] = std::make_unique<SystemTheme>();
    themes_[1] = std::make_unique<BlueTheme>();
    themes_[2] = std::make_unique<GreenTheme>();
    themes_[3] = std::make_unique<LavenderTheme>();
    themes_[4] = std::make_unique<AmberTheme>();
    themes_[5] = std::make_unique<SlateTheme>();
    // Comes after the slots are filled, since current() reads one of them.
    setCurrentTheme(current());
}

ThemeManager::~ThemeManager() {
    for (const auto& theme : themes_) {
        // The comparison leaves a theme published by another manager in place. The themes still
        // exist here; members are destroyed after this body.
        if (currentTheme() == theme.get()) {
            setCurrentTheme(nullptr);
        }
    }
}

void ThemeManager::selectTheme(int index) {
    if (index < 0 || index >= kThemeCount) {
        return;
    }
    current_ = index;
    setCurrentTheme(current());
}

Theme* ThemeManager::current() const {
    return themes_[current_].get();
}

Theme* ThemeManager::theme(int index) const {
    if (index < 0 || index >= kThemeCount) {
        return nullptr;
    }
    return themes_[index].get();
}

int ThemeManager::currentIndex() const {
    return current_;
}

void ThemeManager::reloadAll() {
    // Inactive themes are reloaded too, because selectTheme does not recompute colours.
    for (const auto& theme : themes_) {
        theme->reloadColours();
    }
}

bool ThemeManager::handleSystemColourChange() {
    // GTK and the window manager draw the title bars in the desktop's
    // appearance themselves; only the program's own colours need reloading.
    const bool dark = wxSystemSettings::GetAppearance().IsDark();
    logMessage(LogLevel::INFO, "system appearance changed: dark=%d", dark ? 1 : 0);
    // Must precede the repaint, so that the windows draw with the new colours.
    reloadAll();
    for (wxWindow* window : wxTopLevelWindows) {
        window->Refresh();
    }
    return dark;
}

const char* themeLabelKey(int index) {
    static const char* const keys[ThemeManager::kThemeCount] = {
        "theme.system", "theme.blue", "theme.green", "theme.lavender", "theme.amber", "theme.slate"};
    if (index < 0 || index >= ThemeManager::kThemeCount) {
        // An index out of range gives an empty string, not null.
        return "";
    }
    return keys[index];
}
