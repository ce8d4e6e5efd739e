/*
 * Joins the monitoring session to the screen: commands from the menus, tool bar, tray and keys go
 * to the session, the registry or a dialog, and what the session reports comes back through the
 * SessionSink methods. Scheduler threads only call sessionWake, which moves the work to the GUI
 * thread. Nearly every change ends in refreshTargetList or afterQuietChange, then updateStatusIcon
 * and updateToolbarState, so list, icons and menus agree. scheduler_ points into session_, is set
 * by startScheduler, and must be cleared before the session goes. A timer that ticks each second
 * follows the tray, the mutes and the last pass.
 */
#include "ui/windows/MainWindow.h"

#include "app/AppConfig.h"
#include "app/Clock.h"
#include "app/Logger.h"
#include "app/Translator.h"
#include "metrics/MetricsService.h"
#include "model/ConfigurationFile.h"
#include "model/CsvHostList.h"
#include "monitor/TrayMenuModel.h"
#include "resources/Artwork.h"
#include "scan/BulkAddPlan.h"
#include "scan/TargetRegistry.h"
#include "session/MonitoringSession.h"
#include "session/UptimeBook.h"
#include "store/DatabaseManager.h"
#include "store/StoreError.h"
#include "ui/controls/wxAccessibleDescription.h"
#include "ui/controls/wxBeveledPanel.h"
#include "ui/controls/wxCellView.h"
#include "ui/controls/wxCellViewDefaultDataSource.h"
#include "ui/controls/wxMessageDialogEx.h"
#include "ui/desktop/AlarmSoundPlayer.h"
#include "ui/desktop/HostNotifier.h"
#include "ui/desktop/StatusBadge.h"
#include "ui/desktop/TrayIcon.h"
#include "ui/themes/ThemeManager.h"
#include "ui/windows/AboutWindow.h"
#include "ui/windows/AddTargetWindow.h"
#include "ui/windows/BulkAddCommand.h"
#include "ui/windows/ConfigurationImporter.h"
#include "ui/windows/DiscoveryWindow.h"
#include "ui/windows/EditServiceWindow.h"
#include "ui/windows/HostImportCommand.h"
#include "ui/windows/HostList.h"
#include "ui/windows/HostStatisticsWindow.h"
#include "ui/windows/LogWindow.h"
#include "ui/windows/MainMenuBar.h"
#include "ui/windows/MaintenanceWindowsWindow.h"
#include "ui/windows/MuteUntilWindow.h"
#include "ui/windows/PausedBanner.h"
#include "ui/windows/PreferencesWindow.h"
#include "ui/windows/StoreFailureMessage.h"

#include <wx/checkbox.h>
#include <wx/clipbrd.h>
#include <wx/display.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/iconbndl.h>
#include <wx/menu.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>
#include <wx/textentry.h>
#include <wx/toolbar.h>
#include <wx/utils.h>

#include <algorithm>
#include <exception>
#include <malloc.h>

namespace {

constexpr long kConfirmStyle = wxYES_NO | wxICON_QUESTION | wxCENTRE;
constexpr long kErrorStyle = wxOK | wxICON_ERROR | wxCENTRE;
constexpr long kInformationStyle = wxOK | wxICON_INFORMATION | wxCENTRE;

// Only Yes counts as agreement; closing the question in another way is a refusal.
bool confirm(const wxString& question) {
    return wxMessageBoxEx(question, tr("dialog.confirm"), kConfirmStyle) == wxYES;
}

void showError(const wxString& message) {
    wxMessageBoxEx(message, tr("dialog.error"), kErrorStyle);
}

void showInformation(const wxString& message) {
    wxMessageBoxEx(message, tr("dialog.information"), kInformationStyle);
}

// The chosen file of a file dialog. GTK can leave GetPath() empty where the
// folder and the name are set.
wxString chosenPath(const wxFileDialog& dialog) {
    if (!dialog.GetPath().empty()) {
        return dialog.GetPath();
    }
    return wxFileName(dialog.GetDirectory(), dialog.GetFilename()).GetFullPath();
}

// The tools whose tool tip is set again from its key by updateToolbarState.
struct ToolText {
    int id;
    const char* helpKey;
};
constexpr ToolText kToolTexts[] = {
    {MainWindow::ID_ADD_TARGET, "toolbar.add_host_help"},
    {MainWindow::ID_EDIT_TARGET, "toolbar.edit_host_help"},
    {MainWindow::ID_DELETE_TARGET, "toolbar.delete_host_help"},
    {MainWindow::ID_MANAGE_SERVICES, "toolbar.ports_list_help"},
    {MainWindow::ID_SCAN_NOW, "toolbar.restart_help"},
};

} // namespace

// The order of the steps matters. The session is made before the layout, because the host list
// takes its monitor and uptime. The layout comes before bindEvents, which binds to the filter's
// controls. The list is filled before the scheduler starts.
MainWindow::MainWindow(const wxString& title, std::shared_ptr<ThemeManager> themeManager,
                       std::shared_ptr<AppConfig> config, std::shared_ptr<DatabaseManager> database,
                       std::shared_ptr<TargetRegistry> registry, ScanScheduler::SensorFactory sensorFactory)
    : themeManager_(std::move(themeManager)), config_(std::move(config)), database_(std::move(database)),
      registry_(std::move(registry)), helpFolder_(resourcePath("help")),
      sound_(std::make_unique<AlarmSoundPlayer>()), notifier_(std::make_unique<HostNotifier>()) {
    Create(nullptr, wxID_ANY, title, wxDefaultPosition, wxDefaultSize, wxDEFAULT_FRAME_STYLE, "frame");
    pausedTimer_.SetOwner(this);
    // This timer has an id of its own, which keeps its ticks apart from those of pausedTimer_, as
    // both send their events to the frame.
    statusTimer_.SetOwner(this, ID_STATUS_TIMER);
    placeOnScreen();
    SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE));
    SessionSink& sink = *this;
    session_ = std::make_unique<MonitoringSession>(MonitoringSession::Parts{config_, database_, registry_,
                                                                            nullptr, std::move(sensorFactory),
                                                                            nullptr, nullptr},
                                                   sink);
    // The figures served are the session's: the uptime the list shows, and the probes in flight,
    // asked from the exposer's threads (the scheduler outlives it, see the destructor).
    metrics_ = std::make_unique<MetricsService>(
        [uptime = session_->uptime()](std::int64_t window, std::int64_t now) {
            uptime->ensureLoaded(window, now);
            return uptime->figures(window, now);
        },
        [this] { return scheduler_ ? scheduler_->outstandingProbes() : std::size_t{0}; });

    buildMenuBar();
    buildToolBar();
    buildStatusBar();
    updateTrayIcon();
    buildLayout();
    hosts_->setSession(session_.get());
    // The notification's own button acknowledges, as the menus do.
    notifier_->setAcknowledgeHandler([this](const std::string& hostname) { acknowledgeHost(hostname); });
    bindEvents();

    // A change of language passes false, so the list is labelled again without being reloaded from
    // the store. The listener holds `this`, so the destructor has to take it away.
    Translator::instance().setLanguageChangedListener([this] { retranslate(false); });
    // The saved filter is in place before the first rows are made, so the list opens already
    // narrowed.
    restoreLayout();
    // The list is read from the store before the probes start: the first pass
    // and the history pruning write to it from the start, and the reads of the
    // list would wait for their turns on the store meanwhile.
    retranslate(true);
    // Follows retranslate, which removes and rebuilds the columns that a sort refers to.
    hosts_->restoreSort(config_->windowLayout().sortColumn, config_->windowLayout().sortDirection);
    startScheduler();
    updateToolbarState();
    statusTimer_.Start(1000);
    // The keys act on a host from the start (Enter edits, Delete deletes), not on a heading.
    hosts_->selectFirstHost();
    updateToolbarState();
    hostList_->SetFocus();
}

MainWindow::~MainWindow() {
    Translator::instance().setLanguageChangedListener({});
    // Its exposer asks the scheduler for the probes in flight: gone before the scheduler.
    metrics_.reset();
    // Probing ends while the list, the tray and the data source still exist; these are taken apart
    // only afterwards.
    session_->pause();
    pausedTimer_.Stop();
    statusTimer_.Stop();
    if (tray_) {
        tray_->RemoveIcon();
        tray_->Destroy();
        tray_ = nullptr;
    }
    // The view reads the data source while it paints: detach before deleting.
    if (hostList_) {
        hostList_->SetDataSource(nullptr);
    }
    hostListData_.reset();
    // This pointer refers to an object inside the session, so it is cleared first. isPaused and
    // updateToolbarState test it for null.
    scheduler_ = nullptr;
    session_.reset();
}

// Limits each side on its own: 800 x 600 wanted in an area of 1024 x 560 gives 800 x 560. An area
// without width or height is ignored, and the wanted size is kept.
wxSize fitFrameSize(const wxSize& wanted, const wxSize& area) {
    wxSize size = wanted;
    if (area.x > 0 && area.y > 0) {
        size.DecTo(area);
    }
    return size;
}

// ----- Construction ---------------------------------------------------------

