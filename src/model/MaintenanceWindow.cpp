/*
 * Checks maintenance windows and converts the texts they are described with: local start times,
 * durations and repeat names. maintenanceWindowProblem judges a window on its own;
 * maintenanceWindowProblemFor calls it first and then compares the window with the targets and the
 * other windows. Both stop at the first problem and return it as a sentence, with an empty string
 * meaning that the window is acceptable. The parsers report unreadable input by returning nothing.
 */
#include "model/MaintenanceWindow.h"

#include "model/TextCheck.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <limits>

namespace {

// Reads exactly `digits` digits at `pos`; -1 otherwise.
int readNumber(const std::string& text, std::size_t pos, std::size_t digits) {
    if (pos + digits > text.size()) {
        return -1;
    }
    int value = 0;
    for (std::size_t i = pos; i < pos + digits; ++i) {
        // Testing each character refuses signs and blanks, so -1 can only mean failure. The cast
        // is needed because isdigit is undefined for negative char values.
        if (std::isdigit(static_cast<unsigned char>(text[i])) == 0) {
            return -1;
        }
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

// 2024 and 2000 are leap years, 2100 is not.
bool leapYear(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int daysInMonth(int year, int month) {
    constexpr std::array<int, 12> kDays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month must be 1 to 12; for others at() throws, so callers check it beforehand.
    return month == 2 && leapYear(year) ? 29 : kDays.at(static_cast<std::size_t>(month - 1));
}

std::string quoted(const std::string& name) {
    return "\"" + name + "\"";
}

} // namespace

// The fixed length and separators allow each number to be read at a fixed position. Both
// "2024-02-29 08:30" and "2024-02-29T08:30" are accepted.
std::optional<LocalDateTime> parseLocalDateTime(const std::string& text) {
    // YYYY-MM-DD HH:MM
    if (text.size() != 16 || text[4] != '-' || text[7] != '-' || (text[10] != ' ' && text[10] != 'T') ||
        text[13] != ':') {
        return std::nullopt;
    }
    LocalDateTime time;
    time.year = readNumber(text, 0, 4);
    time.month = readNumber(text, 5, 2);
    time.day = readNumber(text, 8, 2);
    time.hour = readNumber(text, 11, 2);
    time.minute = readNumber(text, 14, 2);
    // A part that could not be read is -1 and fails its lower bound. The month is tested before
    // daysInMonth is called with it. 2023-02-29 is refused, as that February has 28 days. No time
    // zone is consulted, so an hour skipped by a clock change still passes.
    if (time.year < 1970 || time.month < 1 || time.month > 12 || time.day < 1 ||
        time.day > daysInMonth(time.year, time.month) || time.hour < 0 || time.hour > 23 || time.minute < 0 ||
        time.minute > 59) {
        return std::nullopt;
    }
    return time;
}

// The separator written is a space, so a time parsed from the 'T' form comes back in the spaced
// form. Such a time takes 16 characters, well within the buffer.
std::string formatLocalDateTime(const LocalDateTime& time) {
    std::array<char, 32> text{};
    std::snprintf(text.data(), text.size(), "%04d-%02d-%02d %02d:%02d", time.year, time.month, time.day,
                  time.hour, time.minute);
    return text.data();
}

std::string maintenanceWindowProblem(const MaintenanceWindow& window) {
    if (window.name.empty()) {
        return "A maintenance window needs a name.";
    }
    // The name goes into every message below, so it is checked before it is shown.
    if (std::optional<std::string> problem = textProblem("name", window.name, kMaxTextBytes)) {
        return "A maintenance window cannot be kept: " + *problem;
    }
    const std::string named = "The maintenance window " + quoted(window.name);
    if (std::optional<std::string> problem = textProblem("comment", window.comment, kMaxTextBytes)) {
        return named + " cannot be kept: " + *problem;
    }
    // Hosts and groups are checked only as texts here; whether they exist is left to
    // maintenanceWindowProblemFor.
    for (const std::string& host : window.hosts) {
        if (std::optional<std::string> problem = textProblem("hostname", host, kMaxHostnameBytes)) {
            return named + " cannot be kept: " + *problem;
        }
    }
    for (const std::string& group : window.groups) {
        if (std::optional<std::string> problem = textProblem("group", group, kMaxTextBytes)) {
            return named + " cannot be kept: " + *problem;
        }
    }
    if (window.hosts.empty() && window.groups.empty()) {
        return named + " covers no host and no group.";
    }
    if (window.durationSeconds <= 0) {
        return named + " has no length: its duration must be more than zero.";
    }
    if (window.durationSeconds > kMaxMaintenanceSeconds) {
        // The hours follow the constant but the "366 days" is fixed text, so the two must be
        // changed together.
        return named + " is too long: it lasts at most " + std::to_string(kMaxMaintenanceSeconds / 3600) +
               " hours (366 days).";
    }
    // Parsed only to see whether it can be; the window keeps its start as text.
    if (!parseLocalDateTime(window.start)) {
        return named + " has a start that cannot be read: " + quoted(window.start) +
               " (expected YYYY-MM-DD HH:MM).";
    }
    // Only the field that the chosen repeat uses is checked, so weekdays left over in a daily
    // window do no harm.
    switch (window.repeat) {
    case MaintenanceRepeat::Once:
    case MaintenanceRepeat::Daily:
        break;
    case MaintenanceRepeat::Weekly:
        // The low seven bits stand for the weekdays. Higher bits are ignored, so a value of 0x80
        // alone counts as no weekday.
        if ((window.weekdays & 0x7f) == 0) {
            return named + " repeats weekly but on no weekday.";
        }
        break;
    case MaintenanceRepeat::Monthly:
        // Days 29 to 31 are accepted although some months lack them.
        if (window.monthDay < 1 || window.monthDay > 31) {
            return named + " repeats monthly on day " + std::to_string(window.monthDay) +
                   ", which no month has.";
        }
        break;
    // Reached when the enum holds a number that is none of its named values.
    default:
        return named + " has an unknown repeat.";
    }
    return {};
}

// The window's own check runs first, so the names quoted in the messages below have already passed
// the text check.
std::string maintenanceWindowProblemFor(const MaintenanceWindow& window, const std::vector<Target>& targets,
                                        const std::vector<MaintenanceWindow>& windows) {
    std::string problem = maintenanceWindowProblem(window);
    if (!problem.empty()) {
        return problem;
    }
    const std::string named = "The maintenance window " + quoted(window.name);
    for (const std::string& host : window.hosts) {
        // The comparison is exact, so a difference in upper or lower case makes a host unknown.
        if (std::none_of(targets.begin(), targets.end(),
                         [&](const Target& t) { return t.hostname == host; })) {
            return named + " names the host " + quoted(host) + ", which is not in the list of hosts.";
        }
    }
    for (const std::string& group : window.groups) {
        // Without the test for an empty name, it would match any target whose group is empty.
        if (group.empty() ||
            std::none_of(targets.begin(), targets.end(), [&](const Target& t) { return t.group == group; })) {
            return named + " names the group " + quoted(group) + ", which no host is in.";
        }
    }
    for (const MaintenanceWindow& other : windows) {
        // The entry with the window's own id is passed over, so an edited window may keep its
        // name. With id 0 there is no such exception, and any entry of that name is a conflict.
        if (other.name == window.name && (window.id == 0 || other.id != window.id)) {
            return "Another maintenance window is named " + quoted(window.name) + " already.";
        }
    }
    return {};
}

// Adds up parts made of a number and a unit: "1h30m" is 3600 + 1800 = 5400 seconds, "90" is 90
// minutes and also 5400, and "-15m" is -900. Parts may come in any order, and a unit may occur
// twice. Blanks are refused.
std::optional<std::int64_t> parseDurationText(const std::string& text) {
    if (text.empty()) {
        return std::nullopt;
    }
    std::size_t pos = 0;
    bool negative = false;
    if (text[0] == '-') {
        negative = true;
        pos = 1;
    }
    std::int64_t total = 0;
    bool any = false;
    while (pos < text.size()) {
        // from_chars would accept a minus sign, so this test is what refuses one inside the text,
        // as in "1h-30m".
        if (std::isdigit(static_cast<unsigned char>(text[pos])) == 0) {
            return std::nullopt;
        }
        std::int64_t value = 0;
        const char* first = text.data() + pos;
        const auto [end, error] = std::from_chars(first, text.data() + text.size(), value);
        // A number too large for 64 bits ends here with an error.
        if (error != std::errc() || end == first) {
            return std::nullopt;
        }
        pos = static_cast<std::size_t>(end - text.data());
        std::int64_t unit = 60; // a bare number: minutes
        if (pos < text.size()) {
            switch (text[pos]) {
            case 's':
                unit = 1;
                break;
            case 'm':
                unit = 60;
                break;
            case 'h':
                unit = 3600;
                break;
            case 'd':
                unit = 86400;
                break;
            default:
                return std::nullopt;
            }
            ++pos;
        } else if (any) {
            return std::nullopt; // "1h30" is unclear
        }
        // Each part and the sum stay far below what the arithmetic holds.
        const std::int64_t room = kMaxDurationTextSeconds - total;
        // Dividing the room, not multiplying the value, avoids overflow. With 100 seconds left and
        // minutes as the unit, 100 / 60 is 1, so 1 passes and 2 is refused.
        if (value > room / unit) {
            return std::nullopt;
        }
        total += value * unit;
        any = true;
    }
    // The sign is applied last, so the limit is the same in both directions.
    return negative ? -total : total;
}

// The names must stay in step with maintenanceRepeatFromName, which reads them back. An unknown
// value is written as "once", although maintenanceWindowProblem refuses it.
const char* maintenanceRepeatName(MaintenanceRepeat repeat) {
    switch (repeat) {
    case MaintenanceRepeat::Daily:
        return "daily";
    case MaintenanceRepeat::Weekly:
        return "weekly";
    case MaintenanceRepeat::Monthly:
        return "monthly";
    case MaintenanceRepeat::Once:
    default:
        return "once";
    }
}

// Names must match exactly, in lower case; "Daily" gives nothing, and the caller decides what that
// means.
std::optional<MaintenanceRepeat> maintenanceRepeatFromName(const std::string& name) {
    if (name == "once") {
        return MaintenanceRepeat::Once;
    }
    if (name == "daily") {
        return MaintenanceRepeat::Daily;
    }
    if (name == "weekly") {
        return MaintenanceRepeat::Weekly;
    }
    if (name == "monthly") {
        return MaintenanceRepeat::Monthly;
    }
    return std::nullopt;
}
