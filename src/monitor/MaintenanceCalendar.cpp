/*
 * Finds the occurrences of a maintenance window by walking over calendar dates, numbered as days
 * since 1970-01-01. activeAt() walks back from tomorrow and nextAfter() walks forward; both parse
 * the window, ask occursOn() for each date and turn a match into Unix time through startOn() and
 * startOf(). Date arithmetic is done here, while the C library alone decides what the local clock
 * shows. Nothing is kept between calls.
 */
#include "monitor/MaintenanceCalendar.h"

#include <algorithm>
#include <ctime>

namespace {

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
std::int64_t daysFromDate(std::int64_t year, int month, int day) {
    // The year is counted from March, so that a leap day is its last day; January and February
    // belong to the year before.
    year -= month <= 2 ? 1 : 0;
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const std::int64_t yearOfEra = year - era * 400;
    // March is month 0 here, so 1 March gives day 0 and 1 January gives (153 * 10 + 2) / 5 = 306.
    const std::int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // 719468 is the number of days from 1 March of year 0 to 1970-01-01, which therefore gives 0.
    return era * 146097 + dayOfEra - 719468;
}

LocalDateTime dateFromDays(std::int64_t days) {
    days += 719468;
    // Division truncates towards zero, so negative days are shifted first to round down to their
    // era.
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const std::int64_t dayOfEra = days - era * 146097;
    // Takes out the leap days before dividing by 365: day 1460, the leap day ending the fourth
    // year, gives 1459 / 365 = 3, where 1460 / 365 would give 4.
    const std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const std::int64_t mp = (5 * dayOfYear + 2) / 153;
    LocalDateTime date;
    date.day = static_cast<int>(dayOfYear - (153 * mp + 2) / 5 + 1);
    date.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    date.year = static_cast<int>(yearOfEra + era * 400 + (date.month <= 2 ? 1 : 0));
    return date;
}

// Sunday 0 ... Saturday 6; 1970-01-01 was a Thursday.
int weekdayOf(std::int64_t days) {
    // The remainder is negative for days well before 1970: day -5 gives -1, which becomes 6, a
    // Saturday.
    const std::int64_t w = (days + 4) % 7;
    return static_cast<int>(w < 0 ? w + 7 : w);
}

// The earliest Unix time the local clock shows exactly `time`, if it ever does.
std::optional<std::int64_t> exactStart(const LocalDateTime& time) {
    std::optional<std::int64_t> earliest;
    // An hour the clock passes twice has a reading with and one without daylight-saving time; both
    // are tried and the earlier is kept.
    for (int dst = 0; dst <= 1; ++dst) {
        std::tm fields{};
        fields.tm_year = time.year - 1900;
        fields.tm_mon = time.month - 1;
        fields.tm_mday = time.day;
        fields.tm_hour = time.hour;
        fields.tm_min = time.minute;
        fields.tm_isdst = dst;
        const std::time_t at = std::mktime(&fields);
        if (at == static_cast<std::time_t>(-1)) {
            continue;
        }
        std::tm shown{};
        if (localtime_r(&at, &shown) == nullptr) {
            continue;
        }
        // mktime moves a time that does not exist to another one instead of failing, so the result
        // counts only if the clock shows the requested fields again.
        if (shown.tm_year == time.year - 1900 && shown.tm_mon == time.month - 1 &&
            shown.tm_mday == time.day && shown.tm_hour == time.hour && shown.tm_min == time.minute) {
            const auto value = static_cast<std::int64_t>(at);
            if (!earliest || value < *earliest) {
                earliest = value;
            }
        }
    }
    return earliest;
}

LocalDateTime localDateOf(std::int64_t now) {
    const auto at = static_cast<std::time_t>(now);
    std::tm shown{};
    localtime_r(&at, &shown);
    LocalDateTime date;
    date.year = shown.tm_year + 1900;
    date.month = shown.tm_mon + 1;
    date.day = shown.tm_mday;
    return date;
}

// Whether the window has an occurrence on the date `days` (days since the epoch).
bool occursOn(const MaintenanceWindow& window, std::int64_t firstDay, std::int64_t days) {
    if (days < firstDay) {
        return false;
    }
    switch (window.repeat) {
    case MaintenanceRepeat::Once:
        return days == firstDay;
    case MaintenanceRepeat::Daily:
        return true;
    case MaintenanceRepeat::Weekly:
        // Bit 0 is Sunday, so Monday and Wednesday together are 2 + 8 = 10.
        return (window.weekdays & (1U << static_cast<unsigned>(weekdayOf(days)))) != 0;
    case MaintenanceRepeat::Monthly:
        // A month without that day has no occurrence: day 31 passes over April.
        return dateFromDays(days).day == window.monthDay;
    default:
        return false;
    }
}

// How many days around today to look at: a monthly window on the 31st may skip two months.
constexpr std::int64_t kSearchDays = 93;

struct Parsed {
    LocalDateTime start;
    std::int64_t firstDay = 0;
};

std::optional<Parsed> parse(const MaintenanceWindow& window) {
    if (window.durationSeconds <= 0) {
        return std::nullopt;
    }
    const std::optional<LocalDateTime> start = parseLocalDateTime(window.start);
    if (!start) {
        return std::nullopt;
    }
    return Parsed{*start, daysFromDate(start->year, start->month, start->day)};
}

// Builds each start from its own date and the window's time of day. Adding multiples of 86400
// seconds to the first start would shift it by an hour after a daylight-saving change.
std::int64_t startOn(const Parsed& parsed, std::int64_t days) {
    LocalDateTime at = dateFromDays(days);
    at.hour = parsed.start.hour;
    at.minute = parsed.start.minute;
    return MaintenanceCalendar::startOf(at);
}

} // namespace

