#pragma once

#include "model/Target.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// How a maintenance window comes back.
enum class MaintenanceRepeat {
    Once = 0,
    Daily = 1,
    Weekly = 2,  // on the chosen weekdays
    Monthly = 3, // on one day of the month; a month without that day has none
};

// A date and a time of day on the local wall clock, to the minute.
struct LocalDateTime {
    int year = 1970;
    int month = 1; // 1..12
    int day = 1;   // 1..31
    int hour = 0;
    int minute = 0;

    bool operator==(const LocalDateTime&) const = default;
};

// Planned work on some hosts: while it lasts, they raise no alarm and their results stay out of
// the uptime. Named, over hosts and groups, starting at a local wall-clock time.
struct MaintenanceWindow {
    std::int64_t id = 0; // the store's row; 0 before it is stored
    std::string name;    // unique and not empty
    std::vector<std::string> hosts;
    std::vector<std::string> groups; // every host of these groups
    std::string start;               // local "YYYY-MM-DD HH:MM"
    std::int64_t durationSeconds = 3600;
    MaintenanceRepeat repeat = MaintenanceRepeat::Once;
    std::uint8_t weekdays = 0; // weekly: bit 0 Sunday ... bit 6 Saturday
    int monthDay = 1;          // monthly: 1..31
    std::string comment;

    bool operator==(const MaintenanceWindow&) const = default;
};

// "YYYY-MM-DD HH:MM" (or with a "T" between), a real date and time of day; nothing otherwise.
std::optional<LocalDateTime> parseLocalDateTime(const std::string& text);
// "YYYY-MM-DD HH:MM".
std::string formatLocalDateTime(const LocalDateTime& time);

// The longest a window may last: 366 days, as the desktop's dialog offers.
inline constexpr std::int64_t kMaxMaintenanceSeconds = std::int64_t{24} * 366 * 3600;

// What is wrong with `window` in a sentence that names it, or "" when it can be used: also a name,
// comment, host or group beyond the text bounds of TextCheck.h, or a length beyond the longest.
// Whether its hosts and groups exist is the caller's to check.
std::string maintenanceWindowProblem(const MaintenanceWindow& window);

// The same, then whether every host and group it names is in `targets` and whether another of
// `windows` (one with another id) has its name.
std::string maintenanceWindowProblemFor(const MaintenanceWindow& window, const std::vector<Target>& targets,
                                        const std::vector<MaintenanceWindow>& windows);

// A length such as "90m", "2h", "1h30m", "1d", "45s" or a bare number of minutes, in seconds;
// nothing when it cannot be read. Zero and negative lengths are read (the caller refuses them).
// Longer than kMaxDurationTextSeconds (a thousand years) is not read either.
std::optional<std::int64_t> parseDurationText(const std::string& text);
inline constexpr std::int64_t kMaxDurationTextSeconds = std::int64_t{1000} * 366 * 86400;
// "repeat" as the configuration file writes it: "once", "daily", "weekly", "monthly".
const char* maintenanceRepeatName(MaintenanceRepeat repeat);
std::optional<MaintenanceRepeat> maintenanceRepeatFromName(const std::string& name);
