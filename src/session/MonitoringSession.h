#pragma once

#include "model/MaintenanceWindow.h"
#include "model/Mute.h"
#include "monitor/AlarmRule.h"
#include "monitor/Monitor.h"
#include "monitor/QuietRules.h"
#include "scan/ScanScheduler.h"
#include "scan/ScanSink.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

class AppConfig;
class CatalogueImport;
class Clock;
class OutageActions;
class DatabaseManager;
class MetricsBoard;
class SessionSink;
class TargetRegistry;
class UptimeBook;

// One run of monitoring, without a display: the store, the catalogue, the
// scheduler that probes it, the monitoring state (results, alarm rule,
// outages), the hosts' uptime over a day and a week, and the figures served
// to Prometheus. Both programs drive one: the desktop's window shows what it
// publishes and sends it the user's commands, the headless monitor logs it.
//
// The driver's thread (the GUI thread, the monitor's loop) owns it: every
// call is made there. The scheduler's events reach the sink's sessionWake
// from other threads; the driver answers with process() on its own.
class MonitoringSession : private ScanSink {
public:
    struct Parts {
        std::shared_ptr<AppConfig> config; // the scan period and the alarm settings
        std::shared_ptr<DatabaseManager> database;
        std::shared_ptr<TargetRegistry> registry; // loaded from the database
        std::shared_ptr<Clock> clock;             // the system's when null
        ScanScheduler::SensorFactory sensorFactory;
        // The figures to keep (one an exposer serves); none are kept when null, so a
        // program that serves no metrics pays nothing for them.
        std::shared_ptr<MetricsBoard> metrics;
        // What outages do beyond the screen (the user's program and webhook); its own when null.
        std::shared_ptr<OutageActions> actions;
    };

    // Starts nothing and reads nothing; `sink` outlives the session.
    MonitoringSession(Parts parts, SessionSink& sink);
    // Stops the scheduler.
    ~MonitoringSession() override;
    MonitoringSession(const MonitoringSession&) = delete;
    MonitoringSession& operator=(const MonitoringSession&) = delete;

    // Reads what the store holds for the figures: the newest results and the
    // hosts' uptime counts (and counts every save from then on). False when
    // the uptime counts cannot be read (they stay empty).
    bool load();
    // Starts probing (resume after a pause); pause() stops it and abandons
    // the probes in flight.
    void resume();
    void pause();
    bool isRunning() const;
    void scanNow();
    // Handles the scheduler's events that arrived, in their order.
    void process();

    // The user's changes of the catalogue, written through to the store. False,
    // changing nothing, when the registry or the store refused.
    bool addTarget(const Target& target);
    bool updateTarget(const Target& target);
    bool removeTargetAt(std::size_t index);
    // A new catalogue the store holds already (an import wrote it): taken into
    // the registry in place of the old one.
    void adoptCatalogue(std::vector<Service> services, std::vector<Target> targets);
    // The one sequence of an import of a configuration file: beginImport stops
    // monitoring (no result may be recorded for hosts being replaced) and says
    // whether it ran; the caller starts the CatalogueImport and follows it to
    // its end (it writes the store in one transaction); endImport adopts a
    // written catalogue, calls `beforeResume` (a list rebuilds itself there)
    // and monitors again: always after a written import, otherwise as before.
    // A cancelled or failed import leaves the previous catalogue. True when
    // the new catalogue is in place.
    bool beginImport();
    bool endImport(const CatalogueImport& job, bool wasRunning,
                   const std::function<void()>& beforeResume = {});
    // Reads the catalogue again from the store. Throws std::invalid_argument
    // (a stored record the program cannot read) and keeps the old one then.
    void reloadCatalogue();
    // Writes the catalogue to a configuration file; throws with a complete
    // English message when it cannot.
    void exportCatalogue(const std::string& path) const;
    // The registry changed in another way (a host's monitoring toggled): the
    // figures follow it, and outages of hosts no longer monitored are forgotten.
    void catalogueChanged();

    // Takes the settings' actions again (after the user changed them, or the file was read again).
    void configureActions();
    // Replaces the actions (a test gathers outages for less than ten seconds), configured at once.
    void setActions(std::shared_ptr<OutageActions> actions);

    // The figures for Prometheus: the day's and week's uptime as of now.
    void refreshUptime();

