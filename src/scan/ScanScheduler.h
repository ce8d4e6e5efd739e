#pragma once

#include "model/ProbeResult.h"
#include "scan/ResultLog.h"
#include "scan/ScanJob.h"
#include "scan/ScanResult.h"
#include "scan/ScanSink.h"
#include "scan/ScanSpread.h"
#include "store/HistoryPruner.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

class AppConfig;
class Clock;
class DatabaseManager;
class ProbeRunner;
class Sensor;
class TargetRegistry;

// Probes every enabled host at its period, each at its own offset within it
// (ScanSpread). A scheduler thread wakes once a second and, in a pass, hands
// one probe per service of every due host that
// has none outstanding to the sensor's runner at once (the platform's runs
// them all on one event loop), bounded by the in-flight cap; the probes of
// one host may run at the same time. Recorder threads save each outcome in
// the store (several at once, so the store commits them together) and hand
// it to the sink through the result buffer and the sink's events. Each pass
// sends its own started and complete events, also while later passes run.
//
// Its locks (flags, jobs, finished outcomes, result buffer) are never nested
// and are never held while it calls the registry, the store, the logger or
// the runner.
class ScanScheduler {
public:
    using SensorFactory = std::function<std::shared_ptr<Sensor>()>;
    // Whether a maintenance window covered the target at the pass's time: its results are marked
    // so before they are recorded. Called on the recorder threads.
    using MaintenanceMarker = std::function<bool(const Target& target, std::int64_t scannedAt)>;

    static constexpr std::int32_t kProbeTimeoutMs = 5000;
    static constexpr std::size_t kDefaultInFlightCap = 4096;

    // Starts nothing. `config` gives the global scan period (60 s when null);
    // a null `database` records nothing; a null `sink` gets no events. The
    // passes probe the targets of `registry`; it and the sink outlive the
    // scheduler. `clock` stamps the passes and times the wait between them
    // (the system's when null). `sensorFactory` makes the sensor when the
    // scheduler thread first runs; by default that is the platform's createSensor.
    ScanScheduler(std::shared_ptr<AppConfig> config, std::shared_ptr<DatabaseManager> database,
                  TargetRegistry& registry, ScanSink* sink, std::shared_ptr<Clock> clock = nullptr,
                  SensorFactory sensorFactory = {});
    ~ScanScheduler();
    ScanScheduler(const ScanScheduler&) = delete;
    ScanScheduler& operator=(const ScanScheduler&) = delete;

    // Starts the recorders and the scheduler thread (which starts the
    // runner), unless already running. Raises the soft limit of open files
    // to the hard one first. Throws std::system_error when a thread cannot
    // be created (nothing is left running then).
    void start();
    // Stops every thread and abandons the probes in flight: they are
    // neither recorded nor shown. Returns at once with the platform's
    // runner; a runner over blocking probes waits for those under way.
    void stop();
    // From start to the end of stop. For the thread that calls start and stop.
    bool isRunning() const { return schedulerThread_.joinable(); }
    // Makes the next pass come at once and treat every host as due.
    void scanNow();
    // Marks the results of targets in maintenance from now on; set before start().
    void setMaintenanceMarker(MaintenanceMarker marker) { maintenanceMarker_ = std::move(marker); }
    // The buffered results in arrival order; the buffer is left empty and the
    // next result sends a new results event.
    std::vector<ScanResult> takeResults();
    // Passes whose probes are not all recorded yet.
    std::size_t passesInFlight();
    // Seconds of the clock when the newest pass completed; 0 before the first.
    std::int64_t lastPassCompletedAt() const { return lastPassCompletedAt_.load(); }
    // Probes in flight or waiting for room under the cap. Any thread may ask.
    std::size_t outstandingProbes();

    // Twice the hardware threads, at least 4 and at most 16; 4 when the
    // number is unknown (0). The number of recorder threads.
    static unsigned workerCountFor(unsigned hardwareThreads);
    // The probes in flight at most with `openFiles` descriptors: the
    // default cap, or less so that every probe (two addresses and a name
    // lookup at once) and the rest of the program find descriptors.
    static std::size_t inFlightCapFor(std::uint64_t openFiles);
    // Raises the soft limit of open files to the hard one; the soft limit
    // it leaves.
    static std::uint64_t raiseOpenFileLimit();

    // Makes one pass as the scheduler thread does, at the given wall-clock
    // time. Only for a scheduler that is not running (tests and benchmarks):
    // the pass state belongs to the scheduler thread.
    void runPassAt(std::int64_t now) { pass(now); }

private:
    struct Job {
        ScanJob job;
        std::uint64_t pass = 0;
    };
    struct Finished {
        Job job;
        ProbeResult outcome;
        std::uint64_t generation = 0;
    };

    void schedulerLoop();
    void recorderLoop();
    void pass(std::int64_t now);
    // Hands waiting jobs to the runner while the cap allows.
    void dispatch();
    void probeFinished(Job job, ProbeResult outcome, std::uint64_t generation);
    ScanResult record(const Job& job, ProbeResult outcome);
    void deliver(const ScanResult& result);
    void finishJob(const Job& job, std::uint64_t generation);
    void clearJobs();
    void send(ScanEvent event);

    const std::shared_ptr<AppConfig> config_;
    const std::shared_ptr<DatabaseManager> database_;
    TargetRegistry& registry_;
    ScanSink* const sink_;
    const std::shared_ptr<Clock> clock_;
    const SensorFactory sensorFactory_;
    // Written by the scheduler thread before it hands over the first job;
    // the runner uses the sensor and goes first.
    std::shared_ptr<Sensor> sensor_;
    std::unique_ptr<ProbeRunner> runner_;
    std::size_t inFlightCap_ = kDefaultInFlightCap;

    // Keeps the raw history bounded while monitoring runs, on a thread of
    // its own, never on the GUI thread.
    HistoryPruner pruner_;
    // The probe lines: INFO when a service changes state, DEBUG otherwise.
    ResultLog resultLog_;

    std::thread schedulerThread_;
    std::vector<std::thread> recorders_;
    MaintenanceMarker maintenanceMarker_;
    std::atomic<bool> stopFlag_{false};
    std::atomic<std::int64_t> lastPassCompletedAt_{0};

    // Lock A.
    std::mutex flagsMutex_;
    std::condition_variable flagsChanged_;
    bool wakeFlag_ = false;
    bool resetFlag_ = false;

    // When each host starts within its period; the scheduler thread's alone.
    ScanSpread spread_;

    // Lock Q: the jobs.
    std::mutex queueMutex_;
    std::deque<Job> waiting_; // beyond the cap, oldest first
    std::map<std::string, std::size_t> pendingPerHost_;
    std::map<std::uint64_t, std::size_t> passRemaining_;
    std::uint64_t nextPass_ = 0;
    std::size_t inFlight_ = 0;
    // Moves on at every stop: outcomes of an older generation are abandoned.
    std::uint64_t generation_ = 0;

    // Lock D: outcomes waiting for a recorder.
    std::mutex finishedMutex_;
    std::condition_variable finishedChanged_;
    std::deque<Finished> finished_;
    bool recordersStop_ = false;

    // Lock R.
    std::mutex resultsMutex_;
    std::vector<ScanResult> results_;
    bool notifyPending_ = false;
};
