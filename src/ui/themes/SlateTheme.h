#pragma once

#include "ui/themes/Theme.h"

// Quiet blue-grey slate pastel palette.
class SlateTheme final : public Theme {
public:
    SlateTheme();
    ~SlateTheme() override;

    void reloadColours() override;
};
