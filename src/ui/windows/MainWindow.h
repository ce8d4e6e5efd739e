#pragma once

#include "model/ScanResult.h"
#include "monitor/FilterSelection.h"
#include "monitor/Monitor.h"
#include "scan/ScanScheduler.h"
#include "session/MonitoringSession.h"
#include "session/SessionSink.h"
#include "store/StoreError.h"

#include <wx/datetime.h>
#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/timer.h>

#include <memory>
#include <string>
#include <vector>

class AppConfig;
class DatabaseManager;
class LogWindow;
class MetricsService;
class TargetRegistry;
class ThemeManager;
class wxBeveledPanel;
class wxCellView;
class wxCellViewDefaultDataSource;
class wxStaticText;
class wxTextCtrl;
class wxCheckBox;
class wxBoxSizer;
class AlarmSoundPlayer;
class HostList;
class HostNotifier;
class OutageActions;
class PausedBanner;
class TrayIcon;
class TrayMenuModel;

// The program's one top-level frame: menu bar, tool bar, status bar and the
// host list, and the command handlers that every menu, tool and context menu
// ends in. It owns the scan scheduler: creates and starts it when built,
// stops it on the user's command and when destroyed, and receives its events
// on the GUI thread.
class MainWindow : public wxFrame, private SessionSink {
public:
    // Command and control identifiers.
    enum : int {
        ID_SAVE_CONFIG = 1000,
        ID_LOAD_CONFIG = 1001,
        ID_SETTINGS = 1002,
        ID_ADD_TARGET = 1003,
        ID_EDIT_TARGET = 1004,
        ID_DELETE_TARGET = 1005,
        ID_MANAGE_SERVICES = 1006,
        ID_HELP_CONTENTS = 1007,
        ID_SHOW_LOGS = 1009,
        ID_THEME_FIRST = 1010, // System, Blue, Green, Lavender, Amber, Slate
        ID_THEME_LAST = 1015,
        ID_VIEW_STATISTICS = 1016,
        ID_TOGGLE_MONITORING = 1017,
        ID_TRAY_RESTORE = 1018,
        ID_TRAY_EXIT = 1019,
        ID_SHOW_DESCRIPTION = 1020,
        ID_FILTER_HOSTS = 1021,
        ID_ADD_HOSTS = 1022,
        ID_IMPORT_HOSTS = 1023,
        ID_EXPORT_HOSTS = 1024,
        ID_DISCOVER = 1025,
        ID_COPY_ADDRESS = 1090,
        ID_LANGUAGE_FIRST = 1100,
        ID_LANGUAGE_LAST = 1199,
        ID_ACKNOWLEDGE = 1200,
        ID_UNACKNOWLEDGE = 1201,
        ID_MAINTENANCE = 1202,
        ID_MUTE_FIRST = 1210, // muteCommand(scope, choice)
        ID_MUTE_LAST = 1227,
        ID_TOOLBAR = 2005,
        ID_HOST_LIST = 2006,
        ID_START_STOP = 2007,
        ID_SCAN_NOW = 2008,
        ID_RESUME = 2009,
        ID_STATUS_TIMER = 2010,
        ID_FILTER_BOX = 2011,
        ID_ONLY_PROBLEMS = 2012,
    };
    // What a mute command mutes (the selected host, its group, everything) and for how long.
    enum : int { kMuteHost = 0, kMuteGroup = 1, kMuteAll = 2 };
    enum : int {
        kMute15Minutes = 0,
        kMuteHour,
        kMute4Hours,
        kMuteUntil,
        kMuteForever,
        kUnmute,
        kMuteChoices
    };
    static constexpr int muteCommand(int scope, int choice) {
        return ID_MUTE_FIRST + scope * kMuteChoices + choice;
    }
    // The language submenu lists at most this many languages.
    static constexpr int kMaxLanguages = 99;
    // Size and minimum size of the frame, in DIP (less on a smaller screen).
    static constexpr int kWidth = 800;
    static constexpr int kHeight = 600;

    // Builds the window and starts monitoring the hosts of `registry` (loaded from
    // `database`). `sensorFactory` makes the scheduler's sensor (the platform's own when empty).
    MainWindow(const wxString& title, std::shared_ptr<ThemeManager> themeManager,
               std::shared_ptr<AppConfig> config, std::shared_ptr<DatabaseManager> database,
               std::shared_ptr<TargetRegistry> registry, ScanScheduler::SensorFactory sensorFactory = {});
    ~MainWindow() override;

    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    // Saves the list's sort state, empties the list and builds it again.
    void refreshTargetList(bool reload);
    // Sets every visible text again in the current language.
    void retranslate(bool reload);
    // Tool images, tool tips, enable states and the monitoring status text.
    void updateToolbarState();

    // The registry index of the target in the selected row, or -1 when no
    // row or a group heading is selected.
    int selectedTargetIndex() const;

