/*
 * Drives the latency chart in a real, shown frame and checks its axis, point placement, colours,
 * breaks in the curve, time labels and zoom. Small helpers build vectors of ScanResult, the
 * fixture hands them to the chart and paints it into a bitmap, and the tests compare pixels or ask
 * the chart for its state. Data has to be set and painted before positions are read or the mouse
 * is used, because painting lays out the plot area. Mouse input consists of events made here and
 * handed straight to the chart, so its reaction can be checked on the next line. Point indexes
 * given to the fixture count the shown points, so they mean other data points after a zoom.
 */
#include "UiTestHelpers.h"

#include "app/Translator.h"
#include "ui/controls/wxLatencyChart.h"

#include <gtest/gtest.h>
#include <wx/dcgraph.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>

#include <ctime>
#include <string>
#include <vector>

using uitest::colourDistance;
using uitest::pixelAt;

namespace {

// 20 seconds past a full minute (1'700'000'000 mod 60 is 20), so points a minute apart never lie
// on a round minute.
constexpr std::int64_t kStart = 1'700'000'000;

// `latency` in whole milliseconds (-1: none).
ScanResult point(std::int64_t latency, ProbeStatus status, int index) {
    ScanResult r;
    r.hostname = "host";
    r.serviceName = "svc";
    // The chart works in microseconds: 20 ms is stored as 20000. Any negative input becomes
    // exactly -1, the value for no answer.
    r.latencyUs = latency < 0 ? -1 : latency * 1000;
    r.status = status;
    // One point a minute: index 3 lies 180 s after kStart. Times rise with the index, and the
    // chart places its points by them.
    r.scannedAt = kStart + std::int64_t{60} * index;
    return r;
}

// Answered points with the latencies given in milliseconds; -1 becomes a timeout.
std::vector<ScanResult> series(const std::vector<std::int64_t>& latencies) {
    std::vector<ScanResult> data;
    for (std::size_t i = 0; i < latencies.size(); ++i) {
        const std::int64_t l = latencies[i];
        // The place in the vector becomes the point's index, so a timeout still takes up its
        // minute: {5, -1, 5} puts the second answer 120 s after the first.
        data.push_back(point(l, l < 0 ? ProbeStatus::Timeout : ProbeStatus::Available, static_cast<int>(i)));
    }
    return data;
}

// The label a tick should carry, worked out independently: the clock time,
// with seconds for ticks less than a minute apart, the day (MM/DD) for ticks
// a day apart or spans of more than a day.
wxString timeTickLabel(std::int64_t t, std::int64_t step, std::int64_t span) {
    const auto time = static_cast<std::time_t>(t);
    std::tm local{};
    // Local time, so the expected text follows the time zone of the machine that runs the test.
    localtime_r(&time, &local);
    char text[32];
    // The step is judged before the span: ticks a day apart show only the day, even though the
    // span is then longer than a day too. Ticks six hours apart (21600 s) over a week fall through
    // to the third case and show day and time.
    if (step >= 86400) {
        std::strftime(text, sizeof text, "%m/%d", &local);
    } else if (step < 60) {
        std::strftime(text, sizeof text, "%H:%M:%S", &local);
    } else if (span >= 86400) {
        std::strftime(text, sizeof text, "%m/%d %H:%M", &local);
    } else {
        std::strftime(text, sizeof text, "%H:%M", &local);
    }
    return text;
}

// Equal answered latencies, for tests in which only the number of points and their times matter.
// flat(60, 10) gives 60 points of 10 ms over 59 minutes. The count must not be negative, as it is
// cast to an unsigned size.
std::vector<ScanResult> flat(int count, std::int64_t latency) {
    return series(std::vector<std::int64_t>(static_cast<std::size_t>(count), latency));
}

// A 600 x 120 chart on a white background in a shown frame.
class LatencyChartTest : public ::testing::Test {
protected:
    // Runs once, before the first test of the suite. The hint and tooltip texts are compared in
    // English, and the selected language belongs to the one Translator instance, so it stays
    // selected for whatever runs later in the process.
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
        // A wxFrame stretches its only child over its client area when it is sized, so the size is
        // set again once the pending events are handled. The exact margins and pixel positions
        // checked below rest on 600 x 120.
        chart->SetSize(600, 120);
    }
    void TearDown() override {
        // A test that stops at a failed ASSERT in the middle of a drag leaves the mouse captured,
        // and a window must give up the capture before it is destroyed.
        if (chart->HasCapture()) {
            chart->ReleaseMouse();
        }
        // Destroy() on a frame only schedules the deletion, which happens while events are
        // processed. The chart is a child of the frame and goes with it.
        frame->Destroy();
        uitest::pumpEvents();
    }

