#include "ui/windows/MainWindow.h"

#include "app/AppConfig.h"
#include "app/Logger.h"
#include "app/Translator.h"
#include "model/ConfigurationFile.h"
#include "resources/Artwork.h"
#include "scan/TargetRegistry.h"
#include "store/DatabaseManager.h"
#include "ui/controls/wxBeveledPanel.h"
#include "ui/controls/wxCellView.h"
#include "ui/controls/wxCellViewDefaultDataSource.h"
#include "ui/controls/wxMessageDialogEx.h"
#include "ui/themes/ThemeManager.h"
#include "ui/windows/HostStatisticsWindow.h"
#include "ui/windows/MainMenuBar.h"

#include <wx/display.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/iconbndl.h>
#include <wx/menu.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>
#include <wx/toolbar.h>
#include <wx/utils.h>

#include <algorithm>
#include <exception>

namespace {

constexpr long kConfirmStyle = wxYES_NO | wxICON_QUESTION | wxCENTRE;
constexpr long kErrorStyle = wxOK | wxICON_ERROR | wxCENTRE;
constexpr long kInformationStyle = wxOK | wxICON_INFORMATION | wxCENTRE;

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

MainWindow::MainWindow(const wxString& title, std::shared_ptr<ThemeManager> themeManager,
                       std::shared_ptr<AppConfig> config, std::shared_ptr<DatabaseManager> database,
                       ScanScheduler::SensorFactory sensorFactory)
    : themeManager_(std::move(themeManager)), config_(std::move(config)), database_(std::move(database)),
      helpFolder_(resourcePath("help")) {
    Create(nullptr, wxID_ANY, title, wxDefaultPosition, wxDefaultSize, wxDEFAULT_FRAME_STYLE, "frame");
    pausedTimer_.SetOwner(this);
    placeOnScreen();
    SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE));

    buildMenuBar();
    buildToolBar();
    buildStatusBar();
    updateTrayIcon();
    buildLayout();
    bindEvents();

    startScheduler(std::move(sensorFactory));
    Translator::instance().setLanguageChangedListener([this] { retranslate(false); });
    retranslate(true);
    updateToolbarState();
}

MainWindow::~MainWindow() {
    Translator::instance().setLanguageChangedListener({});
    if (scheduler_) {
        scheduler_->stop();
    }
    pausedTimer_.Stop();
    // The view reads the data source while it paints: detach before deleting.
    if (hostList_) {
        hostList_->SetDataSource(nullptr);
    }
    hostListData_.reset();
    scheduler_.reset();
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
    const wxRect area = wxDisplay(displayIndex == wxNOT_FOUND ? 0u : unsigned(displayIndex)).GetClientArea();
    wxSize size = FromDIP(wxSize(kWidth, kHeight));
    size.DecTo(area.GetSize());
    SetMinSize(size);
    SetSize(size);
    Centre(wxBOTH);
}

void MainWindow::buildMenuBar() {
    wxMenuBar* old = GetMenuBar();
    SetMenuBar(new MainMenuBar(themeManager_ ? themeManager_->currentIndex() : ThemeManager::kDefaultTheme));
    delete old;
}

void MainWindow::buildToolBar() {
    wxToolBar* bar = CreateToolBar(wxTB_FLAT | wxTB_HORIZONTAL, ID_TOOLBAR, "toolbar");
    bar->SetToolBitmapSize(FromDIP(wxSize(kToolImageSize, kToolImageSize)));
    struct Tool {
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
    bar->Realize();
}

void MainWindow::buildStatusBar() {
    wxStatusBar* bar = CreateStatusBar(2, wxSTB_DEFAULT_STYLE, wxID_ANY, "statusBar");
    const int widths[] = {-1, FromDIP(150)};
    bar->SetStatusWidths(2, widths);
    SetStatusText(tr("main.status_ready"), 0);
}

void MainWindow::buildLayout() {
    contentPanel_ = new wxBeveledPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, 1, 2);
    auto* sizer = new wxBoxSizer(wxVERTICAL);

    auto* titleRow = new wxBoxSizer(wxHORIZONTAL);
    sectionTitle_ = new wxStaticText(contentPanel_, wxID_ANY, tr("main.targets_section"));
    sectionTitle_->SetFont(sectionTitle_->GetFont().Bold());
    titleRow->Add(sectionTitle_, 0, wxLEFT | wxTOP, 4);
    sizer->Add(titleRow, 0, wxLEFT | wxTOP, 8);

    buildPausedBanner(contentPanel_, sizer);
    buildHostList(contentPanel_, sizer);
    contentPanel_->SetSizer(sizer);
}

