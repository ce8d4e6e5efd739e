#include "ui/controls/wxLatencyChart.h"

#include "app/LatencyText.h"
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
#include <ctime>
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
// Room between two time labels (DIP).
constexpr int kTimeLabelGap = 12;
// A failure's mark in the strip under the time axis: its width, its distance
// from the axis and its height (DIP).
constexpr int kMarkWidth = 4;
constexpr int kMarkGap = 2;
constexpr int kMarkHeight = 6;
// A pause longer than this many usual intervals between two probes breaks the curve.
constexpr std::int64_t kGapIntervals = 3;
// Steps of the time axis: seconds, minutes, hours, days.
constexpr std::array<std::int64_t, 19> kTimeSteps{10,    15,     30,     60,     120,    300,   600,
                                                  900,   1800,   3600,   7200,   10800,  21600, 43200,
                                                  86400, 172800, 345600, 604800, 1209600};
constexpr std::int64_t kDay = 86400;
// A drag must cover more than this many pixels to zoom.
constexpr int kMinDragPixels = 4;
constexpr int kMinPlotSize = 10;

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

wxColour degradedPointColour() {
    return wxColour(170, 60, 200);
}

wxColour chartPointColour(const ScanResult& result) {
    if (result.status == ProbeStatus::Available && result.degradation != Degradation::None) {
        return degradedPointColour();
    }
    return probeStatusColour(result.status);
}

wxString latencyAxisLabel(std::int64_t valueUs, std::int64_t stepUs) {
    // As many decimals as the step needs, in the language's number format.
    if (valueUs == 0) {
        return "0";
    }
    const int decimals = stepUs < 100 ? 2 : (stepUs < 1000 ? 1 : 0);
    wxString text = wxString::Format("%lld", static_cast<long long>(valueUs / 1000));
    if (decimals > 0) {
        const long long fraction = (valueUs % 1000) / (decimals == 2 ? 10 : 100);
        text << wxString::FromUTF8(localDecimalSeparator())
             << wxString::Format(decimals == 2 ? "%02lld" : "%lld", fraction);
    }
    return text;
}

wxColour latencySeriesColour() {
    return wxColour(68, 136, 204);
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

namespace {

bool sameResults(const std::vector<ScanResult>& a, const std::vector<ScanResult>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const ScanResult& x, const ScanResult& y) {
        return x.scannedAt == y.scannedAt && x.status == y.status && x.latencyUs == y.latencyUs &&
               x.degradation == y.degradation;
    });
}

} // namespace

void wxLatencyChart::UpdateData(const std::vector<ScanResult>& data) {
    if (sameResults(data, m_data)) {
        return;
    }
    if (!IsZoomed() || m_dragging) {
        SetData(data);
        return;
    }
    // The zoom keeps its times: the first point at or after the first shown
    // time, the last at or before the last shown one.
    const std::int64_t from = ShownPoint(0).scannedAt;
    const std::int64_t to = ShownPoint(GetShownCount() - 1).scannedAt;
    m_data = data;
    const auto byTime = [](const ScanResult& r, std::int64_t t) { return r.scannedAt < t; };
    const auto first = std::lower_bound(m_data.begin(), m_data.end(), from, byTime);
    const auto end = std::upper_bound(m_data.begin(), m_data.end(), to,
                                      [](std::int64_t t, const ScanResult& r) { return t < r.scannedAt; });
    const auto start = static_cast<int>(first - m_data.begin());
    const int last = static_cast<int>(end - m_data.begin()) - 1;
    if (last - start < 1) {
        ResetZoom();
    } else {
        m_zoomStart = start;
        m_zoomEnd = last;
    }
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
    // Above the plot a strip for the hint, so it never covers the curve.
    int labelWidth = 0;
    int labelHeight = 0;
    const wxFont font = LabelFont();
    GetTextExtent("0", &labelWidth, &labelHeight, nullptr, nullptr, &font);
    const int top = std::max(FromDIP(kMarginTop), labelHeight + FromDIP(kLabelGap));
    return wxRect(left, top, client.x - left - FromDIP(kMarginRight),
                  client.y - top - FromDIP(kMarginBottom));
}

LatencyAxis wxLatencyChart::GetAxis() const {
    std::int64_t m = 1;
    const int last = GetLastShown();
    for (int i = GetFirstShown(); i <= last; ++i) {
        m = std::max(m, m_data[static_cast<std::size_t>(i)].latencyUs);
    }
    return ChartScale::latencyAxis(m);
}

