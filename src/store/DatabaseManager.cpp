#include "store/DatabaseManager.h"

#include "app/Logger.h"
#include "probe/UdpPayloadStrategy.h"
#include "store/Statement.h"

#include <sqlite3.h>

#include <array>
#include <utility>

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

// The four `targets` columns after the first three are added by migrate(),
// on new and old databases alike.
constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS targets ("
    "  hostname TEXT PRIMARY KEY,"
    "  ip_address TEXT NOT NULL DEFAULT '',"
    "  description TEXT NOT NULL DEFAULT ''"
    ");"
    "CREATE TABLE IF NOT EXISTS target_services ("
    "  id INTEGER PRIMARY KEY AUTOINCREMENT,"
    "  hostname TEXT NOT NULL,"
    "  svc_name TEXT NOT NULL DEFAULT '',"
    "  protocol TEXT NOT NULL DEFAULT 'ICMP',"
    "  port INTEGER NOT NULL DEFAULT 0,"
    "  http_expected_status INTEGER NOT NULL DEFAULT 200,"
    "  FOREIGN KEY (hostname) REFERENCES targets(hostname) ON DELETE CASCADE"
    ");"
    "CREATE TABLE IF NOT EXISTS services ("
    "  id INTEGER PRIMARY KEY AUTOINCREMENT,"
    "  svc_name TEXT NOT NULL DEFAULT '',"
    "  protocol TEXT NOT NULL DEFAULT 'ICMP',"
    "  port INTEGER NOT NULL DEFAULT 0,"
    "  http_expected_status INTEGER NOT NULL DEFAULT 200,"
    "  is_default INTEGER NOT NULL DEFAULT 0,"
    "  UNIQUE(protocol, port)"
    ");"
    "CREATE TABLE IF NOT EXISTS scan_results ("
    "  id INTEGER PRIMARY KEY AUTOINCREMENT,"
    "  hostname TEXT NOT NULL,"
    "  svc_name TEXT NOT NULL,"
    "  protocol TEXT NOT NULL DEFAULT 'ICMP',"
    "  port INTEGER NOT NULL DEFAULT 0,"
    "  status INTEGER NOT NULL DEFAULT 0,"
    "  latency_ms INTEGER NOT NULL DEFAULT -1,"
    "  scanned_at INTEGER NOT NULL,"
    "  details TEXT NOT NULL DEFAULT ''"
    ");"
    "CREATE INDEX IF NOT EXISTS idx_scan_results_lookup ON scan_results (hostname, svc_name, scanned_at);"
    "CREATE INDEX IF NOT EXISTS idx_scan_results_host_time ON scan_results (hostname, scanned_at);"
    "CREATE TABLE IF NOT EXISTS latest_scan_results ("
    "  hostname TEXT NOT NULL,"
    "  svc_name TEXT NOT NULL,"
    "  protocol TEXT NOT NULL DEFAULT 'ICMP',"
    "  port INTEGER NOT NULL DEFAULT 0,"
    "  status INTEGER NOT NULL DEFAULT 0,"
    "  latency_ms INTEGER NOT NULL DEFAULT -1,"
    "  scanned_at INTEGER NOT NULL,"
    "  details TEXT NOT NULL DEFAULT '',"
    "  PRIMARY KEY (hostname, svc_name)"
    ");"
    "CREATE TABLE IF NOT EXISTS scan_daily ("
    "  hostname TEXT NOT NULL,"
    "  svc_name TEXT NOT NULL,"
    "  day INTEGER NOT NULL,"
    "  total INTEGER NOT NULL DEFAULT 0,"
    "  available INTEGER NOT NULL DEFAULT 0,"
    "  timeouts INTEGER NOT NULL DEFAULT 0,"
    "  refused INTEGER NOT NULL DEFAULT 0,"
    "  errors INTEGER NOT NULL DEFAULT 0,"
    "  lat_min INTEGER,"
    "  lat_max INTEGER,"
    "  lat_sum INTEGER NOT NULL DEFAULT 0,"
    "  lat_count INTEGER NOT NULL DEFAULT 0,"
    "  last_available_at INTEGER NOT NULL DEFAULT 0,"
    "  last_scanned_at INTEGER NOT NULL DEFAULT 0,"
    "  PRIMARY KEY (hostname, svc_name, day)"
    ");";

// Each fails with a duplicate-column error once its column exists, which is
// the normal outcome on every start after the first.
constexpr std::array<const char*, 7> kColumnAdditions = {
    "ALTER TABLE targets ADD COLUMN enabled     INTEGER NOT NULL DEFAULT 1;",
    "ALTER TABLE targets ADD COLUMN scan_period INTEGER NOT NULL DEFAULT 0;",
    "ALTER TABLE targets ADD COLUMN alarm_mode  INTEGER NOT NULL DEFAULT -1;",
    "ALTER TABLE targets ADD COLUMN group_name  TEXT    NOT NULL DEFAULT '';",
    "ALTER TABLE services ADD COLUMN http_expected_status INTEGER NOT NULL DEFAULT 200;",
    "ALTER TABLE target_services ADD COLUMN http_expected_status INTEGER NOT NULL DEFAULT 200;",
    "ALTER TABLE scan_results ADD COLUMN details TEXT NOT NULL DEFAULT '';",
};

constexpr const char* kBackfillLatest =
    "INSERT INTO latest_scan_results   (hostname, svc_name, protocol, port, status, latency_ms, scanned_at, "
    "details) SELECT s.hostname, s.svc_name, s.protocol, s.port, s.status, s.latency_ms, s.scanned_at, "
    "s.details FROM scan_results s JOIN (SELECT hostname, svc_name, MAX(scanned_at) AS mx FROM scan_results "
    "      GROUP BY hostname, svc_name) m   ON m.hostname = s.hostname AND m.svc_name = s.svc_name AND m.mx "
    "= "
    "s.scanned_at GROUP BY s.hostname, s.svc_name;";

constexpr const char* kBackfillDaily =
    "INSERT INTO scan_daily   (hostname, svc_name, day, total, available, timeouts, refused, errors,    "
    "lat_min, lat_max, lat_sum, lat_count, last_available_at, last_scanned_at) SELECT hostname, svc_name, "
    "scanned_at / 86400,   COUNT(*),   SUM(CASE WHEN status = 0 THEN 1 ELSE 0 END),   SUM(CASE WHEN status = "
    "1 THEN 1 ELSE 0 END),   SUM(CASE WHEN status = 2 THEN 1 ELSE 0 END),   SUM(CASE WHEN status = 3 THEN 1 "
    "ELSE 0 END),   MIN(CASE WHEN status = 0 AND latency_ms >= 0 THEN latency_ms END),   MAX(CASE WHEN "
    "status = 0 AND latency_ms >= 0 THEN latency_ms END),   COALESCE(SUM(CASE WHEN status = 0 AND latency_ms "
    ">= 0 THEN latency_ms END), 0),   SUM(CASE WHEN status = 0 AND latency_ms >= 0 THEN 1 ELSE 0 END),   "
    "COALESCE(MAX(CASE WHEN status = 0 THEN scanned_at END), 0),   MAX(scanned_at) FROM scan_results GROUP "
    "BY "
    "hostname, svc_name, scanned_at / 86400;";

// --- Catalogue statements ---

constexpr const char* kLoadTargets =
    "SELECT hostname, ip_address, description, enabled, scan_period, alarm_mode, group_name FROM targets "
    "ORDER BY group_name, hostname;";
constexpr const char* kLoadTargetServices = "SELECT svc_name, protocol, port, http_expected_status FROM "
                                            "target_services WHERE hostname = ? ORDER BY id;";
constexpr const char* kSaveTarget =
    "INSERT OR REPLACE INTO targets (hostname, ip_address, description, enabled, scan_period, alarm_mode, "
    "group_name) VALUES (?, ?, ?, ?, ?, ?, ?);";
constexpr const char* kDeleteTargetServices = "DELETE FROM target_services WHERE hostname = ?;";
constexpr const char* kInsertTargetService =
    "INSERT INTO target_services (hostname, svc_name, protocol, port, http_expected_status) VALUES (?, ?, ?, "
    "?, ?);";
constexpr const char* kDeleteTarget = "DELETE FROM targets WHERE hostname = ?;";
constexpr const char* kLoadServices = "SELECT svc_name, protocol, port, http_expected_status, is_default "
                                      "FROM services ORDER BY is_default DESC, "
                                      "protocol, port;";
constexpr const char* kAddService = "INSERT OR IGNORE INTO services (svc_name, protocol, port, "
                                    "http_expected_status, is_default) VALUES (?, ?, "
                                    "?, ?, ?);";
constexpr const char* kRemoveService = "DELETE FROM services WHERE protocol = ? AND port = ?;";

// --- Result statements ---

constexpr const char* kInsertHistory =
    "INSERT INTO scan_results (hostname, svc_name, protocol, port, status, latency_ms, scanned_at, details) "
    "VALUES (?, ?, ?, ?, ?, ?, ?, ?);";
// The WHERE clause moves the row only forward in time, so saves arriving out
// of order leave the newest result in place.
constexpr const char* kUpsertLatest =
    "INSERT INTO latest_scan_results   (hostname, svc_name, protocol, port, status, latency_ms, scanned_at, "
    "details) VALUES (?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT(hostname, svc_name) DO UPDATE SET   protocol = "
    "excluded.protocol, port = excluded.port, status = excluded.status,   latency_ms = excluded.latency_ms, "
    "scanned_at = excluded.scanned_at, details = excluded.details WHERE excluded.scanned_at >= "
    "latest_scan_results.scanned_at;";
constexpr const char* kUpsertDaily =
    "INSERT INTO scan_daily   (hostname, svc_name, day, total, available, timeouts, refused, errors,    "
    "lat_min, lat_max, lat_sum, lat_count, last_available_at, last_scanned_at) VALUES (?, ?, ?, 1, ?, ?, ?, "
    "?, "
    "?, ?, ?, ?, ?, ?) ON CONFLICT(hostname, svc_name, day) DO UPDATE SET   total = total + 1,   available = "
    "available + excluded.available,   timeouts = timeouts + excluded.timeouts,   refused = refused + "
    "excluded.refused,   errors = errors + excluded.errors,   lat_min = CASE WHEN excluded.lat_min IS NULL "
    "THEN lat_min                  WHEN lat_min IS NULL THEN excluded.lat_min                  ELSE "
    "MIN(lat_min, excluded.lat_min) END,   lat_max = CASE WHEN excluded.lat_max IS NULL THEN lat_max         "
    " "
    "        WHEN lat_max IS NULL THEN excluded.lat_max                  ELSE MAX(lat_max, excluded.lat_max) "
    "END,   lat_sum = lat_sum + excluded.lat_sum,   lat_count = lat_count + excluded.lat_count,   "
    "last_available_at = MAX(last_available_at, excluded.last_available_at),   last_scanned_at = "
    "MAX(last_scanned_at, excluded.last_scanned_at);";
constexpr const char* kLoadLatest = "SELECT hostname, svc_name, protocol, port, status, latency_ms, "
                                    "scanned_at, details FROM latest_scan_results "
                                    "ORDER BY hostname, svc_name;";
constexpr const char* kLoadRecent = "SELECT hostname, svc_name, protocol, port, status, latency_ms, "
                                    "scanned_at FROM scan_results WHERE hostname "
                                    "= ? AND svc_name = ? ORDER BY scanned_at DESC LIMIT ?;";
constexpr const char* kStatsAllTime =
    "SELECT   SUM(total), SUM(available), SUM(timeouts), SUM(refused), SUM(errors),   MIN(lat_min),   CASE "
    "WHEN SUM(lat_count) > 0 THEN SUM(lat_sum) / SUM(lat_count) END,   MAX(lat_max),   "
    "NULLIF(MAX(last_available_at), 0),   NULLIF(MAX(last_scanned_at), 0) FROM scan_daily WHERE hostname = ? "
    "AND svc_name = ?;";
constexpr const char* kStatsWindow =
    "SELECT   COUNT(*),   SUM(CASE WHEN status = 0 THEN 1 ELSE 0 END),   SUM(CASE WHEN status = 1 THEN 1 "
    "ELSE "
    "0 END),   SUM(CASE WHEN status = 2 THEN 1 ELSE 0 END),   SUM(CASE WHEN status = 3 THEN 1 ELSE 0 END),   "
    "MIN(CASE WHEN status = 0 AND latency_ms >= 0 THEN latency_ms ELSE NULL END),   CAST(AVG(CASE WHEN "
    "status "
    "= 0 AND latency_ms >= 0 THEN latency_ms ELSE NULL END) AS INTEGER),   MAX(CASE WHEN status = 0 AND "
    "latency_ms >= 0 THEN latency_ms ELSE NULL END),   MAX(CASE WHEN status = 0 THEN scanned_at ELSE NULL "
    "END),   MAX(scanned_at) FROM scan_results WHERE hostname = ? AND svc_name = ? AND scanned_at >= ?;";
constexpr const char* kCurrentStatus =
    "SELECT status FROM latest_scan_results WHERE hostname = ? AND svc_name = ?;";
constexpr const char* kUptimeAllTime =
    "SELECT SUM(total), SUM(available) FROM scan_daily WHERE hostname = ?;";
// A window [since, now] is read as the raw rows of since's partial UTC day
// (?2 <= scanned_at < ?3, the end of that day) plus the daily roll-ups of the
// days after it (day > ?4), so the raw history is read for at most one day.
constexpr const char* kUptimeWindow = R"sql(
SELECT SUM(total), SUM(available) FROM (
    SELECT COUNT(*) AS total, SUM(CASE WHEN status = 0 THEN 1 ELSE 0 END) AS available
      FROM scan_results
     WHERE hostname = ?1 AND scanned_at >= ?2 AND scanned_at < ?3
    UNION ALL
    SELECT SUM(total), SUM(available)
      FROM scan_daily
     WHERE hostname = ?1 AND day > ?4
);)sql";
constexpr const char* kAllUptimeAllTime = R"sql(
SELECT hostname, SUM(total), SUM(available) FROM scan_daily GROUP BY hostname;)sql";
// Every host with raw rows has a latest row, so the partial day is read host
// by host through the covering index instead of scanning the history; the
// roll-ups stay ungrouped inside so that the day index serves them.
constexpr const char* kAllUptimeWindow = R"sql(
SELECT hostname, SUM(total), SUM(available) FROM (
    SELECT s.hostname AS hostname, COUNT(*) AS total,
           SUM(CASE WHEN s.status = 0 THEN 1 ELSE 0 END) AS available
      FROM (SELECT DISTINCT hostname FROM latest_scan_results) AS h
      JOIN scan_results AS s
        ON s.hostname = h.hostname AND s.scanned_at >= ?1 AND s.scanned_at < ?2
     GROUP BY s.hostname
    UNION ALL
    SELECT hostname, total, available
      FROM scan_daily
     WHERE day > ?3
) GROUP BY hostname;)sql";