    // --- Keeping hosts quiet (kept in the store, so they last across restarts) ---

    // Acknowledges the host's outage: its failing services raise no alarm until they answer
    // again; another service that fails meanwhile is a new alarm. False when nothing of it fails.
    bool acknowledge(const std::string& hostname);
    bool unacknowledge(const std::string& hostname);
    // Mutes a known host, a known group or everything (`name` empty) until `until` (Unix seconds;
    // 0: until unmuted). False, changing nothing, for an unknown host or group or a time passed.
    bool mute(MuteScope scope, const std::string& name, std::int64_t until);
    bool unmute(MuteScope scope, const std::string& name);
    std::vector<MaintenanceWindow> maintenanceWindows() const;
    // Creates (id 0) or replaces (the same id) a window. False, changing nothing, with a complete
    // English message in `error` when it cannot be used (see maintenanceWindowProblem), names a
    // host or group the catalogue lacks, takes another window's name, or the store refused.
    bool saveMaintenanceWindow(MaintenanceWindow& window, std::string& error);
    bool deleteMaintenanceWindow(std::int64_t id);
    // Reads the windows again from the store (another program wrote them).
    void reloadMaintenanceWindows();
    // Reads the windows, mutes and acknowledgements again from the store (an import, another
    // program's command); the notifications of hosts now quiet are withdrawn.
    void reloadQuiet();
    // The problem with `window` against this catalogue and these windows, or "".
    std::string maintenanceWindowProblemIn(const MaintenanceWindow& window) const;
    // Why the host is quiet now, and until when.
    QuietState quietState(const std::string& hostname) const;
    bool flapping(const std::string& hostname, const std::string& service) const;
    const QuietRules& quiet() const { return monitor_->quiet(); }
    // Notices windows that began or ended and mutes that ran out (the drivers call it every few
    // seconds; process() does too): notified hosts that became quiet have their notification
    // withdrawn through the sink's quietChanged, and the figures follow.
    void checkQuiet();
    // Takes the flapping settings again.
    void configureFlapping();
    // Every host's uptime over the day, the week and all time, counted from each save the
    // store commits since the session began: the one source of every uptime figure shown or
    // served. load() reads the day and the week; a driver that shows another window loads it.
    const std::shared_ptr<UptimeBook>& uptime() const { return uptime_; }

    // The alarm settings of `config`: its mode, its scan period and what counts.
    static AlarmSettings alarmSettings(const AppConfig& config);

    TargetRegistry& registry() const { return *registry_; }
    const std::shared_ptr<DatabaseManager>& database() const { return database_; }
    ScanScheduler& scheduler() const { return *scheduler_; }
    Monitor& monitor() const { return *monitor_; }
    const std::shared_ptr<Monitor>& sharedMonitor() const { return monitor_; }
    // The figures kept; null when the session was given none to keep.
    const std::shared_ptr<MetricsBoard>& metrics() const { return metrics_; }
    Clock& clock() const { return *clock_; }

private:
    void scanEvent(ScanEvent event) override;
    void applyResults();
    void followCatalogue();
    void loadQuiet();
    void saveAcknowledgements();
    void saveMutes();
    void publishQuiet(std::int64_t now);
    std::set<std::string> maintenanceHosts(std::int64_t now) const;

    std::shared_ptr<AppConfig> config_;
    std::shared_ptr<DatabaseManager> database_;
    std::shared_ptr<TargetRegistry> registry_;
    std::shared_ptr<Clock> clock_;
    SessionSink& sink_;
    std::shared_ptr<Monitor> monitor_;
    std::shared_ptr<MetricsBoard> metrics_;
    std::shared_ptr<OutageActions> actions_;
    std::shared_ptr<UptimeBook> uptime_;
    // What the last check of the quiet rules found: the hosts in maintenance, the mutes kept.
    std::set<std::string> lastMaintenance_;
    std::vector<Mute> lastMutes_;
    // When the newest pass started, until one completes (the pass duration figure).
    std::optional<std::chrono::steady_clock::time_point> passStarted_;

    std::mutex eventsMutex_;
    std::vector<ScanEvent> events_; // arrived, not yet processed

    std::unique_ptr<ScanScheduler> scheduler_; // last: its threads call back into the above
};
