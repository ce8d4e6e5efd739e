#pragma once

#include <wx/bitmap.h>

// The application image at `size` x `size` pixels, taken from the icons of
// the program's main window (which carries the built-in picture). Invalid
// when no top-level window has icons.
wxBitmap applicationImage(int size);
