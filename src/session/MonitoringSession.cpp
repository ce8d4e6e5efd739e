/*
 * Joins the scan scheduler to the alarm monitor, the metrics board, the outage actions and a front
 * end. The scheduler's threads only queue events through scanEvent and wake the sink; the owner's
 * thread then calls process, which takes the results, applies them to the monitor and passes the
 * report on to actions, metrics and sink. Catalogue and quiet-state edits run on that same thread:
 * they go to the store, the monitor and the board, then the sink is told. The registry must be
 * filled before load, which reads its targets but does not load them.
 */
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

// The registry must be set, as it is dereferenced here; config, database and metrics may be null,
// and a missing clock or actions object gets a default. The parts are moved from one by one, so
// the body works with the members instead.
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
    // The recorders mark results of hosts in maintenance before the store counts them.
    scheduler_->setMaintenanceMarker(
        [schedule = monitor_->quiet().schedule()](const Target& target, std::int64_t scannedAt) {
            // Runs on the recorder threads, so the lambda holds its own handle to the schedule and
            // does not reach through the monitor, which belongs to the session's thread.
            return schedule->activeFor(target, scannedAt).has_value();
        });
    ScanScheduler* scheduler = scheduler_.get();
    if (metrics_) {
        metrics_->setInFlightSource([scheduler] { return scheduler->outstandingProbes(); });
    }
    configureActions();
    configureFlapping();
    followCatalogue();
}

void MonitoringSession::configureFlapping() {
    if (config_) {
        // The setting is in minutes and the monitor counts in seconds: 10 becomes 600. The
        // widening comes before the multiplication, so it cannot overflow an int.
        monitor_->flaps().configure(
            FlapSettings{config_->flapChanges(), static_cast<std::int64_t>(config_->flapMinutes()) * 60});
    }
}

void MonitoringSession::configureActions() {
    if (config_) {
        actions_->configure(config_->actions());
    }
}

// Needs a non-null object: it is configured at once when there is a config, and applyResults calls
// it for every batch that holds results.
void MonitoringSession::setActions(std::shared_ptr<OutageActions> actions) {
    actions_ = std::move(actions);
    configureActions();
}

