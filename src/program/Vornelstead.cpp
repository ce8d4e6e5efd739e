#include "program/Vornelstead.h"

#include "app/AppConfig.h"
#include "app/ConsoleLogger.h"
#include "app/FileLogger.h"
#include "app/InstanceLock.h"
#include "app/Logger.h"
#include "app/ToolkitLogTarget.h"
#include "app/Translator.h"
#include "app/UserLocale.h"
#include "probe/SensorLinux.h"
#include "scan/TargetRegistry.h"
#include "store/BackgroundCheck.h"
#include "store/DatabaseManager.h"
#include "ui/controls/wxAccessibleDescription.h"
#include "ui/controls/wxMessageDialogEx.h"
#include "ui/themes/ThemeManager.h"
#include "ui/windows/DatabaseStartup.h"
#include "ui/windows/MainWindow.h"

#include <wx/datetime.h>
#include <wx/image.h>
#include <wx/stdpaths.h>
#include <wx/toplevel.h>
#include <wx/weakref.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <malloc.h>
#include <openssl/crypto.h>
#include <unistd.h>

namespace {

constexpr const char* kDisplayName = "Vornelstead";
constexpr const char* kInstanceLockName = "Vornelstead_SingleInstance";
constexpr const char* kDatabaseFileName = "vornelstead.db";

} // namespace

Vornelstead::Vornelstead() : registry_(std::make_shared<TargetRegistry>()) {
    // The windows are drawn with cairo and never with OpenGL, yet GTK opens the
    // GL driver at start to choose its visuals. That driver (with the software
    // rasteriser, the whole of LLVM) then stays mapped for the life of the
    // process: some 45 MB of resident memory for nothing. The toolkit is not
    // started yet (that follows the application object's construction), so it
    // still reads this; a value the user set wins.
    ::setenv("GDK_GL", "disable", 0);
    // glibc gives every thread that allocates an arena of its own, up to
    // eight per core; the probe workers' arenas each keep their freed pages.
    // Two arenas are plenty for a handful of workers that mostly wait on
    // sockets. Set before the toolkit and the workers start their threads.
    mallopt(M_ARENA_MAX, 2);
}
Vornelstead::~Vornelstead() = default;

bool Vornelstead::OnInit() {
    // The toolkit's asserts and debug messages only in debug builds.
    wxDISABLE_DEBUG_SUPPORT();
    SetAppDisplayName(kDisplayName);
    // The folders follow the XDG layout (~/.config, ~/.local/share).
    wxStandardPaths::Get().SetFileLayout(wxStandardPaths::FileLayout_XDG);
    // Until the program's log is set up, the toolkit's messages go nowhere
    // visible rather than into a modal box. wxLog owns the active target and
    // deletes it when the application cleans up, which the analyzer cannot see.
    delete wxLog::SetActiveTarget(new ToolkitLogTarget); // NOLINT(clang-analyzer-cplusplus.NewDeleteLeaks)
    wxInitAllImageHandlers();

    config_ = std::make_shared<AppConfig>();
    config_->load();
    Logger::instance().setMinimumLevel(config_->logLevel());
    try {
        Translator::instance().scanLanguages(resourcePath("lang"));
    } catch (const std::filesystem::filesystem_error& e) {
        std::fprintf(stderr, "Cannot list the language files: %s\n", e.what());
    }
    // Numbers, dates and times as the user's locale writes them; the language of the
    // settings, else the one of the locale that has a language file.
    UserLocale::useEnvironment();
    if (config_->languageChosen()) {
        Translator::instance().selectLanguage(config_->language());
    } else {
        std::vector<std::string> codes;
        for (const LanguageInfo& language : Translator::instance().languages()) {
            codes.push_back(language.code);
        }
        Translator::instance().selectLanguage(UserLocale::messagesLanguage(codes));
    }
    themeManager_ = std::make_shared<ThemeManager>();
    themeManager_->selectTheme(config_->theme());

    if (!claimSingleInstance()) {
        anotherCopyRuns_ = true;
        return true; // OnRun ends the process without a window
    }
    startSocketLayer();
    setUpLogging();
    if (!openDatabase()) {
        quitAtStart_ = true;
        return true; // OnRun ends the process without a window
    }

    auto* window = new MainWindow(tr("app.window_title"), themeManager_, config_, database_, registry_);
    if (!monitoring_ && !window->isPaused()) {
        // A database that cannot keep results: monitoring stays off, as the
        // user's own Stop would leave it (the window pauses by itself for a
        // database it can only read).
        wxCommandEvent stop(wxEVT_MENU, MainWindow::ID_START_STOP);
        window->ProcessWindowEvent(stop);
    }
    window->Show();
    SetTopWindow(window);
    watchForDamage(window);
    checkDatabaseLater(window);
    return true;
}

