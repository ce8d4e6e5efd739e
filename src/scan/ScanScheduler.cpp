#include "scan/ScanScheduler.h"

#include "app/AppConfig.h"
#include "app/LatencyText.h"
#include "app/Logger.h"
#include "app/SystemClock.h"
#include "model/DegradationRule.h"
#include "probe/ProbeRunner.h"
#include "probe/Sensor.h"
#include "scan/TargetRegistry.h"
#include "store/DatabaseManager.h"

#include <openssl/crypto.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <set>
#include <utility>

namespace {

constexpr std::int32_t kDefaultScanPeriod = 60;
constexpr auto kWakeInterval = std::chrono::milliseconds(1000);

// OpenSSL keeps per-thread state (error queues, DRBG) that it frees only when
// told the thread is ending.
class OpenSslThreadGuard {
public:
    OpenSslThreadGuard() = default;
    ~OpenSslThreadGuard() { OPENSSL_thread_stop(); }
    OpenSslThreadGuard(const OpenSslThreadGuard&) = delete;
    OpenSslThreadGuard& operator=(const OpenSslThreadGuard&) = delete;
};

std::shared_ptr<Sensor> makePlatformSensor() {
    return std::shared_ptr<Sensor>(createSensor());
}

} // namespace

ScanScheduler::ScanScheduler(std::shared_ptr<AppConfig> config, std::shared_ptr<DatabaseManager> database,
                             TargetRegistry& registry, ScanSink* sink, std::shared_ptr<Clock> clock,
                             SensorFactory sensorFactory)
    : config_(std::move(config)), database_(std::move(database)), registry_(registry), sink_(sink),
      clock_(clock ? std::move(clock) : std::make_shared<SystemClock>()),
      sensorFactory_(sensorFactory ? std::move(sensorFactory) : SensorFactory(makePlatformSensor)),
      pruner_(database_) {}

ScanScheduler::~ScanScheduler() {
    stop();
    runner_.reset(); // before the sensor it uses
}

// For example, 1 or 2 hardware threads give 4, 3 give 6, 8 give 16, and 12 are held at 16.
unsigned ScanScheduler::workerCountFor(unsigned hardwareThreads) {
    if (hardwareThreads == 0) {
        return 4;
    }
    const unsigned doubled = 2 * hardwareThreads;
    if (doubled < 6) {
        return 4;
    }
    return std::min(doubled, 16u);
}

std::size_t ScanScheduler::inFlightCapFor(std::uint64_t openFiles) {
    // A few hundred descriptors stay for the store, the log, the windows and
    // the libraries; a probe holds up to three (two addresses tried at once
    // and a name server's socket).
    constexpr std::uint64_t kReserved = 256;
    constexpr std::uint64_t kPerProbe = 3;
    // The comparison keeps the unsigned subtraction from wrapping. With 1024 descriptors, (1024 -
    // 256) / 3 = 256 probes; 12544 reach the full cap of 4096; at 256 or fewer the room is 0 and
    // the clamp makes it 1, so the queue can still drain.
    const std::uint64_t room = openFiles > kReserved ? (openFiles - kReserved) / kPerProbe : 0;
    return static_cast<std::size_t>(std::clamp<std::uint64_t>(room, 1, kDefaultInFlightCap));
}

std::uint64_t ScanScheduler::raiseOpenFileLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) {
        return 1024;
    }
    if (limit.rlim_cur < limit.rlim_max) {
        rlimit raised = limit;
        raised.rlim_cur = limit.rlim_max;
        if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) {
            limit = raised;
        }
    }
    // No limit at all becomes 1048576, a finite number that still yields the full cap.
    return limit.rlim_cur == RLIM_INFINITY ? std::uint64_t{1} << 20
                                           : static_cast<std::uint64_t>(limit.rlim_cur);
}

