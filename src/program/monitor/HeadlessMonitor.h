#pragma once

#include "app/FileDescriptor.h"
#include "program/monitor/MonitorOptions.h"
#include "session/SessionSink.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class AppConfig;
class MetricsBoard;
class MetricsExposer;
class MonitorStore;
class MonitoringSession;
class TargetRegistry;

// The monitor without a display: a monitoring session on the user's (or the
// given) settings, database and catalogue, with the same alarms and outages
// as the desktop program (written to the log), its results served to
// Prometheus, until SIGTERM or SIGINT. SIGHUP reloads the catalogue and the
// settings from their files (after an --import, say).
//
// SIGTERM, SIGINT and SIGHUP are taken through a signalfd, so they must be
// blocked in every thread: call blockSignals() before any thread starts.
class HeadlessMonitor : private SessionSink {
public:
    explicit HeadlessMonitor(MonitorOptions options);
    ~HeadlessMonitor() override;
    HeadlessMonitor(const HeadlessMonitor&) = delete;
    HeadlessMonitor& operator=(const HeadlessMonitor&) = delete;

    static void blockSignals();

    // Monitors until asked to stop, then ends the process with status 0;
    // returns 3 when it cannot start (the metrics address cannot be bound,
    // another copy runs on the database, or the database cannot be used), and
    // ends with 3 when the database is found damaged while it runs.
    int run();

private:
    bool startUp();
    // Returns the exit status: 0 when asked to stop, 3 when the database was found damaged.
    int loop();
    // Whether an operation of the store found the database damaged; then it is told, as at start.
    bool databaseDamaged() const;
    // True when the signal asks the monitor to stop.
    bool handleSignal();
    void reload();
    void startSession();
    // A database that cannot be written (full disk, read-only file or
    // folder): probing stops with one ERROR line, and the database is opened
    // again once a minute until it can be written.
    void pauseForStore(const std::string& why);
    void retryStore();
    [[noreturn]] void shutDown(int status);

    // The session's events, on the loop's thread.
    void sessionWake() override;
    void batchApplied(const std::vector<ScanResult>& results, const BatchReport& report) override;
    void outagesForgotten(const std::vector<std::string>& hostnames) override;
    void quietChanged(const std::vector<OutageChange>& changes) override;

    MonitorOptions options_;
    FileDescriptor signalFd_;
    FileDescriptor wakeFd_; // readable while the session has events
    std::shared_ptr<MetricsBoard> board_;
    std::unique_ptr<MetricsExposer> exposer_;
    std::unique_ptr<MonitorStore> store_;
    std::shared_ptr<TargetRegistry> registry_; // the catalogue monitored, filled from the store
    std::shared_ptr<AppConfig> config_;
    std::unique_ptr<MonitoringSession> session_;
    std::chrono::steady_clock::time_point nextUptimeRefresh_;
    std::chrono::steady_clock::time_point nextQuietCheck_;
    std::optional<std::chrono::steady_clock::time_point> nextStoreRetry_; // set while paused
};