void MainWindow::bindEvents() {
    Bind(wxEVT_CLOSE_WINDOW, &MainWindow::onClose, this);
    Bind(wxEVT_MENU, &MainWindow::onSaveConfiguration, this, ID_SAVE_CONFIG);
    Bind(wxEVT_MENU, &MainWindow::onLoadConfiguration, this, ID_LOAD_CONFIG);
    Bind(wxEVT_MENU, &MainWindow::onSettings, this, ID_SETTINGS);
    Bind(wxEVT_MENU, &MainWindow::onAddTarget, this, ID_ADD_TARGET);
    Bind(wxEVT_MENU, &MainWindow::onEditTarget, this, ID_EDIT_TARGET);
    Bind(wxEVT_MENU, &MainWindow::onDeleteTarget, this, ID_DELETE_TARGET);
    Bind(wxEVT_MENU, &MainWindow::onManageServices, this, ID_MANAGE_SERVICES);
    Bind(wxEVT_MENU, &MainWindow::onHelpContents, this, ID_HELP_CONTENTS);
    Bind(wxEVT_MENU, &MainWindow::onShowLogs, this, ID_SHOW_LOGS);
    Bind(wxEVT_MENU, &MainWindow::onViewStatistics, this, ID_VIEW_STATISTICS);
    Bind(wxEVT_MENU, &MainWindow::onToggleMonitoring, this, ID_TOGGLE_MONITORING);
    Bind(wxEVT_MENU, &MainWindow::onStartStop, this, ID_START_STOP);
    Bind(wxEVT_MENU, &MainWindow::onScanNow, this, ID_SCAN_NOW);
    Bind(wxEVT_MENU, &MainWindow::onExit, this, wxID_EXIT);
    Bind(wxEVT_MENU, &MainWindow::onAbout, this, wxID_ABOUT);
    Bind(wxEVT_MENU, &MainWindow::onTheme, this, ID_THEME_FIRST, ID_THEME_LAST);
    Bind(wxEVT_MENU, &MainWindow::onLanguage, this, ID_LANGUAGE_FIRST, ID_LANGUAGE_LAST);
    Bind(wxEVT_BUTTON, &MainWindow::onStartStop, this, ID_RESUME);
    Bind(wxEVT_ICONIZE, &MainWindow::onIconize, this);
    Bind(wxEVT_SYS_COLOUR_CHANGED, &MainWindow::onAppearanceChanged, this);
    Bind(wxEVT_TIMER, &MainWindow::onPausedTimer, this);
}

void MainWindow::startScheduler(ScanScheduler::SensorFactory sensorFactory) {
    scheduler_ = std::make_unique<ScanScheduler>(config_, database_, this, std::move(sensorFactory));
    Bind(EVT_SCAN_PASS_STARTED, &MainWindow::onScanPassStarted, this);
    Bind(EVT_SCAN_RESULTS_READY, &MainWindow::onScanResultsReady, this);
    Bind(EVT_SCAN_PASS_COMPLETE, &MainWindow::onScanPassComplete, this);
    scheduler_->start();
}

// ----- Operations -----------------------------------------------------------

void MainWindow::refreshTargetList(bool reload) {
    if (hostListData_) {
        savedSortColumn_ = hostListData_->GetSortColumn();
        savedSortDirection_ = hostListData_->GetSortDirection();
        hostListData_->DeleteAllRows();
        for (unsigned col = hostListData_->GetColumnCount(); col > 0; --col) {
            hostListData_->RemoveColumn(col - 1);
        }
    }
    rebuildTargetList(reload);
}

void MainWindow::retranslate(bool reload) {
    buildMenuBar();
    sectionTitle_->SetLabel(tr("main.targets_section"));
    contentPanel_->Layout();
    if (scanning_) {
        SetStatusText(tr("main.status_scanning"), 0);
    }
    if (lastScanTime_.IsValid()) {
        showLastScanTime();
    }
    updateToolbarState();
    updatePausedState();
    refreshTargetList(reload);
}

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
        if (!scanning_) {
            SetStatusText(tr("main.status_idle"), 0);
        }
    } else {
        bar->SetToolNormalBitmap(ID_START_STOP, toolImage(ToolImage::Start));
        bar->SetToolShortHelp(ID_START_STOP, tr("toolbar.start_help"));
        SetStatusText(tr("main.status_stopped"), 0);
    }
    bar->EnableTool(ID_SCAN_NOW, running);

    const bool hostSelected = selectedTargetIndex() >= 0;
    bar->EnableTool(ID_EDIT_TARGET, hostSelected);
    bar->EnableTool(ID_DELETE_TARGET, hostSelected);
    if (wxMenuBar* menus = GetMenuBar()) {
        for (const int id : {int(ID_EDIT_TARGET), int(ID_DELETE_TARGET), int(ID_VIEW_STATISTICS)}) {
            menus->Enable(id, hostSelected);
        }
    }
    bar->Realize();
    bar->Refresh();
}