void Vornelstead::watchForDamage(MainWindow* window) {
    window_ = window;
    database_->setDamageListener([this](const StoreError& found) {
        // On the thread that met it, under the store's lock: the rest on the GUI thread.
        const DatabaseCondition condition{DatabaseCondition::State::Damaged, "store.damaged_not_a_database",
                                          found.message};
        CallAfter([this, condition] {
            if (window_) {
                damagedAfterStart(static_cast<MainWindow*>(window_.get()), condition);
            }
        });
    });
}

void Vornelstead::checkDatabaseLater(MainWindow* window) {
    if (!checkLater_) {
        return;
    }
    wxWeakRef<MainWindow> alive(window);
    backgroundCheck_ =
        std::make_unique<BackgroundCheck>(databasePath_, [this, alive](const DatabaseCondition& found) {
            if (found.state != DatabaseCondition::State::Damaged) {
                return;
            }
            CallAfter([this, alive, found] {
                if (alive) {
                    damagedAfterStart(alive.get(), found);
                }
            });
        });
}

void Vornelstead::damagedAfterStart(MainWindow* window, const DatabaseCondition& condition) {
    // The check and an operation may both find it: one dialog, and none for a file already closed.
    if (handlingDamage_ || !database_->isOpen()) {
        return;
    }
    handlingDamage_ = true;
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{handlingDamage_};
    const bool wasRunning = window->scheduler() != nullptr && window->scheduler()->isRunning();
    if (wasRunning) {
        wxCommandEvent stop(wxEVT_MENU, MainWindow::ID_START_STOP);
        window->ProcessWindowEvent(stop);
    }
    if (!DatabaseStartup::damagedAfterStart(condition, databasePath_, wxDateTime::Now().GetTicks(), database_,
                                            *registry_)) {
        window->Close(true);
        return;
    }
    window->refreshTargetList(true);
    if (wasRunning) {
        wxCommandEvent start(wxEVT_MENU, MainWindow::ID_START_STOP);
        window->ProcessWindowEvent(start);
    }
}

bool Vornelstead::claimSingleInstance() {
    instanceLock_ = std::make_unique<InstanceLock>(kInstanceLockName, instanceLockFolder());
    const InstanceLock::Outcome outcome = instanceLock_->acquire();
    if (outcome == InstanceLock::Outcome::AnotherRunning) {
        wxMessageBoxEx(tr("app.already_running"), tr("dialog.warning"), wxOK | wxICON_WARNING | wxCENTRE);
        instanceLock_.reset();
        return false;
    }
    if (outcome == InstanceLock::Outcome::Unavailable) {
        // Nothing shows another copy: better a second copy than none.
        std::fprintf(stderr, "Cannot create the single-instance lock '%s'; starting anyway\n",
                     instanceLock_->filePath().c_str());
        instanceLock_.reset();
    }
    return true;
}

void Vornelstead::setUpLogging() {
    addSink(std::make_shared<ConsoleLogger>(::isatty(STDOUT_FILENO) != 0));
    addSink(std::make_shared<FileLogger>(logFilePath()));
    logMessage(LogLevel::INFO, "Vornelstead %s starting", VORNELSTEAD_VERSION);
    logResourceLocations();
    // The settings were read before the log had anywhere to go.
    if (!config_->loadWarning().empty()) {
        logMessage(LogLevel::WARN, "%s", config_->loadWarning().c_str());
    }
}

bool Vornelstead::openDatabase() {
    const DatabaseStartup::Outcome outcome =
        DatabaseStartup::open(userDataDir(), kDatabaseFileName, wxDateTime::Now().GetTicks(), *registry_);
    database_ = outcome.database;
    databaseLock_ = outcome.lock;
    monitoring_ = outcome.monitoring;
    databasePath_ = outcome.path;
    checkLater_ = outcome.checkLater;
    return !outcome.quit;
}

int Vornelstead::OnRun() {
    if (quitAtStart_) {
        return 1;
    }
    return anotherCopyRuns_ ? 0 : wxApp::OnRun();
}

int Vornelstead::FilterEvent(wxEvent& event) {
    if (event.GetEventType() == wxEVT_SHOW && static_cast<wxShowEvent&>(event).IsShown()) {
        if (auto* window = dynamic_cast<wxTopLevelWindow*>(event.GetEventObject())) {
            wxAccessibleDescription::DescribeWindow(window);
        }
    }
    return Event_Skip;
}

int Vornelstead::OnExit() {
    backgroundCheck_.reset(); // an unfinished check is dropped
    if (database_) {
        database_->setDamageListener({});
        database_->close();
    }
    OPENSSL_cleanup();
    instanceLock_.reset();
    if (!anotherCopyRuns_) {
        logMessage(LogLevel::INFO, "Vornelstead: exit");
    }
    return wxApp::OnExit();
}
