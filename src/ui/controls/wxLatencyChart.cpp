#include "ui/controls/wxLatencyChart.h"

#include "app/Translator.h"
#include "ui/controls/wxAntialiasedPaintDC.h"
#include "ui/themes/Theme.h"

#include <wx/datetime.h>
#include <wx/dcclient.h>
#include <wx/dcgraph.h>
#include <wx/graphics.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <utility>

namespace {

// Margins around the plot, room for the value labels on the left and the time
// labels below (DIP).
constexpr int kMarginLeft = 52;
constexpr int kMarginRight = 10;
constexpr int kMarginTop = 10;
constexpr int kMarginBottom = 28;
constexpr int kLabelGap = 4;
constexpr int kDotRadius = 4;
// Time labels are at least this far apart (DIP).
constexpr int kTimeLabelSpacing = 60;
// A drag must cover more than this many pixels to zoom.
constexpr int kMinDragPixels = 4;
constexpr int kMinPlotSize = 10;

constexpr std::array<std::int64_t, 13> kGridSteps{1,   2,   5,    10,   20,   50,   100,
                                                  200, 500, 1000, 2000, 5000, 10000};

wxColour withAlpha(const wxColour& c, int alpha) {
    return wxColour(c.Red(), c.Green(), c.Blue(), static_cast<unsigned char>(alpha));
}

// y of value `v` on an axis from 0 to `maximum` drawn over `plot`.
int valueY(const wxRect& plot, std::int64_t v, std::int64_t maximum) {
    const double share = static_cast<double>(v) / static_cast<double>(maximum);
    return plot.y + plot.height - static_cast<int>(share * plot.height) - 1;
}

int bottomY(const wxRect& plot) {
    return plot.y + plot.height - 1;
}

} // namespace

wxColour probeStatusColour(ProbeStatus status) {
    switch (status) {
    case ProbeStatus::Available:
        return wxColour(34, 170, 68);
    case ProbeStatus::Timeout:
        return wxColour(221, 136, 0);
    case ProbeStatus::Refused:
        return wxColour(204, 34, 34);
    case ProbeStatus::Error:
        break;
    }
    return wxColour(170, 34, 34);
}

wxColour latencySeriesColour() {
    return wxColour(68, 136, 204);
}

LatencyAxis latencyAxisFor(std::int64_t maxLatency) {
    const std::int64_t m = std::max<std::int64_t>(maxLatency, 1);
    LatencyAxis axis;
    const auto* found =
        std::find_if(kGridSteps.begin(), kGridSteps.end(), [m](std::int64_t s) { return m / s <= 5; });
    axis.step = found != kGridSteps.end() ? *found : m / 4;
    axis.maximum = (m + axis.step - 1) / axis.step * axis.step;
    return axis;
}

wxLatencyChart::wxLatencyChart(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size) {
    // Everything is painted here; the background style must be set before the
    // native window exists.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Create(parent, id, pos, size, wxTAB_TRAVERSAL | wxFULL_REPAINT_ON_RESIZE);
    SetToolTip(tr("chart.tooltip"));

    Bind(wxEVT_PAINT, &wxLatencyChart::OnPaint, this);
    Bind(wxEVT_SIZE, &wxLatencyChart::OnSize, this);
    Bind(wxEVT_LEFT_DOWN, &wxLatencyChart::OnLeftDown, this);
    Bind(wxEVT_MOTION, &wxLatencyChart::OnMotion, this);
    Bind(wxEVT_LEFT_UP, &wxLatencyChart::OnLeftUp, this);
    Bind(wxEVT_RIGHT_DOWN, &wxLatencyChart::OnRightDown, this);
    Bind(wxEVT_LEFT_DCLICK, &wxLatencyChart::OnDoubleClick, this);
    Bind(wxEVT_MOUSE_CAPTURE_LOST, &wxLatencyChart::OnCaptureLost, this);
}

void wxLatencyChart::SetData(const std::vector<ScanResult>& data) {
    m_data = data;
    ResetZoom();
    Refresh();
}

// ---- model ----

int wxLatencyChart::GetFirstShown() const {
    return m_zoomStart;
}

