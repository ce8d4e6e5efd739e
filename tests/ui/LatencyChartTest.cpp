#include "UiTestHelpers.h"

#include "app/Translator.h"
#include "ui/controls/wxLatencyChart.h"

#include <gtest/gtest.h>
#include <wx/dcgraph.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>

#include <string>
#include <vector>

using uitest::colourDistance;
using uitest::pixelAt;

namespace {

constexpr std::int64_t kStart = 1'700'000'000;

ScanResult point(std::int64_t latency, ProbeStatus status, int index) {
    ScanResult r;
    r.hostname = "host";
    r.serviceName = "svc";
    r.latencyMs = latency;
    r.status = status;
    r.scannedAt = kStart + 60 * index;
    return r;
}

// Answered points with the latencies given; -1 becomes a timeout.
std::vector<ScanResult> series(const std::vector<std::int64_t>& latencies) {
    std::vector<ScanResult> data;
    for (std::size_t i = 0; i < latencies.size(); ++i) {
        const std::int64_t l = latencies[i];
        data.push_back(point(l, l < 0 ? ProbeStatus::Timeout : ProbeStatus::Available, static_cast<int>(i)));
    }
    return data;
}

std::vector<ScanResult> flat(int count, std::int64_t latency) {
    return series(std::vector<std::int64_t>(static_cast<std::size_t>(count), latency));
}

// A 600 x 120 chart on a white background in a shown frame.
class LatencyChartTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        Translator::instance().scanLanguages(VORNELSTEAD_SOURCE_DIR "/lang");
        Translator::instance().selectLanguage("en");
    }
    void SetUp() override {
        frame = new wxFrame(nullptr, wxID_ANY, "chart test", wxDefaultPosition, wxSize(700, 300));
        chart = new wxLatencyChart(frame, wxID_ANY, wxPoint(0, 0), wxSize(600, 120));
        chart->SetBackgroundColour(*wxWHITE);
        frame->Show();
        uitest::pumpEvents();
        chart->SetSize(600, 120);
    }
    void TearDown() override {
        if (chart->HasCapture()) {
            chart->ReleaseMouse();
        }
        frame->Destroy();
        uitest::pumpEvents();
    }

    // Paints through the chart's own code, as its paint handler does.
    wxImage render(const std::string& screenshot = {}) {
        wxBitmap bitmap(chart->GetClientSize(), 24);
        {
            wxMemoryDC memory(bitmap);
            wxGCDC dc(memory);
            chart->Render(dc);
        }
        if (!screenshot.empty()) {
            uitest::saveScreenshot(bitmap, screenshot);
        }
        return bitmap.ConvertToImage();
    }
    void setData(const std::vector<ScanResult>& data) {
        chart->SetData(data);
        render(); // lays out the plot area the mouse works in
    }
    void mouse(wxEventType type, int x) {
        wxMouseEvent e(type);
        e.SetPosition(wxPoint(x, chart->GetPlotRect().y + chart->GetPlotRect().height / 2));
        e.SetEventObject(chart);
        chart->GetEventHandler()->ProcessEvent(e);
    }
    void drag(int fromX, int toX) {
        mouse(wxEVT_LEFT_DOWN, fromX);
        mouse(wxEVT_MOTION, (fromX + toX) / 2);
        mouse(wxEVT_MOTION, toX);
        mouse(wxEVT_LEFT_UP, toX);
    }
    // x of shown point i.
    int xOf(int i) const { return chart->GetPointPosition(i, chart->GetPlotRect()).x; }

    wxFrame* frame = nullptr;
    wxLatencyChart* chart = nullptr;
};

struct AxisCase {
    const char* name;
    std::vector<std::int64_t> latencies;
    std::int64_t step;
    std::int64_t maximum;
};

TEST_F(LatencyChartTest, GridStepAndAxisMaximumFollowTheLargestShownLatency) {
    const AxisCase cases[] = {
        {"largest 7 ms", {3, 7, 5}, 2, 8},
        {"largest 30 ms: 30 / 5 is six steps, too many", {30, 12}, 10, 30},
        {"largest 120000 ms: beyond the table, a quarter", {1000, 120000}, 30000, 120000},
        {"all unanswered", {-1, -1, -1}, 1, 1},
        {"exactly five steps of 1", {5}, 1, 5},
        {"zero latency counts as 1", {0, 0}, 1, 1},
        {"largest 501 ms rounds up to a whole step", {501}, 100, 600},
    };
    for (const AxisCase& c : cases) {
        SCOPED_TRACE(c.name);
        chart->SetData(series(c.latencies));
        EXPECT_EQ(chart->GetAxis().step, c.step);
        EXPECT_EQ(chart->GetAxis().maximum, c.maximum);
    }
}

