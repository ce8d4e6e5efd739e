/*
 * Supplies six fixed amber colours to applyPastelPalette, once at construction and again on each
 * reload.
 */
#include "ui/themes/AmberTheme.h"

AmberTheme::AmberTheme() {
    reloadColours();
}

AmberTheme::~AmberTheme() = default;

void AmberTheme::reloadColours() {
    applyPastelPalette(wxColour(241, 208, 158), wxColour(250, 233, 205), wxColour(217, 160, 90),
                       wxColour(229, 181, 117), wxColour(245, 208, 138), wxColour(110, 80, 0));
}