int MainWindow::selectedTargetIndex() const {
    if (!hostList_) {
        return -1;
    }
    const int row = hostList_->GetSelectedRow();
    if (row < 0 || row >= static_cast<int>(rowTargets_.size())) {
        return -1;
    }
    const int index = rowTargets_[static_cast<std::size_t>(row)];
    return index >= 0 && index < static_cast<int>(TargetRegistry::instance().targets().size()) ? index : -1;
}

// ----- Commands -------------------------------------------------------------

void MainWindow::onSaveConfiguration(wxCommandEvent&) {
    wxFileDialog dialog(nullptr, tr("config.save_title"), wxString(), "vornelstead_config.json",
                        tr("config.file_types"), wxFD_SAVE | wxFD_OVERWRITE_PROMPT, wxDefaultPosition,
                        wxDefaultSize, "filedlg");
    if (dialog.ShowModal() != wxID_OK) {
        return;
    }
    const TargetRegistry& registry = TargetRegistry::instance();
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
    if (dialog.ShowModal() != wxID_OK || !confirm(tr("config.confirm_load"))) {
        return;
    }
    Configuration loaded;
    try {
        // Reads the whole file before it stops the scheduler or clears
        // anything, so a file that cannot be read changes nothing.
        loaded = replaceConfiguration(chosenPath(dialog).utf8_string(), *scheduler_, database_,
                                      [this] { refreshTargetList(true); });
    } catch (const std::exception& e) {
        showError(wxString::FromUTF8(e.what()));
        return;
    }
    updateToolbarState();
    updatePausedState();
    showInformation(trFormat("config.loaded", loaded.targets.size(), loaded.services.size()));
}

void MainWindow::onSettings(wxCommandEvent&) {
    // The preferences dialog is not part of the program yet.
}

void MainWindow::onAddTarget(wxCommandEvent&) {
    // The target dialog is not part of the program yet.
}

void MainWindow::onEditTarget(wxCommandEvent&) {
    // The target dialog is not part of the program yet.
}

void MainWindow::onDeleteTarget(wxCommandEvent&) {
    // Deleting a host comes with the host list.
}

void MainWindow::onManageServices(wxCommandEvent&) {
    // The service catalogue dialog is not part of the program yet.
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
    // The log window is not part of the program yet.
}

void MainWindow::onViewStatistics(wxCommandEvent&) {
    const int index = selectedTargetIndex();
    if (index < 0) {
        return;
    }
    // The window gets its own copy of the host and deletes itself when closed.
    const Target target = TargetRegistry::instance().targets()[static_cast<std::size_t>(index)];
    auto* statistics = new HostStatisticsWindow(this, target, database_, themeManager_);
    statistics->Show();
}

void MainWindow::onToggleMonitoring(wxCommandEvent&) {
    // Enabling and disabling one host comes with the host list.
}

void MainWindow::onAbout(wxCommandEvent&) {
    // The about dialog is not part of the program yet.
}

void MainWindow::onExit(wxCommandEvent&) {
    Close(false);
}

void MainWindow::onTheme(wxCommandEvent& event) {
    static constexpr int kThemeOfId[] = {0, 1, 2, 3, 4, 5};
    const int offset = event.GetId() - ID_THEME_FIRST;
    const int theme = (offset >= 0 && offset < ThemeManager::kThemeCount) ? kThemeOfId[offset] : 1;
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
    if (position < 0 || position >= static_cast<int>(translator.languages().size())) {
        return;
    }
    const std::string code = translator.languages()[static_cast<std::size_t>(position)].code;
    // The listener re-translates the window.
    if (translator.selectLanguage(code)) {
        config_->setLanguage(code);
    }
}

void MainWindow::onStartStop(wxCommandEvent&) {
    if (scheduler_->isRunning()) {
        // stop() waits for a probe under way, up to its time limit.
        wxBusyCursor busy;
        scheduler_->stop();
    } else {
        scheduler_->start();
    }
    updateToolbarState();
    updatePausedState();
}

void MainWindow::onScanNow(wxCommandEvent&) {
    if (scheduler_->isRunning()) {
        scheduler_->scanNow();
    }
}

// ----- Frame events ---------------------------------------------------------

void MainWindow::onClose(wxCloseEvent& event) {
    if (event.CanVeto() && !confirm(tr("main.confirm_exit"))) {
        event.Veto();
        return;
    }
    event.Skip(); // the default handling destroys the frame
}

void MainWindow::onIconize(wxIconizeEvent& event) {
    // Hiding to the tray comes with the tray icon.
    event.Skip();
}