void MainWindow::placeOnScreen() {
    wxIconBundle icons;
    const wxBitmapBundle image = applicationImage();
    for (const int side : {64, 128}) {
        wxIcon icon;
        icon.CopyFromBitmap(image.GetBitmap(wxSize(side, side)));
        icons.AddIcon(icon);
    }
    SetIcons(icons);

    // 800 x 600 DIP, but never larger than the screen's usable area, so the
    // frame's edges stay reachable on a small screen.
    const int displayIndex = wxDisplay::GetFromWindow(this);
    // A frame that lies on no display gives wxNOT_FOUND, and the first display is used instead.
    const wxRect area = wxDisplay(displayIndex == wxNOT_FOUND ? 0u : unsigned(displayIndex)).GetClientArea();
    const wxSize size = fitFrameSize(FromDIP(wxSize(kWidth, kHeight)), area.GetSize());
    // The fitted default is the smallest size too, so the user can enlarge the frame but not
    // shrink it below this. placeOn receives the same size together with the areas of the screens.
    SetMinSize(size);
    SetSize(size);
    Centre(wxBOTH);
    // Where the user left it, if a screen still shows it.
    const WindowLayout& layout = config_->windowLayout();
    std::vector<WindowLayout::Rect> areas;
    for (unsigned i = 0; i < wxDisplay::GetCount(); ++i) {
        const wxRect a = wxDisplay(i).GetClientArea();
        areas.push_back({a.x, a.y, a.width, a.height});
    }
    if (const auto saved = layout.placeOn(areas, size.x, size.y)) {
        SetSize(saved->x, saved->y, saved->width, saved->height);
    }
    // Done after the size and position are set, so that leaving the maximised state returns the
    // frame to that rectangle.
    if (layout.maximized) {
        Maximize(true);
    }
}

// ChangeValue and the check box's SetValue send no events, so onFilterChanged does not run here,
// before the list has rows. That is why the filter is also given to the list directly.
void MainWindow::restoreLayout() {
    const WindowLayout& layout = config_->windowLayout();
    hosts_->setColumnWidths(layout.columnWidths);
    filterBox_->ChangeValue(wxString::FromUTF8(layout.filter));
    onlyProblems_->SetValue(layout.onlyProblems);
    hosts_->setFilter(HostFilter(layout.filter, layout.onlyProblems));
}

void MainWindow::saveLayout() {
    // Starts from the stored layout, so a value not taken over below, such as the rectangle of a
    // maximised frame, is written back as it was.
    WindowLayout layout = config_->windowLayout();
    layout.maximized = IsMaximized();
    // A maximised or minimised frame keeps the place it had before.
    if (!layout.maximized && !IsIconized() && !hiddenToTray_) {
        const wxRect r = GetRect();
        layout.frame = WindowLayout::Rect{r.x, r.y, r.width, r.height};
    }
    layout.columnWidths = hosts_->keptColumnWidths();
    layout.sortColumn = hosts_->sortColumnKey();
    layout.sortDirection = layout.sortColumn.empty() ? 0 : hostListData_->GetSortDirection();
    layout.filter = filterBox_->GetValue().utf8_string();
    layout.onlyProblems = onlyProblems_->GetValue();
    // The configuration is written only when something differs, so closing an unchanged window
    // saves nothing.
    if (!(layout == config_->windowLayout())) {
        config_->setWindowLayout(layout);
    }
}

// SetMenuBar does not delete the bar it replaces, so that is done here; the first time there is
// none, and deleting null does nothing. A new bar has lost what was disabled on the old one, so
// updateToolbarState must run afterwards, as retranslate does.
void MainWindow::buildMenuBar() {
    wxMenuBar* old = GetMenuBar();
    SetMenuBar(new MainMenuBar(themeManager_ ? themeManager_->currentIndex() : ThemeManager::kDefaultTheme,
                               config_->showDescription()));
    delete old;
}

void MainWindow::buildToolBar() {
    wxToolBar* bar = CreateToolBar(wxTB_FLAT | wxTB_HORIZONTAL, ID_TOOLBAR, "toolbar");
    bar->SetToolBitmapSize(FromDIP(wxSize(kToolImageSize, kToolImageSize)));
    // Six constant rows laid out for reading; their padding costs nothing.
    struct Tool { // NOLINT(clang-analyzer-optin.performance.Padding)
        int id;
        const char* labelKey;
        const char* helpKey;
        ToolImage image;
    };
    static constexpr Tool kTools[] = {
        {ID_ADD_TARGET, "toolbar.add_host", "toolbar.add_host_help", ToolImage::AddHost},
        {ID_EDIT_TARGET, "toolbar.edit_host", "toolbar.edit_host_help", ToolImage::EditHost},
        {ID_DELETE_TARGET, "toolbar.delete_host", "toolbar.delete_host_help", ToolImage::DeleteHost},
        {ID_MANAGE_SERVICES, "toolbar.ports_list", "toolbar.ports_list_help", ToolImage::ServiceList},
        {ID_START_STOP, "toolbar.stop", "toolbar.stop_help", ToolImage::Stop},
        {ID_SCAN_NOW, "toolbar.restart", "toolbar.restart_help", ToolImage::ScanNow},
    };
    int position = 0;
    for (const Tool& tool : kTools) {
        if (tool.id == ID_MANAGE_SERVICES || tool.id == ID_START_STOP) {
            bar->AddSeparator();
        }
        const wxBitmapBundle image = toolImage(tool.image);
        if (!image.IsOk() && position < 4) {
            logMessage(LogLevel::ERROR, "Toolbar icon bitmap %d failed to load", position);
        }
        bar->AddTool(tool.id, tr(tool.labelKey), image, tr(tool.helpKey));
        ++position;
    }
    // Tools added to a bar take effect only once it is realized.
    bar->Realize();
}

void MainWindow::buildStatusBar() {
    CreateStatusBar(2, wxSTB_DEFAULT_STYLE, wxID_ANY, "statusBar");
    fitStatusFields();
    SetStatusText(tr("main.status_ready"), 0);
    stateText_ = tr("main.status_ready");
}

void MainWindow::fitStatusFields() {
    wxStatusBar* bar = GetStatusBar();
    if (bar == nullptr) {
        return;
    }
    // 150 DIP holds the last-pass text in English at the default font; a
    // longer translation or a larger font widens the field instead of
    // clipping the time. Measured again whenever the language changes.
    const wxString sample =
        trFormat("main.status_last_scan", wxDateTime(1, wxDateTime::Dec, 2000, 23, 58, 58).Format("%X"));
    // A sample 130 pixels wide needs 162 at normal scale, more than the 150 allowed for, so the
    // field becomes 162 wide. A sample of 100 needs 132, and the field stays at 150. The first
    // field has width -1 and takes what is left.
    const int needed = bar->GetTextExtent(sample).GetWidth() + FromDIP(32);
    const int widths[] = {-1, std::max(FromDIP(150), needed)};
    bar->SetStatusWidths(2, widths);
}

void MainWindow::buildLayout() {
    contentPanel_ = new wxBeveledPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, 1, 2);
    auto* sizer = new wxBoxSizer(wxVERTICAL);

    auto* titleRow = new wxBoxSizer(wxHORIZONTAL);
    sectionTitle_ = new wxStaticText(contentPanel_, wxID_ANY, tr("main.targets_section"));
    sectionTitle_->SetFont(sectionTitle_->GetFont().Bold());
    titleRow->Add(sectionTitle_, 0, wxLEFT | wxALIGN_CENTER_VERTICAL, 4);
    titleRow->AddStretchSpacer();
    // The filter narrows the list as the user types.
    filterBox_ =
        new wxTextCtrl(contentPanel_, ID_FILTER_BOX, wxString(), wxDefaultPosition, wxSize(FromDIP(340), -1));
    filterBox_->SetHint(tr("main.filter_hint"));
    titleRow->Add(filterBox_, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 8);
    onlyProblems_ = new wxCheckBox(contentPanel_, ID_ONLY_PROBLEMS, tr("main.only_problems"));
    titleRow->Add(onlyProblems_, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 8);
    sizer->Add(titleRow, 0, wxEXPAND | wxLEFT | wxTOP | wxRIGHT, 8);

    buildPausedBanner(contentPanel_, sizer);
    buildHostList(contentPanel_, sizer);
    contentPanel_->SetSizer(sizer);
    // The list comes first: the window opens with the list's keys working and the filter's hint
    // visible (Ctrl+F reaches the filter).
    hostList_->MoveBeforeInTabOrder(filterBox_);
}

