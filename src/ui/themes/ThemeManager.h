#pragma once

#include "ui/themes/Theme.h"

#include <array>
#include <memory>

// Owns the six themes, knows the active one and publishes it through
// currentTheme. Index order: 0 system, 1 blue, 2 green, 3 lavender, 4 amber,
// 5 slate (the order of the settings value and of the Theme menu).
class ThemeManager {
public:
    static constexpr int kThemeCount = 6;
    static constexpr int kDefaultTheme = 1;

    // Creates the six themes and activates the blue one.
    ThemeManager();
    // Clears the published theme when it is one of this manager's.
    ~ThemeManager();

    ThemeManager(const ThemeManager&) = delete;
    ThemeManager& operator=(const ThemeManager&) = delete;

    // Activates and publishes theme `index`; an index outside 0..5 is ignored.
    void selectTheme(int index);
    // The active theme; never null while the manager lives.
    Theme* current() const;
    // The theme at `index`, or nullptr outside 0..5.
    Theme* theme(int index) const;
    // Index of the active theme.
    int currentIndex() const;
    // Recomputes the colours of all six themes.
    void reloadAll();

    // The desktop switched colours or between light and dark: reads the
    // appearance, logs it, reloads every theme and repaints every top-level
    // window. Returns whether the appearance is dark. The caller (the main
    // window) reapplies its own theme colours afterwards.
    bool handleSystemColourChange();

private:
    std::array<std::unique_ptr<Theme>, kThemeCount> themes_;
    int current_ = kDefaultTheme;
};

// Translation keys of the theme names, in index order.
const char* themeLabelKey(int index);