    // Paints through the chart's own code, as its paint handler does.
    wxImage render(const std::string& screenshot = {}) {
        wxBitmap bitmap(chart->GetClientSize(), 24);
        {
            // Both contexts must be gone before the bitmap is read: the memory context keeps the
            // bitmap selected, and the graphics context may still hold drawing until it is
            // destroyed. They end in reverse order, the graphics context first.
            wxMemoryDC memory(bitmap);
            wxGCDC dc(memory);
            chart->Render(dc);
        }
        // Tests that only need a layout pass no name and leave no picture behind.
        if (!screenshot.empty()) {
            uitest::saveScreenshot(bitmap, screenshot);
        }
        return bitmap.ConvertToImage();
    }
    // Used wherever positions, ticks or the mouse follow. Tests that read only the axis or the
    // zoom state may call chart->SetData directly.
    void setData(const std::vector<ScanResult>& data) {
        chart->SetData(data);
        render(); // lays out the plot area the mouse works in
    }
    // The height is always the middle of the plot, so x alone decides whether a press falls inside
    // it. ProcessEvent runs the handlers before it returns.
    void mouse(wxEventType type, int x) {
        wxMouseEvent e(type);
        e.SetPosition(wxPoint(x, chart->GetPlotRect().y + chart->GetPlotRect().height / 2));
        e.SetEventObject(chart);
        chart->GetEventHandler()->ProcessEvent(e);
    }
    // A whole gesture: press, one move halfway, one move to the end, and release there. Tests that
    // need the state in the middle of a drag send the single events themselves.
    void drag(int fromX, int toX) {
        mouse(wxEVT_LEFT_DOWN, fromX);
        mouse(wxEVT_MOTION, (fromX + toX) / 2);
        mouse(wxEVT_MOTION, toX);
        mouse(wxEVT_LEFT_UP, toX);
    }
    // x of shown point i.
    int xOf(int i) const { return chart->GetPointPosition(i, chart->GetPlotRect()).x; }

    // The frame belongs to wxWidgets and the chart to the frame: neither is deleted through these
    // pointers, and neither may be used after TearDown.
    wxFrame* frame = nullptr;
    wxLatencyChart* chart = nullptr;
};

// Latencies, step and maximum in microseconds.
struct AxisCase {
    const char* name;
    // Given in raw microseconds, with -1 for a point without an answer.
    std::vector<std::int64_t> latencies;
    std::int64_t step;
    std::int64_t maximum;
    std::vector<const char*> labels; // the first labels, in English
};