TEST_F(LatencyChartTest, AxisIsTakenOverTheZoomedRangeOnly) {
    setData(series({5, 5, 5, 5, 900, 900}));
    EXPECT_EQ(chart->GetAxis().maximum, 1000);
    drag(xOf(0), xOf(3));
    ASSERT_TRUE(chart->IsZoomed());
    EXPECT_EQ(chart->GetAxis().step, 1);
    EXPECT_EQ(chart->GetAxis().maximum, 5);
}

TEST_F(LatencyChartTest, GridlinesAndPointsSitOnTheAxisScale) {
    setData(series({0, 4, 8}));
    const wxRect plot = chart->GetPlotRect();
    EXPECT_EQ(plot, wxRect(52, 10, 600 - 52 - 10, 120 - 10 - 28));
    const int bottom = plot.y + plot.height - 1;
    EXPECT_EQ(chart->GetPointPosition(0, plot), wxPoint(plot.x, bottom));
    EXPECT_EQ(chart->GetPointPosition(1, plot), wxPoint(plot.x + plot.width / 2, bottom - plot.height / 2));
    EXPECT_EQ(chart->GetPointPosition(2, plot), wxPoint(plot.x + plot.width, bottom - plot.height));
}

TEST_F(LatencyChartTest, OnePointSitsInTheMiddleWithoutLineOrHint) {
    setData(series({20}));
    const wxRect plot = chart->GetPlotRect();
    const wxPoint p = chart->GetPointPosition(0, plot);
    EXPECT_EQ(p.x, plot.x + plot.width / 2);
    EXPECT_TRUE(chart->GetHintText().empty());
    EXPECT_FALSE(chart->IsZoomed());

    const wxImage image = render("chart-one-point");
    EXPECT_LE(colourDistance(pixelAt(image, p.x, p.y), probeStatusColour(ProbeStatus::Available)), 8);
    // No curve leaves the dot: beside it, at its height, only the background.
    for (int dx : {-30, -12, 12, 30}) {
        SCOPED_TRACE(dx);
        EXPECT_EQ(pixelAt(image, p.x + dx, p.y + 6), *wxWHITE);
    }
}

TEST_F(LatencyChartTest, DotsTakeTheirStatusColourAtTheirPositions) {
    std::vector<ScanResult> data = series({40, 10, 25, 35, 5, 30});
    data[1].status = ProbeStatus::Refused;
    data[2].latencyMs = -1;
    data[2].status = ProbeStatus::Timeout;
    data[3].status = ProbeStatus::Error;
    data[4].status = static_cast<ProbeStatus>(9); // unknown: drawn as an error
    data[4].latencyMs = -1;
    setData(data);
    const wxImage image = render("chart-statuses");
    const wxRect plot = chart->GetPlotRect();
    const wxColour expected[] = {probeStatusColour(ProbeStatus::Available),
                                 wxColour(204, 34, 34),
                                 wxColour(221, 136, 0),
                                 wxColour(170, 34, 34),
                                 wxColour(170, 34, 34),
                                 wxColour(34, 170, 68)};
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE("point " + std::to_string(i));
        wxPoint p = chart->GetPointPosition(i, plot);
        p.x = std::min(p.x, image.GetWidth() - 1); // the last point sits on the right edge
        EXPECT_LE(colourDistance(pixelAt(image, p.x, p.y), expected[i]), 8)
            << pixelAt(image, p.x, p.y).GetAsString(wxC2S_HTML_SYNTAX);
    }
    // Unanswered points sit on the bottom axis.
    EXPECT_EQ(chart->GetPointPosition(2, plot).y, plot.y + plot.height - 1);
}

TEST_F(LatencyChartTest, TimeoutBreaksTheFillIntoTwoAreas) {
    setData(series({50, 50, 50, 50, 50, -1, 50, 50, 50, 50}));
    const wxImage image = render("chart-broken-run");
    const wxRect plot = chart->GetPlotRect();
    const int bottom = plot.y + plot.height - 1;
    const auto bluish = [&](int x, int y) {
        const wxColour c = pixelAt(image, x, y);
        return c.Blue() - c.Red() >= 20;
    };
    const int lineY = chart->GetPointPosition(1, plot).y;
    // Under both runs, just below the line, the gradient is at its strongest.
    EXPECT_TRUE(bluish((xOf(1) + xOf(2)) / 2, lineY + 6)) << "first run";
    EXPECT_TRUE(bluish((xOf(7) + xOf(8)) / 2, lineY + 6)) << "second run";
    // Where the line dives to the timeout there is no area under it.
    EXPECT_EQ(pixelAt(image, xOf(4) + (xOf(5) - xOf(4)) / 4, bottom - 4), *wxWHITE);
    EXPECT_EQ(pixelAt(image, xOf(6) - (xOf(6) - xOf(5)) / 4, bottom - 4), *wxWHITE);
    // The line itself runs down through the timeout's dot on the axis.
    EXPECT_EQ(chart->GetPointPosition(5, plot).y, bottom);
    bool lineFound = false;
    for (int y = lineY; y <= bottom && !lineFound; ++y) {
        lineFound = colourDistance(pixelAt(image, (xOf(4) + xOf(5)) / 2, y), latencySeriesColour()) <= 40;
    }
    EXPECT_TRUE(lineFound) << "the line between the run and the timeout";
}

