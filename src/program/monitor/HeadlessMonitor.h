#pragma once

#include "program/monitor/MonitorOptions.h"
#include "scan/TargetRegistry.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class AppConfig;
class MetricsBoard;
class MetricsExposer;
class MonitorStore;
class ScanEventQueue;
class ScanScheduler;
class UptimeCounters;

// The monitor without a display: the scan scheduler and the store on the
// user's (or the given) settings, database and catalogue, the results served
// to Prometheus, until SIGTERM or SIGINT. SIGHUP reloads the catalogue and
// the settings from their files (after an --import, say).
//
// SIGTERM, SIGINT and SIGHUP are taken through a signalfd, so they must be
// blocked in every thread: call blockSignals() before any thread starts.
class HeadlessMonitor {
public:
    explicit HeadlessMonitor(MonitorOptions options);
    ~HeadlessMonitor();
    HeadlessMonitor(const HeadlessMonitor&) = delete;
    HeadlessMonitor& operator=(const HeadlessMonitor&) = delete;

    static void blockSignals();

    // Monitors until asked to stop, then ends the process with status 0;
    // returns 3 when it cannot start (the metrics address cannot be bound,
    // another copy runs on the database, or the database cannot be used).
    int run();

private:
    bool startUp();
    void loop();
    // True when the signal asks the monitor to stop.
    bool handleSignal();
    void handleEvents();
    void reload();
    // Reads the uptime counts of the day and the week once and has every save counted.
    void keepUptime();
    void refreshUptime();
    [[noreturn]] void shutDown();

    MonitorOptions options_;
    int signalFd_ = -1;
    std::shared_ptr<MetricsBoard> board_;
    std::unique_ptr<MetricsExposer> exposer_;
    std::unique_ptr<MonitorStore> store_;
    TargetRegistry registry_; // the catalogue monitored, filled from the store
    std::shared_ptr<AppConfig> config_;
    std::unique_ptr<ScanEventQueue> events_;
    std::unique_ptr<ScanScheduler> scheduler_;
    // The uptime of every host over the last day and week, kept as results are saved.
    std::shared_ptr<UptimeCounters> dayUptime_;
    std::shared_ptr<UptimeCounters> weekUptime_;
    std::optional<std::chrono::steady_clock::time_point> cycleStarted_;
    std::chrono::steady_clock::time_point nextUptimeRefresh_;
};