// The indexes of the windowed queries, added by migrate() to new and old
// databases alike. The first covers the per-host windows (status included,
// so no table row is read); the second serves the roll-ups of recent days
// for every host at once.
struct WindowIndex {
    const char* name;
    const char* sql;
};
constexpr std::array<WindowIndex, 2> kWindowIndexes = {{
    {"idx_scan_results_host_status", R"sql(
CREATE INDEX IF NOT EXISTS idx_scan_results_host_status ON scan_results (hostname, scanned_at, status);)sql"},
    {"idx_scan_daily_day", R"sql(
CREATE INDEX IF NOT EXISTS idx_scan_daily_day ON scan_daily (day, hostname, total, available);)sql"},
}};
constexpr const char* kIndexExists = "SELECT 1 FROM sqlite_master WHERE type = 'index' AND name = ?;";

constexpr std::int64_t kSecondsPerDay = 86400;

// The bounds of a window starting at since > 0: the end of since's UTC day
// and that day's number; rows of later days come from the roll-ups.
struct WindowSplit {
    std::int64_t firstDayEnd;
    std::int64_t firstDay;
};
WindowSplit splitWindow(std::int64_t since) {
    const std::int64_t day = since / kSecondsPerDay;
    return {(day + 1) * kSecondsPerDay, day};
}

