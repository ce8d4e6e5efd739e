#include "program/monitor/HeadlessMonitor.h"

#include "app/AppConfig.h"
#include "app/Logger.h"
#include "metrics/ListenAddress.h"
#include "metrics/MetricsBoard.h"
#include "metrics/MetricsExposer.h"
#include "metrics/WebConfig.h"
#include "monitor/ResultBoard.h"
#include "program/monitor/MonitorStore.h"
#include "scan/TargetRegistry.h"
#include "session/MonitoringSession.h"
#include "store/DatabaseManager.h"

#include <csignal>
#include <poll.h>
#include <sys/eventfd.h>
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
#include <optional>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <utility>

namespace {

using Steady = std::chrono::steady_clock;

// The uptime figures move slowly; the desktop's column reads them once a
// minute too.
constexpr auto kUptimeRefresh = std::chrono::seconds(60);
// How often windows that begin or end and mutes that run out are looked for between results.
constexpr auto kQuietCheck = std::chrono::seconds(5);
// SIGTERM must end the process within a second (systemd, container runtimes
// and the desktop's session all wait about that long before they kill). A
// stop of the scheduler that takes longer, waiting for probes under way, is
// cut short after this.
constexpr auto kStopGrace = std::chrono::milliseconds(700);
// How often a database that cannot be written is tried again.
constexpr auto kStoreRetry = std::chrono::seconds(60);

sigset_t monitorSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGHUP);
    return set;
}

void report(const std::string& message) {
    logMessage(LogLevel::ERROR, "Vornelstead monitor: %s", message.c_str());
}

const char* statusName(ProbeStatus status) {
    switch (status) {
    case ProbeStatus::Available:
        return "available";
    case ProbeStatus::Timeout:
        return "timeout";
    case ProbeStatus::Refused:
        return "refused";
    case ProbeStatus::Error:
        return "error";
    }
    return "unknown";
}

// "SSH (timeout), Web (refused: connection refused), Ping (degraded: loss 33 %)"
std::string failingList(const std::vector<ScanResult>& failing) {
    std::string list;
    for (const ScanResult& result : failing) {
        if (!list.empty()) {
            list += ", ";
        }
        const bool degraded = isDegraded(result);
        const std::string& reason = degraded ? result.degradedReason : result.details;
        list += result.serviceName + " (" + (degraded ? "degraded" : statusName(result.status)) +
                (reason.empty() ? "" : ": " + reason) + ")";
    }
    return list;
}

// Whether every failing service of an outage answered, crossing a threshold.
bool onlyWarnings(const std::vector<ScanResult>& failing) {
    return !failing.empty() && std::all_of(failing.begin(), failing.end(), isDegraded);
}

} // namespace

HeadlessMonitor::HeadlessMonitor(MonitorOptions options)
    : options_(std::move(options)),
      // The figures are kept only when they are served.
      board_(options_.metricsListen.empty() ? nullptr : std::make_shared<MetricsBoard>()),
      registry_(std::make_shared<TargetRegistry>()) {}

HeadlessMonitor::~HeadlessMonitor() {
    session_.reset();
}

void HeadlessMonitor::blockSignals() {
    const sigset_t set = monitorSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

int HeadlessMonitor::run() {
    const sigset_t set = monitorSignals();
    signalFd_.reset(::signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK));
    wakeFd_.reset(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!signalFd_.valid() || !wakeFd_.valid()) {
        report(std::string("cannot watch signals: ") + std::strerror(errno));
        return kExitUsage;
    }
    if (!startUp()) {
        return kExitUsage;
    }
    shutDown(loop());
}

bool HeadlessMonitor::startUp() {
    logMessage(LogLevel::INFO, "Vornelstead monitor %s starting", VORNELSTEAD_VERSION);
    // The metrics address first: a taken port leaves no database behind.
    if (!options_.metricsListen.empty()) {
        try {
            std::optional<WebConfig> web;
            if (!options_.webConfig.empty()) {
                web = WebConfig::load(options_.webConfig);
            }
            exposer_ = std::make_unique<MetricsExposer>(parseListenAddress(options_.metricsListen), board_,
                                                        web ? &*web : nullptr);
        } catch (const std::exception& e) {
            report(e.what());
            return false;
        }
    }
    store_ = std::make_unique<MonitorStore>(options_.dataDir);
    std::string error;
    if (!store_->lock(error) || !store_->open(MonitorStore::Access::Create, *registry_, error)) {
        report(error);
        return false;
    }
    config_ =
        std::make_shared<AppConfig>(options_.configPath.empty() ? defaultConfigPath() : options_.configPath);
    config_->load();

    startSession();
    nextUptimeRefresh_ = Steady::now() + kUptimeRefresh;
    if (store_->writable()) {
        session_->resume();
    } else {
        pauseForStore(store_->readOnlyReason());
    }

    logMessage(LogLevel::INFO, "Vornelstead monitor: database %s, %zu host(s), scan period %d s",
               store_->databasePath().c_str(), registry_->targets().size(), config_->scanPeriod());
    if (exposer_) {
        logMessage(LogLevel::INFO, "Vornelstead monitor: metrics on %s", exposer_->url().c_str());
    }
    return true;
}

