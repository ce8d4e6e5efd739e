#include "program/monitor/MonitorStore.h"

#include "app/AppConfig.h"
#include "app/InstanceLock.h"
#include "scan/TargetRegistry.h"
#include "store/DatabaseManager.h"

#include <sqlite3.h>

#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace fs = std::filesystem;

namespace {

constexpr const char* kDatabaseFileName = "vornelstead.db";
constexpr const char* kMonitorLockName = "vornelstead-monitor.lock";
// The desktop program's per-user lock (it always uses the user's database).
constexpr const char* kDesktopLockName = "Vornelstead_SingleInstance";
// Another process (the desktop program, --import, --once) may hold the write
// lock for a moment; wait for it instead of failing the write.
constexpr const char* kBusyTimeout = "PRAGMA busy_timeout=5000;";

struct ConnectionClose {
    void operator()(sqlite3* db) const { sqlite3_close(db); }
};
struct StatementFinalize {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};

// Why the file cannot be used as a database, or empty when it can. Read on a
// read-only connection of its own, so a damaged file is left exactly as it
// was (the store's own open would switch the journal mode first).
std::string damageOf(const std::string& path) {
    sqlite3* raw = nullptr;
    const int opened = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
    const std::unique_ptr<sqlite3, ConnectionClose> db(raw);
    if (opened != SQLITE_OK) {
        return db ? sqlite3_errmsg(db.get()) : "out of memory";
    }
    sqlite3_stmt* rawStatement = nullptr;
    if (sqlite3_prepare_v2(db.get(), "PRAGMA quick_check(1);", -1, &rawStatement, nullptr) != SQLITE_OK) {
        return sqlite3_errmsg(db.get());
    }
    const std::unique_ptr<sqlite3_stmt, StatementFinalize> statement(rawStatement);
    if (sqlite3_step(statement.get()) != SQLITE_ROW) {
        return sqlite3_errmsg(db.get());
    }
    const auto* verdict = reinterpret_cast<const char*>(sqlite3_column_text(statement.get(), 0));
    const std::string text = verdict != nullptr ? verdict : "";
    return text == "ok" ? std::string() : text;
}

bool sameFolder(const std::string& a, const std::string& b) {
    std::error_code ec;
    return fs::weakly_canonical(a, ec) == fs::weakly_canonical(b, ec);
}

} // namespace

MonitorStore::MonitorStore(std::string dataDir)
    : dataDir_(dataDir.empty() ? userDataDir() : std::move(dataDir)) {}

MonitorStore::~MonitorStore() {
    if (database_) {
        database_->close();
    }
}

std::string MonitorStore::databasePath() const {
    return (fs::path(dataDir_) / kDatabaseFileName).string();
}

bool MonitorStore::open(Access access, TargetRegistry& registry, std::string& error) {
    const std::string path = databasePath();
    std::error_code ec;
    if (!fs::exists(path, ec)) {
        if (access == Access::Existing) {
            error = "No database at " + path + " (start the monitor or import a catalogue first)";
            return false;
        }
        fs::create_directories(dataDir_, ec);
        // The history names the hosts of a network: for this user only.
        fs::permissions(dataDir_, fs::perms::owner_all, ec);
    } else if (const std::string damage = damageOf(path); !damage.empty()) {
        error = "The database " + path + " cannot be used: " + damage;
        return false;
    }
    database_ = std::make_shared<DatabaseManager>();
    if (!database_->open(path) || !database_->migrate()) {
        error = "The database " + path + " cannot be opened: " + database_->lastError();
        database_->close();
        return false;
    }
    database_->exec(kBusyTimeout);
    if (access == Access::Create) {
        database_->seedDefaultServices();
    }
    try {
        registry.load(database_);
    } catch (const std::invalid_argument& e) {
        error = "The catalogue in " + path + " cannot be read: " + e.what();
        return false;
    }
    return true;
}

bool MonitorStore::lock(std::string& error) {
    std::error_code ec;
    fs::create_directories(dataDir_, ec);
    monitorLock_ = std::make_unique<InstanceLock>(kMonitorLockName, dataDir_);
    if (monitorLock_->acquire() == InstanceLock::Outcome::AnotherRunning) {
        monitorLock_.reset();
        error = "Another vornelstead-monitor is already running on " + databasePath();
        return false;
    }
    if (sameFolder(dataDir_, userDataDir())) {
        desktopLock_ = std::make_unique<InstanceLock>(kDesktopLockName, instanceLockFolder());
        if (desktopLock_->acquire() == InstanceLock::Outcome::AnotherRunning) {
            desktopLock_.reset();
            monitorLock_.reset();
            error = "Vornelstead is already running for this user on " + databasePath();
            return false;
        }
    }
    return true;
}