const ScanResult& wxLatencyChart::ShownPoint(int i) const {
    return m_data[static_cast<std::size_t>(GetFirstShown()) + static_cast<std::size_t>(i)];
}

int wxLatencyChart::GetLastShown() const {
    const int size = static_cast<int>(m_data.size());
    return (m_zoomEnd < 0 || m_zoomEnd >= size) ? size - 1 : m_zoomEnd;
}

int wxLatencyChart::GetShownCount() const {
    return std::max(GetLastShown() - GetFirstShown() + 1, 1);
}

bool wxLatencyChart::IsZoomed() const {
    return m_zoomStart > 0 || GetLastShown() < static_cast<int>(m_data.size()) - 1;
}

wxRect wxLatencyChart::ComputePlotRect() const {
    const wxSize client = GetClientSize();
    const int left = FromDIP(kMarginLeft);
    const int top = FromDIP(kMarginTop);
    return wxRect(left, top, client.x - left - FromDIP(kMarginRight),
                  client.y - top - FromDIP(kMarginBottom));
}

LatencyAxis wxLatencyChart::GetAxis() const {
    std::int64_t m = 1;
    const int last = GetLastShown();
    for (int i = GetFirstShown(); i <= last; ++i) {
        m = std::max(m, m_data[static_cast<std::size_t>(i)].latencyMs);
    }
    return latencyAxisFor(m);
}

wxPoint wxLatencyChart::GetPointPosition(int i, const wxRect& plot) const {
    const int count = GetShownCount();
    const int x = count > 1 ? plot.x + static_cast<int>(static_cast<double>(i) / (count - 1) * plot.width)
                            : plot.x + plot.width / 2;
    const std::int64_t latency = ShownPoint(i).latencyMs;
    const int y = latency >= 0 ? valueY(plot, latency, GetAxis().maximum) : bottomY(plot);
    return wxPoint(x, y);
}

int wxLatencyChart::IndexAtX(int x) const {
    if (m_data.empty() || m_plot.width <= 0) {
        return 0;
    }
    const int first = GetFirstShown();
    const int last = GetLastShown();
    if (last - first + 1 <= 1) {
        return first;
    }
    const double t = std::clamp(static_cast<double>(x - m_plot.x) / m_plot.width, 0.0, 1.0);
    return first + static_cast<int>(std::lround((last - first) * t));
}

wxString wxLatencyChart::GetHintText() const {
    if (m_data.empty()) {
        return wxString();
    }
    if (IsZoomed()) {
        return trFormat("chart.hint_zoomed", GetShownCount(), static_cast<int>(m_data.size()));
    }
    return m_data.size() >= 2 ? tr("chart.hint_drag") : wxString();
}

void wxLatencyChart::ResetZoom() {
    m_zoomStart = 0;
    m_zoomEnd = -1;
}

void wxLatencyChart::CancelDrag() {
    m_dragging = false;
    if (HasCapture()) {
        ReleaseMouse();
    }
}

namespace {

// Turns smoothing off for the life of the object, where there is a graphics
// context to turn it off in.
class AntialiasOff {
public:
    explicit AntialiasOff(wxGraphicsContext* gc) : m_gc(gc) {
        if (m_gc) {
            m_previous = m_gc->GetAntialiasMode();
            m_gc->SetAntialiasMode(wxANTIALIAS_NONE);
        }
    }
    ~AntialiasOff() {
        if (m_gc) {
            m_gc->SetAntialiasMode(m_previous);
        }
    }
    AntialiasOff(const AntialiasOff&) = delete;
    AntialiasOff& operator=(const AntialiasOff&) = delete;

private:
    wxGraphicsContext* m_gc;
    wxAntialiasMode m_previous = wxANTIALIAS_DEFAULT;
};

} // namespace

// ---- painting ----

void wxLatencyChart::OnPaint(wxPaintEvent&) {
    wxAntialiasedPaintDC dc(this);
    Render(dc.GetDC());
}