void HeadlessMonitor::startSession() {
    MonitoringSession::Parts parts;
    parts.config = config_;
    parts.database = store_->database();
    parts.registry = registry_;
    parts.metrics = board_;
    SessionSink& sink = *this;
    session_ = std::make_unique<MonitoringSession>(std::move(parts), sink);
    // Damage met by a save on another thread wakes the loop, which ends the monitoring.
    if (const std::shared_ptr<DatabaseManager>& database = store_->database()) {
        database->setDamageListener([this](const StoreError&) { sessionWake(); });
    }
    if (!session_->load()) {
        report("the uptime figures cannot be read; they stay empty");
    }
}

void HeadlessMonitor::pauseForStore(const std::string& why) {
    session_->pause();
    report("the database " + store_->databasePath() + " cannot be written (" + why +
           "); probing stops until it can, and the database is tried again every minute");
    nextStoreRetry_ = Steady::now() + kStoreRetry;
}

void HeadlessMonitor::retryStore() {
    // The session holds the old connection: a new one comes with a session of its own.
    session_.reset();
    std::string error;
    const bool opened = store_->open(MonitorStore::Access::Create, *registry_, error);
    startSession();
    if (!opened || !store_->writable()) {
        nextStoreRetry_ = Steady::now() + kStoreRetry;
        return;
    }
    nextStoreRetry_.reset();
    session_->resume();
    logMessage(LogLevel::INFO, "Vornelstead monitor: the database %s can be written again; probing resumes",
               store_->databasePath().c_str());
}

int HeadlessMonitor::loop() {
    for (;;) {
        auto wakeAt = std::min(nextUptimeRefresh_, nextQuietCheck_);
        if (nextStoreRetry_ && *nextStoreRetry_ < wakeAt) {
            wakeAt = *nextStoreRetry_;
        }
        const auto untilRefresh =
            std::chrono::duration_cast<std::chrono::milliseconds>(wakeAt - Steady::now()).count();
        std::array<pollfd, 2> waits{{{signalFd_.get(), POLLIN, 0}, {wakeFd_.get(), POLLIN, 0}}};
        ::poll(waits.data(), waits.size(), static_cast<int>(std::max<long long>(0, untilRefresh)));
        if ((waits[0].revents & POLLIN) != 0 && handleSignal()) {
            return kExitOk;
        }
        if ((waits[1].revents & POLLIN) != 0) {
            std::uint64_t count = 0;
            [[maybe_unused]] const ssize_t read = ::read(wakeFd_.get(), &count, sizeof count);
            session_->process();
            if (!nextStoreRetry_ && store_->database()->savesFailing()) {
                pauseForStore(store_->database()->lastWriteError().message);
            }
        }
        if (Steady::now() >= nextQuietCheck_) {
            session_->checkQuiet();
            nextQuietCheck_ = Steady::now() + kQuietCheck;
        }
        if (Steady::now() >= nextUptimeRefresh_) {
            session_->refreshUptime();
            nextUptimeRefresh_ = Steady::now() + kUptimeRefresh;
        }
        if (nextStoreRetry_ && Steady::now() >= *nextStoreRetry_) {
            retryStore();
        }
        if (databaseDamaged()) {
            return kExitUsage;
        }
    }
}

bool HeadlessMonitor::databaseDamaged() const {
    const StoreError damage = store_->database() ? store_->database()->damage() : StoreError{};
    if (damage.code == 0) {
        return false;
    }
    report("The database " + store_->databasePath() +
           " cannot be used: it is not a database file, or it is damaged (" + damage.message +
           "); monitoring stops");
    return true;
}

void HeadlessMonitor::sessionWake() {
    const std::uint64_t one = 1;
    // A full counter (never in practice) still leaves the descriptor readable.
    [[maybe_unused]] const ssize_t written = ::write(wakeFd_.get(), &one, sizeof one);
}

