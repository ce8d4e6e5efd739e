#pragma once

#include "ui/themes/Theme.h"

// Soft sea green pastel palette.
class GreenTheme final : public Theme {
public:
    GreenTheme();
    ~GreenTheme() override;

    void reloadColours() override;
};
