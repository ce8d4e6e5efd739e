#include "scan/ScanScheduler.h"

#include "app/AppConfig.h"
#include "app/Logger.h"
#include "probe/Sensor.h"
#include "scan/TargetRegistry.h"
#include "store/DatabaseManager.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <utility>

wxDEFINE_EVENT(EVT_SCAN_PASS_STARTED, wxThreadEvent);
wxDEFINE_EVENT(EVT_SCAN_RESULTS_READY, wxThreadEvent);
wxDEFINE_EVENT(EVT_SCAN_PASS_COMPLETE, wxThreadEvent);

namespace {

constexpr std::int32_t kDefaultScanPeriod = 60;
constexpr auto kWakeInterval = std::chrono::seconds(1);

// OpenSSL keeps per-thread state (error queues, DRBG) that it frees only when
// told the thread is ending.
class OpenSslThreadGuard {
public:
    OpenSslThreadGuard() = default;
    ~OpenSslThreadGuard() { OPENSSL_thread_stop(); }
    OpenSslThreadGuard(const OpenSslThreadGuard&) = delete;
    OpenSslThreadGuard& operator=(const OpenSslThreadGuard&) = delete;
};

std::int64_t wallClockNow() {
    return static_cast<std::int64_t>(std::time(nullptr));
}

std::shared_ptr<Sensor> makePlatformSensor() {
    return std::shared_ptr<Sensor>(createSensor());
}

} // namespace

ScanScheduler::ScanScheduler(std::shared_ptr<AppConfig> config, std::shared_ptr<DatabaseManager> database,
                             wxEvtHandler* sink, SensorFactory sensorFactory)
    : config_(std::move(config)), database_(std::move(database)), sink_(sink),
      sensorFactory_(sensorFactory ? std::move(sensorFactory) : SensorFactory(makePlatformSensor)),
      pruner_(database_) {}

ScanScheduler::~ScanScheduler() {
    stop();
}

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

void ScanScheduler::start() {
    if (schedulerThread_.joinable()) {
        return;
    }
    stopFlag_.store(false);
    {
        std::lock_guard<std::mutex> lock(flagsMutex_);
        wakeFlag_ = false;
        resetFlag_ = false;
    }
    clearQueue();
    const unsigned count = workerCountFor(std::thread::hardware_concurrency());
    try {
        for (unsigned i = 0; i < count; ++i) {
            workers_.emplace_back(&ScanScheduler::workerLoop, this);
        }
        schedulerThread_ = std::thread(&ScanScheduler::schedulerLoop, this);
    } catch (...) {
        stop();
        throw;
    }
    logMessage(LogLevel::INFO, "Scan scheduler started with %u probe workers", count);
    pruner_.start();
}

void ScanScheduler::stop() {
    pruner_.stop();
    {
        std::lock_guard<std::mutex> lock(flagsMutex_);
        stopFlag_.store(true);
    }
    flagsChanged_.notify_all();
    if (schedulerThread_.joinable()) {
        schedulerThread_.join();
        logMessage(LogLevel::INFO, "Scan scheduler stopped");
    }
    clearQueue();
    for (std::thread& worker : workers_) {
        worker.join();
    }
    workers_.clear();
}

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
    notifyPending_ = false;
    return taken;
}

std::size_t ScanScheduler::outstandingProbes() {
    std::lock_guard<std::mutex> lock(queueMutex_);
    return outstanding_;
}

void ScanScheduler::clearQueue() {
    {
        std::lock_guard<std::mutex> lock(queueMutex_);
        queue_.clear();
        probingHosts_.clear();
        pendingPerHost_.clear();
        outstanding_ = 0;
    }
    queueChanged_.notify_all();
}

void ScanScheduler::send(wxEventType type) {
    if (sink_ != nullptr) {
        wxQueueEvent(sink_, new wxThreadEvent(type, 0));
    }
}

void ScanScheduler::schedulerLoop() {
    OpenSslThreadGuard openSsl;
    if (!sensor_) {
        sensor_ = sensorFactory_();
    }
    pass(wallClockNow());
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(flagsMutex_);
            wakeFlag_ = false;
            flagsChanged_.wait_until(lock, std::chrono::steady_clock::now() + kWakeInterval,
                                     [this] { return stopFlag_.load() || wakeFlag_; });
            if (stopFlag_.load()) {
                return;
            }
        }
        pass(wallClockNow());
    }
}