// The items of the tool bar send wxEVT_MENU like those of the menus, so one binding for an id
// serves both. Mutes, themes and languages are bound as ranges, and their handlers work out the
// choice from the id.
void MainWindow::bindEvents() {
    Bind(wxEVT_CLOSE_WINDOW, &MainWindow::onClose, this);
    Bind(wxEVT_MENU, &MainWindow::onSaveConfiguration, this, ID_SAVE_CONFIG);
    Bind(wxEVT_MENU, &MainWindow::onLoadConfiguration, this, ID_LOAD_CONFIG);
    Bind(wxEVT_MENU, &MainWindow::onSettings, this, ID_SETTINGS);
    Bind(wxEVT_MENU, &MainWindow::onAddTarget, this, ID_ADD_TARGET);
    Bind(wxEVT_MENU, &MainWindow::onAddHosts, this, ID_ADD_HOSTS);
    Bind(wxEVT_MENU, &MainWindow::onImportHosts, this, ID_IMPORT_HOSTS);
    Bind(wxEVT_MENU, &MainWindow::onExportHosts, this, ID_EXPORT_HOSTS);
    Bind(wxEVT_MENU, &MainWindow::onDiscover, this, ID_DISCOVER);
    Bind(wxEVT_MENU, &MainWindow::onEditTarget, this, ID_EDIT_TARGET);
    Bind(wxEVT_MENU, &MainWindow::onDeleteTarget, this, ID_DELETE_TARGET);
    Bind(wxEVT_MENU, &MainWindow::onManageServices, this, ID_MANAGE_SERVICES);
    Bind(wxEVT_MENU, &MainWindow::onHelpContents, this, ID_HELP_CONTENTS);
    Bind(wxEVT_MENU, &MainWindow::onShowLogs, this, ID_SHOW_LOGS);
    Bind(wxEVT_MENU, &MainWindow::onViewStatistics, this, ID_VIEW_STATISTICS);
    Bind(wxEVT_MENU, &MainWindow::onCopyAddress, this, ID_COPY_ADDRESS);
    Bind(wxEVT_MENU, &MainWindow::onToggleMonitoring, this, ID_TOGGLE_MONITORING);
    Bind(wxEVT_MENU, &MainWindow::onShowDescription, this, ID_SHOW_DESCRIPTION);
    Bind(wxEVT_MENU, &MainWindow::onFilterHosts, this, ID_FILTER_HOSTS);
    filterBox_->Bind(wxEVT_TEXT, &MainWindow::onFilterChanged, this);
    onlyProblems_->Bind(wxEVT_CHECKBOX, &MainWindow::onFilterChanged, this);
    Bind(wxEVT_MENU, &MainWindow::onStartStop, this, ID_START_STOP);
    Bind(wxEVT_MENU, &MainWindow::onScanNow, this, ID_SCAN_NOW);
    Bind(wxEVT_MENU, &MainWindow::onAcknowledge, this, ID_ACKNOWLEDGE);
    Bind(wxEVT_MENU, &MainWindow::onUnacknowledge, this, ID_UNACKNOWLEDGE);
    Bind(wxEVT_MENU, &MainWindow::onMute, this, ID_MUTE_FIRST, ID_MUTE_LAST);
    Bind(wxEVT_MENU, &MainWindow::onMaintenance, this, ID_MAINTENANCE);
    Bind(wxEVT_MENU, &MainWindow::onExit, this, wxID_EXIT);
    Bind(wxEVT_MENU, &MainWindow::onAbout, this, wxID_ABOUT);
    Bind(wxEVT_MENU, &MainWindow::onTheme, this, ID_THEME_FIRST, ID_THEME_LAST);
    Bind(wxEVT_MENU, &MainWindow::onLanguage, this, ID_LANGUAGE_FIRST, ID_LANGUAGE_LAST);
    // The banner's button sends a button event, not a menu event, and so needs its own binding to
    // the same handler.
    Bind(wxEVT_BUTTON, &MainWindow::onStartStop, this, ID_RESUME);
    Bind(wxEVT_ICONIZE, &MainWindow::onIconize, this);
    Bind(wxEVT_CHAR_HOOK, &MainWindow::onCharHook, this);
    Bind(wxEVT_SYS_COLOUR_CHANGED, &MainWindow::onAppearanceChanged, this);
    Bind(wxEVT_TIMER, &MainWindow::onPausedTimer, this);
    // The binding above has no id and would take both timers' ticks. The handler bound last is
    // asked first, so this one gets the ticks of ID_STATUS_TIMER and, as it does not skip them,
    // they go no further.
    Bind(wxEVT_TIMER, &MainWindow::onStatusTimer, this, ID_STATUS_TIMER);
}

// Until this runs scheduler_ is null and updateToolbarState returns at once, which is why the
// constructor calls that again afterwards. A metrics port that cannot be opened is only logged
// here, so no message box greets the user at the start.
void MainWindow::startScheduler() {
    scheduler_ = &session_->scheduler();
    // A database opened for reading only cannot keep a result: monitoring starts paused, saying why.
    if (!pauseForStore()) {
        session_->resume();
    }
    serveMetrics(false);
}

// Returns false and changes nothing while the store reports no trouble, that is, code 0. Otherwise
// it stops the session if it runs, remembers the trouble, shows the reason on the banner and
// returns true. It can be called again during the same pause.
bool MainWindow::pauseForStore() {
    const StoreError trouble = database_ ? database_->saveTrouble() : StoreError{};
    if (trouble.code == 0) {
        return false;
    }
    const bool wasRunning = session_->isRunning();
    if (wasRunning) {
        // Pausing can wait for a probe that is under way, so the busy cursor stays until this
        // block ends.
        wxBusyCursor busy;
        session_->pause();
    }
    // storeTrouble_ is reset only when the user resumes, so a repeated call during the pause finds
    // a code other than 0 and writes no second line to the log.
    const bool first = storeTrouble_.code == 0;
    storeTrouble_ = trouble;
    if (first) {
        // One line for the whole pause, not one per result.
        logMessage(LogLevel::ERROR, "Monitoring paused: the history database cannot be written (%s)",
                   storeErrorText(trouble.code).c_str());
    }
    pausedBanner_->setReason(wxString::FromUTF8(describeStoreError(trouble, "main.store_paused_banner")));
    updateToolbarState();
    updatePausedState();
    return true;
}

// Starts or changes the metrics service by the configured address. A failure is caught here, so
// monitoring goes on without metrics; it is always logged, and `tellUser` adds a message when the
// user has just confirmed the settings.
void MainWindow::serveMetrics(bool tellUser) {
    try {
        metrics_->serveOn(config_->metricsListen(), registry_->targets(), session_->monitor().board());
        if (metrics_->serving()) {
            logMessage(LogLevel::INFO, "Metrics: serving on port %u",
                       static_cast<unsigned>(metrics_->port()));
        }
    } catch (const std::exception& e) {
        logMessage(LogLevel::ERROR, "Metrics: %s", e.what());
        if (tellUser) {
            showError(trFormat("main.metrics_failed", config_->metricsListen()));
        }
    }
}

// ----- Operations -----------------------------------------------------------

void MainWindow::refreshTargetList(bool reload) {
    // Rows are made anew: the selection follows its host, not its row number.
    const std::string selected = hosts_ ? hosts_->selectedHost() : std::string();
    if (hostListData_) {
        // The sort must be saved before the columns are removed, since it belongs to one of them.
        hosts_->saveSortState();
        hostListData_->DeleteAllRows();
        // Columns go from last to first, so the numbers of those still there do not shift. With
        // three columns the loop removes 2, 1 and 0, and the unsigned counter stops at 0 without
        // wrapping.
        for (unsigned col = hostListData_->GetColumnCount(); col > 0; --col) {
            hostListData_->RemoveColumn(col - 1);
        }
    }
    rebuildTargetList(reload);
    // When nothing was selected, or the host has no row any more because it was deleted or
    // filtered out, the selection is cleared. Otherwise it could rest on whatever row took the old
    // number.
    if (hosts_ && (selected.empty() || !hosts_->selectHost(selected))) {
        hostList_->SelectRowById(wxString());
    }
    updateToolbarState();
}

// Sets every text again that is not made anew on each use. The menu bar comes first, because
// updateToolbarState then enables, disables and labels its items; the list comes last, with its
// columns and rows rebuilt.
void MainWindow::retranslate(bool reload) {
    buildMenuBar();
    sectionTitle_->SetLabel(tr("main.targets_section"));
    wxAccessibleDescription::Describe(hostList_, tr("main.targets_section"),
                                      wxAccessibleDescription::Role::Table);
    filterBox_->SetHint(tr("main.filter_hint"));
    onlyProblems_->SetLabel(tr("main.only_problems"));
    contentPanel_->Layout();
    fitStatusFields();
    if (scanning_) {
        setStateText(tr("main.status_scanning"));
    }
    if (lastScanTime_.IsValid()) {
        showLastScanTime();
    }
    updateToolbarState();
    updatePausedState();
    refreshTargetList(reload);
}

