#pragma once

#include "scan/ScanJob.h"
#include "scan/ScanResult.h"
#include "store/HistoryPruner.h"

#include <wx/event.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

class AppConfig;
class DatabaseManager;
class Sensor;

// Queued on the sink with identifier 0 and no payload. wxThreadEvent rather
// than wxCommandEvent: the latter lives in the GUI library and the core links
// wxBase only.
wxDECLARE_EVENT(EVT_SCAN_PASS_STARTED, wxThreadEvent);  // a pass opened a scan cycle
wxDECLARE_EVENT(EVT_SCAN_RESULTS_READY, wxThreadEvent); // results wait for takeResults
wxDECLARE_EVENT(EVT_SCAN_PASS_COMPLETE, wxThreadEvent); // the cycle's last job finished

// Probes every enabled host at its period. A scheduler thread wakes once a
// second and queues one job per service of every due host that has no job
// outstanding; a pool of workers runs the jobs through the sensor, at most one
// probe per host at a time, records each result in the store and hands it to
// the sink through the result buffer and the events above.
//
// Its three locks (flags, job queue, result buffer) are never nested and are
// never held while it calls the registry, the store or the logger.
class ScanScheduler {
public:
    using SensorFactory = std::function<std::shared_ptr<Sensor>()>;

    static constexpr std::int32_t kProbeTimeoutMs = 5000;

    // Starts nothing. `config` gives the global scan period (60 s when null);
    // a null `database` records nothing; a null `sink` gets no events.
    // `sensorFactory` makes the sensor when the scheduler thread first runs;
    // by default that is the platform's createSensor.
    ScanScheduler(std::shared_ptr<AppConfig> config, std::shared_ptr<DatabaseManager> database,
                  wxEvtHandler* sink, SensorFactory sensorFactory = {});
    ~ScanScheduler();
    ScanScheduler(const ScanScheduler&) = delete;
    ScanScheduler& operator=(const ScanScheduler&) = delete;

    // Starts the workers and the scheduler thread, unless already running.
    // Throws std::system_error when a thread cannot be created (nothing is
    // left running then).
    void start();
    // Stops and joins every thread and drops the queued jobs. A probe under
    // way finishes first, so this can take up to about one probe time limit.
    void stop();
    // From start to the end of stop. For the thread that calls start and stop.
    bool isRunning() const { return schedulerThread_.joinable(); }
    // Makes the next pass come at once and treat every host as due.
    void scanNow();
    // The buffered results in arrival order; the buffer is left empty and the
    // next result sends a new results event.
    std::vector<ScanResult> takeResults();
    // Probes queued or running now. Any thread may ask.
    std::size_t outstandingProbes();

    // Twice the hardware threads, at least 4 and at most 16; 4 when the
    // number is unknown (0).
    static unsigned workerCountFor(unsigned hardwareThreads);

    // Makes one pass as the scheduler thread does, at the given wall-clock
    // time. Only for a scheduler that is not running (tests and benchmarks):
    // the pass state belongs to the scheduler thread.
    void runPassAt(std::int64_t now) { pass(now); }

private:
    void schedulerLoop();
    void workerLoop();
    void pass(std::int64_t now);
    // Waits for the oldest job of a host that is not being probed; false
    // once the scheduler stops.
    bool takeJob(ScanJob& job);
    ScanResult runProbe(const ScanJob& job);
    void deliver(const ScanResult& result);
    void finishJob(const std::string& hostname);
    void clearQueue();
    void send(wxEventType type);

    const std::shared_ptr<AppConfig> config_;
    const std::shared_ptr<DatabaseManager> database_;
    wxEvtHandler* const sink_;
    const SensorFactory sensorFactory_;
    // Written by the scheduler thread before it queues the first job; the
    // workers read it only after taking a job under lock Q.
    std::shared_ptr<Sensor> sensor_;

    // Keeps the raw history bounded while monitoring runs, on a thread of
    // its own, never on the GUI thread.
    HistoryPruner pruner_;

    std::thread schedulerThread_;
    std::vector<std::thread> workers_;
    std::atomic<bool> stopFlag_{false};

    // Lock A.
    std::mutex flagsMutex_;
    std::condition_variable flagsChanged_;
    bool wakeFlag_ = false;
    bool resetFlag_ = false;

    // Hostname to the time of its last pass; the scheduler thread's alone.
    std::map<std::string, std::int64_t> lastScan_;

    // Lock Q.
    std::mutex queueMutex_;
    std::condition_variable queueChanged_;
    std::deque<ScanJob> queue_;
    std::set<std::string> probingHosts_;
    std::map<std::string, std::size_t> pendingPerHost_;
    std::size_t outstanding_ = 0;

    // Lock R.
    std::mutex resultsMutex_;
    std::vector<ScanResult> results_;
    bool notifyPending_ = false;
};
