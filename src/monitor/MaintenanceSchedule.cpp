/*
 * Holds the maintenance windows behind one mutex and finds the one in force for a host.
 * setWindows() replaces the whole list under the lock, so an answer comes from either the old list
 * or the new one. activeFor() picks windows with covers() and leaves their times to
 * MaintenanceCalendar.
 */
#include "monitor/MaintenanceSchedule.h"

#include <algorithm>
#include <utility>

void MaintenanceSchedule::setWindows(std::vector<MaintenanceWindow> windows) {
    std::lock_guard<std::mutex> lock(mutex_);
    windows_ = std::move(windows);
}

bool MaintenanceSchedule::empty() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return windows_.empty();
}

std::vector<MaintenanceWindow> MaintenanceSchedule::windows() const {
    std::lock_guard<std::mutex> lock(mutex_);
    // The caller gets a copy, which stays valid after the lock is released.
    return windows_;
}

bool MaintenanceSchedule::covers(const MaintenanceWindow& window, const std::string& hostname,
                                 const std::string& group) {
    // A host without a group must not match an empty group name in a window.
    return std::find(window.hosts.begin(), window.hosts.end(), hostname) != window.hosts.end() ||
           (!group.empty() &&
            std::find(window.groups.begin(), window.groups.end(), group) != window.groups.end());
}

std::optional<MaintenanceSchedule::Active> MaintenanceSchedule::activeFor(const Target& target,
                                                                          std::int64_t now) const {
    // Takes no lock here: the overload locks the mutex, which cannot be locked twice by one
    // thread.
    return activeFor(target.hostname, target.group, now);
}

std::optional<MaintenanceSchedule::Active> MaintenanceSchedule::activeFor(const std::string& hostname,
                                                                          const std::string& group,
                                                                          std::int64_t now) const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::optional<Active> found;
    for (const MaintenanceWindow& window : windows_) {
        if (!covers(window, hostname, group)) {
            continue;
        }
        const std::optional<MaintenanceSpan> span = MaintenanceCalendar::activeAt(window, now);
        // On equal ends the earlier window in the list stays: ends 500, 700, 700 give the second.
        if (span && (!found || span->end > found->span.end)) {
            found = Active{window.name, *span};
        }
    }
    return found;
}