    ScanScheduler* scheduler() const { return scheduler_; }
    TargetRegistry& registry() const { return *registry_; }
    wxCellView* hostList() const { return hostList_; }
    wxCellViewDefaultDataSource* hostListData() const { return hostListData_.get(); }
    const std::vector<int>& rowTargets() const;
    HostList* hostListModel() const { return hosts_.get(); }
    wxTextCtrl* filterBox() const { return filterBox_; }
    wxCheckBox* onlyProblemsBox() const { return onlyProblems_; }
    PausedBanner* pausedBanner() const { return pausedBanner_; }
    // Why monitoring was paused for the store (code 0 unless it was).
    const StoreError& storeTrouble() const { return storeTrouble_; }
    TrayIcon* trayIcon() const { return tray_; }
    HostNotifier* notifier() const { return notifier_.get(); }
    // Replaces the actions (tests gather outages for less than the usual ten seconds); configured
    // from the settings at once.
    void setActions(std::shared_ptr<OutageActions> actions);
    Monitor& monitor() const { return session_->monitor(); }
    MonitoringSession& session() const { return *session_; }
    int iconState() const { return iconState_; }
    // The failing services the icons count (0 unless a problem is shown).
    std::size_t failingShown() const { return failingShown_; }
    // The sound of the alarms; tests put in one whose beep they can see.
    void setSoundPlayer(std::unique_ptr<AlarmSoundPlayer> player);
    // Whether the scheduler exists and is stopped.
    bool isPaused() const;
    // Shows the window again after it was hidden to the tray.
    void restoreFromTray();
    // Creates the tray icon while a tray is there (or HideToTray is on, for a tray that comes
    // later), removes it otherwise, and shows the state and the failing services in it.
    void updateTrayIcon();
    // The tray's menu as it is now: the window, pause or resume, a pass, the failing hosts, exit.
    // The tray opens it; it can be made without a tray as well.
    std::unique_ptr<wxMenu> createTrayMenu();
    // Carries out the tray menu's item `id` (TrayIcon's ids) of the menu made last.
    void trayCommand(int id);
    // Shows the window with the host's row selected; a filter that hides the host is cleared.
    void showHost(const std::string& hostname);
    bool isScanning() const { return scanning_; }
    const wxDateTime& lastScanTime() const { return lastScanTime_; }
    // Acknowledges the host's outage: its sound stops, its notification goes, the icons no longer
    // count it until it recovers. False when it has no failure to acknowledge.
    bool acknowledgeHost(const std::string& hostname);
    // The status bar's monitoring text, with what is muted for everything.
    const wxString& stateText() const { return stateText_; }
    // The log window opened last, while it is open.
    LogWindow* logWindow() const { return logWindow_; }

    // The folder of the help pages; "help" beside the program by default.
    void setHelpFolder(std::string folder) { helpFolder_ = std::move(folder); }

private:
    // ----- Construction
    void placeOnScreen();
    // The host list's column widths and filter as the settings file keeps them (before the
    // first rebuild), and all of the layout written back (when the window closes).
    void restoreLayout();
    void saveLayout();
    void buildMenuBar();
    void buildToolBar();
    void buildStatusBar();
    // Makes the last-pass field wide enough for its text in the current language.
    void fitStatusFields();
    void buildLayout();
    void bindEvents();
    void startScheduler();
    // Pauses monitoring when the store cannot keep results now (a database opened for reading
    // only, a full disk, a read-only file), with the reason in the paused banner and one log line.
    // False when the store can keep them.
    bool pauseForStore();

    // ----- Commands (menus, tools, context menu)
    void onSaveConfiguration(wxCommandEvent& event);
    void onLoadConfiguration(wxCommandEvent& event);
    void onSettings(wxCommandEvent& event);
    void onAddTarget(wxCommandEvent& event);
    void onAddHosts(wxCommandEvent& event);
    void onImportHosts(wxCommandEvent& event);
    void onExportHosts(wxCommandEvent& event);
    void onDiscover(wxCommandEvent& event);
    void onEditTarget(wxCommandEvent& event);
    void onDeleteTarget(wxCommandEvent& event);
    void onManageServices(wxCommandEvent& event);
    void onHelpContents(wxCommandEvent& event);
    void onShowLogs(wxCommandEvent& event);
    void onViewStatistics(wxCommandEvent& event);
    // Puts the selected host's address (its name when it has none) on the clipboard.
    void onCopyAddress(wxCommandEvent& event);
    void onToggleMonitoring(wxCommandEvent& event);
    void onShowDescription(wxCommandEvent& event);
    void onFilterHosts(wxCommandEvent& event);
    void onFilterChanged(wxCommandEvent& event);
    void onAbout(wxCommandEvent& event);
    void onExit(wxCommandEvent& event);
    void onTheme(wxCommandEvent& event);
    void onLanguage(wxCommandEvent& event);
    void onStartStop(wxCommandEvent& event);
    void onScanNow(wxCommandEvent& event);
    void onAcknowledge(wxCommandEvent& event);
    void onUnacknowledge(wxCommandEvent& event);
    void onMute(wxCommandEvent& event);
    void onMaintenance(wxCommandEvent& event);