// Each case gives the largest latency, the step expected for it and the maximum, which is a whole
// number of steps. For 7000 us a step of 2000 makes three and a half steps, so the maximum rounds
// up to four, 8000.
TEST_F(LatencyChartTest, GridStepAndAxisMaximumFollowTheLargestShownLatency) {
    const AxisCase cases[] = {
        {"largest 7 ms", {3000, 7000, 5000}, 2000, 8000, {"0", "2", "4"}},
        {"largest 30 ms: 30 / 5 is six steps, too many", {30000, 12000}, 10000, 30000, {"0", "10"}},
        {"largest 120 s: beyond the table, a quarter",
         {1'000'000, 120'000'000},
         30'000'000,
         120'000'000,
         {"0", "30000"}},
        {"all unanswered", {-1, -1, -1}, 10, 10, {"0", "0.01"}},
        {"exactly five steps of 1 ms", {5000}, 1000, 5000, {"0", "1", "2"}},
        {"zero latency counts as a hundredth", {0, 0}, 10, 10, {"0", "0.01"}},
        {"largest 501 ms rounds up to a whole step", {501'000}, 100'000, 600'000, {"0", "100"}},
        {"a loopback echo of 0.04 ms", {40, 61, 25}, 20, 80, {"0", "0.02", "0.04"}},
        {"under a millisecond in tenths", {700, 300}, 200, 800, {"0", "0.2", "0.4"}},
        {"a few milliseconds in halves", {2300}, 500, 2500, {"0", "0.5", "1.0"}},
    };
    for (const AxisCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<ScanResult> data;
        for (std::size_t i = 0; i < c.latencies.size(); ++i) {
            // point() takes whole milliseconds and cannot express 40 us, so it supplies only the
            // time and the names here. Latency and status are filled in afterwards.
            data.push_back(point(-1, ProbeStatus::Timeout, static_cast<int>(i)));
            data.back().latencyUs = c.latencies[i];
            // Zero is an answer; only a negative latency means there was none.
            data.back().status = c.latencies[i] < 0 ? ProbeStatus::Timeout : ProbeStatus::Available;
        }
        chart->SetData(data);
        const LatencyAxis axis = chart->GetAxis();
        EXPECT_EQ(axis.step, c.step);
        EXPECT_EQ(axis.maximum, c.maximum);
        for (std::size_t i = 0; i < c.labels.size(); ++i) {
            // The number of decimals follows the step, not the value: 1000 us reads "1.0" with a
            // step of 500 us but "1" with a step of 1000 us. Only the labels listed in the case
            // are compared.
            EXPECT_EQ(latencyAxisLabel(axis.step * static_cast<std::int64_t>(i), axis.step), c.labels[i]);
        }
    }
}

TEST_F(LatencyChartTest, AxisIsTakenOverTheZoomedRangeOnly) {
    // The two slow points set the scale at first: 900 ms needs an axis up to 1 s.
    setData(series({5, 5, 5, 5, 900, 900}));
    EXPECT_EQ(chart->GetAxis().maximum, 1'000'000);
    // Points 0 to 3 are all 5 ms and the drag ends on the last of them, so the 900 ms points at 4
    // and 5 drop out and five steps of 1 ms suffice.
    drag(xOf(0), xOf(3));
    ASSERT_TRUE(chart->IsZoomed());
    EXPECT_EQ(chart->GetAxis().step, 1000);
    EXPECT_EQ(chart->GetAxis().maximum, 5000);
}

TEST_F(LatencyChartTest, GridlinesAndPointsSitOnTheAxisScale) {
    // 8 ms gives an axis of exactly 8 ms, so the three points belong at the bottom, at half height
    // and at the top. Their times are evenly spaced as well, which puts the second in the middle.
    setData(series({0, 4, 8}));
    const wxRect plot = chart->GetPlotRect();
    // Room for the value labels on the left, the hint above, the failure
    // marks and time labels below.
    EXPECT_EQ(plot.x, 52);
    // GetRight() is the last column inside the rectangle: 589, which makes the plot 538 pixels
    // wide from x = 52.
    EXPECT_EQ(plot.GetRight(), 600 - 10 - 1);
    EXPECT_GE(plot.y, 10);
    EXPECT_LE(plot.y, 30);
    EXPECT_EQ(plot.GetBottom(), 120 - 28 - 1);
    const int bottom = plot.y + plot.height - 1;
    EXPECT_EQ(chart->GetPointPosition(0, plot), wxPoint(plot.x, bottom));
    EXPECT_EQ(chart->GetPointPosition(1, plot), wxPoint(plot.x + plot.width / 2, bottom - plot.height / 2));
    // The end of the scale lies one pixel past the last inner column: x is 52 + 538 = 590, while
    // GetRight() is 589.
    EXPECT_EQ(chart->GetPointPosition(2, plot), wxPoint(plot.x + plot.width, bottom - plot.height));
}

TEST_F(LatencyChartTest, OnePointSitsInTheMiddleWithoutLineOrHint) {
    setData(series({20}));
    const wxRect plot = chart->GetPlotRect();
    const wxPoint p = chart->GetPointPosition(0, plot);
    // A single point has no time span to be scaled by, so the middle is its fixed place.
    EXPECT_EQ(p.x, plot.x + plot.width / 2);
    EXPECT_TRUE(chart->GetHintText().empty());
    EXPECT_FALSE(chart->IsZoomed());

    const wxImage image = render("chart-one-point");
    EXPECT_LE(colourDistance(pixelAt(image, p.x, p.y), probeStatusColour(ProbeStatus::Available)), 8);
    // No curve leaves the dot: beside it, at its height, only the background.
    for (int dx : {-30, -12, 12, 30}) {
        SCOPED_TRACE(dx);
        // Six pixels below the dot's centre is where the fill under a run shows up, so white here
        // also rules out an area around a lone point.
        EXPECT_EQ(pixelAt(image, p.x + dx, p.y + 6), *wxWHITE);
    }
}

TEST_F(LatencyChartTest, DotsTakeTheirStatusColourAtTheirPositions) {
    std::vector<ScanResult> data = series({40, 10, 25, 35, 5, 30});
    // Points 1 and 3 failed but keep their latency, so they are expected as dots at that height.
    // Only a negative latency moves a point to the mark below the axis.
    data[1].status = ProbeStatus::Refused;
    data[2].latencyUs = -1;
    data[2].status = ProbeStatus::Timeout;
    data[3].status = ProbeStatus::Error;
    data[4].status = static_cast<ProbeStatus>(9); // unknown: drawn as an error
    data[4].latencyUs = -1;
    setData(data);
    const wxImage image = render("chart-statuses");
    const wxRect plot = chart->GetPlotRect();
    // In the order of the points. The first colour comes from probeStatusColour and the rest are
    // written out, so a changed status colour fails here and has to be changed on purpose.
    const wxColour expected[] = {probeStatusColour(ProbeStatus::Available),
                                 wxColour(204, 34, 34),
                                 wxColour(221, 136, 0),
                                 wxColour(170, 34, 34),
                                 wxColour(170, 34, 34),
                                 wxColour(34, 170, 68)};
    const int bottom = plot.y + plot.height - 1;
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE("point " + std::to_string(i));
        wxPoint p = chart->GetPointPosition(i, plot);
        p.x = std::min(p.x, image.GetWidth() - 1); // the last point sits on the right edge
        if (data[static_cast<std::size_t>(i)].latencyUs < 0) {
            // No answer: a mark under the time axis, no dot at 0 ms.
            EXPECT_EQ(p.y, bottom);
            p.y = bottom + chart->FromDIP(5);
            // The same column just above the axis must be clearly different from the status
            // colour; otherwise the mark could be part of a dot drawn at 0 ms.
            EXPECT_GT(colourDistance(pixelAt(image, p.x, bottom - chart->FromDIP(3)), expected[i]), 40)
                << "no dot above the axis";
        }
        EXPECT_LE(colourDistance(pixelAt(image, p.x, p.y), expected[i]), 8)
            << pixelAt(image, p.x, p.y).GetAsString(wxC2S_HTML_SYNTAX);
    }
}

TEST_F(LatencyChartTest, DegradedChecksAreMarkedInTheirOwnColour) {
    std::vector<ScanResult> data = series({40, 10, 25, 35});
    // Status and latency stay those of an answered point, so the degradation alone must change the
    // colour, for loss as well as for slowness.
    data[1].degradation = Degradation::Loss;
    data[1].lossPercent = 40;
    data[2].degradation = Degradation::Slow;
    setData(data);
    const wxImage image = render("chart-degraded");
    const wxRect plot = chart->GetPlotRect();
    const wxColour expected[] = {probeStatusColour(ProbeStatus::Available), degradedPointColour(),
                                 degradedPointColour(), probeStatusColour(ProbeStatus::Available)};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE("point " + std::to_string(i));
        wxPoint p = chart->GetPointPosition(i, plot);
        p.x = std::min(p.x, image.GetWidth() - 1);
        EXPECT_LE(colourDistance(pixelAt(image, p.x, p.y), expected[i]), 8)
            << pixelAt(image, p.x, p.y).GetAsString(wxC2S_HTML_SYNTAX);
    }
    // Apart from every status's colour and the curve's.
    for (ProbeStatus status :
         {ProbeStatus::Available, ProbeStatus::Timeout, ProbeStatus::Refused, ProbeStatus::Error}) {
        // The limit of 60 is far above the tolerance of 8 used for the dots, so a pixel accepted
        // as degraded cannot pass for a status colour as well.
        EXPECT_GT(colourDistance(degradedPointColour(), probeStatusColour(status)), 60);
    }
    EXPECT_GT(colourDistance(degradedPointColour(), latencySeriesColour()), 60);
}

