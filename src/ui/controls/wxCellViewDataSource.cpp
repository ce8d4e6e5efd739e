#include "ui/controls/wxCellViewDataSource.h"

#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/window.h>

namespace {

constexpr int kWidthPadding = 10;
constexpr int kEmptyTextPadding = 4;

// Runs the measurement on a device context of the window, or of memory without a window.
template <typename Measure> int WithMeasuringContext(const wxFont& font, wxWindow* window, Measure measure) {
    if (window) {
        wxClientDC dc(window);
        dc.SetFont(font);
        return measure(dc);
    }
    wxMemoryDC dc;
    dc.SetFont(font);
    return measure(dc);
}

} // namespace

int MeasureTextWidth(const wxString& text, const wxFont& font, wxWindow* window) {
    return WithMeasuringContext(font, window,
                                [&](wxDC& dc) { return dc.GetTextExtent(text).GetWidth() + kWidthPadding; });
}

int MeasureTextHeight(const wxString& text, const wxFont& font, wxWindow* window) {
    return WithMeasuringContext(font, window, [&](wxDC& dc) {
        if (text.empty()) {
            return dc.GetCharHeight() + kEmptyTextPadding;
        }
        return dc.GetTextExtent(text).GetHeight();
    });
}
