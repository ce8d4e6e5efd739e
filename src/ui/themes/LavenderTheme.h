#pragma once

#include "ui/themes/Theme.h"

// Pale lavender pastel palette.
class LavenderTheme final : public Theme {
public:
    LavenderTheme();
    ~LavenderTheme() override;

    void reloadColours() override;
};