TEST_F(LatencyChartTest, TimeoutBreaksTheFillIntoTwoAreas) {
    // The timeout is point 5, which leaves runs of five and four answers at the same height. The
    // line height taken from point 1 therefore serves for both.
    setData(series({50, 50, 50, 50, 50, -1, 50, 50, 50, 50}));
    const wxImage image = render("chart-broken-run");
    const wxRect plot = chart->GetPlotRect();
    const int bottom = plot.y + plot.height - 1;
    const auto bluish = [&](int x, int y) {
        const wxColour c = pixelAt(image, x, y);
        // Compares two channels instead of one exact colour: white and grey have equal red and
        // blue and never count, while both the line and the fading fill do.
        return c.Blue() - c.Red() >= 20;
    };
    const int lineY = chart->GetPointPosition(1, plot).y;
    // Under both runs, just below the line, the gradient is at its strongest.
    EXPECT_TRUE(bluish((xOf(1) + xOf(2)) / 2, lineY + 6)) << "first run";
    EXPECT_TRUE(bluish((xOf(7) + xOf(8)) / 2, lineY + 6)) << "second run";
    // Around the timeout there is neither an area nor a line: the curve
    // stops at the last answer and starts again at the next.
    for (int x : {xOf(4) + (xOf(5) - xOf(4)) / 2, xOf(6) - (xOf(6) - xOf(5)) / 2}) {
        SCOPED_TRACE(x);
        for (int y = plot.y; y <= bottom - 2; ++y) {
            ASSERT_FALSE(bluish(x, y)) << "y " << y;
        }
    }
    // IsBreakAfter(i) speaks of the stretch from point i to i + 1, so one timeout at 5 makes two
    // breaks, after 4 and after 5.
    EXPECT_TRUE(chart->IsBreakAfter(4));
    EXPECT_TRUE(chart->IsBreakAfter(5));
    EXPECT_FALSE(chart->IsBreakAfter(3));
}