// The fixed names tableIsEmpty() accepts, each with its finished query, so no
// outside text ever becomes part of SQL.
struct EmptinessQuery {
    std::string_view table;
    const char* sql;
};
constexpr std::array<EmptinessQuery, 3> kEmptinessQueries = {{
    {"latest_scan_results", "SELECT 1 FROM latest_scan_results LIMIT 1;"},
    {"scan_results", "SELECT 1 FROM scan_results LIMIT 1;"},
    {"scan_daily", "SELECT 1 FROM scan_daily LIMIT 1;"},
}};

std::vector<Service> builtInServices() {
    std::vector<Service> services = {
        {"ICMP Ping", Protocol::ICMP, 0, true},
        {"FTP", Protocol::TCP, 21, true},
        {"SSH", Protocol::TCP, 22, true},
        {"SMTP", Protocol::TCP, 25, true},
        {"HTTP", Protocol::TCP, 80, true},
        {"POP3", Protocol::TCP, 110, true},
        {"HTTPS", Protocol::TCP, 443, true},
        {"HTTP Probe", Protocol::HTTP, 80, false},
        {"HTTPS Probe", Protocol::HTTPS, 443, false},
    };
    // Every UDP service whose request the probe knows how to build is a built-in.
    for (const auto& [port, name] : wellKnownUdpServices()) {
        services.emplace_back(name, Protocol::UDP, port, true);
    }
    return services;
}