wxPoint wxLatencyChart::GetPointPosition(int i, const wxRect& plot) const {
    const int count = GetShownCount();
    const std::int64_t first = ShownPoint(0).scannedAt;
    const std::int64_t span = ShownPoint(count - 1).scannedAt - first;
    int x = plot.x + plot.width / 2;
    if (count > 1 && span > 0) {
        // Along the time axis: a pause between probes is a gap in the chart.
        x = plot.x +
            static_cast<int>(static_cast<double>(ShownPoint(i).scannedAt - first) / span * plot.width);
    } else if (count > 1) {
        x = plot.x + static_cast<int>(static_cast<double>(i) / (count - 1) * plot.width);
    }
    const std::int64_t latency = ShownPoint(i).latencyUs;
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
    const double share = std::clamp(static_cast<double>(x - m_plot.x) / m_plot.width, 0.0, 1.0);
    const std::int64_t from = m_data[static_cast<std::size_t>(first)].scannedAt;
    const std::int64_t to = m_data[static_cast<std::size_t>(last)].scannedAt;
    if (to <= from) {
        return first + static_cast<int>(std::lround((last - first) * share));
    }
    // The point nearest in time to the time under x.
    const double t = static_cast<double>(from) + share * static_cast<double>(to - from);
    int best = first;
    for (int i = first + 1; i <= last; ++i) {
        const auto at = static_cast<double>(m_data[static_cast<std::size_t>(i)].scannedAt);
        const auto bestAt = static_cast<double>(m_data[static_cast<std::size_t>(best)].scannedAt);
        if (std::abs(at - t) < std::abs(bestAt - t)) {
            best = i;
        }
    }
    return best;
}

std::int64_t wxLatencyChart::GapSeconds() const {
    const int count = GetShownCount();
    std::vector<std::int64_t> intervals;
    for (int i = 0; i + 1 < count; ++i) {
        intervals.push_back(ShownPoint(i + 1).scannedAt - ShownPoint(i).scannedAt);
    }
    if (intervals.empty()) {
        return 0;
    }
    // The median is the usual interval, whatever a few long pauses are.
    std::nth_element(intervals.begin(), intervals.begin() + intervals.size() / 2, intervals.end());
    return std::max<std::int64_t>(intervals[intervals.size() / 2], 1) * kGapIntervals;
}

bool wxLatencyChart::IsBreakAfter(int i) const {
    if (i < 0 || i + 1 >= GetShownCount()) {
        return true;
    }
    return BreaksBetween(ShownPoint(i), ShownPoint(i + 1), GapSeconds());
}