// When the clock jumps from 02:00 to 03:00, a start at 02:30 is tried minute by minute up to 02:59
// and becomes 03:00.
std::int64_t MaintenanceCalendar::startOf(const LocalDateTime& time) {
    // Minutes of the local wall clock since the epoch's date, stepped until one exists.
    const std::int64_t first =
        daysFromDate(time.year, time.month, time.day) * 1440 + std::int64_t{time.hour} * 60 + time.minute;
    // No clock skips more than a day.
    for (std::int64_t minute = first; minute < first + 1440; ++minute) {
        LocalDateTime at = dateFromDays(minute / 1440);
        at.hour = static_cast<int>((minute % 1440) / 60);
        at.minute = static_cast<int>(minute % 60);
        if (const std::optional<std::int64_t> start = exactStart(at)) {
            return *start;
        }
    }
    // If no minute of that day could be converted, the wall-clock time is taken as if it were UTC.
    return first * 60;
}

std::optional<MaintenanceSpan> MaintenanceCalendar::activeAt(const MaintenanceWindow& window,
                                                             std::int64_t now) {
    const std::optional<Parsed> parsed = parse(window);
    if (!parsed) {
        return std::nullopt;
    }
    const LocalDateTime today = localDateOf(now);
    const std::int64_t todayDays = daysFromDate(today.year, today.month, today.day);
    // The newest occurrence that has started; all are as long, so it is the one that ends last.
    for (std::int64_t days = todayDays + 1; days >= todayDays - kSearchDays && days >= parsed->firstDay;
         --days) {
        if (!occursOn(window, parsed->firstDay, days)) {
            continue;
        }
        const std::int64_t start = startOn(*parsed, days);
        // A start still ahead does not end the search, since the occurrence before it may be under
        // way: at 01:00, yesterday's 23:00 start of a four-hour window is the one that counts.
        if (start > now) {
            continue;
        }
        if (now < start + window.durationSeconds) {
            return MaintenanceSpan{start, start + window.durationSeconds};
        }
        return std::nullopt;
    }
    // A window longer than the search looks back (a once-window of months) or one far back.
    if (window.repeat == MaintenanceRepeat::Once) {
        const std::int64_t start = startOn(*parsed, parsed->firstDay);
        if (start <= now && now < start + window.durationSeconds) {
            return MaintenanceSpan{start, start + window.durationSeconds};
        }
    }
    return std::nullopt;
}

std::optional<MaintenanceSpan> MaintenanceCalendar::nextAfter(const MaintenanceWindow& window,
                                                              std::int64_t now) {
    const std::optional<Parsed> parsed = parse(window);
    if (!parsed) {
        return std::nullopt;
    }
    const LocalDateTime today = localDateOf(now);
    const std::int64_t todayDays = daysFromDate(today.year, today.month, today.day);
    // A window whose first day lies ahead is searched from that day, so a once-window a year away
    // is found at the first step.
    std::int64_t from = std::max(todayDays - 1, parsed->firstDay);
    for (std::int64_t days = from; days <= from + kSearchDays + 2; ++days) {
        if (!occursOn(window, parsed->firstDay, days)) {
            continue;
        }
        const std::int64_t start = startOn(*parsed, days);
        if (start > now) {
            return MaintenanceSpan{start, start + window.durationSeconds};
        }
        if (window.repeat == MaintenanceRepeat::Once) {
            return std::nullopt;
        }
    }
    return std::nullopt;
}