// ICMP has no port, whatever a row says.
std::uint16_t portFor(Protocol protocol, std::int32_t storedPort) {
    return protocol == Protocol::ICMP ? 0 : static_cast<std::uint16_t>(storedPort);
}

// Binds the eight columns shared by the history and the latest table.
void bindResult(Statement& stmt, const ScanResult& r) {
    stmt.bindText(1, r.hostname);
    stmt.bindText(2, r.serviceName);
    stmt.bindText(3, protocolToString(r.protocol));
    stmt.bindInt(4, static_cast<std::int32_t>(r.port));
    stmt.bindInt(5, static_cast<std::int32_t>(r.status));
    stmt.bindInt64(6, r.latencyMs);
    stmt.bindInt64(7, r.scannedAt);
    stmt.bindText(8, r.details);
}

void bindRollup(Statement& stmt, const ScanResult& r) {
    const bool available = r.status == ProbeStatus::Available;
    const bool counted = available && r.latencyMs >= 0;
    stmt.bindText(1, r.hostname);
    stmt.bindText(2, r.serviceName);
    stmt.bindInt64(3, r.scannedAt / 86400);
    stmt.bindInt(4, available ? 1 : 0);
    stmt.bindInt(5, r.status == ProbeStatus::Timeout ? 1 : 0);
    stmt.bindInt(6, r.status == ProbeStatus::Refused ? 1 : 0);
    stmt.bindInt(7, r.status == ProbeStatus::Error ? 1 : 0);
    if (counted) {
        stmt.bindInt64(8, r.latencyMs);
        stmt.bindInt64(9, r.latencyMs);
    } else {
        stmt.bindNull(8);
        stmt.bindNull(9);
    }
    stmt.bindInt64(10, counted ? r.latencyMs : 0);
    stmt.bindInt(11, counted ? 1 : 0);
    stmt.bindInt64(12, available ? r.scannedAt : 0);
    stmt.bindInt64(13, r.scannedAt);
}

// Reads the first seven result columns; the caller adds the details.
ScanResult readResult(const Statement& stmt) {
    ScanResult r;
    r.hostname = stmt.columnText(0);
    r.serviceName = stmt.columnText(1);
    r.protocol = protocolFromString(stmt.columnText(2));
    r.port = static_cast<std::uint16_t>(stmt.columnInt(3));
    r.status = static_cast<ProbeStatus>(stmt.columnInt(4));
    r.latencyMs = stmt.columnInt64(5);
    r.scannedAt = stmt.columnInt64(6);
    return r;
}