// The curve bends smoothly through the points but never leaves the plot's
// height: it would otherwise dip below 0 ms next to a timeout and rise above
// the axis maximum before a step (a misleading reading of the chart).
TEST_F(LatencyChartTest, CurveStaysBetweenZeroAndTheAxisMaximum) {
    setData(series({50, 50, 50, 50, 50, -1, 50, 50, 50, 50}));
    const wxImage image = render();
    const wxRect plot = chart->GetPlotRect();
    const int bottom = plot.y + plot.height - 1;
    const auto lineAt = [&](int x, int y) {
        return colourDistance(pixelAt(image, x, y), latencySeriesColour()) <= 60;
    };
    const int dot = 6;
    for (int x = xOf(3) + dot; x < xOf(7) - dot; ++x) {
        if (std::abs(x - xOf(4)) < dot || std::abs(x - xOf(5)) < dot || std::abs(x - xOf(6)) < dot) {
            continue;
        }
        for (int y : {plot.y - 6, plot.y - 5, plot.y - 4, bottom + 2, bottom + 3}) {
            ASSERT_FALSE(lineAt(x, y)) << "curve outside the plot at " << x << "," << y;
        }
    }
}

// Time labels are at least 60 pixels apart, also when a zoom spreads the
// points (16 points over 538 pixels are 36 apart: every second one is labelled).
TEST_F(LatencyChartTest, TimeLabelsDoNotCrowd) {
    setData(flat(60, 10));
    EXPECT_EQ(chart->GetTimeLabelStep(), 7);
    EXPECT_GE(xOf(7) - xOf(0), 60);
    drag(xOf(20), xOf(35));
    ASSERT_EQ(chart->GetShownCount(), 16);
    render();
    EXPECT_EQ(chart->GetTimeLabelStep(), 2);
    EXPECT_GE(xOf(2) - xOf(0), 60);
    setData(flat(3, 10));
    EXPECT_EQ(chart->GetTimeLabelStep(), 1);
}

TEST_F(LatencyChartTest, AllUnansweredDrawsNoLineOrFill) {
    setData(series({-1, -1, -1, -1}));
    const wxImage image = render("chart-all-timeouts");
    const wxRect plot = chart->GetPlotRect();
    // Midway between two dots, above the axis: nothing but the background.
    const int x = (xOf(1) + xOf(2)) / 2;
    for (int y = plot.y + 20; y < plot.y + plot.height - 6; y += 7) {
        const wxColour c = pixelAt(image, x, y);
        EXPECT_FALSE(c.Blue() - c.Red() >= 20) << "y " << y;
    }
}

TEST_F(LatencyChartTest, ShortDragDoesNotZoom) {
    setData(flat(60, 10));
    const int x = xOf(20);
    drag(x, x + 4);
    EXPECT_FALSE(chart->IsDragging());
    EXPECT_EQ(chart->GetZoomStart(), 0);
    EXPECT_EQ(chart->GetZoomEnd(), -1);
    EXPECT_FALSE(chart->HasCapture());
}

TEST_F(LatencyChartTest, DragAcrossTheWholePlotIsNotAZoom) {
    setData(flat(60, 10));
    const wxRect plot = chart->GetPlotRect();
    drag(plot.x, plot.x + plot.width - 1);
    EXPECT_EQ(chart->GetZoomStart(), 0);
    EXPECT_EQ(chart->GetZoomEnd(), 59);
    EXPECT_FALSE(chart->IsZoomed());
    EXPECT_EQ(chart->GetHintText(), "Drag to zoom");
}

TEST_F(LatencyChartTest, DragBeginsOnlyInsideThePlot) {
    setData(flat(60, 10));
    mouse(wxEVT_LEFT_DOWN, chart->GetPlotRect().x - 5);
    EXPECT_FALSE(chart->IsDragging());
    mouse(wxEVT_LEFT_UP, xOf(40));
    EXPECT_FALSE(chart->IsZoomed());
}

