#include "ui/themes/BlueTheme.h"

#include <wx/settings.h>

BlueTheme::BlueTheme() {
    reloadColours();
}

BlueTheme::~BlueTheme() = default;

void BlueTheme::reloadColours() {
    // The default theme follows the desktop's light or dark preference, so its rows never glare
    // under a dark desktop. The shadow follows the system highlight: the accent matches the desktop.
    if (wxSystemSettings::GetAppearance().IsDark()) {
        applyPastelPalette(wxColour(36, 50, 72), wxColour(44, 60, 86), systemColour(wxSYS_COLOUR_HIGHLIGHT),
                           wxColour(56, 80, 118), wxColour(40, 62, 98), wxColour(205, 222, 245));
        // The pastel palettes' dark header text would vanish on a dark header.
        groupHeaderText_ = wxColour(215, 225, 245);
        return;
    }
    applyPastelPalette(wxColour(193, 216, 248), wxColour(225, 236, 247), systemColour(wxSYS_COLOUR_HIGHLIGHT),
                       wxColour(165, 196, 238), wxColour(168, 200, 240), wxColour(30, 58, 95));
}
