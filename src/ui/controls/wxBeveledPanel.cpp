/*
 * Paints a flat background and two one-pixel rings inside one another, on paint events or into a
 * context handed to Render. The background follows the system button colour until a caller sets
 * one of its own; from then on a system colour change only repaints.
 */
#include "ui/controls/wxBeveledPanel.h"

#include "ui/themes/Theme.h"

#include <wx/dcclient.h>

namespace {

void drawRing(wxDC& dc, const wxRect& rect, int style) {
    if (style == wxBeveledPanel::BEVEL_NONE) {
        return;
    }
    wxColour a = systemColour(wxSYS_COLOUR_BTNHIGHLIGHT);
    wxColour b = systemColour(wxSYS_COLOUR_BTNSHADOW);
    if (style == wxBeveledPanel::BEVEL_SUNKEN) {
        std::swap(a, b);
    }
    const int x = rect.x;
    const int y = rect.y;
    const int w = rect.width;
    const int h = rect.height;
    dc.SetPen(wxPen(a, 1));
    // DrawLine leaves out its end point, so the four lines meet without overlapping. For a 4 by 4
    // rectangle they cover 2 + 3 + 3 + 4 = 12 pixels, exactly its border.
    dc.DrawLine(x, y + h - 2, x, y);
    dc.DrawLine(x, y, x + w - 1, y);
    dc.SetPen(wxPen(b, 1));
    dc.DrawLine(x, y + h - 1, x + w - 1, y + h - 1);
    dc.DrawLine(x + w - 1, y + h - 1, x + w - 1, y - 1);
}

} // namespace

wxBeveledPanel::wxBeveledPanel(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size,
                               int outerStyle, int innerStyle)
    : wxPanel(parent, id, pos, size, wxTAB_TRAVERSAL | wxFULL_REPAINT_ON_RESIZE, wxPanelNameStr),
      m_outerStyle(outerStyle), m_innerStyle(innerStyle) {
    // The qualified call goes past the override below, which would mark this default as a custom
    // colour.
    wxPanel::SetBackgroundColour(systemColour(wxSYS_COLOUR_BTNFACE));
    Bind(wxEVT_PAINT, &wxBeveledPanel::OnPaint, this);
    Bind(wxEVT_SYS_COLOUR_CHANGED, &wxBeveledPanel::OnSysColourChanged, this);
}

bool wxBeveledPanel::SetBackgroundColour(const wxColour& colour) {
    m_customBackground = true;
    return wxPanel::SetBackgroundColour(colour);
}

void wxBeveledPanel::Render(wxDC& dc) {
    const wxColour background =
        GetBackgroundColour().IsOk() ? GetBackgroundColour() : systemColour(wxSYS_COLOUR_BTNFACE);
    const wxRect client = GetClientRect();
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(background));
    dc.DrawRectangle(client);
    drawRing(dc, client, m_outerStyle);
    drawRing(dc, client.Deflate(1, 1), m_innerStyle);
}

void wxBeveledPanel::OnPaint(wxPaintEvent&) {
    wxPaintDC dc(this);
    Render(dc);
}

void wxBeveledPanel::OnSysColourChanged(wxSysColourChangedEvent& event) {
    if (!m_customBackground) {
        wxPanel::SetBackgroundColour(systemColour(wxSYS_COLOUR_BTNFACE));
    }
    Refresh();
    // Skipping lets the default handling run as well.
    event.Skip();
}