// Points are placed by their time: a pause in the probing is a visible gap,
// and the curve does not bridge it.
TEST_F(LatencyChartTest, APauseIsAGapInTime) {
    std::vector<ScanResult> data = series({20, 22, 21, 20, 23, 20, 21, 22});
    for (std::size_t i = 4; i < data.size(); ++i) {
        // Points 3 and 4 end up 23 minutes apart, the added 22 and the usual one, and the whole
        // series spans 29 minutes.
        data[i].scannedAt += std::int64_t{22} * 60; // 22 minutes without a probe after the fourth point
    }
    setData(data);
    const wxImage image = render("chart-gap");
    const wxRect plot = chart->GetPlotRect();
    // About 0.31 pixels a second here (538 / 1740), so a minute takes roughly 19 pixels and the
    // pause roughly 427.
    const double perSecond =
        static_cast<double>(plot.width) / (data.back().scannedAt - data.front().scannedAt);
    for (int i = 0; i < 8; ++i) {
        // One pixel of leeway for rounding to whole pixels.
        EXPECT_NEAR(xOf(i),
                    plot.x + (data[static_cast<std::size_t>(i)].scannedAt - data[0].scannedAt) * perSecond, 1)
            << "point " << i;
    }
    EXPECT_GT(xOf(4) - xOf(3), 10 * (xOf(1) - xOf(0)));
    EXPECT_TRUE(chart->IsBreakAfter(3));
    EXPECT_FALSE(chart->IsBreakAfter(4));
    const int middle = (xOf(3) + xOf(4)) / 2;
    for (int y = plot.y; y < plot.y + plot.height - 1; ++y) {
        const wxColour c = pixelAt(image, middle, y);
        ASSERT_LT(c.Blue() - c.Red(), 20) << "neither line nor fill across the gap at y " << y;
    }
}