// Derives the state of the tools, the menus and the status text from the scheduler and the
// selection, so any change to either must be followed by a call. It keeps no state between calls,
// and calling it more often than needed does no harm.
void MainWindow::updateToolbarState() {
    wxToolBar* bar = GetToolBar();
    if (!bar || !scheduler_) {
        return;
    }
    for (const ToolText& tool : kToolTexts) {
        bar->SetToolShortHelp(tool.id, tr(tool.helpKey));
    }
    const bool running = scheduler_->isRunning();
    if (running) {
        bar->SetToolNormalBitmap(ID_START_STOP, toolImage(ToolImage::Stop));
        bar->SetToolShortHelp(ID_START_STOP, tr("toolbar.stop_help"));
        // While a pass is under way the status says so, and a mere change of selection must not
        // replace that with the idle text.
        if (!scanning_) {
            setStateText(tr("main.status_idle"));
        }
    } else {
        bar->SetToolNormalBitmap(ID_START_STOP, toolImage(ToolImage::Start));
        bar->SetToolShortHelp(ID_START_STOP, tr("toolbar.start_help"));
        setStateText(tr("main.status_stopped"));
    }
    bar->EnableTool(ID_SCAN_NOW, running);
    if (wxMenuBar* menus = GetMenuBar()) {
        menus->Enable(ID_SCAN_NOW, running);
        if (wxMenuItem* item = menus->FindItem(ID_START_STOP)) {
            // The label names what the command would do next, so it is the opposite of the present
            // state. A new menu bar starts with the pausing label, which is put right here.
            item->SetItemLabel(tr(running ? "menu.pause_monitoring" : "menu.resume_monitoring"));
        }
    }

    const bool hostSelected = selectedTargetIndex() >= 0;
    bar->EnableTool(ID_EDIT_TARGET, hostSelected);
    bar->EnableTool(ID_DELETE_TARGET, hostSelected);
    if (wxMenuBar* menus = GetMenuBar()) {
        for (const int id : {int(ID_EDIT_TARGET), int(ID_DELETE_TARGET), int(ID_VIEW_STATISTICS)}) {
            menus->Enable(id, hostSelected);
        }
        updateQuietMenus(*menus);
    }
    bar->Realize();
    bar->Refresh();
}

// Turns the selected row into a position in the registry, or -1. Rows and hosts are numbered
// differently, as the list is sorted, grouped and filtered, so the row goes through rowTargets.
int MainWindow::selectedTargetIndex() const {
    if (!hostList_) {
        return -1;
    }
    const int row = hostList_->GetSelectedRow();
    const std::vector<int>& rowTargets_ = rowTargets();
    if (row < 0 || row >= static_cast<int>(rowTargets_.size())) {
        return -1;
    }
    const int index = rowTargets_[static_cast<std::size_t>(row)];
    // The entry is checked against the registry's present size, so a row that stands for no host,
    // or a mapping made before hosts were removed, gives -1 and not an index past the end.
    return index >= 0 && index < static_cast<int>(registry_->targets().size()) ? index : -1;
}

// ----- Commands -------------------------------------------------------------

void MainWindow::onSaveConfiguration(wxCommandEvent&) {
    wxFileDialog dialog(nullptr, tr("config.save_title"), wxString(), "vornelstead_config.json",
                        tr("config.file_types"), wxFD_SAVE | wxFD_OVERWRITE_PROMPT, wxDefaultPosition,
                        wxDefaultSize, "filedlg");
    if (dialog.ShowModal() != wxID_OK) {
        return;
    }
    const TargetRegistry& registry = *registry_;
    // Failures arrive as exceptions whose text is shown to the user. The message about success is
    // reached only when nothing was thrown.
    try {
        saveConfiguration(chosenPath(dialog).utf8_string(), registry.services(), registry.targets());
    } catch (const std::exception& e) {
        showError(wxString::FromUTF8(e.what()));
        return;
    }
    showInformation(tr("config.saved"));
}

void MainWindow::onLoadConfiguration(wxCommandEvent&) {
    wxFileDialog dialog(nullptr, tr("config.load_title"), wxString(), wxString(), tr("config.file_types"),
                        wxFD_OPEN | wxFD_FILE_MUST_EXIST, wxDefaultPosition, wxDefaultSize, "filedlg");
    // The question comes after the file has been chosen, so someone who cancels the file dialog is
    // not asked.
    if (dialog.ShowModal() != wxID_OK || !confirm(tr("config.confirm_load"))) {
        return;
    }
    ConfigurationImporter importer(this, *session_, [this] { refreshTargetList(true); });
    importer.run(chosenPath(dialog).utf8_string());
    // The import can replace every host, so the earlier selection may mean nothing; the first host
    // is selected, and the tools and the paused state are brought into line with it.
    hosts_->selectFirstHost();
    updateToolbarState();
    updatePausedState();
}

void MainWindow::onSettings(wxCommandEvent&) {
    PreferencesWindow dialog(this, config_, themeManager_);
    const int answer = dialog.ShowModal();
    // The actions dialog inside stores its own values, whatever the settings dialog's answer.
    session_->configureActions();
    if (answer != wxID_OK) {
        return;
    }
    // From here on only confirmed settings are applied. The list is reloaded, and the metrics
    // service is started again because its address may have changed; a bad address is reported to
    // the user this time.
    session_->configureFlapping();
    updateTrayIcon();
    refreshTargetList(true);
    serveMetrics(true);
}

void MainWindow::onAddTarget(wxCommandEvent&) {
    AddTargetWindow dialog(this, themeManager_, *registry_);
    dialog.SetGlobalPeriod(config_->scanPeriod());
    if (dialog.ShowModal() != wxID_OK) {
        return;
    }
    // A refusal by the store is reported, but the list is rebuilt either way, so that it agrees
    // with the registry.
    if (!session_->addTarget(dialog.GetTarget())) {
        StoreFailureMessage::show(database_.get(), this);
    }
    refreshTargetList(true);
    // The new host is selected, so Edit and Delete act on it at once.
    if (hosts_->selectHost(dialog.GetTarget().hostname)) {
        updateToolbarState();
    }
}

void MainWindow::onAddHosts(wxCommandEvent&) {
    if (BulkAddCommand(this, themeManager_, *registry_, database_).run()) {
        // The list is rebuilt only when the command reports that it added something; a cancelled
        // dialog leaves it untouched.
        refreshTargetList(true);
    }
}

void MainWindow::onImportHosts(wxCommandEvent&) {
    wxFileDialog dialog(nullptr, tr("import.title"), wxString(), wxString(), tr("import.file_types"),
                        wxFD_OPEN | wxFD_FILE_MUST_EXIST, wxDefaultPosition, wxDefaultSize, "filedlg");
    if (dialog.ShowModal() == wxID_OK &&
        HostImportCommand(this, themeManager_, *registry_, database_).run(chosenPath(dialog).utf8_string())) {
        refreshTargetList(true);
    }
}

void MainWindow::onDiscover(wxCommandEvent&) {
    DiscoveryWindow dialog(this, *registry_);
    if (dialog.ShowModal() != wxID_OK) {
        return;
    }
    // The plan compares the chosen hosts with those already listed. When ten are chosen and all
    // ten are listed, no targets remain, and the user is told so instead of an empty list being
    // written.
    BulkAddPlan plan(dialog.GetChosen(), registry_->targets());
    if (plan.targets().empty()) {
        showInformation(trFormat("bulk_add.all_listed", plan.alreadyListed()));
        return;
    }
    const wxString done =
        trFormat("bulk_add.added", plan.targets().size(), plan.alreadyListed(), std::size_t{0});
    if (BulkAddCommand(this, themeManager_, *registry_, database_).write(plan.targets(), {}, done)) {
        refreshTargetList(true);
    }
}

void MainWindow::onExportHosts(wxCommandEvent&) {
    wxFileDialog dialog(nullptr, tr("export.title"), wxString(), "hosts.csv", tr("export.file_types"),
                        wxFD_SAVE | wxFD_OVERWRITE_PROMPT, wxDefaultPosition, wxDefaultSize, "filedlg");
    if (dialog.ShowModal() != wxID_OK) {
        return;
    }
    try {
        CsvHostList::save(chosenPath(dialog).utf8_string(), registry_->targets());
    } catch (const std::exception& e) {
        showError(wxString::FromUTF8(e.what()));
        return;
    }
    showInformation(trFormat("export.saved", registry_->targets().size()));
}

void MainWindow::onEditTarget(wxCommandEvent&) {
    const int index = selectedTargetIndex();
    if (index < 0) {
        return;
    }
    // A copy, because the dialog runs its own event loop. A reference into the registry's list
    // could become invalid if that list changed before the dialog closed.
    const Target target = registry_->targets()[static_cast<std::size_t>(index)];
    AddTargetWindow dialog(this, themeManager_, *registry_, target);
    dialog.SetGlobalPeriod(config_->scanPeriod());
    if (dialog.ShowModal() != wxID_OK) {
        return;
    }
    if (!session_->updateTarget(dialog.GetTarget())) {
        StoreFailureMessage::show(database_.get(), this);
    }
    refreshTargetList(true);
}

void MainWindow::onDeleteTarget(wxCommandEvent&) {
    const int index = selectedTargetIndex();
    if (index < 0) {
        return;
    }
    // The name is copied because the question is shown while events go on being handled, and a
    // reference into the registry might not outlast it.
    const std::string hostname = registry_->targets()[static_cast<std::size_t>(index)].hostname;
    if (!confirm(trFormat("main.confirm_delete_target", hostname))) {
        return;
    }
    // The store keeps the host's history; only the host and its services go.
    if (!session_->removeTargetAt(static_cast<std::size_t>(index))) {
        StoreFailureMessage::show(database_.get(), this);
    }
    refreshTargetList(true);
}