bool wxLatencyChart::BreaksBetween(const ScanResult& a, const ScanResult& b, std::int64_t gap) {
    return a.latencyUs < 0 || b.latencyUs < 0 || b.scannedAt - a.scannedAt > gap;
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
    dc.SetFont(LabelFont());

    const LatencyAxis axis = GetAxis();
    const int count = GetShownCount();
    std::vector<wxPoint2DDouble> points;
    points.reserve(static_cast<std::size_t>(count));
    bool answered = false;
    for (int i = 0; i < count; ++i) {
        const wxPoint p = GetPointPosition(i, plot);
        points.emplace_back(p.x, p.y);
        answered = answered || ShownPoint(i).latencyUs >= 0;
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
    DrawTimeLabels(dc);
    if (answered && gc) {
        DrawCurve(gc, points);
    }
    DrawFailureMarks(dc, points);
    DrawDots(dc, points);
    DrawHint(dc);
    if (m_dragging && gc) {
        DrawDragBand(gc);
    }
}

wxFont wxLatencyChart::LabelFont() const {
    wxFont font = GetFont();
    font.SetPointSize(std::max(font.GetPointSize() - 1, 7));
    return font;
}

void wxLatencyChart::DrawGrid(wxDC& dc, const LatencyAxis& axis) const {
    const wxRect& plot = m_plot;
    const int gap = FromDIP(kLabelGap);
    dc.SetPen(wxPen(systemColour(wxSYS_COLOUR_BTNSHADOW), 1, wxPENSTYLE_DOT));
    for (std::int64_t v = 0; v <= axis.maximum; v += axis.step) {
        const int y = valueY(plot, v, axis.maximum);
        dc.DrawLine(plot.x, y, plot.x + plot.width - 1, y);
        const wxString label = latencyAxisLabel(v, axis.step);
        const wxSize extent = dc.GetTextExtent(label);
        dc.DrawText(label, plot.x - gap - extent.x, y - extent.y / 2);
    }
}

namespace {

// "DD.MM." and the like: the translated pattern of a day on the time axis.
wxString dayLabel(std::int64_t t) {
    const wxDateTime when(static_cast<time_t>(t));
    wxString label = tr("chart.date_pattern");
    label.Replace("DD", when.Format("%d"));
    label.Replace("MM", when.Format("%m"));
    return label;
}

wxString timeLabel(std::int64_t t, std::int64_t step, bool severalDays) {
    const wxDateTime when(static_cast<time_t>(t));
    if (step >= kDay) {
        return dayLabel(t);
    }
    if (step < 60) {
        return when.Format("%H:%M:%S");
    }
    // Over more than a day a clock time alone would repeat.
    return severalDays ? dayLabel(t) + " " + when.Format("%H:%M") : when.Format("%H:%M");
}

} // namespace

std::vector<TimeTick> wxLatencyChart::GetTimeTicks() const {
    std::vector<TimeTick> ticks;
    if (m_data.empty() || m_plot.width <= 0) {
        return ticks;
    }
    const wxFont font = LabelFont();
    const auto widthOf = [&](const wxString& text) {
        int width = 0;
        int height = 0;
        GetTextExtent(text, &width, &height, nullptr, nullptr, &font);
        return width;
    };
    const int clientWidth = GetClientSize().x;
    const auto add = [&](std::int64_t t, int x, const wxString& label) {
        // Whole or not at all: a cut label is worse than none.
        const int width = widthOf(label);
        if (x - width / 2 >= 0 && x - width / 2 + width <= clientWidth) {
            ticks.push_back({t, x, label});
        }
    };
    const int count = GetShownCount();
    const std::int64_t first = ShownPoint(0).scannedAt;
    const std::int64_t last = ShownPoint(count - 1).scannedAt;
    if (last <= first) {
        add(first, GetPointPosition(0, m_plot).x, wxDateTime(static_cast<time_t>(first)).Format("%H:%M"));
        return ticks;
    }
    const double pixelsPerSecond = static_cast<double>(m_plot.width) / static_cast<double>(last - first);
    const bool severalDays = last - first >= kDay;
    std::int64_t step = kTimeSteps.back();
    for (std::int64_t candidate : kTimeSteps) {
        // The widest label of the step's form: two-digit fields, a wide day.
        const wxString sample = timeLabel(first, candidate, severalDays);
        if (static_cast<double>(candidate) * pixelsPerSecond >= widthOf(sample) + FromDIP(kTimeLabelGap)) {
            step = candidate;
            break;
        }
    }
    for (std::int64_t t : ChartScale::roundTimes(first, last, step)) {
        const int x = m_plot.x + static_cast<int>(static_cast<double>(t - first) * pixelsPerSecond);
        add(t, x, timeLabel(t, step, severalDays));
    }
    return ticks;
}

void wxLatencyChart::DrawTimeLabels(wxDC& dc) const {
    // Under the strip of the failure marks.
    const int strip = FromDIP(kMarkGap) + FromDIP(kMarkHeight);
    const int top = bottomY(m_plot) + strip + FromDIP(kMarkGap);
    const wxPen tickPen(systemColour(wxSYS_COLOUR_BTNSHADOW), 1, wxPENSTYLE_SOLID);
    for (const TimeTick& tick : GetTimeTicks()) {
        const wxSize extent = dc.GetTextExtent(tick.label);
        dc.SetPen(tickPen);
        dc.DrawLine(tick.x, bottomY(m_plot), tick.x, bottomY(m_plot) + strip);
        dc.DrawText(tick.label, tick.x - extent.x / 2, top);
    }
}

void wxLatencyChart::DrawFailureMarks(wxDC& dc, const std::vector<wxPoint2DDouble>& points) const {
    // A probe without an answer has no height: it is a mark just under the
    // time axis, with a faint line up through the plot, never a point at 0 ms.
    const int width = FromDIP(kMarkWidth);
    const int top = bottomY(m_plot) + FromDIP(kMarkGap);
    const int height = FromDIP(kMarkHeight);
    wxGraphicsContext* gc = dc.GetGraphicsContext();
    dc.SetPen(*wxTRANSPARENT_PEN);
    for (std::size_t i = 0; i < points.size(); ++i) {
        const ScanResult& r = ShownPoint(static_cast<int>(i));
        if (r.latencyUs >= 0) {
            continue;
        }
        const wxColour colour = probeStatusColour(r.status);
        const int x = static_cast<int>(points[i].m_x);
        if (gc) {
            gc->SetPen(*wxTRANSPARENT_PEN);
            gc->SetBrush(wxBrush(withAlpha(colour, 40)));
            gc->DrawRectangle(x - width / 2.0, m_plot.y, width, m_plot.height);
        }
        dc.SetBrush(wxBrush(colour));
        dc.DrawRectangle(x - width / 2, top, width, height);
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
    const double bottom = bottomY(m_plot);
    const wxColour series = latencySeriesColour();
    const std::int64_t gap = GapSeconds();
    wxPen pen(series, 2, wxPENSTYLE_SOLID);
    // The segments meet with a common tangent, so a plain join looks the
    // same as a round one and costs much less to stroke.
    pen.SetJoin(wxJOIN_BEVEL);

    // One run per stretch of answers without a failure or a gap between:
    // a monotone curve through it, filled down to the axis.
    const auto drawRun = [&](int first, int last) {
        if (last - first < 1) {
            return;
        }
        const std::vector<wxPoint2DDouble> run(points.begin() + first, points.begin() + last + 1);
        std::vector<CurvePoint> curve;
        curve.reserve(run.size());
        for (const wxPoint2DDouble& p : run) {
            curve.push_back({p.m_x, p.m_y});
        }
        std::vector<wxPoint2DDouble> controls;
        for (const CurvePoint& c : ChartScale::monotoneControlPoints(curve)) {
            controls.emplace_back(c.x, c.y);
        }
        wxGraphicsPath line = gc->CreatePath();
        line.MoveToPoint(run.front());
        double top = run.front().m_y;
        for (std::size_t j = 0; j + 1 < run.size(); ++j) {
            line.AddCurveToPoint(controls[2 * j], controls[2 * j + 1], run[j + 1]);
            top = std::min(top, run[j + 1].m_y);
        }
        wxGraphicsPath area = line;
        area.AddLineToPoint(run.back().m_x, bottom);
        area.AddLineToPoint(run.front().m_x, bottom);
        area.CloseSubpath();
        gc->SetPen(*wxTRANSPARENT_PEN);
        gc->SetBrush(
            gc->CreateLinearGradientBrush(0, top, 0, bottom, withAlpha(series, 80), withAlpha(series, 0)));
        gc->FillPath(area, wxODDEVEN_RULE);
        gc->SetBrush(*wxTRANSPARENT_BRUSH);
        gc->SetPen(pen);
        gc->StrokePath(line);
    };
    const auto breakAfter = [&](int i) { return BreaksBetween(ShownPoint(i), ShownPoint(i + 1), gap); };
    int runStart = 0;
    for (int i = 0; i < count; ++i) {
        if (i + 1 == count || breakAfter(i)) {
            if (ShownPoint(runStart).latencyUs >= 0) {
                drawRun(runStart, i);
            }
            runStart = i + 1;
        }
    }
}

void wxLatencyChart::DrawDots(wxDC& dc, const std::vector<wxPoint2DDouble>& points) const {
    const int r = FromDIP(kDotRadius);
    const auto colourAt = [&](std::size_t i) { return chartPointColour(ShownPoint(static_cast<int>(i))); };
    wxGraphicsContext* gc = dc.GetGraphicsContext();
    if (!gc) {
        dc.SetPen(*wxTRANSPARENT_PEN);
        for (std::size_t i = 0; i < points.size(); ++i) {
            if (ShownPoint(static_cast<int>(i)).latencyUs < 0) {
                continue;
            }
            dc.SetBrush(wxBrush(colourAt(i)));
            dc.DrawCircle(static_cast<int>(points[i].m_x), static_cast<int>(points[i].m_y), r);
        }
        return;
    }
    // One path per colour: filling sixty circles one by one costs far more
    // than filling a few paths. Available dots go first, so where dots
    // overlap (a narrow chart) a refused or failed answer lies over them, never under.
    const std::uint32_t answered = probeStatusColour(ProbeStatus::Available).GetRGB();
    std::map<std::pair<bool, std::uint32_t>, wxGraphicsPath> byColour;
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (ShownPoint(static_cast<int>(i)).latencyUs < 0) {
            continue; // a mark on the axis instead
        }
        const std::uint32_t rgb = colourAt(i).GetRGB();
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
    // In the strip above the plot, and only whole: the tool tip says the same.
    const wxSize extent = dc.GetTextExtent(hint);
    if (extent.x > m_plot.width) {
        return;
    }
    dc.SetTextForeground(systemColour(wxSYS_COLOUR_GRAYTEXT));
    dc.DrawText(hint, m_plot.x + m_plot.width - 1 - extent.x,
                std::max(0, m_plot.y - extent.y - FromDIP(kLabelGap) / 2));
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
