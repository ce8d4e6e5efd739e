#pragma once

#include "ui/themes/Theme.h"

// Cool sky blue pastel palette.
class BlueTheme final : public Theme {
public:
    BlueTheme();
    ~BlueTheme() override;

    void reloadColours() override;
};
