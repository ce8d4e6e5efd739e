#pragma once

#include "ui/themes/Theme.h"

// Follows the operating system's colours, light or dark.
class SystemTheme final : public Theme {
public:
    SystemTheme();
    ~SystemTheme() override;

    void reloadColours() override;
};
