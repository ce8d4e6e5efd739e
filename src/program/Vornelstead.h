#pragma once

#include <wx/app.h>
#include <wx/weakref.h>
#include <wx/window.h>

#include <memory>
#include <string>

class AppConfig;
class BackgroundCheck;
struct DatabaseCondition;
class DatabaseLock;
class MainWindow;
class DatabaseManager;
class InstanceLock;
class TargetRegistry;
class ThemeManager;

// The application object: brings up the settings, the language, the theme,
// the single-instance lock, the logging, the database and the main window,
// in that order, and closes them again at the end.
class Vornelstead : public wxApp {
public:
    Vornelstead();
    ~Vornelstead() override;

    bool OnInit() override;
    // Runs the main loop, or ends at once: with status 0 when another copy
    // runs, with 1 when the user quit at the database dialog (a failed
    // OnInit would end the process with status 255).
    int OnRun() override;
    int OnExit() override;
    // Names the fields of each window as it is shown, for screen readers.
    int FilterEvent(wxEvent& event) override;

private:
    bool claimSingleInstance();
    void setUpLogging();
    // False when the user chose to quit rather than start on a damaged file.
    bool openDatabase();
    // The full check of the file, once the window is shown.
    void checkDatabaseLater(MainWindow* window);
    // Damage that an operation of the store meets later: the same as the check's finding.
    void watchForDamage(MainWindow* window);
    // Damage that check found: monitoring stops, the file is closed and the user chooses.
    void damagedAfterStart(MainWindow* window, const DatabaseCondition& condition);

    std::shared_ptr<ThemeManager> themeManager_;
    std::shared_ptr<AppConfig> config_;
    std::shared_ptr<DatabaseManager> database_;
    // The catalogue the window monitors, filled when the database opens.
    std::shared_ptr<TargetRegistry> registry_;
    std::unique_ptr<InstanceLock> instanceLock_;
    std::shared_ptr<DatabaseLock> databaseLock_; // held until the end
    bool anotherCopyRuns_ = false;
    bool quitAtStart_ = false; // the user chose to quit at the database dialog
    bool monitoring_ = true;   // false: the database cannot be written
    std::string databasePath_;
    bool checkLater_ = false;
    std::unique_ptr<BackgroundCheck> backgroundCheck_;
    wxWeakRef<wxWindow> window_;  // the main window, which damage found later stops
    bool handlingDamage_ = false; // the damage dialog is up: a second finding waits for none
};