// Available probes as a share of all, in percent; -1 when there is none.
double uptimePercent(std::int64_t total, std::int64_t available) {
    if (total <= 0) {
        return -1.0;
    }
    return static_cast<double>(available) * 100.0 / static_cast<double>(total);
}

// Resets a cached statement when the operation that used it ends, so it
// holds no read lock and no bindings between operations.
class ResetOnExit {
public:
    explicit ResetOnExit(Statement* stmt) : stmt_(stmt) {}
    ~ResetOnExit() {
        if (stmt_ != nullptr) {
            stmt_->reset();
        }
    }
    ResetOnExit(const ResetOnExit&) = delete;
    ResetOnExit& operator=(const ResetOnExit&) = delete;

private:
    Statement* stmt_;
};

} // namespace

DatabaseManager::DatabaseManager() = default;

DatabaseManager::~DatabaseManager() {
    close();
}

// ---------------------------------------------------------------------------
// Connection and schema

bool DatabaseManager::open(const std::string& path) {
    Lock lock(mutex_);
    if (db_ != nullptr) {
        close();
    }
    sqlite3* handle = nullptr;
    if (sqlite3_open(path.c_str(), &handle) != SQLITE_OK) {
        logMessage(LogLevel::ERROR, "Failed to open database '%s': %s", path.c_str(),
                   handle != nullptr ? sqlite3_errmsg(handle) : "out of memory");
        sqlite3_close(handle);
        return false;
    }
    db_ = handle;
    exec("PRAGMA journal_mode=WAL;");
    exec("PRAGMA foreign_keys=ON;");
    // With write-ahead logging, NORMAL syncs at checkpoints instead of at every
    // commit: a power cut may lose the newest results but never corrupts the
    // file, and a save costs a write instead of a flush to disk, so recording
    // keeps up with the probe workers. Rollback journals keep the full sync.
    {
        Statement mode(db_, "PRAGMA journal_mode;");
        if (mode.ok() && mode.stepRow() && mode.columnText(0) == "wal") {
            exec("PRAGMA synchronous=NORMAL;");
        }
    }
    logMessage(LogLevel::INFO, "Database opened: %s", path.c_str());
    return true;
}

void DatabaseManager::close() {
    Lock lock(mutex_);
    if (db_ == nullptr) {
        return;
    }
    closeConnection();
    logMessage(LogLevel::INFO, "Database closed");
}

void DatabaseManager::closeConnection() {
    // Every statement must be finalized before the connection can close.
    statements_.clear();
    sqlite3_close(db_);
    db_ = nullptr;
}

bool DatabaseManager::isOpen() const {
    Lock lock(mutex_);
    return db_ != nullptr;
}

bool DatabaseManager::exec(const std::string& sql) {
    Lock lock(mutex_);
    if (db_ == nullptr) {
        return false;
    }
    char* error = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        if (error != nullptr) {
            logMessage(LogLevel::ERROR, "SQL exec error: %s", error);
            sqlite3_free(error);
        }
        return false;
    }
    return true;
}

std::string DatabaseManager::lastError() const {
    Lock lock(mutex_);
    if (db_ == nullptr) {
        return {};
    }
    return sqlite3_errmsg(db_);
}

bool DatabaseManager::initializeSchema() {
    Lock lock(mutex_);
    if (db_ == nullptr) {
        return false;
    }
    if (!exec(kSchema)) {
        logMessage(LogLevel::ERROR, "Failed to create database tables: %s", lastError().c_str());
        return false;
    }
    logMessage(LogLevel::INFO, "Database schema initialized");
    return true;
}

bool DatabaseManager::migrate() {
    Lock lock(mutex_);
    if (db_ == nullptr) {
        return false;
    }
    if (!initializeSchema()) {
        return false;
    }
    for (const char* addition : kColumnAdditions) {
        // Not through exec(): the expected duplicate-column failure is not logged.
        sqlite3_exec(db_, addition, nullptr, nullptr, nullptr);
    }
    backfillAggregates();
    createWindowIndexes();
    return true;
}

void DatabaseManager::createWindowIndexes() {
    for (const auto& index : kWindowIndexes) {
        {
            Statement exists(db_, kIndexExists);
            if (!exists.ok()) {
                continue;
            }
            exists.bindText(1, index.name);
            if (exists.stepRow()) {
                continue;
            }
        }
        logMessage(LogLevel::INFO, "Creating index %s...", index.name);
        if (!exec(index.sql)) {
            logMessage(LogLevel::ERROR, "Index %s creation failed: %s", index.name, lastError().c_str());
        }
    }
}

bool DatabaseManager::tableIsEmpty(std::string_view table) {
    Lock lock(mutex_);
    if (db_ == nullptr) {
        return false;
    }
    for (const auto& query : kEmptinessQueries) {
        if (query.table == table) {
            Statement stmt(db_, query.sql);
            return stmt.ok() && !stmt.stepRow();
        }
    }
    return false;
}