void ScanScheduler::start() {
    if (schedulerThread_.joinable()) {
        return;
    }
    // What the last stop() left set is reset before a thread exists that could read it; with
    // recordersStop_ still true the recorders would return at once.
    stopFlag_.store(false);
    {
        std::lock_guard<std::mutex> lock(flagsMutex_);
        wakeFlag_ = false;
        resetFlag_ = false;
    }
    clearJobs();
    {
        std::lock_guard<std::mutex> lock(finishedMutex_);
        finished_.clear();
        recordersStop_ = false;
    }
    inFlightCap_ = inFlightCapFor(raiseOpenFileLimit());
    const unsigned count = workerCountFor(std::thread::hardware_concurrency());
    try {
        for (unsigned i = 0; i < count; ++i) {
            recorders_.emplace_back(&ScanScheduler::recorderLoop, this);
        }
        schedulerThread_ = std::thread(&ScanScheduler::schedulerLoop, this);
    } catch (...) {
        stop();
        throw;
    }
    logMessage(LogLevel::INFO,
               "Scan scheduler started with %u result recorders and up to %zu probes in flight", count,
               inFlightCap_);
    pruner_.start();
}

// Works from the source of the jobs to their end: the scheduler thread, then the runner, then the
// recorders. Also reached when nothing was started or start() failed half-way, hence the checks of
// schedulerThread_ and runner_.
void ScanScheduler::stop() {
    pruner_.stop();
    {
        std::lock_guard<std::mutex> lock(flagsMutex_);
        // Set under the lock although atomic, so the scheduler thread cannot test the flag and
        // then sleep through the notification.
        stopFlag_.store(true);
    }
    flagsChanged_.notify_all();
    const bool wasRunning = schedulerThread_.joinable();
    if (wasRunning) {
        schedulerThread_.join();
    }
    // No job is handed over from here on, and outcomes of the probes in
    // flight belong to an old generation.
    clearJobs();
    if (runner_) {
        runner_->stop();
    }
    {
        std::lock_guard<std::mutex> lock(finishedMutex_);
        finished_.clear();
        recordersStop_ = true;
    }
    finishedChanged_.notify_all();
    for (std::thread& recorder : recorders_) {
        recorder.join();
    }
    recorders_.clear();
    if (wasRunning) {
        logMessage(LogLevel::INFO, "Scan scheduler stopped");
    }
}

// A host with probes outstanding is still passed over; it is taken up by a pass after they end.
// Flags set while the scheduler is stopped are cleared by start().
void ScanScheduler::scanNow() {
    {
        std::lock_guard<std::mutex> lock(flagsMutex_);
        wakeFlag_ = true;
        resetFlag_ = true;
    }
    flagsChanged_.notify_all();
}

std::vector<ScanResult> ScanScheduler::takeResults() {
    std::vector<ScanResult> taken;
    std::lock_guard<std::mutex> lock(resultsMutex_);
    taken.swap(results_);
    // Cleared in the same locked step as the swap: a result that arrives later finds the flag down
    // and sends a new event, so none is left in the buffer unannounced.
    notifyPending_ = false;
    return taken;
}

std::size_t ScanScheduler::outstandingProbes() {
    std::lock_guard<std::mutex> lock(queueMutex_);
    return inFlight_ + waiting_.size();
}

std::size_t ScanScheduler::passesInFlight() {
    std::lock_guard<std::mutex> lock(queueMutex_);
    return passRemaining_.size();
}

// Counts and generation change in one locked step, so a recorder sees either the old run whole or
// the new one. nextPass_ goes on, so pass numbers are not reused.
void ScanScheduler::clearJobs() {
    std::lock_guard<std::mutex> lock(queueMutex_);
    waiting_.clear();
    pendingPerHost_.clear();
    passRemaining_.clear();
    inFlight_ = 0;
    ++generation_;
}

void ScanScheduler::send(ScanEvent event) {
    if (sink_ != nullptr) {
        sink_->scanEvent(event);
    }
}