void wxLatencyChart::Render(wxDC& dc) {
    const wxSize client = GetClientSize();
    const wxColour grey = systemColour(wxSYS_COLOUR_GRAYTEXT);
    // A filled rectangle rather than Clear(): Clear() ignores the device
    // origin, and the chart is also rendered into shared bitmaps.
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(GetBackgroundColour()));
    dc.DrawRectangle(wxPoint(0, 0), client);
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);

    dc.SetTextForeground(grey);
    if (m_data.empty()) {
        dc.SetFont(GetFont());
        const wxString text = tr("chart.no_data");
        const wxSize extent = dc.GetTextExtent(text);
        dc.DrawText(text, (client.x - extent.x) / 2, (client.y - extent.y) / 2);
        return;
    }

    const wxRect plot = ComputePlotRect();
    if (plot.width < kMinPlotSize || plot.height < kMinPlotSize) {
        return;
    }
    m_plot = plot;
    wxFont font = GetFont();
    font.SetPointSize(std::max(font.GetPointSize() - 1, 7));
    dc.SetFont(font);

    const LatencyAxis axis = GetAxis();
    const int count = GetShownCount();
    std::vector<wxPoint2DDouble> points;
    points.reserve(static_cast<std::size_t>(count));
    bool answered = false;
    for (int i = 0; i < count; ++i) {
        const wxPoint p = GetPointPosition(i, plot);
        points.emplace_back(p.x, p.y);
        answered = answered || ShownPoint(i).latencyMs >= 0;
    }

    wxGraphicsContext* gc = dc.GetGraphicsContext();
    {
        // Gridlines and axes are horizontal and vertical lines on whole
        // pixels: smoothing would only blur them over two rows, and the
        // dotted gridlines are the slowest thing to smooth.
        const AntialiasOff crisp(gc);
        DrawGrid(dc, axis);
        DrawAxes(dc);
    }
    DrawTimeLabels(dc, points);
    if (answered && gc) {
        DrawCurve(gc, points);
    }
    DrawDots(dc, points);
    DrawHint(dc);
    if (m_dragging && gc) {
        DrawDragBand(gc);
    }
}

void wxLatencyChart::DrawGrid(wxDC& dc, const LatencyAxis& axis) const {
    const wxRect& plot = m_plot;
    const int gap = FromDIP(kLabelGap);
    dc.SetPen(wxPen(systemColour(wxSYS_COLOUR_BTNSHADOW), 1, wxPENSTYLE_DOT));
    for (std::int64_t v = 0; v <= axis.maximum; v += axis.step) {
        const int y = valueY(plot, v, axis.maximum);
        dc.DrawLine(plot.x, y, plot.x + plot.width - 1, y);
        const wxString label = wxString::Format("%lld", static_cast<long long>(v));
        const wxSize extent = dc.GetTextExtent(label);
        dc.DrawText(label, plot.x - gap - extent.x, y - extent.y / 2);
    }
}

int wxLatencyChart::GetTimeLabelStep() const {
    if (m_plot.width <= 0) {
        return 1;
    }
    // Rounded up, so that neighbouring labels are at least the spacing apart
    // and never run into each other.
    const double step = static_cast<double>(GetShownCount()) * FromDIP(kTimeLabelSpacing) / m_plot.width;
    return std::max(1, static_cast<int>(std::ceil(step)));
}

void wxLatencyChart::DrawTimeLabels(wxDC& dc, const std::vector<wxPoint2DDouble>& points) const {
    const int count = static_cast<int>(points.size());
    const int step = GetTimeLabelStep();
    const int top = bottomY(m_plot) + FromDIP(kLabelGap);
    const int clientWidth = GetClientSize().x;
    for (int i = 0; i < count; i += step) {
        const auto when = static_cast<time_t>(ShownPoint(i).scannedAt);
        const wxString label = wxDateTime(when).Format("%H:%M");
        const wxSize extent = dc.GetTextExtent(label);
        // Centred on its point, but kept whole inside the chart: the last
        // point sits on the plot's right edge, closer to the border than half a label.
        const int x = std::min(static_cast<int>(points[static_cast<std::size_t>(i)].m_x) - extent.x / 2,
                               clientWidth - extent.x);
        dc.DrawText(label, std::max(x, 0), top);
    }
}

