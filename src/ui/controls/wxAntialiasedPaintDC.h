#pragma once

#include <wx/dcclient.h>
#include <wx/dcgraph.h>

#include <memory>

// The device context a custom control paints into: the window's paint context
// wrapped in an anti-aliasing graphics context, or the plain paint context
// where no graphics context can be made (then shapes are drawn without
// smoothing but still drawn).
class wxAntialiasedPaintDC {
public:
    explicit wxAntialiasedPaintDC(wxWindow* window);

    wxAntialiasedPaintDC(const wxAntialiasedPaintDC&) = delete;
    wxAntialiasedPaintDC& operator=(const wxAntialiasedPaintDC&) = delete;

    // The context to draw with; valid while this object lives.
    wxDC& GetDC();

private:
    wxPaintDC m_paint;
    std::unique_ptr<wxGCDC> m_smooth;
};
