#pragma once

#include "model/MaintenanceWindow.h"

#include <cstdint>
#include <optional>

// One occurrence of a maintenance window: from `start` up to (not including) `end`, Unix seconds.
struct MaintenanceSpan {
    std::int64_t start = 0;
    std::int64_t end = 0;

    bool operator==(const MaintenanceSpan&) const = default;
};

// When a maintenance window's occurrences fall. Its start is a local wall-clock time, read in the
// time zone of the process (the C library's, from TZ): every occurrence starts at that time of day
// on its own date, so a daily window at 02:00 stays at 02:00 across a change of daylight-saving
// time. A start the clock skips begins at the next minute that exists; one the clock passes twice
// begins at the first.
class MaintenanceCalendar {
public:
    // The occurrence under way at `now`, if any.
    static std::optional<MaintenanceSpan> activeAt(const MaintenanceWindow& window, std::int64_t now);
    // The first occurrence that starts after `now`, if any.
    static std::optional<MaintenanceSpan> nextAfter(const MaintenanceWindow& window, std::int64_t now);
    // The Unix time at which the local wall clock first shows `time` (or, when it skips it, the
    // next minute it shows).
    static std::int64_t startOf(const LocalDateTime& time);
};