void wxLatencyChart::DrawAxes(wxDC& dc) const {
    const wxRect& plot = m_plot;
    const int bottom = bottomY(plot);
    dc.SetPen(wxPen(systemColour(wxSYS_COLOUR_BTNSHADOW), 1, wxPENSTYLE_SOLID));
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    dc.DrawLine(plot.x, plot.y, plot.x, bottom);
    dc.DrawLine(plot.x, bottom, plot.x + plot.width - 1, bottom);
}

void wxLatencyChart::DrawCurve(wxGraphicsContext* gc, const std::vector<wxPoint2DDouble>& points) const {
    const int count = static_cast<int>(points.size());
    // Catmull-Rom through the points, as cubic Bézier segments; the ends
    // repeat the first and last point.
    const auto at = [&](int i) { return points[static_cast<std::size_t>(std::clamp(i, 0, count - 1))]; };
    const double bottom = bottomY(m_plot);
    // Control points are kept within the plot's height: a segment lies inside
    // the hull of its points, so the curve never swings below 0 ms (or above
    // the axis maximum) next to a timeout or a sudden step.
    const auto inPlot = [&](wxPoint2DDouble p) {
        // The axis maximum is drawn one pixel above the plot (at plot y - 1).
        p.m_y = std::clamp(p.m_y, static_cast<double>(m_plot.y - 1), bottom);
        return p;
    };
    const auto addSegment = [&](wxGraphicsPath& path, int j) {
        const wxPoint2DDouble c1 = inPlot(at(j) + (at(j + 1) - at(j - 1)) / 6.0);
        const wxPoint2DDouble c2 = inPlot(at(j + 1) - (at(j + 2) - at(j)) / 6.0);
        path.AddCurveToPoint(c1, c2, at(j + 1));
    };
    const wxColour series = latencySeriesColour();

    // One filled area under every run of at least two answered points.
    const auto fillRun = [&](int first, int last) {
        if (last - first < 1) {
            return;
        }
        wxGraphicsPath path = gc->CreatePath();
        path.MoveToPoint(at(first));
        double top = at(first).m_y;
        for (int j = first; j < last; ++j) {
            addSegment(path, j);
            top = std::min(top, at(j + 1).m_y);
        }
        path.AddLineToPoint(at(last).m_x, bottom);
        path.AddLineToPoint(at(first).m_x, bottom);
        path.CloseSubpath();
        gc->SetPen(*wxTRANSPARENT_PEN);
        gc->SetBrush(
            gc->CreateLinearGradientBrush(0, top, 0, bottom, withAlpha(series, 80), withAlpha(series, 0)));
        gc->FillPath(path, wxODDEVEN_RULE);
    };
    int runStart = -1;
    for (int i = 0; i < count; ++i) {
        const bool hasLatency = ShownPoint(i).latencyMs >= 0;
        if (hasLatency && runStart < 0) {
            runStart = i;
        } else if (!hasLatency && runStart >= 0) {
            fillRun(runStart, i - 1);
            runStart = -1;
        }
    }
    if (runStart >= 0) {
        fillRun(runStart, count - 1);
    }

    // The line runs through every point; unanswered ones pull it down to the axis.
    wxGraphicsPath line = gc->CreatePath();
    line.MoveToPoint(at(0));
    for (int j = 0; j + 1 < count; ++j) {
        addSegment(line, j);
    }
    gc->SetBrush(*wxTRANSPARENT_BRUSH);
    // The segments meet with a common tangent, so a plain join looks the
    // same as a round one and costs much less to stroke.
    wxPen pen(series, 2, wxPENSTYLE_SOLID);
    pen.SetJoin(wxJOIN_BEVEL);
    gc->SetPen(pen);
    gc->StrokePath(line);
}

