#include "program/monitor/HeadlessMonitor.h"

#include "app/AppConfig.h"
#include "app/Logger.h"
#include "metrics/ListenAddress.h"
#include "metrics/MetricsBoard.h"
#include "metrics/MetricsExposer.h"
#include "monitor/UptimeCounters.h"
#include "program/monitor/MonitorStore.h"
#include "program/monitor/ScanEventQueue.h"
#include "scan/ScanScheduler.h"
#include "scan/TargetRegistry.h"
#include "store/DatabaseManager.h"

#include <csignal>
#include <poll.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <future>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <utility>

namespace {

using Steady = std::chrono::steady_clock;

// The uptime figures move slowly; the desktop's column reads them once a
// minute too.
constexpr auto kUptimeRefresh = std::chrono::seconds(60);
constexpr std::int64_t kDaySeconds = 86400;
constexpr std::int64_t kWeekSeconds = 7 * kDaySeconds;
// SIGTERM must end the process within a second (systemd, container runtimes
// and the desktop's session all wait about that long before they kill). A
// stop of the scheduler that takes longer, waiting for probes under way, is
// cut short after this.
constexpr auto kStopGrace = std::chrono::milliseconds(700);

sigset_t monitorSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGHUP);
    return set;
}

std::int64_t wallClockNow() {
    return static_cast<std::int64_t>(std::time(nullptr));
}

void report(const std::string& message) {
    logMessage(LogLevel::ERROR, "Vornelstead monitor: %s", message.c_str());
}

} // namespace

HeadlessMonitor::HeadlessMonitor(MonitorOptions options)
    : options_(std::move(options)), board_(std::make_shared<MetricsBoard>()) {}

HeadlessMonitor::~HeadlessMonitor() {
    if (signalFd_ >= 0) {
        ::close(signalFd_);
    }
}