TEST_F(LatencyChartTest, ZoomNestsAndRightClickRestores) {
    setData(flat(60, 10));
    drag(xOf(10), xOf(40));
    EXPECT_EQ(chart->GetZoomStart(), 10);
    EXPECT_EQ(chart->GetZoomEnd(), 40);
    EXPECT_EQ(chart->GetShownCount(), 31);
    EXPECT_EQ(chart->GetHintText(), "31 of 60 points (double-click to reset)");

    render();              // the plot now spreads 31 points; a second drag works within them
    drag(xOf(5), xOf(10)); // shown points 5..10 are data points 15..20
    EXPECT_EQ(chart->GetZoomStart(), 15);
    EXPECT_EQ(chart->GetZoomEnd(), 20);
    EXPECT_EQ(chart->GetHintText(), "6 of 60 points (double-click to reset)");
    render("chart-zoomed");

    mouse(wxEVT_RIGHT_DOWN, xOf(2));
    EXPECT_FALSE(chart->IsZoomed());
    EXPECT_EQ(chart->GetZoomStart(), 0);
    EXPECT_EQ(chart->GetZoomEnd(), -1);
    EXPECT_EQ(chart->GetShownCount(), 60);
}

TEST_F(LatencyChartTest, DoubleClickAndNewDataResetTheZoom) {
    setData(flat(60, 10));
    drag(xOf(10), xOf(20));
    ASSERT_TRUE(chart->IsZoomed());
    mouse(wxEVT_LEFT_DCLICK, xOf(3));
    EXPECT_FALSE(chart->IsZoomed());

    drag(xOf(10), xOf(20));
    ASSERT_TRUE(chart->IsZoomed());
    chart->SetData(flat(30, 5));
    EXPECT_FALSE(chart->IsZoomed());
    EXPECT_EQ(chart->GetShownCount(), 30);
}

TEST_F(LatencyChartTest, RightClickDuringADragCancelsIt) {
    setData(flat(60, 10));
    mouse(wxEVT_LEFT_DOWN, xOf(10));
    mouse(wxEVT_MOTION, xOf(30));
    EXPECT_TRUE(chart->IsDragging());
    const wxImage image = render("chart-drag-band");
    const wxColour band = pixelAt(image, xOf(20), chart->GetPlotRect().y + 3);
    EXPECT_GE(band.Blue() - band.Red(), 10) << "the drag band is drawn";
    mouse(wxEVT_RIGHT_DOWN, xOf(30));
    EXPECT_FALSE(chart->IsDragging());
    EXPECT_FALSE(chart->HasCapture());
    mouse(wxEVT_LEFT_UP, xOf(30));
    EXPECT_FALSE(chart->IsZoomed());
}

TEST_F(LatencyChartTest, IndexAtXRoundsToTheNearestPointAndClamps) {
    setData(flat(5, 10)); // 4 gaps across the plot
    const wxRect plot = chart->GetPlotRect();
    const double gap = plot.width / 4.0;
    struct Case {
        const char* name;
        int x;
        int index;
    } const cases[] = {
        {"left of the plot", plot.x - 40, 0},
        {"on the first point", plot.x, 0},
        {"just before half a gap", plot.x + static_cast<int>(gap / 2) - 1, 0},
        {"past half a gap", plot.x + static_cast<int>(gap / 2) + 1, 1},
        {"on the middle point", plot.x + plot.width / 2, 2},
        {"right of the plot", plot.x + plot.width + 40, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(chart->IndexAtX(c.x), c.index);
    }
}

TEST_F(LatencyChartTest, NoDataAndTinyChart) {
    EXPECT_EQ(chart->IndexAtX(100), 0);
    EXPECT_TRUE(chart->GetHintText().empty());
    const wxImage empty = render("chart-no-data");
    // The no-data text is drawn somewhere around the centre.
    bool text = false;
    for (int x = 200; x < 400 && !text; ++x) {
        text = pixelAt(empty, x, 60) != *wxWHITE;
    }
    EXPECT_TRUE(text);

    chart->SetSize(60, 40); // leaves a plot below 10 x 10
    chart->SetData(flat(10, 10));
    const wxImage tiny = render();
    for (int y = 0; y < tiny.GetHeight(); ++y) {
        for (int x = 0; x < tiny.GetWidth(); ++x) {
            ASSERT_EQ(pixelAt(tiny, x, y), *wxWHITE) << x << "," << y;
        }
    }
}

TEST_F(LatencyChartTest, TooltipIsTranslated) {
    ASSERT_NE(chart->GetToolTip(), nullptr);
    EXPECT_EQ(chart->GetToolTipText(), tr("chart.tooltip"));
    EXPECT_NE(chart->GetToolTipText(), "chart.tooltip");
}

} // namespace