bool DatabaseManager::backfillAggregates() {
    Lock lock(mutex_);
    if (db_ == nullptr) {
        return true;
    }
    if (tableIsEmpty("latest_scan_results") && !tableIsEmpty("scan_results")) {
        logMessage(LogLevel::INFO, "Backfilling latest_scan_results from scan history...");
        if (!exec(kBackfillLatest)) {
            logMessage(LogLevel::ERROR, "latest_scan_results backfill failed: %s", lastError().c_str());
        }
    }
    if (tableIsEmpty("scan_daily") && !tableIsEmpty("scan_results")) {
        logMessage(LogLevel::INFO, "Backfilling scan_daily from scan history...");
        if (!exec(kBackfillDaily)) {
            logMessage(LogLevel::ERROR, "scan_daily backfill failed: %s", lastError().c_str());
        }
    }
    return true;
}

Statement* DatabaseManager::cachedStatement(const char* sql, const char* failureLabel) {
    auto found = statements_.find(sql);
    if (found != statements_.end()) {
        return found->second.get();
    }
    auto stmt = std::make_unique<Statement>(db_, sql);
    if (!stmt->ok()) {
        if (failureLabel != nullptr) {
            logMessage(LogLevel::ERROR, "%s prepare statement failed: %s", failureLabel, sqlite3_errmsg(db_));
        }
        return nullptr;
    }
    return statements_.emplace(sql, std::move(stmt)).first->second.get();
}

// ---------------------------------------------------------------------------
// Catalogue

std::vector<Target> DatabaseManager::loadTargets() {
    Lock lock(mutex_);
    std::vector<Target> targets;
    if (db_ == nullptr) {
        return targets;
    }
    {
        Statement stmt(db_, kLoadTargets);
        if (!stmt.ok()) {
            logMessage(LogLevel::ERROR, "Load targets prepare statement failed: %s", sqlite3_errmsg(db_));
            return targets;
        }
        while (stmt.stepRow()) {
            Target t;
            t.hostname = stmt.columnText(0);
            t.ipAddress = stmt.columnText(1);
            t.description = stmt.columnText(2);
            t.enabled = stmt.columnInt(3) != 0;
            t.scanPeriod = stmt.columnInt(4);
            t.alarmModeOverride = stmt.columnInt(5);
            t.group = stmt.columnText(6);
            targets.push_back(std::move(t));
        }
    }
    for (auto& target : targets) {
        Statement stmt(db_, kLoadTargetServices);
        if (!stmt.ok()) {
            logMessage(LogLevel::ERROR, "Load target services prepare statement failed: %s",
                       sqlite3_errmsg(db_));
            continue;
        }
        stmt.bindText(1, target.hostname);
        while (stmt.stepRow()) {
            Service s;
            s.name = stmt.columnText(0);
            s.protocol = protocolFromString(stmt.columnText(1));
            s.port = portFor(s.protocol, stmt.columnInt(2));
            s.httpExpectedStatus = stmt.columnInt(3);
            bool duplicate = false;
            for (const auto& held : target.services) {
                duplicate = duplicate || (held.protocol == s.protocol && held.port == s.port);
            }
            if (!duplicate) {
                target.services.push_back(std::move(s));
            }
        }
    }
    return targets;
}

bool DatabaseManager::saveTarget(const Target& target) {
    Lock lock(mutex_);
    if (db_ == nullptr) {
        return false;
    }
    {
        Statement stmt(db_, kSaveTarget);
        if (!stmt.ok()) {
            logMessage(LogLevel::ERROR, "Save target prepare statement failed: %s", sqlite3_errmsg(db_));
            return false;
        }
        stmt.bindText(1, target.hostname);
        stmt.bindText(2, target.ipAddress);
        stmt.bindText(3, target.description);
        stmt.bindInt(4, target.enabled ? 1 : 0);
        stmt.bindInt(5, target.scanPeriod);
        stmt.bindInt(6, target.alarmModeOverride);
        stmt.bindText(7, target.group);
        if (!stmt.stepDone()) {
            logMessage(LogLevel::ERROR, "Save target step execution failed: %s", sqlite3_errmsg(db_));
            return false;
        }
    }
    {
        Statement stmt(db_, kDeleteTargetServices);
        if (stmt.ok()) {
            stmt.bindText(1, target.hostname);
            stmt.stepDone();
        }
    }
    for (const auto& service : target.services) {
        Statement stmt(db_, kInsertTargetService);
        if (!stmt.ok()) {
            return false;
        }
        stmt.bindText(1, target.hostname);
        stmt.bindText(2, service.name);
        stmt.bindText(3, protocolToString(service.protocol));
        stmt.bindInt(4, static_cast<std::int32_t>(service.port));
        stmt.bindInt(5, service.httpExpectedStatus);
        if (!stmt.stepDone()) {
            logMessage(LogLevel::ERROR, "Save target services insert failed: %s", sqlite3_errmsg(db_));
            return false;
        }
    }
    return true;
}

