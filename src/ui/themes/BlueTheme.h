#pragma once

#include "ui/themes/Theme.h"

// Cool sky blue pastel palette.
class BlueTheme : public Theme {
public:
    BlueTheme();
    ~BlueTheme() override;

    void reloadColours() override;
};
