#pragma once

#include <wx/bitmap.h>
#include <wx/colour.h>
#include <wx/image.h>

// The overall monitoring state that the window and tray icons show as a coloured dot.
enum IconState : int {
    IconStateUnset = 0,   // nothing computed yet: the first computation always sets the icons
    IconStateNoData = 1,  // no enabled service has a known result: no dot
    IconStateAllGood = 2, // every known result of an enabled service is Available
    IconStateProblem = 3, // at least one is not
    IconStatePaused = 4,  // monitoring is stopped, whatever the results
};

// The dot's colour for a state; invalid for the states without a dot.
wxColour badgeColour(int state);
// Draws the dot into the top-right corner of `image` (which gains an alpha channel): a dark ring
// round a disc of `colour`, reaching slightly past the edge, anti-aliased with 16 samples a pixel.
void drawStatusBadge(wxImage& image, const wxColour& colour);
// `base` with the dot of `state`, or unchanged for a state without one.
wxImage stateImage(int state, wxImage base);
// The application image at `size` pixels with the dot of `state`: drawn from the 128-pixel
// picture above 64 pixels and from the 64-pixel one otherwise, rescaled when the size differs.
// Invalid when the picture cannot be built.
wxBitmap applicationStateBitmap(int state, int size);
