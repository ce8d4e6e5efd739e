#pragma once

#include "scan/ScanResult.h"

#include <wx/geometry.h>
#include <wx/panel.h>

#include <cstdint>
#include <vector>

class wxDC;
class wxGraphicsContext;

// The colour of a probe outcome in the chart's dots and the statistics window's
// status dot; any value outside the four statuses takes the error colour.
wxColour probeStatusColour(ProbeStatus status);
// The colour of the curve, its fill and the drag band.
wxColour latencySeriesColour();

// The value axis for a largest latency `maxLatency` (at least 1): the gridline
// step, the first of 1, 2, 5, ... 10000 ms that gives at most five steps below
// the largest value (else a quarter of it), and the axis maximum, the largest
// value rounded up to a whole step.
struct LatencyAxis {
    std::int64_t step = 1;
    std::int64_t maximum = 1;
};
LatencyAxis latencyAxisFor(std::int64_t maxLatency);

// A panel that plots the response times of the newest probes of one service,
// oldest on the left: a value axis with gridlines, time labels, a smooth curve
// with a translucent fill under each run of answered probes and one dot per
// probe in its status colour. Dragging across the plot zooms into the points
// between the two ends (zooms nest); a right click or a double click shows all
// points again.
class wxLatencyChart : public wxPanel {
public:
    wxLatencyChart(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
                   const wxSize& size = wxDefaultSize);

    // Copies `data` (oldest first), shows all of it and repaints.
    void SetData(const std::vector<ScanResult>& data);
    const std::vector<ScanResult>& GetData() const { return m_data; }

    int GetZoomStart() const { return m_zoomStart; }
    // -1 (or any value outside the data) means the last point.
    int GetZoomEnd() const { return m_zoomEnd; }
    // The first and last index shown.
    int GetFirstShown() const;
    int GetLastShown() const;
    // At least 1, also without data.
    int GetShownCount() const;
    // Point i of the shown range (0 is the first shown).
    const ScanResult& ShownPoint(int i) const;
    // True when the shown range leaves out a point at either end.
    bool IsZoomed() const;
    bool IsDragging() const { return m_dragging; }

    // The plot area as the last paint left it (empty before the first paint
    // that had data and room).
    const wxRect& GetPlotRect() const { return m_plot; }
    // The plot area for the current client size.
    wxRect ComputePlotRect() const;
    // The axis of the shown points.
    LatencyAxis GetAxis() const;
    // Where shown point `i` (0 = the first shown) is drawn, in client pixels,
    // within `plot`.
    wxPoint GetPointPosition(int i, const wxRect& plot) const;
    // The data index drawn nearest to client x, within the shown range.
    int IndexAtX(int x) const;
    // Every how many shown points a time label is drawn.
    int GetTimeLabelStep() const;
    // The hint drawn at the top right of the plot; empty when there is none.
    wxString GetHintText() const;

    // Paints the whole chart into `dc` (client coordinates). The fill, the
    // curve and the drag band need the DC's graphics context.
    void Render(wxDC& dc);

private:
    void DrawGrid(wxDC& dc, const LatencyAxis& axis) const;
    void DrawTimeLabels(wxDC& dc, const std::vector<wxPoint2DDouble>& points) const;
    void DrawAxes(wxDC& dc) const;
    void DrawCurve(wxGraphicsContext* gc, const std::vector<wxPoint2DDouble>& points) const;
    void DrawDots(wxDC& dc, const std::vector<wxPoint2DDouble>& points) const;
    void DrawHint(wxDC& dc) const;
    void DrawDragBand(wxGraphicsContext* gc) const;
    void ResetZoom();
    void CancelDrag();

    void OnPaint(wxPaintEvent& event);
    void OnSize(wxSizeEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void OnMotion(wxMouseEvent& event);
    void OnLeftUp(wxMouseEvent& event);
    void OnRightDown(wxMouseEvent& event);
    void OnDoubleClick(wxMouseEvent& event);
    void OnCaptureLost(wxMouseCaptureLostEvent& event);

    std::vector<ScanResult> m_data;
    int m_zoomStart = 0;
    int m_zoomEnd = -1;
    bool m_dragging = false;
    int m_dragStartX = 0;
    int m_dragCurrentX = 0;
    wxRect m_plot;
};
