#pragma once

#include "store/DatabaseCheck.h"

#include <memory>
#include <string>

class DatabaseLock;
class DatabaseManager;
class InstanceLock;
class TargetRegistry;

// The database a run of the monitor works on: vornelstead.db in the data
// folder, checked before anything is written to it (by the desktop's own
// check, which tells a damaged file from a full disk or a read-only one), and
// the lock that keeps a second monitor (or the desktop program) off it.
class MonitorStore {
public:
    enum class Access {
        Create,   // a missing database is made, as at the desktop program's first start
        Existing, // a missing database is an error, and nothing is made
    };

    // An empty folder means the user's data folder, as for the desktop program.
    explicit MonitorStore(std::string dataDir);
    ~MonitorStore(); // closes the database and gives the lock up
    MonitorStore(const MonitorStore&) = delete;
    MonitorStore& operator=(const MonitorStore&) = delete;

    // Opens, migrates and (for Create) seeds the database and loads `registry`
    // from it. A missing file (for Existing), a damaged one or one
    // that cannot be opened at all gives false and the reason in `error`,
    // with nothing written to it. A file that can be read but not written (a
    // full disk, a read-only file or folder) opens for reading: see writable().
    bool open(Access access, TargetRegistry& registry, std::string& error);
    // Takes the lock of this database's monitor (and, on the user's own
    // database, the desktop program's lock, which guards the same file).
    // False with the reason when another copy holds one.
    bool lock(std::string& error);

    // Whether results and changes can be saved; when not, why, in English.
    bool writable() const { return condition_.state == DatabaseCondition::State::Usable; }
    std::string readOnlyReason() const;

    const std::shared_ptr<DatabaseManager>& database() const { return database_; }
    const std::string& dataDir() const { return dataDir_; }
    std::string databasePath() const;

private:
    std::string dataDir_;
    std::shared_ptr<DatabaseManager> database_;
    DatabaseCondition condition_;
    std::unique_ptr<DatabaseLock> databaseLock_;
    std::unique_ptr<InstanceLock> desktopLock_;
};

// Makes the data folder (0700, never through a link at its place) or, when it
// is there, takes every group and other bit off it. False with the reason.
bool prepareDataFolder(const std::string& folder, std::string& error);