TEST_F(LatencyChartTest, CurveStaysWithinTheRangeOfItsPoints) {
    // A single dip between level stretches is where a smoothed curve would swing past its points,
    // above 50 ms on either side or below 5 ms.
    setData(series({50, 50, 50, 5, 50, 50, 50, 50}));
    const wxImage image = render("chart-spike");
    // y grows downwards, so the low latency has the larger y.
    const int low = chart->GetPointPosition(3, chart->GetPlotRect()).y;  // 5 ms
    const int high = chart->GetPointPosition(0, chart->GetPlotRect()).y; // 50 ms
    const auto lineAt = [&](int x, int y) {
        return colourDistance(pixelAt(image, x, y), latencySeriesColour()) <= 60;
    };
    // Keeps the scan clear of the dots at both ends.
    const int dot = 6;
    for (int x = xOf(0) + dot; x < xOf(7) - dot; ++x) {
        // Two rows above the highest point and two below the lowest. The distance of four pixels
        // leaves room for the thickness of the line itself.
        for (int y : {high - 5, high - 4, low + 4, low + 5}) {
            ASSERT_FALSE(lineAt(x, y)) << "curve beyond its points at " << x << "," << y;
        }
    }
}

// The time axis is labelled at round times of the clock, a label's width
// apart or more, each label once and whole, also when a zoom spreads the points.
TEST_F(LatencyChartTest, TimeLabelsSitAtRoundTimesWithoutRepeats) {
    struct Case {
        const char* name;
        int count;
        // In seconds. The day of half hours spans 47 x 1800 = 84600 s, just under a day, so its
        // labels carry no date; the week spans 594000 s and its labels do.
        std::int64_t interval;
    };
    const Case cases[] = {
        {"an hour of minutes", 60, 60},
        {"ten minutes of ten seconds", 60, 10},
        {"a day of half hours", 48, 1800},
        {"a week of three hours", 56, std::int64_t{3} * 3600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<ScanResult> data = flat(c.count, 10);
        for (int i = 0; i < c.count; ++i) {
            // The extra 7 seconds put the first point at 27 seconds past a minute, so in none of
            // the cases does a point lie on a full ten seconds. Ticks at round times cannot simply
            // be copied from points.
            data[static_cast<std::size_t>(i)].scannedAt = kStart + 7 + c.interval * i;
        }
        setData(data);
        const std::vector<TimeTick> ticks = chart->GetTimeTicks();
        ASSERT_GE(ticks.size(), 2u);
        // The first two ticks define the step that the others are held to, hence the check for at
        // least two before it.
        const std::int64_t step = ticks[1].time - ticks[0].time;
        const std::int64_t span = data.back().scannedAt - data.front().scannedAt;
        wxFont font = chart->GetFont();
        // Labels are measured one point smaller than the control's own font, but not below 7
        // points. This must match the font the chart draws them in, or the width checks say
        // nothing.
        font.SetPointSize(std::max(font.GetPointSize() - 1, 7));
        for (std::size_t i = 0; i < ticks.size(); ++i) {
            SCOPED_TRACE(ticks[i].label.utf8_string());
            EXPECT_EQ(ticks[i].label, timeTickLabel(ticks[i].time, step, span));
            EXPECT_GE(ticks[i].time, data.front().scannedAt);
            EXPECT_LE(ticks[i].time, data.back().scannedAt);
            int width = 0;
            int height = 0;
            chart->GetTextExtent(ticks[i].label, &width, &height, nullptr, nullptr, &font);
            // A tick's x is the centre of its label, so half the width reaches out to each side.
            EXPECT_GE(ticks[i].x - width / 2, 0) << "whole on the left";
            EXPECT_LE(ticks[i].x + width / 2, chart->GetClientSize().x) << "whole on the right";
            if (i > 0) {
                EXPECT_NE(ticks[i].label, ticks[i - 1].label);
                EXPECT_GE(ticks[i].x - ticks[i - 1].x, width) << "labels do not touch";
                EXPECT_EQ(ticks[i].time - ticks[i - 1].time, step) << "evenly spaced";
            }
        }
        // Evenly spaced ticks could still be off the clock. Five ticks shifted by half a step
        // would have only four round times between the first and the last, and the counts would
        // differ.
        EXPECT_EQ(ChartScale::roundTimes(ticks.front().time, ticks.back().time, step).size(), ticks.size())
            << "every label is at a round time";
    }
    setData(flat(60, 10));
    const std::size_t all = chart->GetTimeTicks().size();
    // Points 20 to 35 inclusive are 16 points and cover 15 of the 59 minutes. With an unchanged
    // step only about a quarter of the labels would remain, so asking for half of them calls for a
    // finer step.
    drag(xOf(20), xOf(35));
    ASSERT_EQ(chart->GetShownCount(), 16);
    render();
    EXPECT_GE(chart->GetTimeTicks().size(), all / 2) << "a zoom labels its shorter span more finely";
}

TEST_F(LatencyChartTest, AllUnansweredDrawsNoLineOrFill) {
    setData(series({-1, -1, -1, -1}));
    const wxImage image = render("chart-all-timeouts");
    const wxRect plot = chart->GetPlotRect();
    // Midway between two dots, above the axis: nothing but the background.
    const int x = (xOf(1) + xOf(2)) / 2;
    // Every seventh row is enough to meet a fill, which would cover a whole stretch of the column.
    for (int y = plot.y + 20; y < plot.y + plot.height - 6; y += 7) {
        const wxColour c = pixelAt(image, x, y);
        EXPECT_FALSE(c.Blue() - c.Red() >= 20) << "y " << y;
    }
}

TEST_F(LatencyChartTest, ShortDragDoesNotZoom) {
    setData(flat(60, 10));
    const int x = xOf(20);
    // Four pixels are less than half the distance between two points, about 9 pixels here.
    drag(x, x + 4);
    EXPECT_FALSE(chart->IsDragging());
    EXPECT_EQ(chart->GetZoomStart(), 0);
    // Start 0 with end -1 means that no range is set. A refused drag must leave this state and
    // release the mouse as well.
    EXPECT_EQ(chart->GetZoomEnd(), -1);
    EXPECT_FALSE(chart->HasCapture());
}

TEST_F(LatencyChartTest, DragAcrossTheWholePlotIsNotAZoom) {
    setData(flat(60, 10));
    const wxRect plot = chart->GetPlotRect();
    drag(plot.x, plot.x + plot.width - 1);
    EXPECT_EQ(chart->GetZoomStart(), 0);
    // The range is stored as 0 to 59 and not put back to -1, yet it covers all the points.
    // IsZoomed() therefore has to weigh the range against the data, not just look for -1.
    EXPECT_EQ(chart->GetZoomEnd(), 59);
    EXPECT_FALSE(chart->IsZoomed());
    EXPECT_EQ(chart->GetHintText(), "Drag to zoom");
}

TEST_F(LatencyChartTest, DragBeginsOnlyInsideThePlot) {
    setData(flat(60, 10));
    mouse(wxEVT_LEFT_DOWN, chart->GetPlotRect().x - 5);
    EXPECT_FALSE(chart->IsDragging());
    // A release without a drag before it must change nothing, even inside the plot.
    mouse(wxEVT_LEFT_UP, xOf(40));
    EXPECT_FALSE(chart->IsZoomed());
}

TEST_F(LatencyChartTest, ZoomNestsAndRightClickRestores) {
    setData(flat(60, 10));
    drag(xOf(10), xOf(40));
    EXPECT_EQ(chart->GetZoomStart(), 10);
    EXPECT_EQ(chart->GetZoomEnd(), 40);
    // Both ends belong to the range: 40 - 10 + 1 = 31.
    EXPECT_EQ(chart->GetShownCount(), 31);
    EXPECT_EQ(chart->GetHintText(), "31 of 60 points (double-click to reset)");

    render();              // the plot now spreads 31 points; a second drag works within them
    drag(xOf(5), xOf(10)); // shown points 5..10 are data points 15..20
    EXPECT_EQ(chart->GetZoomStart(), 15);
    EXPECT_EQ(chart->GetZoomEnd(), 20);
    EXPECT_EQ(chart->GetHintText(), "6 of 60 points (double-click to reset)");
    render("chart-zoomed");

    // One right click leads from the nested range 15 to 20 straight to the whole series, not back
    // to 10 to 40.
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
    // Set without painting, so the reset is shown to come from the new data and not from the next
    // paint. A range kept from the old data could point past the end of a shorter series.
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
    // The button is still down when the right click cancels the drag, so its release arrives
    // afterwards and must not complete the zoom.
    mouse(wxEVT_LEFT_UP, xOf(30));
    EXPECT_FALSE(chart->IsZoomed());
}

TEST_F(LatencyChartTest, IndexAtXRoundsToTheNearestPointAndClamps) {
    setData(flat(5, 10)); // 4 gaps across the plot
    const wxRect plot = chart->GetPlotRect();
    // 538 / 4 = 134.5 pixels, so the border between points 0 and 1 lies 67.25 pixels into the
    // plot: 66 belongs to the first point and 68 to the second.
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
    // Without data the answer is still 0, although there is no point 0; a caller has to check for
    // data before using it as an index.
    EXPECT_EQ(chart->IndexAtX(100), 0);
    EXPECT_TRUE(chart->GetHintText().empty());
    const wxImage empty = render("chart-no-data");
    // The no-data text is drawn somewhere around the centre.
    bool text = false;
    // Looks along the middle row of the 120 pixel high chart and stops at the first pixel that is
    // not background.
    for (int x = 200; x < 400 && !text; ++x) {
        text = pixelAt(empty, x, 60) != *wxWHITE;
    }
    EXPECT_TRUE(text);

    // The margins alone use up this size: 52 + 10 pixels of the 60 across, and 28 below plus at
    // least 10 above of the 40 down. Nothing at all may be drawn then, despite ten points.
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
    // Rules out that the bare key is shown, which the comparison with tr() alone would not notice.
    EXPECT_NE(chart->GetToolTipText(), "chart.tooltip");
}

} // namespace
