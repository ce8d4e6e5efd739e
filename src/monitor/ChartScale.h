#pragma once

#include <cstdint>
#include <vector>

// The value axis of a latency chart: the gridline step and the axis maximum,
// both in microseconds.
struct LatencyAxis {
    std::int64_t step = 1;
    std::int64_t maximum = 1;
};

// A point of a chart's curve, in the drawing's own units.
struct CurvePoint {
    double x = 0;
    double y = 0;
};

// The arithmetic of the statistics chart, without a display: its value axis,
// its curve and the round times its time axis is labelled at.
class ChartScale {
public:
    // The axis for a largest latency of `maxLatencyUs` microseconds (at least
    // 0.01 ms): the step is the first of 0.01, 0.02, 0.05, 0.1, ... 10000 ms
    // that gives at most five steps below the largest value (else a quarter
    // of it), the maximum the largest value rounded up to a whole step.
    static LatencyAxis latencyAxis(std::int64_t maxLatencyUs);

    // Control points of a monotone cubic through `points` (x increasing), two
    // per segment as for cubic Bézier segments: the curve of each segment stays
    // between the heights of its two ends (Fritsch and Carlson's tangents), so
    // it never swings below the lowest or above the highest answer. Empty for
    // fewer than two points.
    static std::vector<CurvePoint> monotoneControlPoints(const std::vector<CurvePoint>& points);

    // The times from `first` to `last` (seconds since the epoch, both
    // included) that are whole multiples of `step` seconds on the local clock:
    // on the minute, the quarter hour, local midnight and so on.
    static std::vector<std::int64_t> roundTimes(std::int64_t first, std::int64_t last, std::int64_t step);
};
