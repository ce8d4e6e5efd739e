/*
 * Starts, lists and ends maintenance windows by reading and writing them in an existing database;
 * none of the commands creates one. Starting a window checks the length, then the host or group
 * against the registry, then the finished window against the stored ones, and saves as its last
 * step, so a refusal leaves the store as it was. A window is ended by its name, which is why
 * starting one picks a name not yet taken. A monitor already running keeps its own copy until
 * SIGHUP, as the closing messages say.
 */
#include "program/monitor/MaintenanceCommands.h"

#include "model/ConfigurationFile.h"
#include "model/MaintenanceWindow.h"
#include "monitor/MaintenanceCalendar.h"
#include "program/monitor/MonitorOptions.h"
#include "program/monitor/MonitorStore.h"
#include "program/monitor/ResultTable.h"
#include "scan/TargetRegistry.h"
#include "store/DatabaseManager.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cstdio>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

namespace {

int fail(const std::string& message) {
    std::fprintf(stderr, "vornelstead-monitor: %s\n", message.c_str());
    return kExitUsage;
}

// The local wall-clock minute that holds `at`.
LocalDateTime localMinuteOf(std::int64_t at) {
    // struct tm counts years from 1900 and months from 0: tm_year 125 with tm_mon 0 becomes 2025
    // and 1. The seconds are dropped, which startMaintenance makes up for in the length.
    const auto time = static_cast<std::time_t>(at);
    std::tm fields{};
    localtime_r(&time, &fields);
    return LocalDateTime{fields.tm_year + 1900, fields.tm_mon + 1, fields.tm_mday, fields.tm_hour,
                         fields.tm_min};
}

std::string localText(std::int64_t at) {
    const auto time = static_cast<std::time_t>(at);
    std::tm fields{};
    localtime_r(&time, &fields);
    std::array<char, 32> text{};
    std::strftime(text.data(), text.size(), "%Y-%m-%d %H:%M", &fields);
    return text.data();
}

// Picks the largest unit that divides the length without a remainder, so nothing is rounded: 7200
// gives "2 h", 5400 gives "90 min" and 5440 stays "5440 s".
std::string lengthText(std::int64_t seconds) {
    if (seconds % 3600 == 0) {
        return std::to_string(seconds / 3600) + " h";
    }
    if (seconds % 60 == 0) {
        return std::to_string(seconds / 60) + " min";
    }
    return std::to_string(seconds) + " s";
}

// Puts the separator before each name but the first, and the prefix before each name: {"a", "b"}
// with "@" gives "@a, @b". An empty list gives "-", so a table cell is not left blank.
std::string joined(const std::vector<std::string>& names, const char* prefix = "") {
    std::string text;
    for (const std::string& name : names) {
        text += (text.empty() ? "" : ", ") + std::string(prefix) + name;
    }
    return text.empty() ? "-" : text;
}

} // namespace

int startMaintenance(const MonitorOptions& options) {
    // The length is judged before the store is opened, so a mistyped one is refused without
    // touching the database.
    const std::optional<std::int64_t> length = parseDurationText(options.maintenanceFor);
    if (!length) {
        return fail(
            "The length \"" + options.maintenanceFor +
            "\" cannot be read: give minutes (90) or a number with s, m, h or d (90m, 2h, 1h30m, 1d).");
    }
    if (*length <= 0) {
        return fail("A maintenance window needs a length of more than zero, not \"" + options.maintenanceFor +
                    "\".");
    }
    MonitorStore store(options.dataDir);
    TargetRegistry registry;
    std::string error;
    if (!store.open(MonitorStore::Access::Existing, registry, error)) {
        return fail(error);
    }
    const std::vector<Target> targets = registry.snapshotTargets();
    MaintenanceWindow window;
    const std::string& spec = options.maintenanceTarget;
    if (spec.starts_with('@')) {
        const std::string group = spec.substr(1);
        // The empty group is tested apart because a bare "@" would otherwise match a host whose
        // own group is empty, and cover the hosts without a group.
        if (group.empty() ||
            std::none_of(targets.begin(), targets.end(), [&](const Target& t) { return t.group == group; })) {
            return fail("No host is in the group \"" + group + "\"; nothing was changed.");
        }
        window.groups = {group};
    } else {
        // The name must equal a listed hostname exactly, letter case included.
        if (std::none_of(targets.begin(), targets.end(),
                         [&](const Target& t) { return t.hostname == spec; })) {
            return fail("No host named \"" + spec + "\" is in the list of hosts; nothing was changed.");
        }
        window.hosts = {spec};
    }
    // From the minute that holds now, long enough to end `length` from now.
    const std::int64_t now = std::time(nullptr);
    const LocalDateTime minute = localMinuteOf(now);
    // A window starts on a whole minute, so the seconds already gone are added to its length. At
    // 14:30:40 with --for 90m, `begun` is 14:30:00 and the duration 5400 + 40 = 5440 s, which ends
    // 90 minutes from now. min() keeps `begun` from lying after now, as it could when a clock
    // change makes a local minute occur twice; the added part then cannot be negative.
    const std::int64_t begun = std::min(MaintenanceCalendar::startOf(minute), now);
    window.start = formatLocalDateTime(minute);
    window.durationSeconds = *length + (now - begun);
    window.comment = options.comment;
    const std::vector<MaintenanceWindow> windows = store.database()->loadMaintenanceWindows();
    const std::string base = spec + " " + window.start;
    window.name = base;
    // Two windows for the same target in the same minute would share a name, and endMaintenance
    // finds a window by name alone. The first is "db1 2025-01-31 14:30", the next gets " (2)",
    // then " (3)".
    for (int n = 2; std::any_of(windows.begin(), windows.end(),
                                [&](const MaintenanceWindow& w) { return w.name == window.name; });
         ++n) {
        window.name = base + " (" + std::to_string(n) + ")";
    }
    // Run after the name, start and length are set, since it judges the complete window against
    // the hosts and the stored windows.
    const std::string problem = maintenanceWindowProblemFor(window, targets, windows);
    if (!problem.empty()) {
        return fail(problem + " Nothing was changed.");
    }
    if (!store.database()->saveMaintenanceWindow(window)) {
        return fail("The maintenance window could not be written to " + store.databasePath() + ": " +
                    store.database()->lastError());
    }
    // `begun` plus the lengthened duration equals now plus the length asked for, so the printed
    // end matches the --for value.
    std::printf("Maintenance window \"%s\" for %s until %s.\n", window.name.c_str(), spec.c_str(),
                localText(begun + window.durationSeconds).c_str());
    std::printf("A running monitor on this database takes it up on SIGHUP (systemctl reload).\n");
    return kExitOk;
}

