/*
 * Fills the shared pastel palette with fixed sea greens; the selection colour still comes from the
 * system.
 */
#include "ui/themes/GreenTheme.h"

GreenTheme::GreenTheme() {
    reloadColours();
}

GreenTheme::~GreenTheme() = default;

void GreenTheme::reloadColours() {
    applyPastelPalette(wxColour(185, 217, 213), wxColour(225, 247, 236), wxColour(153, 194, 176),
                       wxColour(155, 198, 192), wxColour(166, 210, 200), wxColour(27, 74, 64));
}
