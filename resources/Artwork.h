#pragma once

#include <wx/bmpbndl.h>
#include <wx/gdicmn.h>

// The program's own pictures. Each is an SVG source under resources/,
// embedded in the binary and rendered at whatever size is asked for, so the
// 16 px tray, the 32 DIP tools and the 128 px window icon are all sharp.
enum class ToolImage { AddHost, EditHost, DeleteHost, ServiceList, Start, Stop, ScanNow };

// Side of the application image's drawing, in pixels at 100 %.
constexpr int kApplicationImageSize = 128;
// Side of a tool image as the tool bar shows it, in DIP.
constexpr int kToolImageSize = 32;

// The application image ("vornelstead.svg"), by default 128 x 128. Invalid
// only if the embedded source could not be read.
wxBitmapBundle applicationImage(const wxSize& defaultSize = wxSize(kApplicationImageSize,
                                                                   kApplicationImageSize));

// The picture of one tool, by default 32 x 32.
wxBitmapBundle toolImage(ToolImage kind, const wxSize& defaultSize = wxSize(kToolImageSize, kToolImageSize));

// The embedded SVG file behind `kind`.
const char* toolImageFileName(ToolImage kind);
