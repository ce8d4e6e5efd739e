// The statistics chart's arithmetic without a display: the value axis, the monotone curve and
// the round times of the time axis.
#include "monitor/ChartScale.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <vector>

namespace {

constexpr std::int64_t kStart = 1'700'000'000;

// The step is the first of 1-2-5 steps that leaves at most five below the largest value, and
// the maximum that value rounded up to a whole step.
TEST(LatencyAxisScale, StepsOfOneTwoFiveAndAMaximumOnAStep) {
    const struct {
        std::int64_t largestUs;
        std::int64_t step;
        std::int64_t maximum;
    } cases[] = {
        {0, 10, 10},                          // nothing measured yet: the smallest axis, 0.01 ms
        {4, 10, 10},                          // 4 µs
        {40, 10, 40},                         // 0.04 ms
        {61, 20, 80},                         // 0.061 ms
        {950, 200, 1000},                     // just under a millisecond
        {12'300, 5000, 15'000},               // 12.3 ms
        {123'000, 50'000, 150'000},           // 123 ms
        {5'000'000, 1'000'000, 5'000'000},    // 5 s, a time limit
        {90'000'000, 22'500'000, 90'000'000}, // beyond the steps: a quarter of the value
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.largestUs);
        const LatencyAxis axis = ChartScale::latencyAxis(c.largestUs);
        EXPECT_EQ(axis.step, c.step);
        EXPECT_EQ(axis.maximum, c.maximum);
        EXPECT_GE(axis.maximum, c.largestUs);
        EXPECT_LE(axis.maximum / axis.step, 5);
    }
}

// The curve bends through the points but never leaves the range of the two
// points of a segment: no dip below the lower answer before a step, no swing
// above the higher one after a spike (a misleading reading of the chart).
TEST(MonotoneCurve, EverySegmentStaysBetweenItsEnds) {
    struct Case {
        const char* name;
        std::vector<CurvePoint> points;
    };
    const Case cases[] = {
        {"a spike", {{0, 50}, {10, 50}, {20, 5}, {30, 50}, {40, 50}}},
        {"a step", {{0, 80}, {10, 80}, {20, 80}, {30, 10}, {40, 10}, {50, 10}}},
        {"uneven spacing", {{0, 40}, {1, 10}, {50, 12}, {52, 70}, {100, 69}}},
        {"flat", {{0, 30}, {10, 30}, {20, 30}}},
        {"two points", {{0, 30}, {10, 90}}},
        {"zigzag", {{0, 0}, {5, 100}, {10, 0}, {15, 100}, {20, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<CurvePoint> controls = ChartScale::monotoneControlPoints(c.points);
        ASSERT_EQ(controls.size(), 2 * (c.points.size() - 1));
        for (std::size_t j = 0; j + 1 < c.points.size(); ++j) {
            const CurvePoint& a = c.points[j];
            const CurvePoint& b = c.points[j + 1];
            // A cubic Bézier lies in the hull of its four points.
            for (const CurvePoint& k : {controls[2 * j], controls[2 * j + 1]}) {
                EXPECT_GE(k.y, std::min(a.y, b.y) - 1e-9) << "segment " << j;
                EXPECT_LE(k.y, std::max(a.y, b.y) + 1e-9) << "segment " << j;
                EXPECT_GE(k.x, a.x);
                EXPECT_LE(k.x, b.x);
            }
        }
    }
    EXPECT_TRUE(ChartScale::monotoneControlPoints({{0, 1}}).empty());
    EXPECT_TRUE(ChartScale::monotoneControlPoints({}).empty());
}

TEST(RoundTimes, AreWholeMultiplesOfTheStepOnTheLocalClock) {
    const std::int64_t noon = kStart - kStart % 86400 + 43200 + 17;
    for (const std::int64_t step :
         {std::int64_t{60}, std::int64_t{900}, std::int64_t{3600}, std::int64_t{86400}}) {
        SCOPED_TRACE(step);
        const std::vector<std::int64_t> times =
            ChartScale::roundTimes(noon, noon + std::int64_t{3} * 86400, step);
        ASSERT_FALSE(times.empty());
        for (std::int64_t t : times) {
            const auto time = static_cast<std::time_t>(t);
            std::tm local{};
            localtime_r(&time, &local);
            const std::int64_t secondOfDay = local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
            EXPECT_EQ(secondOfDay % std::min<std::int64_t>(step, 86400), 0) << t;
        }
        EXPECT_GE(times.front(), noon);
        EXPECT_LE(times.back(), noon + std::int64_t{3} * 86400);
        EXPECT_LT(times.front() - noon, step) << "the first one after the start";
    }
    EXPECT_TRUE(ChartScale::roundTimes(100, 50, 60).empty());
}

} // namespace
