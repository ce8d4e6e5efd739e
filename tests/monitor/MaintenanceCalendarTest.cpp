// When maintenance windows are under way, read in a named time zone: each repeat, windows that
// run past midnight, months without the chosen day, and the days the clock skips or repeats an
// hour.
#include "monitor/MaintenanceCalendar.h"

#include "support/TimeZone.h"

#include <gtest/gtest.h>

#include <ctime>
#include <optional>
#include <string>

namespace {

// Unix time of a UTC wall-clock time.
std::int64_t utc(int year, int month, int day, int hour, int minute) {
    std::tm fields{};
    // std::tm counts years from 1900 and months from 0, so June 2026 is 126 and 5. The seconds
    // stay 0 from the initialisation.
    fields.tm_year = year - 1900;
    fields.tm_mon = month - 1;
    fields.tm_mday = day;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    // timegm reads the fields as UTC whatever zone the process is set to. With mktime the expected
    // times would shift along with the zone under test and could hide an error.
    return static_cast<std::int64_t>(timegm(&fields));
}

// The start is local wall-clock text without a zone; it becomes an instant only when the calendar
// reads it. The defaults for weekdays and monthDay serve the repeats that are tested without them,
// Once and Daily.
MaintenanceWindow window(const std::string& start, std::int64_t minutes, MaintenanceRepeat repeat,
                         std::uint8_t weekdays = 0, int monthDay = 1) {
    MaintenanceWindow w;
    w.name = "work";
    w.hosts = {"db"};
    w.start = start;
    w.durationSeconds = minutes * 60;
    w.repeat = repeat;
    w.weekdays = weekdays;
    w.monthDay = monthDay;
    return w;
}

// Bit n stands for weekday n, with Monday as 1 and Wednesday as 3. A window on both days has the
// mask 2 | 8 = 10.
constexpr std::uint8_t kMonday = 1U << 1;
constexpr std::uint8_t kWednesday = 1U << 3;

using R = MaintenanceRepeat;

// Shared by the tests of activeAt() and nextAfter(); an empty expected value means that no
// occurrence is under way, or that none follows.
struct Case {
    const char* what;
    MaintenanceWindow window;
    std::int64_t now;
    std::optional<MaintenanceSpan> expected;
};

// The end is the first second no longer inside: a 60-minute window runs from its start to start +
// 3599, and at start + 3600 it is over.
std::optional<MaintenanceSpan> span(std::int64_t start, std::int64_t minutes) {
    return MaintenanceSpan{start, start + minutes * 60};
}

class MaintenanceCalendarTest : public ::testing::Test {
protected:
    // Central European time: UTC+1 in winter, UTC+2 in summer; in 2026 the clock goes from
    // 02:00 to 03:00 on 29 March and from 03:00 back to 02:00 on 25 October.
    test::ScopedTimeZone zone_{"Europe/Berlin"};
};

TEST_F(MaintenanceCalendarTest, OccurrenceUnderWay) {
    const MaintenanceWindow once = window("2026-06-10 14:00", 60, R::Once);
    // The local 02:00 is 01:00 UTC in winter and 00:00 UTC in summer, so the same window has
    // different UTC starts in the cases below.
    const MaintenanceWindow daily = window("2026-01-10 02:00", 30, R::Daily);
    // 1 June 2026 is a Monday. 180 minutes from 22:00 end at 01:00 the next day, so at 22:30 UTC
    // on 3 June, already 00:30 on Thursday, Wednesday's occurrence must still be found although
    // Thursday is not in the mask.
    const MaintenanceWindow weekly = window("2026-06-01 22:00", 180, R::Weekly, kMonday | kWednesday);
    // A month without a 31st is left out; the window does not move to that month's last day.
    const MaintenanceWindow monthly = window("2026-01-31 09:00", 60, R::Monthly, 0, 31);
    // 1500 minutes are 25 hours, so each occurrence overlaps the next by one hour. On 2 February
    // at 05:30 UTC, 06:30 local, both that day's and the day before's are running and the newer
    // one is expected; at 04:30 UTC only the older has begun.
    const MaintenanceWindow longDaily = window("2026-01-10 06:00", 1500, R::Daily);
    // 14:00 in June is summer time, two hours ahead of UTC.
    const std::int64_t onceStart = utc(2026, 6, 10, 12, 0);
    const Case cases[] = {
        {"once: a second before", once, onceStart - 1, std::nullopt},
        {"once: at its start", once, onceStart, span(onceStart, 60)},
        {"once: its last second", once, onceStart + 3599, span(onceStart, 60)},
        {"once: at its end", once, onceStart + 3600, std::nullopt},
        {"once: a day later", once, onceStart + 86400, std::nullopt},
        {"daily: in winter", daily, utc(2026, 1, 15, 1, 10), span(utc(2026, 1, 15, 1, 0), 30)},
        {"daily: after it", daily, utc(2026, 1, 15, 2, 0), std::nullopt},
        {"daily: before its first day", daily, utc(2026, 1, 9, 1, 10), std::nullopt},
        {"daily: in summer the same local time", daily, utc(2026, 7, 1, 0, 5),
         span(utc(2026, 7, 1, 0, 0), 30)},
        {"daily: the day the clock skips 02:00 starts at 03:00", daily, utc(2026, 3, 29, 1, 10),
         span(utc(2026, 3, 29, 1, 0), 30)},
        {"daily: not before the skipped hour", daily, utc(2026, 3, 29, 0, 50), std::nullopt},
        {"daily: the day 02:00 comes twice starts at the first", daily, utc(2026, 10, 25, 0, 10),
         span(utc(2026, 10, 25, 0, 0), 30)},
        {"daily: not again at the second 02:00", daily, utc(2026, 10, 25, 1, 10), std::nullopt},
        {"weekly: Wednesday evening", weekly, utc(2026, 6, 3, 21, 30), span(utc(2026, 6, 3, 20, 0), 180)},
        {"weekly: past midnight into Thursday", weekly, utc(2026, 6, 3, 22, 30),
         span(utc(2026, 6, 3, 20, 0), 180)},
        {"weekly: not on Tuesday", weekly, utc(2026, 6, 2, 20, 30), std::nullopt},
        {"weekly: Monday of a later week", weekly, utc(2026, 6, 15, 20, 1),
         span(utc(2026, 6, 15, 20, 0), 180)},
        {"monthly: on the 31st", monthly, utc(2026, 1, 31, 8, 30), span(utc(2026, 1, 31, 8, 0), 60)},
        {"monthly: not on the last day of a shorter month", monthly, utc(2026, 4, 30, 7, 30), std::nullopt},
        {"monthly: on the 31st of summer", monthly, utc(2026, 8, 31, 7, 30),
         span(utc(2026, 8, 31, 7, 0), 60)},
        {"daily longer than a day: the newest occurrence", longDaily, utc(2026, 2, 2, 5, 30),
         span(utc(2026, 2, 2, 5, 0), 1500)},
        {"daily longer than a day: the older one still runs", longDaily, utc(2026, 2, 2, 4, 30),
         span(utc(2026, 2, 1, 5, 0), 1500)},
    };
    for (const Case& c : cases) {
        // Comparing the whole optional checks both ends of the span, so an answer from the right
        // day with a wrong length fails too.
        EXPECT_EQ(MaintenanceCalendar::activeAt(c.window, c.now), c.expected) << c.what;
    }
}

// The next occurrence starts strictly after the given time: at the very start of the single window
// there is none left. One that is under way is passed over as well: on Wednesday 3 June at 21:00
// UTC the answer is Monday 8 June, not the window that began at 20:00.
TEST_F(MaintenanceCalendarTest, NextOccurrence) {
    const MaintenanceWindow once = window("2026-06-10 14:00", 60, R::Once);
    const MaintenanceWindow daily = window("2026-01-10 02:00", 30, R::Daily);
    const MaintenanceWindow weekly = window("2026-06-01 22:00", 180, R::Weekly, kMonday | kWednesday);
    const MaintenanceWindow monthly = window("2026-01-31 09:00", 60, R::Monthly, 0, 31);
    // The monthly search has to step over whole months: from 1 February it reaches 31 March, and
    // from 31 March at 12:00 UTC, after that day's 07:00 start, it skips April and reaches 31 May.
    const Case cases[] = {
        {"once: ahead", once, utc(2026, 6, 1, 0, 0), span(utc(2026, 6, 10, 12, 0), 60)},
        {"once: begun, none after", once, utc(2026, 6, 10, 12, 0), std::nullopt},
        {"daily: before the first day", daily, utc(2026, 1, 1, 0, 0), span(utc(2026, 1, 10, 1, 0), 30)},
        {"daily: tomorrow", daily, utc(2026, 1, 15, 1, 10), span(utc(2026, 1, 16, 1, 0), 30)},
        {"daily: the skipped hour", daily, utc(2026, 3, 28, 12, 0), span(utc(2026, 3, 29, 1, 0), 30)},
        {"daily: after the skipped day, summer time", daily, utc(2026, 3, 29, 12, 0),
         span(utc(2026, 3, 30, 0, 0), 30)},
        {"weekly: Tuesday to Wednesday", weekly, utc(2026, 6, 2, 10, 0), span(utc(2026, 6, 3, 20, 0), 180)},
        {"weekly: Wednesday to Monday", weekly, utc(2026, 6, 3, 21, 0), span(utc(2026, 6, 8, 20, 0), 180)},
        {"monthly: February has no 31st", monthly, utc(2026, 2, 1, 0, 0), span(utc(2026, 3, 31, 7, 0), 60)},
        {"monthly: nor April", monthly, utc(2026, 3, 31, 12, 0), span(utc(2026, 5, 31, 7, 0), 60)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MaintenanceCalendar::nextAfter(c.window, c.now), c.expected) << c.what;
    }
}

// Checks the step from local time to instant by itself, without repeats or lengths.
TEST_F(MaintenanceCalendarTest, StartsAroundDaylightSavingChanges) {
    struct Start {
        const char* what;
        LocalDateTime local;
        std::int64_t expected;
    };
    // Any time inside the gap moves to the end of the gap and is not shifted by an hour: 02:00 and
    // 02:59 both give 01:00 UTC, the instant the clock shows 03:00. In October 02:30 occurs at
    // 00:30 UTC in summer time and again at 01:30 UTC; the first is taken.
    const Start starts[] = {
        {"winter", {2026, 1, 5, 10, 0}, utc(2026, 1, 5, 9, 0)},
        {"summer", {2026, 7, 5, 10, 0}, utc(2026, 7, 5, 8, 0)},
        {"skipped 02:00 begins at 03:00", {2026, 3, 29, 2, 0}, utc(2026, 3, 29, 1, 0)},
        {"skipped 02:59 begins at 03:00", {2026, 3, 29, 2, 59}, utc(2026, 3, 29, 1, 0)},
        {"01:59 before the gap exists", {2026, 3, 29, 1, 59}, utc(2026, 3, 29, 0, 59)},
        {"twice-shown 02:30 begins at the first", {2026, 10, 25, 2, 30}, utc(2026, 10, 25, 0, 30)},
        {"03:00 after the repeat exists once", {2026, 10, 25, 3, 0}, utc(2026, 10, 25, 2, 0)},
    };
    for (const Start& s : starts) {
        EXPECT_EQ(MaintenanceCalendar::startOf(s.local), s.expected) << s.what;
    }
}

TEST_F(MaintenanceCalendarTest, UnusableWindowsNeverRun) {
    // Both windows repeat daily from 10 June, so without their defect there would be an occurrence
    // to find: a length of zero covers no second, and 25:00 is no time of day.
    MaintenanceWindow noLength = window("2026-06-10 14:00", 0, R::Daily);
    MaintenanceWindow badStart = window("2026-06-10 25:00", 60, R::Daily);
    // 14:10 local time, ten minutes after the start written in noLength.
    const std::int64_t now = utc(2026, 6, 10, 12, 10);
    EXPECT_FALSE(MaintenanceCalendar::activeAt(noLength, now));
    EXPECT_FALSE(MaintenanceCalendar::nextAfter(noLength, now));
    EXPECT_FALSE(MaintenanceCalendar::activeAt(badStart, now));
    EXPECT_FALSE(MaintenanceCalendar::nextAfter(badStart, now));
}

// A plain TEST without the Berlin fixture, so each part sets its own zone. The window is built
// once, before any zone is set, and must still follow both: its 02:00 is 07:00 UTC in New York and
// 02:00 UTC under UTC.
TEST(MaintenanceCalendarZone, FollowsTheZoneOfTheProcess) {
    const MaintenanceWindow daily = window("2026-01-10 02:00", 30, R::Daily);
    {
        // The inner block ends this zone object's life before the next one is created, so the two
        // settings never overlap.
        test::ScopedTimeZone zone("America/New_York"); // UTC-5 in January
        EXPECT_EQ(MaintenanceCalendar::activeAt(daily, utc(2026, 1, 15, 7, 10)),
                  span(utc(2026, 1, 15, 7, 0), 30));
    }
    test::ScopedTimeZone zone("UTC");
    EXPECT_EQ(MaintenanceCalendar::activeAt(daily, utc(2026, 1, 15, 2, 10)),
              span(utc(2026, 1, 15, 2, 0), 30));
}

} // namespace
