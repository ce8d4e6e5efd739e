#pragma once

#include "monitor/IconState.h"

#include <wx/bitmap.h>
#include <wx/colour.h>
#include <wx/image.h>

#include <cstddef>

// The dot's colour for a state; invalid for the states without a dot.
wxColour badgeColour(int state);
// Draws the dot into the top-right corner of `image` (which gains an alpha channel): a dark ring
// round a disc of `colour`, reaching slightly past the edge, anti-aliased with 16 samples a pixel.
void drawStatusBadge(wxImage& image, const wxColour& colour);
// `base` with the dot of `state`, or unchanged for a state without one.
wxImage stateImage(int state, wxImage base);
// Writes `count` (the digit, or "9+" above 9) in white into the dot, where the dot is large enough
// for it (from 24 pixels on); nothing for 0.
void drawBadgeCount(wxImage& image, std::size_t count);
// The application image at `size` pixels with the dot of `state`: drawn from the 128-pixel
// picture above 64 pixels and from the 64-pixel one otherwise, rescaled when the size differs.
// A problem's dot carries the number of `failing` services, a warning's the number of degraded
// ones. Invalid when the picture cannot be built.
wxBitmap applicationStateBitmap(int state, int size, std::size_t failing = 0);
