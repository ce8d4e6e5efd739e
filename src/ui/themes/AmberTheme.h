#pragma once

#include "ui/themes/Theme.h"

// Warm amber pastel palette.
class AmberTheme final : public Theme {
public:
    AmberTheme();
    ~AmberTheme() override;

    void reloadColours() override;
};