void HeadlessMonitor::batchApplied(const std::vector<ScanResult>&, const BatchReport& report) {
    for (const OutageChange& change : report.changes) {
        switch (change.kind) {
        case OutageChange::Kind::Raised:
            logMessage(LogLevel::WARN,
                       onlyWarnings(change.failing) ? "Alarm: %s has a warning: %s"
                                                    : "Alarm: %s does not answer: %s",
                       change.hostname.c_str(), failingList(change.failing).c_str());
            break;
        case OutageChange::Kind::Updated:
            logMessage(LogLevel::WARN,
                       onlyWarnings(change.failing) ? "Alarm: %s still has a warning: %s"
                                                    : "Alarm: %s still does not answer: %s",
                       change.hostname.c_str(), failingList(change.failing).c_str());
            break;
        case OutageChange::Kind::Recovered:
            logMessage(LogLevel::INFO, "Alarm: %s answers again after %lld s", change.hostname.c_str(),
                       static_cast<long long>(change.duration));
            break;
        case OutageChange::Kind::Withdrawn:
            logMessage(LogLevel::INFO, "Alarm: %s no longer raises an alarm", change.hostname.c_str());
            break;
        }
    }
    for (const FlapChange& flap : report.flaps) {
        if (flap.flapping) {
            logMessage(LogLevel::WARN, "Alarm: %s / %s is flapping: its alarms stay quiet until it is steady",
                       flap.hostname.c_str(), flap.service.c_str());
        } else {
            logMessage(LogLevel::INFO, "Alarm: %s / %s is steady again", flap.hostname.c_str(),
                       flap.service.c_str());
        }
    }
    for (const std::string& hostname : report.acknowledgementsEnded) {
        logMessage(LogLevel::INFO, "Alarm: the acknowledgement of %s has ended", hostname.c_str());
    }
}

void HeadlessMonitor::quietChanged(const std::vector<OutageChange>& changes) {
    for (const OutageChange& change : changes) {
        const QuietState state = session_ ? session_->quietState(change.hostname) : QuietState{};
        const char* why = state.reason == QuietReason::Maintenance    ? "it is in maintenance"
                          : state.reason == QuietReason::Muted        ? "it is muted"
                          : state.reason == QuietReason::Acknowledged ? "its outage is acknowledged"
                                                                      : "it is quiet";
        logMessage(LogLevel::INFO, "Alarm: %s withdrawn: %s", change.hostname.c_str(), why);
    }
}

void HeadlessMonitor::outagesForgotten(const std::vector<std::string>& hostnames) {
    for (const std::string& hostname : hostnames) {
        logMessage(LogLevel::INFO, "Alarm: %s is no longer monitored; its outage is dropped",
                   hostname.c_str());
    }
}

bool HeadlessMonitor::handleSignal() {
    signalfd_siginfo info{};
    while (::read(signalFd_.get(), &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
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

void HeadlessMonitor::reload() {
    config_->load();
    session_->configureActions();
    if (!options_.logLevel) {
        Logger::instance().setMinimumLevel(config_->logLevel());
    }
    if (nextStoreRetry_) {
        retryStore(); // at once, rather than at the next minute
        return;
    }
    try {
        session_->reloadCatalogue();
    } catch (const std::invalid_argument& e) {
        report(std::string("the catalogue cannot be reloaded, the previous one stays: ") + e.what());
        return;
    }
    session_->configureFlapping();
    session_->reloadQuiet();
    logMessage(LogLevel::INFO, "Vornelstead monitor: %zu maintenance window(s), %zu mute(s)",
               session_->maintenanceWindows().size(), session_->quiet().mutes().size());
    logMessage(LogLevel::INFO, "Vornelstead monitor: catalogue reloaded, %zu host(s), %zu service(s)",
               registry_->targets().size(), registry_->services().size());
}

void HeadlessMonitor::shutDown(int status) {
    // The stop runs on a thread of its own so that a slow one can be cut
    // short; the thread is detached, as the process may end before it does.
    auto stopped = std::make_shared<std::promise<void>>();
    std::future<void> done = stopped->get_future();
    MonitoringSession* session = session_.get();
    std::thread([session, stopped] {
        session->pause();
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
    // Ends without unwinding: workers still inside a probe can be neither
    // joined in time nor destroyed while they run. Nothing of them needs
    // tidying once the store is closed.
    std::_Exit(status);
}
