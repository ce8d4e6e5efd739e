/*
 * Passes fixed lavender tones to applyPastelPalette, which derives the text, row and hover colours
 * from the face.
 */
#include "ui/themes/LavenderTheme.h"

LavenderTheme::LavenderTheme() {
    reloadColours();
}

LavenderTheme::~LavenderTheme() = default;

void LavenderTheme::reloadColours() {
    applyPastelPalette(wxColour(204, 208, 246), wxColour(231, 234, 252), wxColour(150, 156, 214),
                       wxColour(176, 186, 236), wxColour(191, 196, 238), wxColour(46, 50, 112));
}