bool DatabaseManager::updateTarget(const std::string& previousHostname, const Target& target) {
    Lock lock(mutex_);
    if (db_ == nullptr) {
        return false;
    }
    if (previousHostname != target.hostname) {
        Statement stmt(db_, kDeleteTarget);
        if (stmt.ok()) {
            stmt.bindText(1, previousHostname);
            stmt.stepDone();
        } else {
            logMessage(LogLevel::ERROR, "Remove target prepare statement failed: %s", sqlite3_errmsg(db_));
        }
    }
    return saveTarget(target);
}

bool DatabaseManager::removeTarget(const std::string& hostname) {
    Lock lock(mutex_);
    if (db_ == nullptr) {
        return false;
    }
    Statement stmt(db_, kDeleteTarget);
    if (!stmt.ok()) {
        logMessage(LogLevel::ERROR, "Remove target prepare statement failed: %s", sqlite3_errmsg(db_));
        return false;
    }
    stmt.bindText(1, hostname);
    return stmt.stepDone();
}

bool DatabaseManager::clearTargets() {
    Lock lock(mutex_);
    if (db_ == nullptr) {
        return false;
    }
    return exec("DELETE FROM target_services") && exec("DELETE FROM targets");
}

std::vector<Service> DatabaseManager::loadServices() {
    Lock lock(mutex_);
    std::vector<Service> services;
    if (db_ == nullptr) {
        return services;
    }
    Statement stmt(db_, kLoadServices);
    if (!stmt.ok()) {
        return services;
    }
    while (stmt.stepRow()) {
        Service s;
        s.name = stmt.columnText(0);
        s.protocol = protocolFromString(stmt.columnText(1));
        s.port = portFor(s.protocol, stmt.columnInt(2));
        s.httpExpectedStatus = stmt.columnInt(3);
        s.isDefault = stmt.columnInt(4) != 0;
        services.push_back(std::move(s));
    }
    return services;
}

bool DatabaseManager::addService(const Service& service) {
    Lock lock(mutex_);
    if (db_ == nullptr) {
        return false;
    }
    Statement stmt(db_, kAddService);
    if (!stmt.ok()) {
        return false;
    }
    stmt.bindText(1, service.name);
    stmt.bindText(2, protocolToString(service.protocol));
    stmt.bindInt(3, static_cast<std::int32_t>(service.port));
    stmt.bindInt(4, service.httpExpectedStatus);
    stmt.bindInt(5, service.isDefault ? 1 : 0);
    return stmt.stepDone();
}

bool DatabaseManager::removeService(const Service& service) {
    Lock lock(mutex_);
    if (db_ == nullptr) {
        return false;
    }
    Statement stmt(db_, kRemoveService);
    if (!stmt.ok()) {
        return false;
    }
    stmt.bindText(1, protocolToString(service.protocol));
    stmt.bindInt(2, static_cast<std::int32_t>(service.port));
    return stmt.stepDone();
}

bool DatabaseManager::clearServices() {
    Lock lock(mutex_);
    if (db_ == nullptr) {
        return false;
    }
    return exec("DELETE FROM services");
}

bool DatabaseManager::seedDefaultServices() {
    Lock lock(mutex_);
    if (db_ == nullptr) {
        return false;
    }
    for (const auto& service : builtInServices()) {
        addService(service);
    }
    logMessage(LogLevel::INFO, "Default services seeded");
    return true;
}

// ---------------------------------------------------------------------------
// Results and statistics

bool DatabaseManager::saveScanResult(const ScanResult& result) {
    Lock lock(mutex_);
    if (db_ == nullptr) {
        return false;
    }
    if (sqlite3_exec(db_, "BEGIN IMMEDIATE;", nullptr, nullptr, nullptr) != SQLITE_OK) {
        logMessage(LogLevel::ERROR, "Save scan result could not begin transaction: %s", sqlite3_errmsg(db_));
        return false;
    }
    const struct {
        const char* sql;
        void (*bind)(Statement&, const ScanResult&);
        const char* prepareLabel;
        const char* stepLabel;
    } steps[] = {
        {kInsertHistory, bindResult, "history insert prepare", "history insert"},
        {kUpsertLatest, bindResult, "latest upsert prepare", "latest upsert"},
        {kUpsertDaily, bindRollup, "rollup upsert prepare", "rollup upsert"},
    };
    const char* failedStep = nullptr;
    for (const auto& step : steps) {
        Statement* stmt = cachedStatement(step.sql);
        if (stmt == nullptr) {
            failedStep = step.prepareLabel;
            break;
        }
        bool done = false;
        {
            ResetOnExit resetOnExit(stmt);
            step.bind(*stmt, result);
            done = stmt->stepDone();
        }
        if (!done) {
            failedStep = step.stepLabel;
            break;
        }
    }
    if (failedStep == nullptr && sqlite3_exec(db_, "COMMIT;", nullptr, nullptr, nullptr) != SQLITE_OK) {
        failedStep = "commit";
    }
    if (failedStep == nullptr) {
        return true;
    }
    logMessage(LogLevel::ERROR, "Save scan result (%s) failed: %s", failedStep, sqlite3_errmsg(db_));
    sqlite3_exec(db_, "ROLLBACK;", nullptr, nullptr, nullptr);
    // Prepare afresh next time, so a statement the schema no longer allows
    // is reported as a prepare failure.
    for (const auto& step : steps) {
        statements_.erase(step.sql);
    }
    return false;
}

