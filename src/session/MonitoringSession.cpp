#include "session/MonitoringSession.h"

#include "actions/OutageActions.h"
#include "app/AppConfig.h"
#include "app/Logger.h"
#include "app/SystemClock.h"
#include "metrics/MetricsBoard.h"
#include "model/ConfigurationFile.h"
#include "scan/CatalogueImport.h"
#include "scan/TargetRegistry.h"
#include "session/SessionSink.h"
#include "session/UptimeBook.h"
#include "store/DatabaseManager.h"

#include <algorithm>
#include <utility>

MonitoringSession::MonitoringSession(Parts parts, SessionSink& sink)
    : config_(std::move(parts.config)), database_(std::move(parts.database)),
      registry_(std::move(parts.registry)),
      clock_(parts.clock ? std::move(parts.clock) : std::make_shared<SystemClock>()), sink_(sink),
      monitor_(std::make_shared<Monitor>()), metrics_(std::move(parts.metrics)),
      actions_(parts.actions ? std::move(parts.actions) : std::make_shared<OutageActions>()),
      uptime_(std::make_shared<UptimeBook>(database_)) {
    ScanSink* events = this;
    scheduler_ = std::make_unique<ScanScheduler>(config_, database_, *registry_, events, clock_,
                                                 std::move(parts.sensorFactory));
    ScanScheduler* scheduler = scheduler_.get();
    if (metrics_) {
        metrics_->setInFlightSource([scheduler] { return scheduler->outstandingProbes(); });
    }
    configureActions();
    followCatalogue();
}

void MonitoringSession::configureActions() {
    if (config_) {
        actions_->configure(config_->actions());
    }
}

void MonitoringSession::setActions(std::shared_ptr<OutageActions> actions) {
    actions_ = std::move(actions);
    configureActions();
}

MonitoringSession::~MonitoringSession() {
    scheduler_->stop();
}

bool MonitoringSession::load() {
    followCatalogue();
    if (!database_) {
        return false;
    }
    if (metrics_) {
        metrics_->seedLatest(database_->loadLatestScanResults());
    }
    const std::int64_t now = clock_->now();
    const bool counted = uptime_->load(UptimeBook::kDay, now) && uptime_->load(UptimeBook::kWeek, now);
    refreshUptime();
    return counted;
}

void MonitoringSession::resume() {
    scheduler_->start();
}

void MonitoringSession::pause() {
    scheduler_->stop();
}

bool MonitoringSession::isRunning() const {
    return scheduler_->isRunning();
}

void MonitoringSession::scanNow() {
    scheduler_->scanNow();
}

void MonitoringSession::scanEvent(ScanEvent event) {
    {
        std::lock_guard<std::mutex> lock(eventsMutex_);
        events_.push_back(event);
    }
    sink_.sessionWake();
}

void MonitoringSession::process() {
    std::vector<ScanEvent> arrived;
    {
        std::lock_guard<std::mutex> lock(eventsMutex_);
        arrived.swap(events_);
    }
    for (const ScanEvent event : arrived) {
        switch (event) {
        case ScanEvent::PassStarted:
            passStarted_ = std::chrono::steady_clock::now();
            sink_.passStarted();
            break;
        case ScanEvent::ResultsReady:
            applyResults();
            break;
        case ScanEvent::PassComplete:
            if (passStarted_ && metrics_) {
                metrics_->passCompleted(
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - *passStarted_).count());
                passStarted_.reset();
            }
            sink_.passCompleted();
            break;
        }
    }
}

void MonitoringSession::applyResults() {
    const std::vector<ScanResult> results = scheduler_->takeResults();
    if (results.empty()) {
        return;
    }
    const AlarmSettings settings = config_ ? alarmSettings(*config_) : AlarmSettings{};
    const std::int64_t now = clock_->now();
    const BatchReport report = monitor_->apply(results, registry_->targets(), now, settings);
    if (metrics_) {
        metrics_->record(results);
    }
    // Off this thread: neither the window nor the monitor's loop waits for a program or a webhook.
    actions_->apply(report.changes, registry_->targets(), now);
    sink_.batchApplied(results, report);
}

AlarmSettings MonitoringSession::alarmSettings(const AppConfig& config) {
    AlarmSettings settings;
    settings.mode = config.alarmMode();
    settings.period = std::max(config.scanPeriod(), 1);
    settings.on = config.alarmOn();
    return settings;
}

bool MonitoringSession::addTarget(const Target& target) {
    if (!registry_->addTarget(target)) {
        return false;
    }
    catalogueChanged();
    return true;
}

bool MonitoringSession::updateTarget(const Target& target) {
    if (!registry_->updateTarget(target)) {
        return false;
    }
    catalogueChanged();
    return true;
}

bool MonitoringSession::removeTargetAt(std::size_t index) {
    if (!registry_->removeTargetAt(index)) {
        return false;
    }
    catalogueChanged();
    return true;
}

void MonitoringSession::adoptCatalogue(std::vector<Service> services, std::vector<Target> targets) {
    registry_->adopt(database_, std::move(services), std::move(targets));
    catalogueChanged();
    if (database_ && metrics_) {
        metrics_->seedLatest(database_->loadLatestScanResults());
    }
}

bool MonitoringSession::beginImport() {
    const bool wasRunning = scheduler_->isRunning();
    scheduler_->stop();
    return wasRunning;
}

bool MonitoringSession::endImport(const CatalogueImport& job, bool wasRunning,
                                  const std::function<void()>& beforeResume) {
    const bool written = job.outcome() == CatalogueImport::Outcome::Written;
    if (written) {
        adoptCatalogue(job.services(), job.targets());
        if (beforeResume) {
            beforeResume();
        }
    }
    if (written || wasRunning) {
        scheduler_->start();
    }
    return written;
}

void MonitoringSession::reloadCatalogue() {
    registry_->load(database_);
    catalogueChanged();
    if (database_ && metrics_) {
        metrics_->seedLatest(database_->loadLatestScanResults());
    }
    refreshUptime();
}

void MonitoringSession::exportCatalogue(const std::string& path) const {
    saveConfiguration(path, registry_->services(), registry_->targets());
}

void MonitoringSession::catalogueChanged() {
    followCatalogue();
    const std::vector<std::string> forgotten = monitor_->targetsChanged(registry_->targets());
    if (!forgotten.empty()) {
        sink_.outagesForgotten(forgotten);
    }
}

void MonitoringSession::followCatalogue() {
    if (metrics_) {
        metrics_->setCatalogue(registry_->targets());
    }
}

void MonitoringSession::refreshUptime() {
    if (!metrics_) {
        return;
    }
    const std::int64_t now = clock_->now();
    metrics_->setUptime(uptime_->figures(UptimeBook::kDay, now), uptime_->figures(UptimeBook::kWeek, now));
}
