#pragma once

#include "monitor/ChartScale.h"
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
// The dot of an answer that crossed a threshold (degraded): apart from the statuses and the curve.
wxColour degradedPointColour();
// The colour of a result's dot: degraded, else its status's.
wxColour chartPointColour(const ScanResult& result);
// The colour of the curve, its fill and the drag band.
wxColour latencySeriesColour();

// An axis value in milliseconds with the decimals its step needs ("0.02",
// "2.5", "100"), in the selected language's number format.
wxString latencyAxisLabel(std::int64_t valueUs, std::int64_t stepUs);

// One label of the time axis.
struct TimeTick {
    std::int64_t time;
    int x;
    wxString label;
};

// A panel that plots the response times of the newest probes of one service
// over time, oldest on the left: a value axis with gridlines, a time axis
// labelled at round times, a monotone curve with a translucent fill under each
// run of answered probes and one dot per answer in its status colour. A probe
// without an answer is a mark in its status colour just under the time axis
// (with a faint line up through the plot) and breaks the curve; so does a gap of more than three usual
// intervals. Dragging across the plot zooms into the points between the two ends (zooms nest); a right click
// or a double click shows all points again.
class wxLatencyChart : public wxPanel {
public:
    wxLatencyChart(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
                   const wxSize& size = wxDefaultSize);

    // Copies `data` (oldest first), shows all of it and repaints.
    void SetData(const std::vector<ScanResult>& data);
    // Takes newer data of the same probe: a zoom stays on the times it showed
    // (as far as they are still there). Equal data changes nothing.
    void UpdateData(const std::vector<ScanResult>& data);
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
    // within `plot`: x by its time; y by its latency, or the time axis for a
    // probe without an answer (whose mark hangs under it).
    wxPoint GetPointPosition(int i, const wxRect& plot) const;
    // The data index drawn nearest to client x, within the shown range.
    int IndexAtX(int x) const;
    // The labels of the time axis for the current size and shown points:
    // round times, at least a label's width apart, each wholly inside the chart.
    std::vector<TimeTick> GetTimeTicks() const;
    // Whether the curve is broken between shown points i and i + 1: one of
    // them got no answer, or the time between them is a gap.
    bool IsBreakAfter(int i) const;
    // The hint drawn at the top right of the plot; empty when there is none.
    wxString GetHintText() const;

    // Paints the whole chart into `dc` (client coordinates). The fill, the
    // curve and the drag band need the DC's graphics context.
    void Render(wxDC& dc);

private:
    void DrawGrid(wxDC& dc, const LatencyAxis& axis) const;
    void DrawTimeLabels(wxDC& dc) const;
    void DrawFailureMarks(wxDC& dc, const std::vector<wxPoint2DDouble>& points) const;
    wxFont LabelFont() const;
    // Seconds between two shown points above which the curve breaks.
    std::int64_t GapSeconds() const;
    static bool BreaksBetween(const ScanResult& a, const ScanResult& b, std::int64_t gap);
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
