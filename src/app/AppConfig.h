#pragma once

#include "app/AlarmMode.h"
#include "app/AlarmOn.h"
#include "app/ILoggerSink.h"
#include "app/WindowLayout.h"

#include <atomic>
#include <string>

// The user's preferences, kept in the settings file "vornelstead.conf".
// The constructor only sets the defaults and works out the path; `load` reads
// the file once at start-up; every setter writes the whole file again at once.
//
// Only the GUI thread changes the object. The scan scheduler reads the scan
// period from its own thread without a lock, so that one field is atomic.
class AppConfig {
public:
    static constexpr int kMinScanPeriod = 30;
    static constexpr int kMaxScanPeriod = 600;

    // The settings file in the user's configuration folder.
    AppConfig();
    // The settings file at an explicit path.
    explicit AppConfig(std::string path);

    AppConfig(const AppConfig&) = delete;
    AppConfig& operator=(const AppConfig&) = delete;

    // Reads the thirteen settings and the metrics address (each with its default). A missing or
    // unreadable file leaves the defaults; no file is created. Always true.
    // Every value is checked against its range: one outside it, a line that
    // is no setting and a file larger than 1 MiB are not used (their
    // defaults apply), and one WARN line names them all.
    bool load();
    // That warning of the last load, empty when the file was sound; for a
    // caller whose log was not set up yet when it loaded.
    const std::string& loadWarning() const { return loadWarning_; }
    // True when the toolkit's reader asserted during the last load (counted, not shown).
    bool loadAsserted() const { return loadAsserted_; }
    // Writes exactly the thirteen settings, in their fixed order, and the metrics
    // address when one is set, under the group header "[General]", replacing whatever the file held
    // (atomically: the old file stays when the new one cannot be written). Creates the folder when missing.
    // Always true; a failure to write is logged.
    bool save() const;

    const std::string& path() const { return path_; }

    int theme() const { return theme_; }
    const std::string& language() const { return language_; } // UTF-8
    // Whether the file names a language; otherwise the desktop's locale chooses one.
    bool languageChosen() const { return languageChosen_; }
    bool hideToTray() const { return hideToTray_; }
    int scanPeriod() const { return scanPeriod_.load(std::memory_order_relaxed); } // seconds
    AlarmMode alarmMode() const { return alarmMode_; }
    bool largeText() const { return largeText_; }
    int uptimeMode() const { return uptimeMode_; } // 0 hidden, 1 24 hours, 2 7 days, 3 all time
    bool themeColorsOnly() const { return themeColorsOnly_; }
    bool osNotifications() const { return osNotifications_; }
    bool showGroups() const { return showGroups_; }
    // Which failures alarm: timeouts only (the default) or any failure.
    AlarmOn alarmOn() const { return alarmOn_; }
    // Whether a recovery replaces an outage's notification (else it is only withdrawn).
    bool recoveryNotifications() const { return recoveryNotifications_; }
    // Whether the host list shows the hosts' descriptions in a column of their own.
    bool showDescription() const { return showDescription_; }
    // Where the desktop program serves its figures to Prometheus ("127.0.0.1:9947");
    // empty (the default) when it serves none. Kept as typed; checked where it is used.
    const std::string& metricsListen() const { return metricsListen_; }
    // The least level the log keeps ("/General/LogLevel": a level's name or
    // number; INFO when missing or unknown, and then not written).
    LogLevel logLevel() const { return logLevel_; }
    // A service flaps when it changes between answering and failing more than flapChanges()
    // times within flapMinutes() ("/General/FlapChanges", 1..100, default 5;
    // "/General/FlapMinutes", 1..1440, default 30).
    int flapChanges() const { return flapChanges_; }
    int flapMinutes() const { return flapMinutes_; }

    // Each setter stores its value and saves the file. Only the scan period
    // is clamped here (to 30..600); the other values are kept as given, and
    // the next `load` takes them only within their ranges.
    void setTheme(int theme);
    void setLanguage(const std::string& language);
    void setHideToTray(bool hide);
    void setScanPeriod(int seconds);
    void setAlarmMode(AlarmMode mode);
    void setLargeText(bool large);
    void setUptimeMode(int mode);
    void setThemeColorsOnly(bool themeColorsOnly);
    void setOsNotifications(bool show);
    void setShowGroups(bool show);
    void setAlarmOn(AlarmOn on);
    void setRecoveryNotifications(bool show);
    void setShowDescription(bool show);
    void setMetricsListen(const std::string& listen);
    void setLogLevel(LogLevel level);
    void setFlapChanges(int changes);
    void setFlapMinutes(int minutes);

    // What the monitoring does on an outage beyond the screen, as the file keeps it (the actions
    // layer checks each value before it uses it). Each is written to the file only when set.
    struct Actions {
        std::string program;     // "/General/ActionProgram": a JSON array of strings; empty: none
        std::string webhook;     // "/General/ActionWebhook": an http or https address; empty: none
        std::string header;      // "/General/ActionWebhookHeader": one "Name: value" line
        int webhookFormat = 0;   // "/General/ActionWebhookFormat": 0 JSON, 1 plain text
        bool onWarnings = false; // "/General/ActionOnWarnings"
    };
    const Actions& actions() const { return actions_; }
    void setActions(const Actions& actions);

    // How the main window was left ("/General/WindowFrame", "/General/ColumnWidths",
    // "/General/SortColumn", "/General/SortDirection", "/General/Filter", "/General/OnlyProblems");
    // each is written only when it differs from a first start's.
    const WindowLayout& windowLayout() const { return windowLayout_; }
    void setWindowLayout(const WindowLayout& layout);

private:
    std::string path_;
    int theme_ = 1;
    std::string language_ = "en";
    bool languageChosen_ = false;
    bool hideToTray_ = false;
    std::atomic<int> scanPeriod_{60};
    int flapChanges_ = 5;
    int flapMinutes_ = 30;
    AlarmMode alarmMode_ = AlarmMode::Once;
    bool largeText_ = false;
    int uptimeMode_ = 0;
    bool themeColorsOnly_ = false;
    bool osNotifications_ = true;
    bool showGroups_ = true;
    AlarmOn alarmOn_ = AlarmOn::TimeoutsOnly;
    bool recoveryNotifications_ = true;
    bool showDescription_ = false;
    std::string metricsListen_;
    Actions actions_;
    WindowLayout windowLayout_;
    LogLevel logLevel_ = LogLevel::INFO;
    std::string loadWarning_;
    bool loadAsserted_ = false;
};

// $XDG_CONFIG_HOME, or ~/.config when it is unset, empty or relative.
std::string userConfigDir();
// The settings file: userConfigDir() + "/vornelstead.conf".
std::string defaultConfigPath();
// The per-user data folder: $XDG_DATA_HOME/vornelstead, or
// ~/.local/share/vornelstead when the variable is unset, empty or relative.
// Not created here.
std::string userDataDir();
