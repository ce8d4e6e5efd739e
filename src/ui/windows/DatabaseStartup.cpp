/*
 * Opens the database at start and settles with the user what happens when it is damaged or cannot
 * be written. open() prepares the folder, takes its lock, then checks the file and loads the
 * registry from it; the Outcome tells the caller whether to quit, to monitor, and to run the full
 * check later. damagedAfterStart() handles damage found once the program is running, with the same
 * question and the same move aside. Both go through checkAndLoad(), so a file counts as usable
 * only when the registry could be loaded from it.
 */
#include "ui/windows/DatabaseStartup.h"

#include "app/Logger.h"
#include "app/Translator.h"
#include "scan/TargetRegistry.h"
#include "store/DatabaseCheck.h"
#include "store/DatabaseLock.h"
#include "store/DatabaseManager.h"
#include "ui/controls/wxMessageDialogEx.h"

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace {

using State = DatabaseCondition::State;

void makeFolder(const std::string& folder) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec); // a failure shows when the file is checked
    struct stat st {};
    // 077 covers the rights of group and others. A folder with mode 0755 has 055 of them set and
    // becomes 0755 & 0700 = 0700; one that is already private is left alone.
    if (::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & 077) != 0) {
        // Only the user may list or read the history of the hosts.
        ::chmod(folder.c_str(), st.st_mode & 0700);
    }
}

// True: move the file aside and start again; false: quit.
bool askAboutDamage(const DatabaseCondition& condition, const std::string& path, const std::string& aside) {
    wxMessageDialogEx dialog(trFormat("store.damaged", tr(condition.reasonKey), path, aside),
                             tr("dialog.error"), wxYES_NO | wxICON_ERROR | wxCENTRE);
    dialog.SetYesNoLabels(tr("store.move_aside"), tr("store.quit"));
    // Any result but wxYES counts as quit, so the file is moved only on a clear yes.
    return dialog.ShowModal() == wxYES;
}

void tellReadOnly(const DatabaseCondition& condition, const std::string& path) {
    wxMessageBoxEx(trFormat("store.read_only", tr(condition.reasonKey), path), tr("dialog.warning"),
                   wxOK | wxICON_WARNING | wxCENTRE);
}

// The file's condition once the catalogue is read into the registry too: a
// stored record the program cannot read is damage as well.
DatabaseCondition checkAndLoad(const std::shared_ptr<DatabaseManager>& database, const std::string& path,
                               TargetRegistry& registry, bool fullCheck = true) {
    DatabaseCondition condition = DatabaseCheck::open(*database, path, fullCheck);
    // Without an open, readable file there is nothing to load, and the registry stays as it is.
    if (condition.state == State::Damaged || !database->isOpen()) {
        return condition;
    }
    // The default services are written to the file, so this needs a usable one. It comes before
    // the load so that the registry sees them.
    if (condition.state == State::Usable) {
        database->seedDefaultServices();
    }
    // A read-only file that is open is loaded as well, so its hosts can still be shown.
    try {
        registry.load(database);
    } catch (const std::invalid_argument& e) {
        return {State::Damaged, "store.damaged_check_failed", e.what()};
    }
    return condition;
}

} // namespace

DatabaseStartup::Outcome DatabaseStartup::open(const std::string& folder, const std::string& fileName,
                                               std::int64_t now, TargetRegistry& registry) {
    makeFolder(folder);
    const std::string path = folder + "/" + fileName;
    Outcome outcome;
    outcome.path = path;
    outcome.database = std::make_shared<DatabaseManager>();
    outcome.lock = std::make_shared<DatabaseLock>(folder);
    // The lock is taken before the file is opened, so two monitors do not work on one database. It
    // is kept in the Outcome, whose holder decides how long it lasts.
    if (outcome.lock->acquire() == DatabaseLock::Outcome::AnotherRunning) {
        // A headless monitor started on this folder under another name of it.
        logMessage(LogLevel::ERROR, "Another monitor is running on %s", path.c_str());
        wxMessageBoxEx(tr("app.already_running"), tr("dialog.warning"), wxOK | wxICON_WARNING | wxCENTRE);
        outcome.quit = true;
        return outcome;
    }
    DatabaseManager& database = *outcome.database;
    // The whole file is read after the window is shown (BackgroundCheck).
    DatabaseCondition condition = checkAndLoad(outcome.database, path, registry, /*fullCheck=*/false);
    outcome.checkLater = condition.state == State::Usable;
    if (condition.state == State::Damaged) {
        logMessage(LogLevel::ERROR, "Database '%s' cannot be used: %s", path.c_str(),
                   condition.detail.c_str());
        const std::string aside = DatabaseCheck::asideName(path, now);
        const bool moveAside = askAboutDamage(condition, path, aside);
        // The file has to be closed before it is renamed, or the open connection would go on using
        // the moved file.
        database.close();
        if (!moveAside) {
            outcome.quit = true;
            return outcome;
        }
        std::string error;
        if (!DatabaseCheck::moveAside(path, aside, error)) {
            wxMessageBoxEx(trFormat("store.move_failed", error), tr("dialog.error"),
                           wxOK | wxICON_ERROR | wxCENTRE);
            outcome.quit = true;
            return outcome;
        }
        outcome.checkLater = false; // a new file
        // The new file gets the full check at once, which is why no later one is asked for.
        condition = checkAndLoad(outcome.database, path, registry);
        if (condition.state == State::Damaged) {
            // A new file cannot be damaged; if it is, nothing can be kept in it.
            database.close();
            // Changing the state to ReadOnly leads into the block below, which warns the user and
            // turns monitoring off; the program still starts.
            condition = {State::ReadOnly, "store.reason_damaged", condition.detail};
        }
    }
    if (condition.state == State::ReadOnly) {
        logMessage(LogLevel::WARN, "Database '%s' cannot be written: %s", path.c_str(),
                   condition.detail.c_str());
        tellReadOnly(condition, path);
        outcome.monitoring = false;
    }
    return outcome;
}

// True when a new, usable file has taken the place of the damaged one and the registry is loaded
// from it. On false the user chose to quit, the move failed or the new file is not usable.
bool DatabaseStartup::damagedAfterStart(const DatabaseCondition& condition, const std::string& path,
                                        std::int64_t now, const std::shared_ptr<DatabaseManager>& database,
                                        TargetRegistry& registry) {
    logMessage(LogLevel::ERROR, "Database '%s' is damaged: %s", path.c_str(), condition.detail.c_str());
    // Closed before the question, so nothing more is written to the damaged file while the user
    // decides. After a refusal or a failed move it stays closed.
    database->close();
    const std::string aside = DatabaseCheck::asideName(path, now);
    if (!askAboutDamage(condition, path, aside)) {
        return false;
    }
    std::string error;
    if (!DatabaseCheck::moveAside(path, aside, error)) {
        wxMessageBoxEx(trFormat("store.move_failed", error), tr("dialog.error"),
                       wxOK | wxICON_ERROR | wxCENTRE);
        return false;
    }
    return checkAndLoad(database, path, registry).state == State::Usable;
}