    // ----- Frame events
    void onClose(wxCloseEvent& event);
    void onIconize(wxIconizeEvent& event);
    void onCharHook(wxKeyEvent& event);
    void onAppearanceChanged(wxSysColourChangedEvent& event);
    void onPausedTimer(wxTimerEvent& event);
    // Shows the time of the newest completed pass and refreshes the uptime
    // column (at most once a minute), whatever events came.
    void onStatusTimer(wxTimerEvent& event);

    // ----- Scheduler events
    // ----- The session's events
    void sessionWake() override;
    void passStarted() override;
    void batchApplied(const std::vector<ScanResult>& results, const BatchReport& report) override;
    void passCompleted() override;
    void outagesForgotten(const std::vector<std::string>& hostnames) override;
    void quietChanged(const std::vector<OutageChange>& changes) override;
    void onScanPassStarted();
    void onScanPassComplete();
    void showLastScanTime();

    // ----- Host list
    void buildHostList(wxWindow* parent, wxBoxSizer* sizer);
    void rebuildTargetList(bool reload);
    void onHostListSelectionChanged(wxCommandEvent& event);
    void onHostListRowActivated(wxCommandEvent& event);
    void onHostListColumnClicked(wxCommandEvent& event);
    void onHostListContextMenu(wxContextMenuEvent& event);

    // ----- Alarms, pause and icons
    void buildPausedBanner(wxWindow* parent, wxBoxSizer* sizer);
    void updatePausedState();
    void updatePausedAge();
    void applyBannerColours();
    void applyThemeColours();
    void applyStatusColours();
    void refreshUptime(bool force);
    void updateStatusIcon(bool force);
    // What the tray shows of the monitoring state now.
    TrayMenuModel trayModel() const;
    // Whether the tray icon should exist: a tray is there, or the user hides to one.
    bool trayWanted() const;
    // Shows the window listing only the hosts with a failing service.
    void showProblems();
    // Sounds once for a batch that raised alarms and shows the outages' changes.
    void raiseAlarm(const BatchReport& report);
    // After an acknowledgement, a mute or a window changed what is quiet: the marks, colours,
    // icons, status bar and menus follow.
    void afterQuietChange();
    // Enables the acknowledge and mute items of the menu bar for the selected row.
    void updateQuietMenus(wxMenuBar& menus);
    // Shows the monitoring state in the status bar, followed by a mute of everything.
    void setStateText(const wxString& text);
    // The mute of everything as the status bar tells it; empty when there is none.
    wxString allMutedText() const;
    // The list of targets changed: withdraws the notifications of hosts no longer monitored.
    void forgetUnmonitoredHosts();
    // Serves the figures for Prometheus on the address of the settings (or stops); a failure is
    // logged, and told when the user has just chosen the address.
    void serveMetrics(bool tellUser);

    std::shared_ptr<ThemeManager> themeManager_;
    std::shared_ptr<AppConfig> config_;
    std::shared_ptr<DatabaseManager> database_;
    std::shared_ptr<TargetRegistry> registry_;
    LogWindow* logWindow_ = nullptr; // not owned: the frame deletes itself
    // Monitoring: the store, the registry, the scheduler, results, alarms and outages.
    std::unique_ptr<MonitoringSession> session_;
    ScanScheduler* scheduler_ = nullptr; // the session's, once monitoring started
    wxTimer pausedTimer_;
    wxTimer statusTimer_;
    std::string helpFolder_;

    wxBeveledPanel* contentPanel_ = nullptr;
    wxStaticText* sectionTitle_ = nullptr;
    wxTextCtrl* filterBox_ = nullptr;
    wxCheckBox* onlyProblems_ = nullptr;
    wxCellView* hostList_ = nullptr;
    std::unique_ptr<wxCellViewDefaultDataSource> hostListData_;

    wxDateTime lastScanTime_; // invalid until the first pass completes
    bool scanning_ = false;

    // Rows and colours of the host list.
    std::unique_ptr<HostList> hosts_;
    PausedBanner* pausedBanner_ = nullptr;
    std::unique_ptr<AlarmSoundPlayer> sound_;
    std::unique_ptr<HostNotifier> notifier_;
    TrayIcon* tray_ = nullptr; // while a tray is there or HideToTray is on
    // The hostnames of the host lines of the tray menu made last, in their order.
    std::vector<std::string> trayHosts_;
    bool hiddenToTray_ = false;    // minimised into the tray: only the tray icon brings it back
    wxString stateText_;           // the status bar's monitoring state, without the mute
    wxString quietStatusShown_;    // the mute of everything as the status bar shows it
    int iconState_ = 0;            // 0: not computed yet, so the first computation sets the icons
    std::size_t failingShown_ = 0; // the failing services the badge counts
    // Why the store cannot keep results, while monitoring is paused for it (code 0: it can).
    StoreError storeTrouble_;
    // The host list's place from before a filter, given back when it is cleared.
    FilterSelection filterPlace_;
    // The window's figures for Prometheus, served while the settings name an address.
    std::unique_ptr<MetricsService> metrics_;
};

// The frame's size for a wanted size on a display whose usable area (without
// panels and docks) is `area`: the wanted size, made smaller where the area
// is, so every edge of the frame stays on the screen.
wxSize fitFrameSize(const wxSize& wanted, const wxSize& area);