void MainWindow::onManageServices(wxCommandEvent&) {
    EditServiceWindow dialog(this, tr("edit_service.title"), themeManager_, *registry_, database_);
    dialog.ShowModal();
}

void MainWindow::onHelpContents(wxCommandEvent&) {
    const std::string page = Translator::instance().helpPagePath(helpFolder_);
    if (page.empty()) {
        showError(tr("help.not_found"));
        return;
    }
    const wxString url = "file://" + wxFileName(wxString::FromUTF8(page)).GetAbsolutePath();
    wxBusyCursor busy;
    if (!wxLaunchDefaultBrowser(url)) {
        logMessage(LogLevel::WARN, "Help: cannot open '%s' in the web browser", url.utf8_str().data());
    }
}

void MainWindow::onShowLogs(wxCommandEvent&) {
    auto* window = new LogWindow(this, logFilePath(), themeManager_);
    // Each command opens another window, and logWindow_ remembers the newest. The frame owns
    // itself, so the handler below clears the pointer when that window is destroyed.
    logWindow_ = window;
    window->Bind(wxEVT_DESTROY, [this, window](wxWindowDestroyEvent& event) {
        // Destroy events of the child controls travel up to the frame and reach this handler too,
        // hence the first test. The second keeps an older log window, closed later, from clearing
        // the pointer to a newer one.
        if (event.GetEventObject() == window && logWindow_ == window) {
            logWindow_ = nullptr;
        }
        event.Skip();
    });
    window->Show();
    window->Raise();
}

void MainWindow::onViewStatistics(wxCommandEvent&) {
    const int index = selectedTargetIndex();
    if (index < 0) {
        return;
    }
    // The window gets its own copy of the host and deletes itself when closed.
    const Target target = registry_->targets()[static_cast<std::size_t>(index)];
    auto* statistics = new HostStatisticsWindow(this, target, database_, themeManager_);
    statistics->Show();
}

void MainWindow::onCopyAddress(wxCommandEvent&) {
    const int index = selectedTargetIndex();
    if (index < 0) {
        return;
    }
    const Target& target = registry_->targets()[static_cast<std::size_t>(index)];
    // The address is preferred; a host entered by name alone has none, and its name is copied
    // instead.
    const std::string& text = target.ipAddress.empty() ? target.hostname : target.ipAddress;
    wxClipboardLocker clipboard;
    // The locker opens the clipboard and closes it again on every return. Another program may hold
    // it, and then nothing is copied and the log says so.
    if (!clipboard) {
        logMessage(LogLevel::WARN, "Main window: the clipboard cannot be opened");
        return;
    }
    // The clipboard takes ownership of the data object, so it is not deleted here.
    wxTheClipboard->SetData(new wxTextDataObject(wxString::FromUTF8(text)));
    wxTheClipboard->Flush(); // the address stays after the program ends
}

void MainWindow::onToggleMonitoring(wxCommandEvent&) {
    const int row = hostList_->GetSelectedRow();
    // Gives a changed copy of the host, or nothing when the row is not a host. Neither the
    // registry nor the row changes at this point.
    const std::optional<Target> changed = hosts_->withMonitoringToggled(row);
    if (!changed) {
        return;
    }
    // Written through the session, which forgets the outages of a host no longer monitored.
    if (!session_->updateTarget(*changed)) {
        StoreFailureMessage::show(database_.get(), this);
        return;
    }
    // The row is changed only after the store has accepted the host. A refusal returns above with
    // the row as it was, so the list does not show a state that was not kept.
    hosts_->showMonitoringToggled(row);
    updateStatusIcon(false);
    updateToolbarState();
}

void MainWindow::onShowDescription(wxCommandEvent& event) {
    config_->setShowDescription(event.IsChecked());
    if (wxMenuBar* menus = GetMenuBar()) {
        menus->Check(ID_SHOW_DESCRIPTION, config_->showDescription());
    }
    // Only the columns differ, so the rows are made again without reloading.
    refreshTargetList(false);
}

void MainWindow::onFilterHosts(wxCommandEvent&) {
    filterBox_->SetFocus();
    filterBox_->SelectAll();
}

void MainWindow::onFilterChanged(wxCommandEvent&) {
    // The selection and the topmost host must be noted before the filter changes, because the
    // rebuild below makes new rows. The object then decides, from whether a filter was and is
    // active and which hosts still have rows, what to select and where to scroll.
    filterPlace_.before(!hosts_->filter().passesAll(), hosts_->selectedHost(), hosts_->topHost());
    hosts_->setFilter(HostFilter(filterBox_->GetValue().utf8_string(), onlyProblems_->GetValue()));
    refreshTargetList(false);
    const FilterSelection::Place place =
        filterPlace_.after(!hosts_->filter().passesAll(),
                           [this](const std::string& host) { return hosts_->rowOfHost(host) >= 0; });
    if (!place.select.empty() && hosts_->selectedHost() != place.select) {
        hosts_->selectHost(place.select);
    }
    // Scrolling comes after selecting, which may itself move the list, so the wanted host ends up
    // at the top.
    if (!place.top.empty()) {
        hosts_->scrollHostToTop(place.top);
    }
    updateToolbarState();
}

void MainWindow::onAbout(wxCommandEvent&) {
    AboutWindow dialog(this, themeManager_);
    dialog.ShowModal();
}

void MainWindow::onExit(wxCommandEvent&) {
    Close(false);
}

void MainWindow::onTheme(wxCommandEvent& event) {
    static constexpr int kThemeOfId[] = {0, 1, 2, 3, 4, 5};
    const int offset = event.GetId() - ID_THEME_FIRST;
    const int theme = (offset >= 0 && offset < ThemeManager::kThemeCount) ? kThemeOfId[offset] : 1;
    // The theme is switched before the colours are applied, because the functions below read the
    // theme manager's current theme.
    themeManager_->selectTheme(theme);
    config_->setTheme(theme);
    if (wxMenuBar* menus = GetMenuBar()) {
        menus->Check(ID_THEME_FIRST + theme, true);
    }
    applyBannerColours();
    applyThemeColours();
    applyStatusColours();
    hostList_->Refresh();
}

void MainWindow::onLanguage(wxCommandEvent& event) {
    Translator& translator = Translator::instance();
    const int position = event.GetId() - ID_LANGUAGE_FIRST;
    // The position is checked against the list, since the range of ids bound to this handler can
    // be longer than the number of languages.
    if (position < 0 || position >= static_cast<int>(translator.languages().size())) {
        return;
    }
    const std::string code = translator.languages()[static_cast<std::size_t>(position)].code;
    // The listener re-translates the window.
    if (translator.selectLanguage(code)) {
        // Stored only when the switch succeeded, so a language that could not be loaded is not
        // chosen again at the next start.
        config_->setLanguage(code);
    }
}

// Pauses or resumes, for the menu, the tool, the banner's button and the tray alike. It asks the
// session for its state on each call. A return without resuming happens only for a read-only
// store, where pauseForStore has already brought the window up to date.
void MainWindow::onStartStop(wxCommandEvent&) {
    if (session_->isRunning()) {
        // A pause waits for a probe under way, up to its time limit.
        wxBusyCursor busy;
        session_->pause();
    } else if (database_ && database_->isReadOnly()) {
        // Resuming would probe without keeping anything: refused, with the reason.
        pauseForStore();
        showError(
            wxString::FromUTF8(describeStoreError(database_->saveTrouble(), "main.store_cannot_resume")));
        return;
    } else {
        // A full disk may have room again: the next saves tell (and pause again if not).
        storeTrouble_ = StoreError{};
        // The old reason is removed together with the stored trouble, so a new failure counts as
        // the first of its pause and is logged again.
        pausedBanner_->setReason({});
        session_->resume();
    }
    updateToolbarState();
    updatePausedState();
}

void MainWindow::onScanNow(wxCommandEvent&) {
    if (session_->isRunning()) {
        session_->scanNow();
    }
}

// ----- Frame events ---------------------------------------------------------

void MainWindow::onClose(wxCloseEvent& event) {
    // A forced close cannot be vetoed and so is not questioned; the tray's Exit closes this way. A
    // close from the menu or the title bar can be, and asks first.
    if (event.CanVeto() && !confirm(tr("main.confirm_exit"))) {
        event.Veto();
        return;
    }
    // The layout is read from the controls, so it has to be saved before the default handling
    // takes the frame apart.
    saveLayout();
    event.Skip(); // the default handling destroys the frame
}

void MainWindow::onIconize(wxIconizeEvent& event) {
    // Only a tray that is really there can bring a hidden window back (stock GNOME and Wayland
    // have none): without one the window stays on the task bar.
    if (event.IsIconized() && config_->hideToTray() && tray_ && TrayIcon::trayAvailable()) {
        // saveLayout leaves the stored rectangle alone while this flag is set, and onStatusTimer
        // uses it to bring the window back if the tray disappears.
        hiddenToTray_ = true;
        Hide();
        return;
    }
    event.Skip();
}

