#pragma once

#include "model/MaintenanceWindow.h"
#include "model/Target.h"
#include "monitor/MaintenanceCalendar.h"

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// The maintenance windows in force, which any thread may ask about: the scan's recorders mark
// the results of hosts in maintenance while the driver's thread judges alarms.
class MaintenanceSchedule {
public:
    // An occurrence under way and the window it belongs to.
    struct Active {
        std::string name;
        MaintenanceSpan span;
    };

    void setWindows(std::vector<MaintenanceWindow> windows);
    std::vector<MaintenanceWindow> windows() const;
    bool empty() const;
    // The window covering `target` at `now` that ends last, if any.
    std::optional<Active> activeFor(const Target& target, std::int64_t now) const;
    std::optional<Active> activeFor(const std::string& hostname, const std::string& group,
                                    std::int64_t now) const;
    // Whether the window names the host or its group.
    static bool covers(const MaintenanceWindow& window, const std::string& hostname,
                       const std::string& group);

private:
    mutable std::mutex mutex_;
    std::vector<MaintenanceWindow> windows_;
};
