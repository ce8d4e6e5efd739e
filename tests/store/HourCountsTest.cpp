/*
 * Checks the per-hour tally of one UTC day's results, total and available, from adding a result to
 * writing the blob and reading it back. Sums run from a given hour to the end of the day. A tally
 * stands in for the raw rows only if it is usable and its sums match the day's roll-up, so damaged
 * blobs and refused results must show up as a mismatch.
 */
#include "store/HourCounts.h"

#include <gtest/gtest.h>

namespace {

constexpr std::int64_t kDay = 86400;
constexpr std::int64_t kHour = 3600;

TEST(HourCounts, CountsEachResultInTheHourOfItsUtcDay) {
    HourCounts counts;
    const std::int64_t day = 20000 * kDay;
    EXPECT_TRUE(counts.add(day, true));                   // 00:00:00
    EXPECT_TRUE(counts.add(day + kHour - 1, false));      // 00:59:59
    EXPECT_TRUE(counts.add(day + kHour, true));           // 01:00:00
    EXPECT_TRUE(counts.add(day + 23 * kHour + 59, true)); // 23:00:59
    EXPECT_TRUE(counts.add(day + kDay - 1, false));       // 23:59:59
    EXPECT_EQ(counts.totalFrom(0), 5);
    EXPECT_EQ(counts.availableFrom(0), 3);
    // From hour 1 on, 01:00:00, 23:00:59 and 23:59:59 remain; 00:59:59 is second 3599, still hour
    // 0.
    EXPECT_EQ(counts.totalFrom(1), 3);
    EXPECT_EQ(counts.availableFrom(1), 2);
    EXPECT_EQ(counts.totalFrom(23), 2);
    EXPECT_EQ(counts.totalFrom(24), 0) << "the hours after the last one";
    EXPECT_TRUE(counts.matches(5, 3));
    EXPECT_FALSE(counts.matches(6, 3)) << "a result the counts missed";
    EXPECT_FALSE(counts.matches(5, 4));
}

TEST(HourCounts, ABlobReadsBackAsItWasWritten) {
    HourCounts counts;
    for (int i = 0; i < 70000; ++i) { // past 16 bits in one hour
        counts.add(7 * kHour + i % kHour, i % 3 == 0);
    }
    // A later day's time still lands in hour 22: the tally keeps no date, so the caller must use
    // one per day.
    counts.add(kDay + 22 * kHour, true);
    const std::string blob = counts.toBlob();
    // Three bytes each for the hour's 70,000 results and 23,334 available
    // ones, one for every other count.
    ASSERT_EQ(blob.size(), 3 + 3 + 46);
    EXPECT_EQ(HourCounts().toBlob(), std::string(48, '\0')) << "an empty day";
    const HourCounts read = HourCounts::fromBlob(blob);
    EXPECT_TRUE(read.usable());
    EXPECT_EQ(read.toBlob(), blob);
    EXPECT_EQ(read.totalFrom(8), 1);
    EXPECT_EQ(read.totalFrom(7), 70001);
    EXPECT_EQ(read.availableFrom(0), 23335);
}

TEST(HourCounts, WhatCannotBeCountedIsNeverTrusted) {
    const std::string day = HourCounts().toBlob();
    // The last blob still splits into 48 counts, the eleven 0xff bytes running on into the first
    // zero; only that count's excessive length rules it out.
    for (const std::string& blob : {std::string(), std::string(1, '\0'), day.substr(1), day + '\0',
                                    std::string(47, '\0') + '\x80', std::string(11, '\xff') + day}) {
        SCOPED_TRACE(blob.size());
        const HourCounts read = HourCounts::fromBlob(blob);
        EXPECT_FALSE(read.usable());
        EXPECT_FALSE(read.matches(0, 0));
    }
    HourCounts counts;
    EXPECT_FALSE(counts.add(-1, true)) << "a time before 1970 has no hour here";
    EXPECT_EQ(counts.totalFrom(0), 0);
    EXPECT_TRUE(counts.matches(0, 0));
    EXPECT_FALSE(counts.matches(1, 1)) << "the roll-up counted it, the hours did not";
}

} // namespace