MonitoringSession::~MonitoringSession() {
    // The scheduler's threads call scanEvent, which uses the event queue, its mutex and the sink.
    // Stopping here ends those calls before any member is destroyed.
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
    loadQuiet();
    const std::int64_t now = clock_->now();
    // A failed day load skips the week. The figures are still published below, and the caller
    // learns of the failure from the result. Without a database the method has already returned
    // false.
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

// Called on the scheduler's threads, so it touches nothing but the queue. The wake comes after the
// lock is released, so a sink that leads straight to process does not block on the same mutex.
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
        // The swap keeps the lock short: events that arrive during the handling below go into the
        // emptied queue and wait for the next call.
        arrived.swap(events_);
    }
    if (!arrived.empty()) {
        // Windows open and mutes run out by time alone, without any result to show it. One check
        // per batch of events, before the results are applied, picks that up.
        checkQuiet();
    }
    for (const ScanEvent event : arrived) {
        switch (event) {
        case ScanEvent::PassStarted:
            // The steady clock keeps the measured duration free of changes to the wall clock.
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
    // An event may find the buffer already emptied by an earlier take; then nothing is recorded or
    // announced.
    if (results.empty()) {
        return;
    }
    const AlarmSettings settings = config_ ? alarmSettings(*config_) : AlarmSettings{};
    // One time serves the whole batch, so the monitor, the actions and the published quiet state
    // agree on which windows and mutes apply.
    const std::int64_t now = clock_->now();
    const BatchReport report = monitor_->apply(results, registry_->targets(), now, settings);
    if (metrics_) {
        metrics_->record(results);
    }
    // Off this thread: neither the window nor the monitor's loop waits for a program or a webhook.
    actions_->apply(report.changes, registry_->targets(), now);
    // Applying results can itself change the acknowledgements, so they are written only when the
    // monitor reports a change, not for each batch.
    if (monitor_->takeAcknowledgementsChanged()) {
        saveAcknowledgements();
    }
    // The board is brought up to date before the sink hears of the batch, so a reader prompted by
    // batchApplied finds the matching quiet state there.
    publishQuiet(now);
    sink_.batchApplied(results, report);
}

void MonitoringSession::loadQuiet() {
    if (!database_) {
        return;
    }
    QuietRules& quiet = monitor_->quiet();
    quiet.setWindows(database_->loadMaintenanceWindows());
    quiet.setMutes(database_->loadMutes());
    quiet.setAcknowledgements(database_->loadAcknowledgements());
    const std::int64_t now = clock_->now();
    if (quiet.expireMutes(now)) {
        saveMutes();
    }
    // The baseline that checkQuiet compares with. It is taken after the expired mutes are dropped,
    // so the state just loaded does not count as a change on the next check.
    lastMutes_ = quiet.mutes();
    lastMaintenance_ = maintenanceHosts(now);
    publishQuiet(now);
}

// A failed write is logged and goes no further: the acknowledgements stay in force in memory, and
// the next save writes the full list again.
void MonitoringSession::saveAcknowledgements() {
    if (database_ && !database_->saveAcknowledgements(monitor_->quiet().acknowledgements())) {
        logMessage(LogLevel::WARN, "The acknowledgements could not be kept in the database: %s",
                   database_->lastError().c_str());
    }
}

void MonitoringSession::saveMutes() {
    if (database_ && !database_->saveMutes(monitor_->quiet().mutes())) {
        logMessage(LogLevel::WARN, "The mutes could not be kept in the database: %s",
                   database_->lastError().c_str());
    }
}

std::set<std::string> MonitoringSession::maintenanceHosts(std::int64_t now) const {
    std::set<std::string> hosts;
    const QuietRules& quiet = monitor_->quiet();
    // Without any window no host can be covered, so the walk over all targets, which would
    // otherwise run for each batch, is skipped.
    if (quiet.schedule()->empty()) {
        return hosts;
    }
    for (const Target& target : registry_->targets()) {
        if (quiet.inMaintenance(target, now)) {
            hosts.insert(target.hostname);
        }
    }
    return hosts;
}

// Builds the sets afresh from the monitor each time instead of tracking differences. Maintenance
// and acknowledgements are per host, flapping is per service, and several acknowledgements of one
// host collapse into one entry. Mutes are not published.
void MonitoringSession::publishQuiet(std::int64_t now) {
    if (!metrics_) {
        return;
    }
    std::set<std::string> acknowledged;
    for (const Acknowledgement& acknowledgement : monitor_->quiet().acknowledgements()) {
        acknowledged.insert(acknowledgement.hostname);
    }
    const std::vector<OutageKey> flapping = monitor_->flaps().flappingServices();
    metrics_->setQuiet(maintenanceHosts(now), acknowledged,
                       std::set<OutageKey>(flapping.begin(), flapping.end()));
}

void MonitoringSession::checkQuiet() {
    const std::int64_t now = clock_->now();
    QuietRules& quiet = monitor_->quiet();
    if (quiet.expireMutes(now)) {
        saveMutes();
    }
    std::set<std::string> maintenance = maintenanceHosts(now);
    std::vector<OutageChange> changes = monitor_->quietChanges(registry_->targets(), now);
    // Three separate causes, since a quiet change need not touch an outage: when a window opens
    // over a healthy host, the change list may be empty while the host set grows from none to one,
    // and the sink must still hear of it.
    const bool changed = !changes.empty() || maintenance != lastMaintenance_ || quiet.mutes() != lastMutes_;
    if (!changed) {
        return;
    }
    lastMaintenance_ = std::move(maintenance);
    lastMutes_ = quiet.mutes();
    publishQuiet(now);
    sink_.quietChanged(changes);
}

bool MonitoringSession::acknowledge(const std::string& hostname) {
    const std::int64_t now = clock_->now();
    if (!monitor_->acknowledge(hostname, now)) {
        return false;
    }
    saveAcknowledgements();
    // Asked for after the acknowledgement is in place, so the changes reflect it. The store and
    // the board are updated before the sink is told.
    const std::vector<OutageChange> changes = monitor_->quietChanges(registry_->targets(), now);
    publishQuiet(now);
    sink_.quietChanged(changes);
    return true;
}

bool MonitoringSession::unacknowledge(const std::string& hostname) {
    if (!monitor_->quiet().unacknowledge(hostname)) {
        return false;
    }
    saveAcknowledgements();
    publishQuiet(clock_->now());
    // The empty list says that no outage changed, but the call still tells the sink that the quiet
    // state did.
    sink_.quietChanged({});
    return true;
}

bool MonitoringSession::mute(MuteScope scope, const std::string& name, std::int64_t until) {
    const std::int64_t now = clock_->now();
    // An end of 0 passes this check; any other must lie in the future. At time 1000, an end of
    // 1000 is refused and 1001 is accepted.
    if (until != 0 && until <= now) {
        return false;
    }
    const std::vector<Target>& targets = registry_->targets();
    const bool known =
        scope == MuteScope::All || std::any_of(targets.begin(), targets.end(), [&](const Target& t) {
            // An empty group name matches nothing; otherwise it would match every host that has no
            // group.
            return scope == MuteScope::Host ? t.hostname == name : (!name.empty() && t.group == name);
        });
    if (!known) {
        return false;
    }
    monitor_->quiet().mute(Mute{scope, scope == MuteScope::All ? std::string() : name, until});
    saveMutes();
    // Keeps the baseline current, so the next checkQuiet does not announce this mute a second
    // time.
    lastMutes_ = monitor_->quiet().mutes();
    const std::vector<OutageChange> changes = monitor_->quietChanges(targets, now);
    sink_.quietChanged(changes);
    return true;
}

bool MonitoringSession::unmute(MuteScope scope, const std::string& name) {
    if (!monitor_->quiet().unmute(scope, name)) {
        return false;
    }
    saveMutes();
    lastMutes_ = monitor_->quiet().mutes();
    sink_.quietChanged({});
    return true;
}

std::vector<MaintenanceWindow> MonitoringSession::maintenanceWindows() const {
    return monitor_->quiet().windows();
}

// An empty string means the window can be saved; saveMaintenanceWindow relies on that.
std::string MonitoringSession::maintenanceWindowProblemIn(const MaintenanceWindow& window) const {
    const std::vector<MaintenanceWindow> windows = monitor_->quiet().windows();
    return maintenanceWindowProblemFor(window, registry_->targets(), windows);
}

// On false, error holds the text to show; on true it is empty. The window is validated before the
// store is asked, so a bad one never reaches the database, and without a database the save fails.
bool MonitoringSession::saveMaintenanceWindow(MaintenanceWindow& window, std::string& error) {
    error = maintenanceWindowProblemIn(window);
    if (!error.empty()) {
        return false;
    }
    if (!database_ || !database_->saveMaintenanceWindow(window)) {
        error = "The maintenance window \"" + window.name + "\" could not be saved in the database" +
                (database_ ? ": " + database_->lastError() : std::string("."));
        return false;
    }
    // The list is read back from the store instead of being patched, so the monitor holds what was
    // really saved.
    reloadMaintenanceWindows();
    return true;
}

bool MonitoringSession::deleteMaintenanceWindow(std::int64_t id) {
    if (!database_ || !database_->removeMaintenanceWindow(id)) {
        return false;
    }
    reloadMaintenanceWindows();
    return true;
}

void MonitoringSession::reloadQuiet() {
    loadQuiet();
    checkQuiet();
}

void MonitoringSession::reloadMaintenanceWindows() {
    if (database_) {
        monitor_->quiet().setWindows(database_->loadMaintenanceWindows());
    }
    // A new or removed window may start or end maintenance right now, so the check runs at once
    // and does not wait for the next scan event.
    checkQuiet();
}

// An unknown hostname gives a default-constructed state, not an error.
QuietState MonitoringSession::quietState(const std::string& hostname) const {
    for (const Target& target : registry_->targets()) {
        if (target.hostname == hostname) {
            return monitor_->quiet().stateOf(target, clock_->now());
        }
    }
    return {};
}

bool MonitoringSession::flapping(const std::string& hostname, const std::string& service) const {
    return monitor_->flaps().flapping(hostname, service);
}

AlarmSettings MonitoringSession::alarmSettings(const AppConfig& config) {
    AlarmSettings settings;
    settings.mode = config.alarmMode();
    // At least one second, so a configured period of 0 or less reaches the monitor as 1.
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

// For lists that are already in the store: nothing is written here. The board gets the new
// catalogue first, through catalogueChanged, and the latest stored results after it.
void MonitoringSession::adoptCatalogue(std::vector<Service> services, std::vector<Target> targets) {
    registry_->adopt(database_, std::move(services), std::move(targets));
    catalogueChanged();
    if (database_ && metrics_) {
        metrics_->seedLatest(database_->loadLatestScanResults());
    }
}

bool MonitoringSession::beginImport() {
    // Must be read before the stop, which makes it false. The caller hands the value back to
    // endImport, which needs it to restore the earlier state.
    const bool wasRunning = scheduler_->isRunning();
    scheduler_->stop();
    return wasRunning;
}

bool MonitoringSession::endImport(const CatalogueImport& job, bool wasRunning,
                                  const std::function<void()>& beforeResume) {
    const bool written = job.outcome() == CatalogueImport::Outcome::Written;
    if (written) {
        adoptCatalogue(job.services(), job.targets());
        // Follows the new catalogue, because the maintenance hosts are worked out from the
        // registry's targets. Both come before beforeResume, which therefore sees the imported
        // state while no probe is running.
        reloadQuiet();
        if (beforeResume) {
            beforeResume();
        }
    }
    // A written import starts the scheduler even if it was stopped before. One that was not
    // written only restarts a scheduler that was running, so a paused session stays paused.
    if (written || wasRunning) {
        scheduler_->start();
    }
    return written;
}

void MonitoringSession::reloadCatalogue() {
    // If the store throws on an unreadable entry, the exception leaves here before the board or
    // the monitor is touched, and both still match the old lists.
    registry_->load(database_);
    catalogueChanged();
    if (database_ && metrics_) {
        metrics_->seedLatest(database_->loadLatestScanResults());
    }
    refreshUptime();
}

void MonitoringSession::exportCatalogue(const std::string& path) const {
    // Maintenance windows go into the file with the catalogue; mutes and acknowledgements do not.
    saveConfiguration(path, registry_->services(), registry_->targets(), monitor_->quiet().windows());
}

// Every path that alters the targets ends here, after the registry has accepted the change. The
// monitor drops what it held for hosts that are gone, which can change acknowledgements too; those
// are saved and published before the sink learns which outages were forgotten.
void MonitoringSession::catalogueChanged() {
    followCatalogue();
    const std::vector<std::string> forgotten = monitor_->targetsChanged(registry_->targets());
    if (monitor_->takeAcknowledgementsChanged()) {
        saveAcknowledgements();
        publishQuiet(clock_->now());
    }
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
    // One time for both figures, so the day and the week end at the same second.
    const std::int64_t now = clock_->now();
    metrics_->setUptime(uptime_->figures(UptimeBook::kDay, now), uptime_->figures(UptimeBook::kWeek, now));
}