void MainWindow::onCharHook(wxKeyEvent& event) {
    // The Delete key deletes the selected host, as the menu item does (which asks first); in a
    // text field it deletes text.
    const bool inTextField = dynamic_cast<wxTextEntry*>(wxWindow::FindFocus()) != nullptr;
    // The modifiers must be none, so combinations such as Shift+Delete pass on. When no window has
    // the focus the cast gives null, which counts as being outside a text field.
    if (event.GetKeyCode() == WXK_DELETE && event.GetModifiers() == wxMOD_NONE && !inTextField &&
        selectedTargetIndex() >= 0) {
        wxCommandEvent command(wxEVT_MENU, ID_DELETE_TARGET);
        onDeleteTarget(command);
        return;
    }
    event.Skip();
}

// Also used when the window was never hidden: showing it again changes nothing, and it is then
// restored from the task bar and raised. The flag is cleared first, so the status timer does not
// restore it a second time.
void MainWindow::restoreFromTray() {
    hiddenToTray_ = false;
    Show();
    Iconize(false);
    Raise();
}

void MainWindow::onAppearanceChanged(wxSysColourChangedEvent& event) {
    themeManager_->handleSystemColourChange();

    // buildStatusBar writes its own text for readiness, so both texts are kept here and put back
    // once the new bar exists.
    const wxString statusTexts[] = {GetStatusBar()->GetStatusText(0), GetStatusBar()->GetStatusText(1)};
    wxToolBar* oldTools = GetToolBar();
    // The frame must let go of the bar before it is destroyed, and CreateToolBar expects a frame
    // without one. The status bar below is exchanged in the same way.
    SetToolBar(nullptr);
    oldTools->Destroy();
    buildToolBar();
    updateToolbarState();
    wxStatusBar* oldStatus = GetStatusBar();
    SetStatusBar(nullptr);
    oldStatus->Destroy();
    buildStatusBar();
    SetStatusText(statusTexts[0], 0);
    SetStatusText(statusTexts[1], 1);
    Layout();

    SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE));
    applyBannerColours();
    applyThemeColours();
    applyStatusColours();
    hostList_->Refresh();
    Refresh();
    event.Skip();
}

void MainWindow::onPausedTimer(wxTimerEvent&) {
    updatePausedAge();
}

void MainWindow::onStatusTimer(wxTimerEvent&) {
    const std::int64_t completed = scheduler_ ? scheduler_->lastPassCompletedAt() : 0;
    // A completion time of 0 means that no pass has finished yet. Both times are compared in whole
    // seconds, so the text is written once for each newly finished pass and not at every tick.
    if (completed > 0 && (!lastScanTime_.IsValid() || lastScanTime_.GetTicks() != completed)) {
        lastScanTime_ = wxDateTime(static_cast<time_t>(completed));
        showLastScanTime();
    }
    refreshUptime(false);
    // Windows start and end, mutes run out; the marks count the time left down.
    session_->checkQuiet();
    if (hosts_->showQuietMarks() || allMutedText() != quietStatusShown_) {
        // Writes the same text again with a new ending about the mute. The comparison also catches
        // the moment when the mute has run out and the ending must vanish.
        setStateText(stateText_);
    }
    // A tray can come and go while the program runs (a panel restarted).
    if (trayWanted() != (tray_ != nullptr)) {
        // The icon is made or removed when wish and reality differ; while they agree, a tick costs
        // only the comparison.
        updateTrayIcon();
    }
    // A window hidden to a tray that went away would have no way back.
    if (hiddenToTray_ && !TrayIcon::trayAvailable()) {
        restoreFromTray();
    }
}

// ----- Scheduler events -----------------------------------------------------

void MainWindow::sessionWake() {
    // On a scheduler thread: the session's events are handled on the GUI thread, in their order.
    CallAfter([this] {
        // The call runs later, from the event loop, so the session is tested again before it is
        // used.
        if (session_) {
            session_->process();
        }
    });
}

void MainWindow::passStarted() {
    onScanPassStarted();
}

void MainWindow::passCompleted() {
    onScanPassComplete();
}

// The flag set here keeps updateToolbarState from writing the idle text while probes are under
// way, and tells retranslate to write the scanning text in the new language.
void MainWindow::onScanPassStarted() {
    metrics_->passStarted();
    scanning_ = true;
    setStateText(tr("main.status_scanning"));
}

void MainWindow::onScanPassComplete() {
    // A pass frees what its probes and saves allocated, spread over the heap;
    // hand the freed pages back to the system rather than keep them resident
    // until the next pass.
    malloc_trim(0);
    metrics_->passCompleted();
    // Passes overlap while hosts are silent: idle once none is left.
    if (scheduler_ && scheduler_->passesInFlight() == 0) {
        // If a second pass ends while the first still waits for a silent host, passesInFlight is 1
        // and the status goes on saying that it scans. Only the last pass to end clears the flag.
        scanning_ = false;
        setStateText(tr("main.status_idle"));
    }
}

void MainWindow::showLastScanTime() {
    SetStatusText(trFormat("main.status_last_scan", lastScanTime_.Format("%X")), 1);
}

// ----- Host list ------------------------------------------------------------

void MainWindow::buildHostList(wxWindow* parent, wxBoxSizer* sizer) {
    hostList_ = new wxCellView(parent, ID_HOST_LIST);
    hostListData_ = std::make_unique<wxCellViewDefaultDataSource>();
    // The view keeps a plain pointer to the source, which this window owns. That is why the
    // destructor detaches it before the source is freed.
    hostList_->SetDataSource(hostListData_.get());
    hostList_->SetSelectionMode(RowSelection);
    // A cell cut short, or a failure's reason, reads whole under the mouse.
    hostList_->SetCellToolTips(true);
    wxAccessibleDescription::Describe(hostList_, tr("main.targets_section"),
                                      wxAccessibleDescription::Role::Table);
    sizer->Add(hostList_, 1, wxEXPAND | wxALL, 6);
    // The list receives a function for the paused state and not a value, so it can ask at any time
    // and needs no message when that changes.
    hosts_ = std::make_unique<HostList>(
        hostList_, hostListData_.get(), config_, themeManager_, *registry_, database_,
        [this] { return isPaused(); }, session_->sharedMonitor(), session_->uptime());

    hostList_->Bind(wxEVT_CELLVIEW_SELECTION_CHANGED, &MainWindow::onHostListSelectionChanged, this);
    hostList_->Bind(wxEVT_CELLVIEW_ROW_ACTIVATED, &MainWindow::onHostListRowActivated, this);
    hostList_->Bind(wxEVT_CELLVIEW_COLUMN_CLICKED, &MainWindow::onHostListColumnClicked, this);
    hostList_->Bind(wxEVT_CELLVIEW_COLUMN_RESIZED, [this](wxCommandEvent& event) {
        hosts_->keepColumnWidth(static_cast<unsigned>(event.GetInt()));
    });
    hostList_->Bind(wxEVT_CONTEXT_MENU, &MainWindow::onHostListContextMenu, this);
}

// Lets everything that depends on the set of hosts follow it after the rows are made: the hint,
// the session, the metrics, the icon and the tools. refreshTargetList calls it after removing the
// old rows and columns.
void MainWindow::rebuildTargetList(bool reload) {
    hosts_->rebuild(reload);
    // A first run says how to begin; a filter that hides every host says so.
    wxString hint;
    if (registry_->targets().empty()) {
        hint = tr("main.empty_hint");
    } else if (hostListData_->GetRowCount() == 0) {
        // The registry has hosts at this point, so a list without rows means that the filter let
        // none through.
        hint = tr("main.no_match");
    }
    hostList_->SetEmptyText(hint);
    forgetUnmonitoredHosts();
    metrics_->follow(registry_->targets(), session_->monitor().board());
    updateStatusIcon(false);
    updateToolbarState();
}

const std::vector<int>& MainWindow::rowTargets() const {
    return hosts_->rowTargets();
}

void MainWindow::onHostListSelectionChanged(wxCommandEvent&) {
    updateToolbarState();
}

void MainWindow::onHostListRowActivated(wxCommandEvent& event) {
    onEditTarget(event);
}

void MainWindow::onHostListColumnClicked(wxCommandEvent&) {
    hosts_->regroupAfterSort();
}

void MainWindow::onHostListContextMenu(wxContextMenuEvent&) {
    // The menu is built for the present selection at each use. PopupMenu returns only when the
    // menu has closed, so the pointer may free it at the end of this function.
    const std::unique_ptr<wxMenu> menu = hosts_->buildContextMenu(hostList_->GetSelectedRow());
    PopupMenu(menu.get());
}

// ----- Alarms, pause and icons ----------------------------------------------

bool MainWindow::isPaused() const {
    // Before startScheduler has run there is no scheduler, and the window does not count as
    // paused.
    return scheduler_ && !scheduler_->isRunning();
}

void MainWindow::setActions(std::shared_ptr<OutageActions> actions) {
    session_->setActions(std::move(actions));
}

void MainWindow::setSoundPlayer(std::unique_ptr<AlarmSoundPlayer> player) {
    sound_ = std::move(player);
}

