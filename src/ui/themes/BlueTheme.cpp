#include "ui/themes/BlueTheme.h"

BlueTheme::BlueTheme() {
    reloadColours();
}

BlueTheme::~BlueTheme() = default;

void BlueTheme::reloadColours() {
    // The shadow follows the system highlight: the accent matches the desktop.
    applyPastelPalette(wxColour(193, 216, 248), wxColour(225, 236, 247), systemColour(wxSYS_COLOUR_HIGHLIGHT),
                       wxColour(165, 196, 238), wxColour(168, 200, 240), wxColour(30, 58, 95));
}