void ScanScheduler::schedulerLoop() {
    OpenSslThreadGuard openSsl;
    if (!sensor_) {
        sensor_ = sensorFactory_();
    }
    if (!runner_) {
        runner_ = sensor_->makeRunner();
    }
    // Started here: its threads take this thread's network namespace, that
    // of the thread that started the scheduler.
    runner_->start();
    pass(clock_->now());
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(flagsMutex_);
            clock_->waitFor(lock, flagsChanged_, kWakeInterval,
                            [this] { return stopFlag_.load() || wakeFlag_; });
            if (stopFlag_.load()) {
                return;
            }
            // Taken only once the wait has seen it: a scan asked for while the last pass ran
            // wakes the next wait at once instead of being lost.
            wakeFlag_ = false;
        }
        pass(clock_->now());
    }
}

void ScanScheduler::pass(std::int64_t now) {
    {
        std::lock_guard<std::mutex> lock(flagsMutex_);
        if (resetFlag_) {
            spread_.clear();
            resetFlag_ = false;
        }
    }
    const std::int64_t globalPeriod = config_ ? config_->scanPeriod() : kDefaultScanPeriod;
    const std::vector<Target> snapshot = registry_.snapshotTargets();

    std::set<std::string> busy;
    {
        std::lock_guard<std::mutex> lock(queueMutex_);
        for (const auto& [hostname, pending] : pendingPerHost_) {
            if (pending != 0) {
                busy.insert(hostname);
            }
        }
    }

    std::vector<ScanJob> jobs;
    for (const Target& target : snapshot) {
        if (!target.enabled || target.services.empty()) {
            continue;
        }
        const std::int64_t period = target.scanPeriod >= 1 ? target.scanPeriod : globalPeriod;
        // A busy host keeps its old time, so the next pass examines it again.
        if (!spread_.due(target, period, now) || busy.count(target.hostname) != 0) {
            continue;
        }
        const auto shared = std::make_shared<const Target>(target);
        for (const Service& service : target.services) {
            jobs.push_back(ScanJob{shared, service, now});
        }
        spread_.started(target, now);
    }
    if (jobs.empty()) {
        return;
    }

    // The jobs are counted first and handed over only after the started
    // event has gone out: handed over at once, a fast probe could announce
    // its result, or even the end of the pass, before the pass's start.
    const std::size_t count = jobs.size();
    std::uint64_t passId = 0;
    {
        std::lock_guard<std::mutex> lock(queueMutex_);
        passId = ++nextPass_;
        passRemaining_[passId] = count;
        for (const ScanJob& job : jobs) {
            ++pendingPerHost_[job.target->hostname];
        }
    }
    logMessage(LogLevel::INFO, "Scan scheduler: scan pass starting (%zu probes)", count);
    send(ScanEvent::PassStarted);
    {
        std::lock_guard<std::mutex> lock(queueMutex_);
        if (passRemaining_.count(passId) == 0) {
            return; // a stop came in between
        }
        for (ScanJob& job : jobs) {
            waiting_.push_back(Job{std::move(job), passId});
        }
    }
    dispatch();
}

void ScanScheduler::dispatch() {
    if (!runner_) {
        return; // a pass made while the scheduler does not run (tests)
    }
    std::vector<Job> handOver;
    std::uint64_t generation = 0;
    {
        std::lock_guard<std::mutex> lock(queueMutex_);
        while (!waiting_.empty() && inFlight_ < inFlightCap_) {
            handOver.push_back(std::move(waiting_.front()));
            waiting_.pop_front();
            ++inFlight_;
        }
        generation = generation_;
    }
    if (handOver.empty()) {
        return;
    }
    for (Job& job : handOver) {
        const Target& target = *job.job.target;
        const Service& service = job.job.service;
        ProbeRequest request;
        request.protocol = service.protocol;
        request.host = probeHostFor(target, service);
        request.port = service.port;
        request.expectedStatus = expectedStatusFor(target, service);
        request.timeoutMs = kProbeTimeoutMs;
        request.echoCount = service.protocol == Protocol::ICMP ? service.echoCount : 1;
        request.tls = service.protocol == Protocol::TCP && service.tls;
        request.httpPath = service.httpPath;
        request.httpContains = service.httpContains;
        runner_->submit(std::move(request),
                        [this, job = std::move(job), generation](ProbeResult outcome) mutable {
                            probeFinished(std::move(job), std::move(outcome), generation);
                        });
    }
}