void HeadlessMonitor::blockSignals() {
    const sigset_t set = monitorSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

int HeadlessMonitor::run() {
    const sigset_t set = monitorSignals();
    signalFd_ = ::signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
    if (signalFd_ < 0) {
        report(std::string("cannot watch signals: ") + std::strerror(errno));
        return kExitUsage;
    }
    if (!startUp()) {
        return kExitUsage;
    }
    loop();
    shutDown();
}

bool HeadlessMonitor::startUp() {
    logMessage(LogLevel::INFO, "Vornelstead monitor %s starting", VORNELSTEAD_VERSION);
    // The metrics address first: a taken port leaves no database behind.
    if (!options_.metricsListen.empty()) {
        try {
            exposer_ = std::make_unique<MetricsExposer>(parseListenAddress(options_.metricsListen), board_);
        } catch (const std::exception& e) {
            report(e.what());
            return false;
        }
    }
    store_ = std::make_unique<MonitorStore>(options_.dataDir);
    std::string error;
    if (!store_->lock(error) || !store_->open(MonitorStore::Access::Create, registry_, error)) {
        report(error);
        return false;
    }
    config_ =
        std::make_shared<AppConfig>(options_.configPath.empty() ? defaultConfigPath() : options_.configPath);
    config_->load();

    board_->setCatalogue(registry_.targets());
    board_->seedLatest(store_->database()->loadLatestScanResults());
    keepUptime();
    refreshUptime();

    events_ = std::make_unique<ScanEventQueue>();
    scheduler_ = std::make_unique<ScanScheduler>(config_, store_->database(), registry_, events_.get());
    ScanScheduler* scheduler = scheduler_.get();
    board_->setInFlightSource([scheduler] { return scheduler->outstandingProbes(); });
    scheduler_->start();

    logMessage(LogLevel::INFO, "Vornelstead monitor: database %s, %zu host(s), scan period %d s",
               store_->databasePath().c_str(), registry_.targets().size(), config_->scanPeriod());
    if (exposer_) {
        logMessage(LogLevel::INFO, "Vornelstead monitor: metrics on %s", exposer_->url().c_str());
    }
    return true;
}

void HeadlessMonitor::loop() {
    for (;;) {
        const auto untilRefresh =
            std::chrono::duration_cast<std::chrono::milliseconds>(nextUptimeRefresh_ - Steady::now()).count();
        std::array<pollfd, 2> waits{{{signalFd_, POLLIN, 0}, {events_->fd(), POLLIN, 0}}};
        ::poll(waits.data(), waits.size(), static_cast<int>(std::max<long long>(0, untilRefresh)));
        if ((waits[0].revents & POLLIN) != 0 && handleSignal()) {
            return;
        }
        if ((waits[1].revents & POLLIN) != 0) {
            handleEvents();
        }
        if (Steady::now() >= nextUptimeRefresh_) {
            refreshUptime();
        }
    }
}

bool HeadlessMonitor::handleSignal() {
    signalfd_siginfo info{};
    while (::read(signalFd_, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
        if (info.ssi_signo == SIGHUP) {
            reload();
        } else {
            logMessage(LogLevel::INFO, "Vornelstead monitor: %s received, stopping",
                       info.ssi_signo == SIGINT ? "SIGINT" : "SIGTERM");
            return true;
        }
    }
    return false;
}

void HeadlessMonitor::handleEvents() {
    for (const ScanEvent event : events_->take()) {
        if (event == ScanEvent::ResultsReady) {
            board_->record(scheduler_->takeResults());
        } else if (event == ScanEvent::PassStarted) {
            cycleStarted_ = Steady::now();
        } else if (event == ScanEvent::PassComplete && cycleStarted_) {
            board_->passCompleted(std::chrono::duration<double>(Steady::now() - *cycleStarted_).count());
            cycleStarted_.reset();
        }
    }
}

void HeadlessMonitor::reload() {
    config_->load();
    if (!options_.logLevel) {
        Logger::instance().setMinimumLevel(config_->logLevel());
    }
    try {
        registry_.load(store_->database());
    } catch (const std::invalid_argument& e) {
        report(std::string("the catalogue cannot be reloaded, the previous one stays: ") + e.what());
        return;
    }
    board_->setCatalogue(registry_.targets());
    board_->seedLatest(store_->database()->loadLatestScanResults());
    refreshUptime();
    logMessage(LogLevel::INFO, "Vornelstead monitor: catalogue reloaded, %zu host(s), %zu service(s)",
               registry_.targets().size(), registry_.services().size());
}

void HeadlessMonitor::keepUptime() {
    const std::shared_ptr<DatabaseManager> database = store_->database();
    dayUptime_ = std::make_shared<UptimeCounters>();
    weekUptime_ = std::make_shared<UptimeCounters>();
    database->setSaveListener(
        [day = dayUptime_, week = weekUptime_](const ScanResult& result, std::uint64_t sequence) {
            day->record(result, sequence);
            week->record(result, sequence);
        });
    const auto read = [&database](std::int64_t since, const UptimeCounters::Sink& sink) {
        return database->readUptimeCounts(since, sink);
    };
    const std::int64_t now = wallClockNow();
    if (!dayUptime_->load(kDaySeconds, now, read) || !weekUptime_->load(kWeekSeconds, now, read)) {
        report("the uptime figures cannot be read; they stay empty");
    }
}

void HeadlessMonitor::refreshUptime() {
    const std::int64_t now = wallClockNow();
    board_->setUptime(dayUptime_->figures(now), weekUptime_->figures(now));
    nextUptimeRefresh_ = Steady::now() + kUptimeRefresh;
}

void HeadlessMonitor::shutDown() {
    // The stop runs on a thread of its own so that a slow one can be cut
    // short; the thread is detached, as the process may end before it does.
    auto stopped = std::make_shared<std::promise<void>>();
    std::future<void> done = stopped->get_future();
    ScanScheduler* scheduler = scheduler_.get();
    std::thread([scheduler, stopped] {
        scheduler->stop();
        stopped->set_value();
    }).detach();
    const bool probesStopped = done.wait_for(kStopGrace) == std::future_status::ready;
    // Closing the store waits for a save in progress and makes every later
    // one a no-op, so the file holds whole results only; the results of
    // probes still under way are dropped.
    store_.reset(); // also gives the locks up
    logMessage(LogLevel::INFO, "Vornelstead monitor: exit%s",
               probesStopped ? "" : "; probes still under way were not recorded");
    std::fflush(nullptr);
    // Ends without unwinding: the exposer's web server notices a stop only
    // at its next two-second poll, and workers still inside a probe can be
    // neither joined in time nor destroyed while they run. Nothing of either
    // needs tidying once the store is closed.
    std::_Exit(kExitOk);
}