std::vector<ScanResult> DatabaseManager::loadLatestScanResults() {
    Lock lock(mutex_);
    std::vector<ScanResult> results;
    if (db_ == nullptr) {
        return results;
    }
    Statement* stmt = cachedStatement(kLoadLatest, "Load latest scan results");
    if (stmt == nullptr) {
        return results;
    }
    ResetOnExit resetOnExit(stmt);
    while (stmt->stepRow()) {
        ScanResult r = readResult(*stmt);
        r.details = stmt->columnText(7);
        results.push_back(std::move(r));
    }
    return results;
}

std::vector<ScanResult> DatabaseManager::loadRecentScanResults(const std::string& hostname,
                                                               const std::string& serviceName,
                                                               std::int32_t limit) {
    Lock lock(mutex_);
    std::vector<ScanResult> results;
    if (db_ == nullptr) {
        return results;
    }
    Statement* stmt = cachedStatement(kLoadRecent, "Load recent scan results");
    if (stmt == nullptr) {
        return results;
    }
    ResetOnExit resetOnExit(stmt);
    stmt->bindText(1, hostname);
    stmt->bindText(2, serviceName);
    stmt->bindInt(3, limit);
    while (stmt->stepRow()) {
        results.push_back(readResult(*stmt));
    }
    return results;
}

ServiceStats DatabaseManager::loadServiceStats(const std::string& hostname, const std::string& serviceName,
                                               std::int64_t since) {
    Lock lock(mutex_);
    ServiceStats stats;
    stats.serviceName = serviceName;
    if (db_ == nullptr) {
        return stats;
    }
    {
        Statement* stmt = cachedStatement(since <= 0 ? kStatsAllTime : kStatsWindow, "Load service stats");
        if (stmt == nullptr) {
            return stats;
        }
        ResetOnExit resetOnExit(stmt);
        stmt->bindText(1, hostname);
        stmt->bindText(2, serviceName);
        if (since > 0) {
            stmt->bindInt64(3, since);
        }
        if (stmt->stepRow()) {
            const auto latencyOr = [&](int column) {
                return stmt->isNull(column) ? -1 : stmt->columnInt64(column);
            };
            stats.total = stmt->columnInt(0);
            stats.available = stmt->columnInt(1);
            stats.timeouts = stmt->columnInt(2);
            stats.refused = stmt->columnInt(3);
            stats.errors = stmt->columnInt(4);
            stats.minLatencyMs = latencyOr(5);
            stats.avgLatencyMs = latencyOr(6);
            stats.maxLatencyMs = latencyOr(7);
            stats.lastAvailableAt = stmt->columnInt64(8);
            stats.lastScannedAt = stmt->columnInt64(9);
            stats.hasData = stats.total > 0;
        }
    }
    if (stats.hasData) {
        Statement* stmt = cachedStatement(kCurrentStatus);
        if (stmt != nullptr) {
            ResetOnExit resetOnExit(stmt);
            stmt->bindText(1, hostname);
            stmt->bindText(2, serviceName);
            if (stmt->stepRow()) {
                stats.currentStatus = static_cast<ProbeStatus>(stmt->columnInt(0));
            }
        }
    }
    return stats;
}

double DatabaseManager::loadHostUptime(const std::string& hostname, std::int64_t since) {
    Lock lock(mutex_);
    if (db_ == nullptr) {
        return -1.0;
    }
    Statement* stmt = cachedStatement(since <= 0 ? kUptimeAllTime : kUptimeWindow, "Load host uptime");
    if (stmt == nullptr) {
        return -1.0;
    }
    ResetOnExit resetOnExit(stmt);
    stmt->bindText(1, hostname);
    if (since > 0) {
        const WindowSplit split = splitWindow(since);
        stmt->bindInt64(2, since);
        stmt->bindInt64(3, split.firstDayEnd);
        stmt->bindInt64(4, split.firstDay);
    }
    if (!stmt->stepRow()) {
        return -1.0;
    }
    return uptimePercent(stmt->columnInt64(0), stmt->columnInt64(1));
}

std::map<std::string, double> DatabaseManager::loadAllHostUptime(std::int64_t since) {
    Lock lock(mutex_);
    std::map<std::string, double> uptime;
    if (db_ == nullptr) {
        return uptime;
    }
    Statement* stmt = cachedStatement(since <= 0 ? kAllUptimeAllTime : kAllUptimeWindow, "Load host uptime");
    if (stmt == nullptr) {
        return uptime;
    }
    ResetOnExit resetOnExit(stmt);
    if (since > 0) {
        const WindowSplit split = splitWindow(since);
        stmt->bindInt64(1, since);
        stmt->bindInt64(2, split.firstDayEnd);
        stmt->bindInt64(3, split.firstDay);
    }
    while (stmt->stepRow()) {
        const double percent = uptimePercent(stmt->columnInt64(1), stmt->columnInt64(2));
        if (percent >= 0.0) {
            uptime.emplace(stmt->columnText(0), percent);
        }
    }
    return uptime;
}