void ScanScheduler::pass(std::int64_t now) {
    {
        std::lock_guard<std::mutex> lock(flagsMutex_);
        if (resetFlag_) {
            lastScan_.clear();
            resetFlag_ = false;
        }
    }
    const std::int64_t globalPeriod = config_ ? config_->scanPeriod() : kDefaultScanPeriod;
    const std::vector<Target> snapshot = TargetRegistry::instance().snapshotTargets();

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
        const auto last = lastScan_.find(target.hostname);
        const std::int64_t lastTime = last == lastScan_.end() ? 0 : last->second;
        // A busy host keeps its old time, so the next pass examines it again.
        if (now - lastTime < period || busy.count(target.hostname) != 0) {
            continue;
        }
        const auto shared = std::make_shared<const Target>(target);
        for (const Service& service : target.services) {
            jobs.push_back(ScanJob{shared, service, now});
        }
        lastScan_[target.hostname] = now;
    }
    if (jobs.empty()) {
        return;
    }

    // The jobs are counted first and queued only after the started event has
    // gone out: queued at once, a fast probe could announce its result, or
    // even the end of the cycle, before the cycle's start. While they are
    // counted but not yet queued the cycle cannot end, and only this thread
    // queues jobs.
    std::size_t previousOutstanding = 0;
    const std::size_t count = jobs.size();
    {
        std::lock_guard<std::mutex> lock(queueMutex_);
        previousOutstanding = outstanding_;
        outstanding_ += count;
        for (const ScanJob& job : jobs) {
            ++pendingPerHost_[job.target->hostname];
        }
    }
    if (previousOutstanding == 0) {
        logMessage(LogLevel::INFO, "Scan scheduler: scan pass starting (%zu probes)", count);
        send(EVT_SCAN_PASS_STARTED);
    }
    {
        std::lock_guard<std::mutex> lock(queueMutex_);
        for (ScanJob& job : jobs) {
            queue_.push_back(std::move(job));
        }
    }
    queueChanged_.notify_all();
}

bool ScanScheduler::takeJob(ScanJob& job) {
    std::unique_lock<std::mutex> lock(queueMutex_);
    auto chosen = queue_.end();
    queueChanged_.wait(lock, [&] {
        if (stopFlag_.load()) {
            return true;
        }
        // The oldest job of a host that is not being probed; the jobs of
        // busy hosts keep their places.
        chosen = std::find_if(queue_.begin(), queue_.end(), [&](const ScanJob& queued) {
            return probingHosts_.count(queued.target->hostname) == 0;
        });
        return chosen != queue_.end();
    });
    if (stopFlag_.load()) {
        return false;
    }
    job = std::move(*chosen);
    queue_.erase(chosen);
    probingHosts_.insert(job.target->hostname);
    return true;
}

void ScanScheduler::workerLoop() {
    OpenSslThreadGuard openSsl;
    ScanJob job;
    while (takeJob(job)) {
        const ScanResult result = runProbe(job);
        deliver(result);
        finishJob(job.target->hostname);
        job = ScanJob{};
    }
}

ScanResult ScanScheduler::runProbe(const ScanJob& job) {
    const Target& target = *job.target;
    const Service& service = job.service;
    const std::string& address = target.hostname.empty() ? target.ipAddress : target.hostname;

    ProbeResult outcome;
    switch (service.protocol) {
    case Protocol::ICMP:
        outcome = sensor_->probeIcmp(address, kProbeTimeoutMs);
        break;
    case Protocol::TCP:
        outcome = sensor_->probeTcp(address, service.port, kProbeTimeoutMs);
        break;
    case Protocol::UDP:
        outcome = sensor_->probeUdp(address, service.port, kProbeTimeoutMs);
        break;
    case Protocol::HTTP:
        outcome =
            sensor_->probeHttp(address, service.port, expectedStatusFor(target, service), kProbeTimeoutMs);
        break;
    case Protocol::HTTPS:
        outcome =
            sensor_->probeHttps(address, service.port, expectedStatusFor(target, service), kProbeTimeoutMs);
        break;
    default:
        outcome = ProbeResult{ProbeStatus::Error, -1, {}};
        break;
    }
    logMessage(LogLevel::INFO, "Scan probe: %s / %s => status=%d latency=%lld ms", target.hostname.c_str(),
               service.name.c_str(), static_cast<int>(outcome.status),
               static_cast<long long>(outcome.latencyMs));

    ScanResult result;
    result.hostname = target.hostname;
    result.serviceName = service.name;
    result.protocol = service.protocol;
    result.port = service.port;
    result.status = outcome.status;
    result.latencyMs = outcome.latencyMs;
    result.scannedAt = job.queuedAt;
    result.details = std::move(outcome.details);
    return result;
}

void ScanScheduler::deliver(const ScanResult& result) {
    // Recorded before the main window can see it; a failed save is the
    // store's to report, and the result is delivered all the same.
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
        send(EVT_SCAN_RESULTS_READY);
    }
}

void ScanScheduler::finishJob(const std::string& hostname) {
    bool cycleComplete = false;
    {
        std::lock_guard<std::mutex> lock(queueMutex_);
        probingHosts_.erase(hostname);
        const auto pending = pendingPerHost_.find(hostname);
        if (pending != pendingPerHost_.end() && --pending->second == 0) {
            pendingPerHost_.erase(pending);
        }
        // A stop during the probe has already emptied the bookkeeping.
        if (outstanding_ != 0) {
            --outstanding_;
            cycleComplete = outstanding_ == 0;
        }
    }
    queueChanged_.notify_all();
    if (cycleComplete) {
        logMessage(LogLevel::INFO, "Scan scheduler: scan pass complete");
        send(EVT_SCAN_PASS_COMPLETE);
    }
}