void MainWindow::buildPausedBanner(wxWindow* parent, wxBoxSizer* sizer) {
    pausedBanner_ = new PausedBanner(parent, *themeManager_->current());
    sizer->Add(pausedBanner_, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 6);
}

void MainWindow::batchApplied(const std::vector<ScanResult>& results, const BatchReport& report) {
    // The list takes the results first. The icon, the tray and the menus below read their counts
    // and states from it, and would otherwise show the batch before.
    hosts_->showResults(results, report);
    // An acknowledgement ends when its host answers again; a service starts or stops flapping.
    hosts_->showQuietMarks();
    // Acknowledge is offered (and its key works) while the selected host's failure alarms.
    if (wxMenuBar* menus = GetMenuBar()) {
        updateQuietMenus(*menus);
    }
    if (!report.flaps.empty()) {
        if (config_->osNotifications()) {
            // Flapping is passed with the configured number of changes and minutes. Unlike the
            // alarms in raiseAlarm it makes no sound here.
            notifier_->applyFlaps(report.flaps, registry_->targets(), config_->flapChanges(),
                                  config_->flapMinutes());
        }
    }
    metrics_->record(results);
    // Not forced, so a batch that changes neither the state nor the count leaves the window's icon
    // as it is.
    updateStatusIcon(false);
    raiseAlarm(report);
    // The batch's saves are done: when they failed for the file as a whole, every further one
    // would, so monitoring stops until the user resumes it.
    if (session_->isRunning() && database_ && database_->savesFailing()) {
        // The test that the session runs keeps batches still arriving after the pause from pausing
        // it again.
        pauseForStore();
    }
}

void MainWindow::raiseAlarm(const BatchReport& report) {
    // One sound for a batch however many alarms it raised; the notifications follow the setting.
    if (report.alarms > 0) {
        sound_->play();
    }
    if (config_->osNotifications() && !report.changes.empty()) {
        notifier_->setIcon(applicationStateBitmap(IconStateNoData, 32));
        notifier_->apply(report.changes, registry_->targets(), config_->recoveryNotifications());
    }
}

// Runs at every rebuild of the list, so the session hears of added, changed and removed hosts
// whichever command caused them.
void MainWindow::forgetUnmonitoredHosts() {
    session_->catalogueChanged();
}

void MainWindow::outagesForgotten(const std::vector<std::string>& hostnames) {
    for (const std::string& hostname : hostnames) {
        notifier_->withdraw(hostname);
    }
}

// Brings the banner, the title, the icon, the timer and the list's colours into line with
// isPaused. It must be called after every start, stop or language change, and may be called when
// nothing has changed.
void MainWindow::updatePausedState() {
    const bool paused = isPaused();
    if (paused) {
        pausedBanner_->updateTexts(lastScanTime_);
    }
    // Compared before Show changes the answer. Only a banner that appears or disappears moves its
    // neighbours and needs the whole panel laid out; one that stays may have new texts and
    // arranges just itself.
    const bool visibilityChanges = pausedBanner_->IsShown() != paused;
    pausedBanner_->Show(paused);
    if (visibilityChanges) {
        contentPanel_->Layout();
    } else if (paused) {
        pausedBanner_->Layout();
    }
    SetTitle(paused ? trFormat("main.title_paused", tr("app.window_title")) : tr("app.window_title"));
    updateStatusIcon(false);
    if (paused) {
        updatePausedAge();
        // A running timer is left alone, since starting it again would begin its second anew at
        // each call.
        if (!pausedTimer_.IsRunning()) {
            pausedTimer_.Start(1000);
        }
    } else {
        pausedTimer_.Stop();
    }
    if (hostListData_->GetRowCount() > 0) {
        // The list was given isPaused, so its colours are applied again after the state may have
        // changed. Without rows there is nothing to colour.
        hosts_->applyThemeColours();
        hosts_->applyStatusColours();
        hostList_->Refresh();
    }
}

void MainWindow::updatePausedAge() {
    // The text gives the age of the last results, so it is made with the current time at each
    // tick. The test keeps it from replacing the status of a session that runs.
    if (isPaused()) {
        setStateText(PausedBanner::statusText(lastScanTime_, wxDateTime::Now()));
    }
}

void MainWindow::applyBannerColours() {
    pausedBanner_->applyColours(*themeManager_->current());
}

void MainWindow::applyThemeColours() {
    hosts_->applyThemeColours();
}

void MainWindow::applyStatusColours() {
    hosts_->applyStatusColours();
}

void MainWindow::refreshUptime(bool force) {
    hosts_->refreshUptime(force);
}

void MainWindow::updateStatusIcon(bool force) {
    // With two services failing and five degraded, the state is a problem and the number shown is
    // 2. Once none fails, the state is a warning and the number becomes 5; in other states it is
    // 0.
    const int state = hosts_->iconState();
    // The dot counts the failing services, or the degraded ones while none fails.
    const std::size_t failing = state == IconStateProblem   ? hosts_->failingCount()
                                : state == IconStateWarning ? hosts_->degradedCount()
                                                            : 0;
    // Making bitmaps in five sizes is the costly part and happens only when the picture would
    // differ, because this function runs after every batch.
    if (force || state != iconState_ || failing != failingShown_) {
        iconState_ = state;
        failingShown_ = failing;
        wxIconBundle bundle;
        for (const int size : {16, 24, 32, 48, 64}) {
            const wxBitmap bitmap = applicationStateBitmap(state, size, failing);
            if (bitmap.IsOk()) {
                wxIcon icon;
                icon.CopyFromBitmap(bitmap);
                bundle.AddIcon(icon);
            }
        }
        // When no bitmap could be made, the frame keeps the icon it has instead of getting an
        // empty one.
        if (!bundle.IsEmpty()) {
            SetIcons(bundle);
        }
    }
    // The tray's tool tip names the failing host, which can change while the count stays.
    updateTrayIcon();
}

// An icon object is wanted when a tray is there, and also when the user asked to hide to one that
// may appear later. Whether hiding is possible at the moment is tested separately in onIconize.
bool MainWindow::trayWanted() const {
    return config_->hideToTray() || TrayIcon::trayAvailable();
}

TrayMenuModel MainWindow::trayModel() const {
    // The function below holds this plain pointer, so a model is meant to be used at once and not
    // kept beyond the host list. It is made anew for each question and so shows the state of that
    // moment.
    const HostList* hosts = hosts_.get();
    const auto quiet = [hosts](const std::string& hostname, const std::string& service) {
        return hosts->quietFailure(hostname, {}, service);
    };
    return {registry_->targets(), session_->monitor().board(), isPaused(), quiet, true};
}

void MainWindow::updateTrayIcon() {
    if (!trayWanted()) {
        if (tray_) {
            // Destroy deletes the object later, from the event loop, so it is not deleted
            // directly. The pointer is cleared at once, which makes the next call start from
            // nothing.
            tray_->RemoveIcon();
            tray_->Destroy();
            tray_ = nullptr;
        }
        return;
    }
    if (!tray_) {
        tray_ = new TrayIcon([this] { return createTrayMenu(); }, [this](int id) { trayCommand(id); });
    }
    const wxString toolTip = trayModel().toolTip();
    // This runs after each batch and after many commands, so the icon is set again only when its
    // state or its tool tip has changed.
    if (tray_->shownState() == iconState_ && tray_->toolTip() == toolTip) {
        return;
    }
    tray_->update(iconState_, applicationStateBitmap(iconState_, 16, failingShown_), toolTip);
}

std::unique_ptr<wxMenu> MainWindow::createTrayMenu() {
    const std::vector<TrayMenuEntry> entries = trayModel().entries();
    // Remembers which hosts the menu shows, in its order, since a command brings back only an id.
    // The list is renewed with each menu, so it matches the one the user sees last.
    trayHosts_.clear();
    for (const TrayMenuEntry& entry : entries) {
        if (entry.action == TrayMenuEntry::Action::ShowHost) {
            trayHosts_.push_back(entry.hostname);
        }
    }
    return TrayIcon::buildMenu(entries);
}

// Commands of the tray go to the same handlers as those of the window, with an event made here for
// those that expect one. Ids that the switch does not know may be host lines, handled after it.
void MainWindow::trayCommand(int id) {
    wxCommandEvent event(wxEVT_MENU, id);
    switch (id) {
    case TrayIcon::ID_RESTORE:
        restoreFromTray();
        return;
    case TrayIcon::ID_EXIT:
        Close(true); // no question: the user chose Exit outside the window
        return;
    case TrayIcon::ID_PAUSE_RESUME:
        onStartStop(event);
        return;
    case TrayIcon::ID_SCAN_NOW:
        onScanNow(event);
        return;
    case TrayIcon::ID_SHOW_PROBLEMS:
        showProblems();
        return;
    case TrayIcon::ID_ACKNOWLEDGE_ALL: {
        // The hosts as the menu listed them: each acknowledgement changes what is listed.
        const TrayMenuModel model = trayModel();
        for (const FailingHost& host : model.failingHosts()) {
            acknowledgeHost(host.hostname);
        }
        return;
    }
    default:
        break;
    }
    const auto line = static_cast<std::size_t>(id - TrayIcon::ID_HOST_FIRST);
    if (id >= TrayIcon::ID_HOST_FIRST && id <= TrayIcon::ID_HOST_LAST && line < trayHosts_.size()) {
        showHost(trayHosts_[line]);
    }
}

