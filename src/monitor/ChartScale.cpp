#include "monitor/ChartScale.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <ctime>

namespace {

// Microseconds, from 0.01 ms to 10 s.
constexpr std::array<std::int64_t, 19> kGridSteps{10,     20,      50,      100,     200,     500,    1000,
                                                  2000,   5000,    10000,   20000,   50000,   100000, 200000,
                                                  500000, 1000000, 2000000, 5000000, 10000000};
// The smallest axis: a hundredth of a millisecond.
constexpr std::int64_t kSmallestAxisUs = 10;

constexpr std::int64_t kDay = 86400;

} // namespace

LatencyAxis ChartScale::latencyAxis(std::int64_t maxLatencyUs) {
    const std::int64_t m = std::max<std::int64_t>(maxLatencyUs, kSmallestAxisUs);
    LatencyAxis axis;
    const auto* found =
        std::find_if(kGridSteps.begin(), kGridSteps.end(), [m](std::int64_t s) { return m / s <= 5; });
    axis.step = found != kGridSteps.end() ? *found : m / 4;
    axis.maximum = (m + axis.step - 1) / axis.step * axis.step;
    return axis;
}

std::vector<CurvePoint> ChartScale::monotoneControlPoints(const std::vector<CurvePoint>& points) {
    const std::size_t n = points.size();
    std::vector<CurvePoint> controls;
    if (n < 2) {
        return controls;
    }
    // Secant slopes, then Fritsch and Carlson's tangents: zero at a turn,
    // a weighted harmonic mean of the neighbouring secants elsewhere, which
    // keeps every segment monotone (and so between its ends).
    std::vector<double> secant(n - 1);
    for (std::size_t i = 0; i + 1 < n; ++i) {
        const double dx = points[i + 1].x - points[i].x;
        secant[i] = dx > 0 ? (points[i + 1].y - points[i].y) / dx : 0.0;
    }
    std::vector<double> tangent(n);
    tangent[0] = secant[0];
    tangent[n - 1] = secant[n - 2];
    for (std::size_t i = 1; i + 1 < n; ++i) {
        const double a = secant[i - 1];
        const double b = secant[i];
        if (a * b <= 0) {
            tangent[i] = 0;
            continue;
        }
        const double h0 = points[i].x - points[i - 1].x;
        const double h1 = points[i + 1].x - points[i].x;
        const double w0 = 2 * h1 + h0;
        const double w1 = h1 + 2 * h0;
        tangent[i] = (w0 + w1) / (w0 / a + w1 / b);
    }
    // The end tangents come from one secant only: keep them from overshooting.
    for (std::size_t end : {std::size_t{0}, n - 1}) {
        const double s = secant[end == 0 ? 0 : n - 2];
        if (tangent[end] * s <= 0) {
            tangent[end] = 0;
        } else if (std::abs(tangent[end]) > 3 * std::abs(s)) {
            tangent[end] = 3 * s;
        }
    }
    controls.reserve(2 * (n - 1));
    for (std::size_t i = 0; i + 1 < n; ++i) {
        const double third = (points[i + 1].x - points[i].x) / 3.0;
        controls.push_back({points[i].x + third, points[i].y + tangent[i] * third});
        controls.push_back({points[i + 1].x - third, points[i + 1].y - tangent[i + 1] * third});
    }
    return controls;
}

namespace {

// The local clock's offset from UTC at `t`, in seconds.
std::int64_t utcOffsetAt(std::int64_t t) {
    const auto time = static_cast<std::time_t>(t);
    std::tm local{};
    localtime_r(&time, &local);
    return local.tm_gmtoff;
}

// Local midnight starting the day `days` after the day that holds `t`.
std::int64_t localMidnight(std::int64_t t, int days) {
    const auto time = static_cast<std::time_t>(t);
    std::tm local{};
    localtime_r(&time, &local);
    local.tm_hour = 0;
    local.tm_min = 0;
    local.tm_sec = 0;
    local.tm_mday += days;
    local.tm_isdst = -1; // whatever daylight saving time says on that day
    return static_cast<std::int64_t>(std::mktime(&local));
}

} // namespace

std::vector<std::int64_t> ChartScale::roundTimes(std::int64_t first, std::int64_t last, std::int64_t step) {
    std::vector<std::int64_t> times;
    if (step <= 0 || last < first) {
        return times;
    }
    if (step >= kDay) {
        // Whole days, counted on the calendar so daylight saving time changes
        // keep them at midnight; steps of several days start on a multiple of
        // the step since the epoch's local day count.
        const auto daysPerStep = static_cast<int>(step / kDay);
        for (int day = 0;; ++day) {
            const std::int64_t midnight = localMidnight(first, day);
            if (midnight > last) {
                break;
            }
            const std::int64_t localDay = (midnight + utcOffsetAt(midnight) + kDay / 2) / kDay;
            if (midnight >= first && localDay % daysPerStep == 0) {
                times.push_back(midnight);
            }
        }
        return times;
    }
    // Within a day the offset is taken from the first time; an offset change
    // inside the range moves the later labels by the change, still distinct.
    const std::int64_t offset = utcOffsetAt(first);
    const std::int64_t local = first + offset;
    for (std::int64_t t = (local + step - 1) / step * step - offset; t <= last; t += step) {
        times.push_back(t);
    }
    return times;
}
