#pragma once

#include <wx/bitmap.h>
#include <wx/colour.h>
#include <wx/image.h>
#include <wx/string.h>

#include <cstdlib>
#include <string>

class wxWindow;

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

// Grabs what `window` shows on the screen, frame included, as a bitmap.
wxBitmap grabFromScreen(wxWindow* window);

} // namespace uitest
