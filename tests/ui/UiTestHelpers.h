#pragma once

#include <wx/bitmap.h>
#include <wx/colour.h>
#include <wx/image.h>
#include <wx/string.h>

#include <cstdlib>
#include <string>

class wxWindow;
struct wxGradientButtonStyle;

namespace uitest {

// Delivers queued and pending events until nothing is left (bounded).
void pumpEvents(int rounds = 20);

// Distance of two colours: the largest channel difference.
int colourDistance(const wxColour& a, const wxColour& b);

// The colour of pixel (x, y) of `image`.
wxColour pixelAt(const wxImage& image, int x, int y);

// Where screenshots go: the folder named by VORNELSTEAD_SCREENSHOTS, or empty
// (screenshots are only written when a developer asks for them).
std::string screenshotDir();

// Saves `bitmap` as <screenshotDir>/<name>.png when a folder is set.
void saveScreenshot(const wxBitmap& bitmap, const std::string& name);

// Draws the client area of `window` and its children as the program's own
// paint code draws them (wx 3.2's screen DC on GTK 3 keeps returning its
// first picture, so the screen itself cannot be read back reliably).
wxBitmap renderWindow(wxWindow* window);

// Checks the gradient fill of a button drawn at `rect` of `image`: its first and
// last whole rows, in a column beside the label, against the style's top and
// bottom colours (interpolated, allowing a row of anti-aliasing offset).
void expectGradientFill(const wxImage& image, const wxRect& rect, const wxGradientButtonStyle& style);

} // namespace uitest