void wxLatencyChart::DrawDots(wxDC& dc, const std::vector<wxPoint2DDouble>& points) const {
    const int r = FromDIP(kDotRadius);
    const auto statusAt = [&](std::size_t i) { return ShownPoint(static_cast<int>(i)).status; };
    wxGraphicsContext* gc = dc.GetGraphicsContext();
    if (!gc) {
        dc.SetPen(*wxTRANSPARENT_PEN);
        for (std::size_t i = 0; i < points.size(); ++i) {
            dc.SetBrush(wxBrush(probeStatusColour(statusAt(i))));
            dc.DrawCircle(static_cast<int>(points[i].m_x), static_cast<int>(points[i].m_y), r);
        }
        return;
    }
    // One path per colour: filling sixty circles one by one costs far more
    // than filling a few paths. Answered dots go first, so where dots overlap
    // (a narrow chart) a failure's dot lies over an answered one, never under.
    const std::uint32_t answered = probeStatusColour(ProbeStatus::Available).GetRGB();
    std::map<std::pair<bool, std::uint32_t>, wxGraphicsPath> byColour;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const std::uint32_t rgb = probeStatusColour(statusAt(i)).GetRGB();
        auto [it, added] = byColour.try_emplace({rgb != answered, rgb}, wxGraphicsPath());
        if (added) {
            it->second = gc->CreatePath();
        }
        it->second.AddCircle(static_cast<int>(points[i].m_x), static_cast<int>(points[i].m_y), r);
    }
    gc->SetPen(*wxTRANSPARENT_PEN);
    for (auto& [key, path] : byColour) {
        wxColour colour;
        colour.SetRGB(key.second);
        gc->SetBrush(wxBrush(colour));
        gc->FillPath(path, wxWINDING_RULE);
    }
}

void wxLatencyChart::DrawHint(wxDC& dc) const {
    const wxString hint = GetHintText();
    if (hint.empty()) {
        return;
    }
    const wxSize extent = dc.GetTextExtent(hint);
    dc.SetTextForeground(systemColour(wxSYS_COLOUR_GRAYTEXT));
    dc.DrawText(hint, m_plot.x + m_plot.width - 1 - extent.x, m_plot.y);
}

void wxLatencyChart::DrawDragBand(wxGraphicsContext* gc) const {
    const int a = std::max(std::min(m_dragStartX, m_dragCurrentX), m_plot.x);
    const int b = std::min(std::max(m_dragStartX, m_dragCurrentX), m_plot.x + m_plot.width - 1);
    if (a >= b) {
        return;
    }
    const wxColour series = latencySeriesColour();
    gc->SetPen(wxPen(withAlpha(series, 200), 1));
    gc->SetBrush(wxBrush(withAlpha(series, 40)));
    gc->DrawRectangle(a, m_plot.y, b - a, m_plot.height);
}

// ---- input ----

void wxLatencyChart::OnSize(wxSizeEvent& event) {
    Refresh();
    event.Skip();
}

void wxLatencyChart::OnLeftDown(wxMouseEvent& event) {
    if (m_plot.Contains(event.GetPosition())) {
        m_dragging = true;
        m_dragStartX = m_dragCurrentX = event.GetX();
        if (!HasCapture()) {
            CaptureMouse();
        }
    }
    event.Skip();
}

void wxLatencyChart::OnMotion(wxMouseEvent& event) {
    if (m_dragging) {
        m_dragCurrentX = event.GetX();
        Refresh();
    }
    event.Skip();
}

void wxLatencyChart::OnLeftUp(wxMouseEvent& event) {
    if (m_dragging) {
        CancelDrag();
        const int lo = std::min(event.GetX(), m_dragStartX);
        const int hi = std::max(event.GetX(), m_dragStartX);
        if (hi - lo > kMinDragPixels) {
            const int i = IndexAtX(lo);
            const int j = IndexAtX(hi);
            if (i < j) {
                m_zoomStart = i;
                m_zoomEnd = j;
            }
        }
        Refresh();
    }
    event.Skip();
}

void wxLatencyChart::OnRightDown(wxMouseEvent& event) {
    CancelDrag();
    ResetZoom();
    Refresh();
    event.Skip();
}

void wxLatencyChart::OnDoubleClick(wxMouseEvent& event) {
    CancelDrag();
    ResetZoom();
    Refresh();
    event.Skip();
}

void wxLatencyChart::OnCaptureLost(wxMouseCaptureLostEvent&) {
    // Another window took the mouse: the drag is over, the zoom stays.
    m_dragging = false;
    Refresh();
}
