/*
 * Sets a blue-grey palette from six constants; a reload changes only what follows the system
 * highlight.
 */
#include "ui/themes/SlateTheme.h"

SlateTheme::SlateTheme() {
    reloadColours();
}

SlateTheme::~SlateTheme() = default;

void SlateTheme::reloadColours() {
    applyPastelPalette(wxColour(199, 212, 221), wxColour(232, 238, 242), wxColour(147, 166, 179),
                       wxColour(179, 196, 208), wxColour(188, 205, 219), wxColour(35, 56, 74));
}