// On a thread of the runner (the event loop itself for the platform's):
// only queues the outcome, so the loop never waits for the store.
void ScanScheduler::probeFinished(Job job, ProbeResult outcome, std::uint64_t generation) {
    {
        std::lock_guard<std::mutex> lock(finishedMutex_);
        if (recordersStop_) {
            return;
        }
        finished_.push_back(Finished{std::move(job), std::move(outcome), generation});
    }
    finishedChanged_.notify_one();
}

void ScanScheduler::recorderLoop() {
    OpenSslThreadGuard openSsl;
    for (;;) {
        Finished item;
        {
            std::unique_lock<std::mutex> lock(finishedMutex_);
            finishedChanged_.wait(lock, [this] { return recordersStop_ || !finished_.empty(); });
            if (recordersStop_) {
                return;
            }
            item = std::move(finished_.front());
            finished_.pop_front();
        }
        {
            std::lock_guard<std::mutex> lock(queueMutex_);
            if (item.generation != generation_) {
                continue; // abandoned by a stop
            }
        }
        // The result is in the buffer before finishJob() lowers the counts, so when a pass's
        // complete event goes out all its results have been buffered. dispatch() comes last, once
        // the slot is free.
        deliver(record(item.job, std::move(item.outcome)));
        finishJob(item.job, item.generation);
        dispatch();
    }
}

ScanResult ScanScheduler::record(const Job& job, ProbeResult outcome) {
    const Target& target = *job.job.target;
    const Service& service = job.job.service;
    // Judged here, once, so the store, the log and every reader of the
    // results see the same degradation.
    DegradationRule(service).apply(outcome, clock_->now());
    ScanResult result;
    result.hostname = target.hostname;
    result.serviceName = service.name;
    result.protocol = service.protocol;
    result.port = service.port;
    result.status = outcome.status;
    result.latencyUs = outcome.latencyUs;
    result.scannedAt = job.job.queuedAt;
    result.details = std::move(outcome.details);
    result.lossPercent = outcome.lossPercent;
    result.latencyMinUs = outcome.latencyMinUs;
    result.latencyMaxUs = outcome.latencyMaxUs;
    result.jitterUs = outcome.jitterUs;
    result.certificateNotAfter = outcome.certificateNotAfter;
    result.httpStatus = outcome.httpStatus;
    result.degradation = outcome.degradation;
    result.degradedReason = std::move(outcome.degradedReason);
    result.maintenance = maintenanceMarker_ && maintenanceMarker_(target, result.scannedAt);
    resultLog_.record(result);
    return result;
}

void ScanScheduler::deliver(const ScanResult& result) {
    // Recorded before the main window can see it; a failed save is the
    // store's to report, and the result is delivered all the same. The
    // recorders save at the same time, so the store commits them together.
    if (database_) {
        database_->saveScanResult(result);
    }
    bool notify = false;
    {
        std::lock_guard<std::mutex> lock(resultsMutex_);
        results_.push_back(result);
        if (!notifyPending_) {
            notifyPending_ = true;
            notify = true;
        }
    }
    if (notify) {
        send(ScanEvent::ResultsReady);
    }
}

void ScanScheduler::finishJob(const Job& job, std::uint64_t generation) {
    bool passComplete = false;
    {
        std::lock_guard<std::mutex> lock(queueMutex_);
        // A stop during the save has already emptied the bookkeeping.
        if (generation != generation_) {
            return;
        }
        const auto pending = pendingPerHost_.find(job.job.target->hostname);
        if (pending != pendingPerHost_.end() && --pending->second == 0) {
            pendingPerHost_.erase(pending);
        }
        if (inFlight_ != 0) {
            --inFlight_;
        }
        const auto remaining = passRemaining_.find(job.pass);
        if (remaining != passRemaining_.end() && --remaining->second == 0) {
            passRemaining_.erase(remaining);
            passComplete = true;
        }
    }
    if (passComplete) {
        lastPassCompletedAt_.store(clock_->now());
        logMessage(LogLevel::INFO, "Scan scheduler: scan pass complete");
        send(ScanEvent::PassComplete);
    }
}