void MainWindow::showHost(const std::string& hostname) {
    restoreFromTray();
    // The host is first looked for under the present filter, so a filter that shows it stays as
    // the user left it.
    if (!hosts_->selectHost(hostname)) {
        // The filter hides the host: list every host again.
        filterBox_->ChangeValue(wxString());
        onlyProblems_->SetValue(false);
        hosts_->setFilter(HostFilter());
        refreshTargetList(false);
        hosts_->selectHost(hostname);
    }
    updateToolbarState();
    hostList_->SetFocus();
}

void MainWindow::showProblems() {
    restoreFromTray();
    filterBox_->ChangeValue(wxString());
    onlyProblems_->SetValue(true);
    // Setting the controls sends no event, so the filter is given to the list here as well. The
    // typed text is dropped, since it could hide some of the problems.
    hosts_->setFilter(HostFilter(std::string(), true));
    refreshTargetList(false);
    hosts_->selectFirstHost();
    updateToolbarState();
    hostList_->SetFocus();
}

// ----- Acknowledgements, mutes and maintenance windows ----------------------

bool MainWindow::acknowledgeHost(const std::string& hostname) {
    // When the session does not accept the acknowledgement nothing has changed, so the sound, the
    // notification and the list stay as they are.
    if (!session_->acknowledge(hostname)) {
        return false;
    }
    // The session withdraws the notification (quietChanged); the chime stops at once.
    sound_->stop();
    notifier_->withdraw(hostname);
    afterQuietChange();
    return true;
}

void MainWindow::onAcknowledge(wxCommandEvent&) {
    const std::string hostname = hosts_->selectedHost();
    if (!hostname.empty()) {
        acknowledgeHost(hostname);
    }
}

void MainWindow::onUnacknowledge(wxCommandEvent&) {
    const std::string hostname = hosts_->selectedHost();
    // Without a selected host the session is not asked, and the window is brought up to date only
    // when an acknowledgement was really taken back.
    if (!hostname.empty() && session_->unacknowledge(hostname)) {
        afterQuietChange();
    }
}

void MainWindow::onMute(wxCommandEvent& event) {
    const int offset = event.GetId() - ID_MUTE_FIRST;
    if (offset < 0 || offset >= 3 * kMuteChoices) {
        return;
    }
    // The ids run through all choices of one scope before the next begins. With six choices,
    // offset 8 gives scope 8 / 6 = 1 and choice 8 % 6 = 2, a group muted for four hours.
    const int scope = offset / kMuteChoices;
    const int choice = offset % kMuteChoices;
    std::string name;
    MuteScope muteScope = MuteScope::All;
    wxString prompt = tr("mute_until.prompt_all");
    if (scope == kMuteHost) {
        name = hosts_->selectedHost();
        muteScope = MuteScope::Host;
        prompt = trFormat("mute_until.prompt_host", name);
    } else if (scope == kMuteGroup) {
        name = hosts_->selectedGroup();
        muteScope = MuteScope::Group;
        prompt = trFormat("mute_until.prompt_group", name);
    }
    // A mute of a host or group needs a name, and there is none when nothing fitting is selected.
    // Only the scope of everything works without one.
    if (muteScope != MuteScope::All && name.empty()) {
        return;
    }
    if (choice == kUnmute) {
        if (session_->unmute(muteScope, name)) {
            afterQuietChange();
        }
        return;
    }
    const std::int64_t now = session_->clock().now();
    // Seconds for the first three choices, in the order of their menu items. At time 1,000 the
    // first choice gives 1,000 + 900 = 1,900.
    static constexpr std::int64_t kLengths[] = {std::int64_t{15} * 60, 3600, std::int64_t{4} * 3600};
    std::int64_t until = 0; // until unmuted
    if (choice == kMuteUntil) {
        MuteUntilWindow dialog(this, prompt, now, themeManager_);
        if (dialog.ShowModal() != wxID_OK) {
            return;
        }
        until = dialog.GetUntil();
    } else if (choice < kMuteUntil) {
        // A choice after kMuteUntil that is not the unmuting one leaves `until` at 0, which
        // allMutedText shows as a mute without end.
        until = now + kLengths[choice];
    }
    if (session_->mute(muteScope, name, until)) {
        // The alarm that made the user mute may still be sounding, so it is stopped, but only
        // after the session accepted the mute.
        sound_->stop();
        afterQuietChange();
    }
}

void MainWindow::onMaintenance(wxCommandEvent&) {
    MaintenanceWindowsWindow dialog(this, themeManager_, *session_);
    dialog.ShowModal();
    // A window that starts now quiets its hosts at once.
    session_->checkQuiet();
    afterQuietChange();
}

void MainWindow::quietChanged(const std::vector<OutageChange>& changes) {
    // Hosts that became quiet lose their notification; those whose quiet ended while they still
    // fail alarm again.
    const bool alarmsAgain = std::any_of(changes.begin(), changes.end(), [](const OutageChange& change) {
        return change.kind == OutageChange::Kind::Raised;
    });
    // One sound serves all hosts that alarm again. Changes of other kinds only alter notifications
    // and are silent.
    if (alarmsAgain) {
        sound_->play();
    }
    if (!changes.empty() && config_->osNotifications()) {
        notifier_->setIcon(applicationStateBitmap(IconStateNoData, 32));
        // The last argument is the place where raiseAlarm passes the setting for recoveries. It is
        // false here, because a host that became quiet has not recovered and must not be announced
        // as if it had.
        notifier_->apply(changes, registry_->targets(), false);
    }
    afterQuietChange();
}

// The common end of each change to acknowledgements, mutes or maintenance. The status text is
// written again because its ending names a mute of everything, and the tools because the menus
// offer what is possible now.
void MainWindow::afterQuietChange() {
    hosts_->applyStatusColours();
    hosts_->showQuietMarks();
    hostList_->Refresh();
    setStateText(stateText_);
    updateStatusIcon(false);
    updateToolbarState();
}

wxString MainWindow::allMutedText() const {
    const std::int64_t now = session_->clock().now();
    const std::optional<Mute> all = session_->quiet().muteOf(MuteScope::All, std::string(), now);
    if (!all) {
        return {};
    }
    // An end of 0 or less stands for a mute that lasts until it is lifted, as onMute stores it.
    // Any other end is shown as the time left, which is why the text changes while the mute runs.
    return all->until <= 0 ? tr("main.status_all_muted_forever")
                           : trFormat("main.status_all_muted", timeLeftText(all->until, now));
}

void MainWindow::setStateText(const wxString& text) {
    // The bare text is kept apart from what is shown. Writing it again, as onStatusTimer does,
    // therefore replaces the ending about the mute and does not add a second one.
    stateText_ = text;
    quietStatusShown_ = allMutedText();
    SetStatusText(quietStatusShown_.empty() ? text : text + wxString::FromUTF8(" — ") + quietStatusShown_, 0);
}

// Sets the items for acknowledging and muting by the selected host, its group and the time now. It
// is called after each batch as well as by updateToolbarState, because new results can change the
// answers while the selection stays.
void MainWindow::updateQuietMenus(wxMenuBar& menus) {
    const std::string hostname = hosts_->selectedHost();
    const std::string group = hosts_->selectedGroup();
    const std::int64_t now = session_->clock().now();
    const int index = selectedTargetIndex();
    // Points into the registry's list and is used only within this function, during which that
    // list does not change.
    const Target* target = index >= 0 ? &registry_->targets()[static_cast<std::size_t>(index)] : nullptr;
    const bool acknowledged = !hostname.empty() && session_->quiet().acknowledged(hostname);
    // Needs a selected host that is monitored, has an alarming failure and is not acknowledged
    // already. Once it is, only the opposite command is offered.
    menus.Enable(ID_ACKNOWLEDGE,
                 target && target->enabled && !acknowledged && hosts_->hasAlarmingFailure(*target));
    menus.Enable(ID_UNACKNOWLEDGE, acknowledged);
    const auto muted = [&](MuteScope scope, const std::string& name) {
        return session_->quiet().muteOf(scope, name, now).has_value();
    };
    // Both arrays are indexed by scope: host, group, everything. With a selected host that has no
    // group, no mute of its own and nothing muted overall, the host and overall mutes are offered,
    // the group's are not, and no unmuting item is.
    const bool can[3] = {!hostname.empty(), !group.empty(), true};
    const bool canUnmute[3] = {!hostname.empty() && muted(MuteScope::Host, hostname),
                               !group.empty() && muted(MuteScope::Group, group), muted(MuteScope::All, {})};
    for (int scope = 0; scope < 3; ++scope) {
        for (int choice = 0; choice < kMuteChoices; ++choice) {
            menus.Enable(muteCommand(scope, choice), choice == kUnmute ? canUnmute[scope] : can[scope]);
        }
    }
}