void MainWindow::onAppearanceChanged(wxSysColourChangedEvent& event) {
    themeManager_->handleSystemColourChange();

    const wxString statusTexts[] = {GetStatusBar()->GetStatusText(0), GetStatusBar()->GetStatusText(1)};
    wxToolBar* oldTools = GetToolBar();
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

// ----- Scheduler events -----------------------------------------------------

void MainWindow::onScanPassStarted(wxThreadEvent&) {
    scanning_ = true;
    SetStatusText(tr("main.status_scanning"), 0);
}

void MainWindow::onScanResultsReady(wxThreadEvent&) {
    if (scheduler_) {
        processResults(scheduler_->takeResults());
    }
}

void MainWindow::onScanPassComplete(wxThreadEvent&) {
    scanning_ = false;
    lastScanTime_ = wxDateTime::Now();
    refreshUptime(false);
    SetStatusText(tr("main.status_idle"), 0);
    showLastScanTime();
}

void MainWindow::showLastScanTime() {
    SetStatusText(trFormat("main.status_last_scan", lastScanTime_.Format("%X")), 1);
}

// ----- Host list ------------------------------------------------------------

void MainWindow::buildHostList(wxWindow* parent, wxBoxSizer* sizer) {
    hostList_ = new wxCellView(parent, ID_HOST_LIST);
    hostListData_ = std::make_unique<wxCellViewDefaultDataSource>();
    hostList_->SetDataSource(hostListData_.get());
    hostList_->SetSelectionMode(RowSelection);
    sizer->Add(hostList_, 1, wxEXPAND | wxALL, 6);

    hostList_->Bind(wxEVT_CELLVIEW_SELECTION_CHANGED, &MainWindow::onHostListSelectionChanged, this);
    hostList_->Bind(wxEVT_CELLVIEW_ROW_ACTIVATED, &MainWindow::onHostListRowActivated, this);
    hostList_->Bind(wxEVT_CELLVIEW_COLUMN_CLICKED, &MainWindow::onHostListColumnClicked, this);
    hostList_->Bind(wxEVT_CONTEXT_MENU, &MainWindow::onHostListContextMenu, this);
}

void MainWindow::rebuildTargetList(bool) {
    // One row per host, under a heading per group in order of first
    // appearance, with the host's name and address.
    hostListData_->AddColumn(wxColumn(tr("main.col_host_name"), 100, AlignLeft, true));
    hostListData_->AddColumn(wxColumn(tr("main.col_ip_address"), 100, AlignLeft, true));
    rowTargets_.clear();
    const auto& targets = TargetRegistry::instance().targets();
    std::vector<std::string> groups;
    for (const Target& target : targets) {
        if (std::find(groups.begin(), groups.end(), target.group) == groups.end()) {
            groups.push_back(target.group);
        }
    }
    const bool headings = config_->showGroups() && !(groups.size() == 1 && groups.front().empty());
    for (const std::string& group : groups) {
        if (headings) {
            const wxString name = group.empty() ? tr("target.group_ungrouped") : wxString::FromUTF8(group);
            hostListData_->AddRow(wxArrayString(1, &name));
            rowTargets_.push_back(-1);
        }
        for (std::size_t i = 0; i < targets.size(); ++i) {
            if (targets[i].group != group) {
                continue;
            }
            wxArrayString cells;
            cells.Add(wxString::FromUTF8(targets[i].hostname));
            cells.Add(wxString::FromUTF8(targets[i].ipAddress));
            hostListData_->AddRow(cells);
            rowTargets_.push_back(static_cast<int>(i));
        }
    }
    hostListData_->AutoSizeColumns();
    hostListData_->NotifyChanged();
    updateToolbarState();
}

void MainWindow::onHostListSelectionChanged(wxCommandEvent&) {
    updateToolbarState();
}

void MainWindow::onHostListRowActivated(wxCommandEvent& event) {
    onEditTarget(event);
}

void MainWindow::onHostListColumnClicked(wxCommandEvent& event) {
    // The list re-sorted itself; re-grouping comes with the host list.
    event.Skip();
}

void MainWindow::onHostListContextMenu(wxContextMenuEvent& event) {
    // The host context menu comes with the host list.
    event.Skip();
}

// ----- Alarms, pause and icons ----------------------------------------------

void MainWindow::buildPausedBanner(wxWindow*, wxBoxSizer*) {
    // The paused banner comes with the alarms.
}

void MainWindow::processResults(const std::vector<ScanResult>&) {
    // Cell updates and alarms come with the host list.
}

void MainWindow::updatePausedState() {
    // The paused banner and title come with the alarms.
}

void MainWindow::updatePausedAge() {}

void MainWindow::applyBannerColours() {}

void MainWindow::applyThemeColours() {}

void MainWindow::applyStatusColours() {}

void MainWindow::refreshUptime(bool) {}

void MainWindow::updateStatusIcon(bool) {}

void MainWindow::updateTrayIcon() {}