int listMaintenance(const MonitorOptions& options) {
    MonitorStore store(options.dataDir);
    TargetRegistry registry;
    std::string error;
    if (!store.open(MonitorStore::Access::Existing, registry, error)) {
        return fail(error);
    }
    // One reading of the clock serves the whole listing, so two windows are not judged at
    // different moments.
    const std::int64_t now = std::time(nullptr);
    const std::vector<MaintenanceWindow> windows = store.database()->loadMaintenanceWindows();
    if (options.json) {
        nlohmann::json list = nlohmann::json::array();
        for (const MaintenanceWindow& window : windows) {
            nlohmann::json entry = maintenanceWindowToJson(window);
            const std::optional<MaintenanceSpan> active = MaintenanceCalendar::activeAt(window, now);
            const std::optional<MaintenanceSpan> next = MaintenanceCalendar::nextAfter(window, now);
            // The three keys are present in every entry, with null for a time that does not apply,
            // so a script need not test whether they exist. The times are seconds since the epoch,
            // not local text as in the table.
            entry["active"] = active.has_value();
            entry["activeUntil"] = active ? nlohmann::json(active->end) : nlohmann::json(nullptr);
            entry["nextStart"] = next ? nlohmann::json(next->start) : nlohmann::json(nullptr);
            list.push_back(std::move(entry));
        }
        std::printf("%s\n", nlohmann::json{{"maintenance", std::move(list)}}
                                .dump(2, ' ', false, nlohmann::json::error_handler_t::replace)
                                .c_str());
        return kExitOk;
    }
    ResultTable table({"NAME", "COVERS", "START", "LENGTH", "REPEAT", "NOW"});
    for (const MaintenanceWindow& window : windows) {
        // Groups are shown with the "@" that --maintenance takes, which tells them from hosts of
        // the same name.
        std::vector<std::string> covers = window.hosts;
        for (const std::string& group : window.groups) {
            covers.push_back("@" + group);
        }
        const std::optional<MaintenanceSpan> active = MaintenanceCalendar::activeAt(window, now);
        const std::optional<MaintenanceSpan> next = MaintenanceCalendar::nextAfter(window, now);
        // A window under way shows its end even when it repeats and has a next start; "over" is
        // left for one with neither.
        const std::string state = active ? "until " + localText(active->end)
                                  : next ? "next " + localText(next->start)
                                         : "over";
        table.add({window.name, joined(covers), window.start, lengthText(window.durationSeconds),
                   maintenanceRepeatName(window.repeat), state});
    }
    table.print(stdout);
    return kExitOk;
}

int endMaintenance(const MonitorOptions& options) {
    MonitorStore store(options.dataDir);
    TargetRegistry registry;
    std::string error;
    if (!store.open(MonitorStore::Access::Existing, registry, error)) {
        return fail(error);
    }
    const std::vector<MaintenanceWindow> windows = store.database()->loadMaintenanceWindows();
    // Searches a copy loaded beforehand, so found->name can still be printed after the stored
    // window is gone.
    const auto found = std::find_if(windows.begin(), windows.end(), [&](const MaintenanceWindow& w) {
        return w.name == options.maintenanceName;
    });
    if (found == windows.end()) {
        return fail("No maintenance window is named \"" + options.maintenanceName +
                    "\"; nothing was changed.");
    }
    // Deletes the window by id rather than shortening it, so the future occurrences of a repeating
    // window go too.
    if (!store.database()->removeMaintenanceWindow(found->id)) {
        return fail("The maintenance window could not be removed from " + store.databasePath() + ": " +
                    store.database()->lastError());
    }
    std::printf("Maintenance window \"%s\" ended.\n", found->name.c_str());
    std::printf("A running monitor on this database takes it up on SIGHUP (systemctl reload).\n");
    return kExitOk;
}
