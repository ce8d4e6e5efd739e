#pragma once

#include <memory>
#include <string>

class DatabaseManager;
class InstanceLock;
class TargetRegistry;

// The database a run of the monitor works on: vornelstead.db in the data
// folder, checked before anything is written to it, and the lock that keeps
// a second monitor (or the desktop program) off it.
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
    // from it. A missing file (for Existing), a file that is not a
    // sound database or one that cannot be migrated gives false and the
    // reason in `error`, with nothing written to it.
    bool open(Access access, TargetRegistry& registry, std::string& error);
    // Takes the running monitor's lock on this database (and, on the user's
    // own database, the desktop program's lock, which guards the same file).
    // False with the reason when another copy holds one.
    bool lock(std::string& error);

    const std::shared_ptr<DatabaseManager>& database() const { return database_; }
    const std::string& dataDir() const { return dataDir_; }
    std::string databasePath() const;

private:
    std::string dataDir_;
    std::shared_ptr<DatabaseManager> database_;
    std::unique_ptr<InstanceLock> monitorLock_;
    std::unique_ptr<InstanceLock> desktopLock_;
};
