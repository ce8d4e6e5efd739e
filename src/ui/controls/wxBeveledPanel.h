#pragma once

#include <wx/panel.h>

// A container panel with a classic three-dimensional edge: an outer and an
// inner ring, each none (0), raised (1) or sunken (2); other non-zero values
// draw as raised.
class wxBeveledPanel : public wxPanel {
public:
    enum { BEVEL_NONE = 0, BEVEL_RAISED = 1, BEVEL_SUNKEN = 2 };

    wxBeveledPanel(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
                   const wxSize& size = wxDefaultSize, int outerStyle = BEVEL_RAISED,
                   int innerStyle = BEVEL_SUNKEN);

    bool SetBackgroundColour(const wxColour& colour) override;

    int GetOuterStyle() const { return m_outerStyle; }
    int GetInnerStyle() const { return m_innerStyle; }
    bool HasCustomBackground() const { return m_customBackground; }

    // Paints the background and both rings into `dc` (client coordinates).
    void Render(wxDC& dc);

private:
    void OnPaint(wxPaintEvent& event);
    void OnSysColourChanged(wxSysColourChangedEvent& event);

    int m_outerStyle;
    int m_innerStyle;
    bool m_customBackground = false;
};
