#pragma once

#include "monitor/UptimeCounters.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>

class DatabaseManager;

// Every host's uptime over the windows the program shows and serves: the
// last 24 hours, the last 7 days and all time, each kept by counters that
// the store tells of every save it commits (see UptimeCounters). The host
// list's uptime column, the desktop's figures for Prometheus and the headless
// monitor's all read them here, so two of them never disagree.
//
// Counting starts when the book is made and stops when it goes; a window's
// figures are there once it has been loaded. Any thread may call.
class UptimeBook {
public:
    static constexpr std::int64_t kDay = 86400;
    static constexpr std::int64_t kWeek = 7 * kDay;
    static constexpr std::int64_t kAllTime = 0;

    // Without a store there is nothing to count and nothing loads.
    explicit UptimeBook(std::shared_ptr<DatabaseManager> database);
    ~UptimeBook();
    UptimeBook(const UptimeBook&) = delete;
    UptimeBook& operator=(const UptimeBook&) = delete;

    // Reads the window's counts from the store as of now (kDay, kWeek or
    // kAllTime); false when the read failed or there is no store.
    bool load(std::int64_t window, std::int64_t now);
    // Loads the window unless it has been loaded already; false when it is
    // not loaded afterwards.
    bool ensureLoaded(std::int64_t window, std::int64_t now);
    // The counters of the window: kDay, kWeek or kAllTime.
    UptimeCounters& counters(std::int64_t window) const;
    // Every host with results in the window, as of now; empty before the
    // window's first load.
    std::map<std::string, double> figures(std::int64_t window, std::int64_t now) const;

private:
    std::shared_ptr<DatabaseManager> database_;
    std::shared_ptr<UptimeCounters> day_;
    std::shared_ptr<UptimeCounters> week_;
    std::shared_ptr<UptimeCounters> allTime_;
};
