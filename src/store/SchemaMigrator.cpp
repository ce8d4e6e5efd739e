#include "store/SchemaMigrator.h"

#include "app/Logger.h"
#include "store/HistoryPruner.h"
#include "store/Statement.h"
#include "store/StoreConnection.h"
#include "store/Transaction.h"

#include <sqlite3.h>

#include <array>

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

// The tables of a new file. The four `targets` columns after the first three
// are added by migrate(), on new and old databases alike, and so are the
// indexes.
constexpr std::array<const char*, 6> kTables = {
    R"sql(
CREATE TABLE IF NOT EXISTS targets (
    hostname TEXT PRIMARY KEY,
    ip_address TEXT NOT NULL DEFAULT '',
    description TEXT NOT NULL DEFAULT ''
);)sql",
    R"sql(
CREATE TABLE IF NOT EXISTS target_services (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    hostname TEXT NOT NULL,
    svc_name TEXT NOT NULL DEFAULT '',
    protocol TEXT NOT NULL DEFAULT 'ICMP',
    port INTEGER NOT NULL DEFAULT 0,
    http_expected_status INTEGER NOT NULL DEFAULT 200,
    FOREIGN KEY (hostname) REFERENCES targets(hostname) ON DELETE CASCADE
);)sql",
    R"sql(
CREATE TABLE IF NOT EXISTS services (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    svc_name TEXT NOT NULL DEFAULT '',
    protocol TEXT NOT NULL DEFAULT 'ICMP',
    port INTEGER NOT NULL DEFAULT 0,
    http_expected_status INTEGER NOT NULL DEFAULT 200,
    is_default INTEGER NOT NULL DEFAULT 0,
    UNIQUE(protocol, port)
);)sql",
    R"sql(
CREATE TABLE IF NOT EXISTS scan_results (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    hostname TEXT NOT NULL,
    svc_name TEXT NOT NULL,
    protocol TEXT NOT NULL DEFAULT 'ICMP',
    port INTEGER NOT NULL DEFAULT 0,
    status INTEGER NOT NULL DEFAULT 0,
    latency_ms INTEGER NOT NULL DEFAULT -1,
    scanned_at INTEGER NOT NULL,
    details TEXT NOT NULL DEFAULT ''
);)sql",
    R"sql(
CREATE TABLE IF NOT EXISTS latest_scan_results (
    hostname TEXT NOT NULL,
    svc_name TEXT NOT NULL,
    protocol TEXT NOT NULL DEFAULT 'ICMP',
    port INTEGER NOT NULL DEFAULT 0,
    status INTEGER NOT NULL DEFAULT 0,
    latency_ms INTEGER NOT NULL DEFAULT -1,
    scanned_at INTEGER NOT NULL,
    details TEXT NOT NULL DEFAULT '',
    PRIMARY KEY (hostname, svc_name)
);)sql",
    R"sql(
CREATE TABLE IF NOT EXISTS scan_daily (
    hostname TEXT NOT NULL,
    svc_name TEXT NOT NULL,
    day INTEGER NOT NULL,
    total INTEGER NOT NULL DEFAULT 0,
    available INTEGER NOT NULL DEFAULT 0,
    timeouts INTEGER NOT NULL DEFAULT 0,
    refused INTEGER NOT NULL DEFAULT 0,
    errors INTEGER NOT NULL DEFAULT 0,
    lat_min INTEGER,
    lat_max INTEGER,
    lat_sum INTEGER NOT NULL DEFAULT 0,
    lat_count INTEGER NOT NULL DEFAULT 0,
    last_available_at INTEGER NOT NULL DEFAULT 0,
    last_scanned_at INTEGER NOT NULL DEFAULT 0,
    PRIMARY KEY (hostname, svc_name, day)
);)sql",
};

// Each fails with a duplicate-column error once its column exists, which is
// the normal outcome on every start after the first.
constexpr std::array<const char*, 40> kColumnAdditions = {
    R"sql(ALTER TABLE targets ADD COLUMN enabled     INTEGER NOT NULL DEFAULT 1;)sql",
    R"sql(ALTER TABLE targets ADD COLUMN scan_period INTEGER NOT NULL DEFAULT 0;)sql",
    R"sql(ALTER TABLE targets ADD COLUMN alarm_mode  INTEGER NOT NULL DEFAULT -1;)sql",
    R"sql(ALTER TABLE targets ADD COLUMN group_name  TEXT    NOT NULL DEFAULT '';)sql",
    R"sql(ALTER TABLE services ADD COLUMN http_expected_status INTEGER NOT NULL DEFAULT 200;)sql",
    R"sql(ALTER TABLE target_services ADD COLUMN http_expected_status INTEGER NOT NULL DEFAULT 200;)sql",
    R"sql(ALTER TABLE scan_results ADD COLUMN details TEXT NOT NULL DEFAULT '';)sql",
    R"sql(ALTER TABLE targets ADD COLUMN alarm_on    INTEGER NOT NULL DEFAULT -1;)sql",
    R"sql(ALTER TABLE targets ADD COLUMN no_actions  INTEGER NOT NULL DEFAULT 0;)sql",
    // The quality of an answer: ICMP loss and spread, the certificate's end, the
    // HTTP status, and whether (and why) the result was degraded.
    R"sql(ALTER TABLE scan_results ADD COLUMN loss_percent INTEGER NOT NULL DEFAULT -1;)sql",
    R"sql(ALTER TABLE scan_results ADD COLUMN latency_min_us INTEGER NOT NULL DEFAULT -1;)sql",
    R"sql(ALTER TABLE scan_results ADD COLUMN latency_max_us INTEGER NOT NULL DEFAULT -1;)sql",
    R"sql(ALTER TABLE scan_results ADD COLUMN jitter_us INTEGER NOT NULL DEFAULT -1;)sql",
    R"sql(ALTER TABLE scan_results ADD COLUMN degradation INTEGER NOT NULL DEFAULT 0;)sql",
    R"sql(ALTER TABLE scan_results ADD COLUMN degraded_reason TEXT NOT NULL DEFAULT '';)sql",
    R"sql(ALTER TABLE scan_results ADD COLUMN cert_not_after INTEGER NOT NULL DEFAULT 0;)sql",
    R"sql(ALTER TABLE scan_results ADD COLUMN http_status INTEGER NOT NULL DEFAULT 0;)sql",
    R"sql(ALTER TABLE latest_scan_results ADD COLUMN loss_percent INTEGER NOT NULL DEFAULT -1;)sql",
    R"sql(ALTER TABLE latest_scan_results ADD COLUMN latency_min_us INTEGER NOT NULL DEFAULT -1;)sql",
    R"sql(ALTER TABLE latest_scan_results ADD COLUMN latency_max_us INTEGER NOT NULL DEFAULT -1;)sql",
    R"sql(ALTER TABLE latest_scan_results ADD COLUMN jitter_us INTEGER NOT NULL DEFAULT -1;)sql",
    R"sql(ALTER TABLE latest_scan_results ADD COLUMN degradation INTEGER NOT NULL DEFAULT 0;)sql",
    R"sql(ALTER TABLE latest_scan_results ADD COLUMN degraded_reason TEXT NOT NULL DEFAULT '';)sql",
    R"sql(ALTER TABLE latest_scan_results ADD COLUMN cert_not_after INTEGER NOT NULL DEFAULT 0;)sql",
    R"sql(ALTER TABLE latest_scan_results ADD COLUMN http_status INTEGER NOT NULL DEFAULT 0;)sql",
    // The services' newer settings; an echo count of 0 reads as the protocol's default.
    R"sql(ALTER TABLE services ADD COLUMN echo_count INTEGER NOT NULL DEFAULT 0;)sql",
    R"sql(ALTER TABLE services ADD COLUMN warn_latency_ms INTEGER NOT NULL DEFAULT 0;)sql",
    R"sql(ALTER TABLE services ADD COLUMN warn_loss_percent INTEGER NOT NULL DEFAULT 20;)sql",
    R"sql(ALTER TABLE services ADD COLUMN cert_warn_days INTEGER NOT NULL DEFAULT 14;)sql",
    R"sql(ALTER TABLE services ADD COLUMN tls INTEGER NOT NULL DEFAULT 0;)sql",
    R"sql(ALTER TABLE services ADD COLUMN http_path TEXT NOT NULL DEFAULT '/';)sql",
    R"sql(ALTER TABLE services ADD COLUMN http_contains TEXT NOT NULL DEFAULT '';)sql",
    R"sql(ALTER TABLE target_services ADD COLUMN echo_count INTEGER NOT NULL DEFAULT 0;)sql",
    R"sql(ALTER TABLE target_services ADD COLUMN warn_latency_ms INTEGER NOT NULL DEFAULT 0;)sql",
    R"sql(ALTER TABLE target_services ADD COLUMN warn_loss_percent INTEGER NOT NULL DEFAULT 20;)sql",
    R"sql(ALTER TABLE target_services ADD COLUMN cert_warn_days INTEGER NOT NULL DEFAULT 14;)sql",
    R"sql(ALTER TABLE target_services ADD COLUMN tls INTEGER NOT NULL DEFAULT 0;)sql",
    R"sql(ALTER TABLE target_services ADD COLUMN http_path TEXT NOT NULL DEFAULT '/';)sql",
    R"sql(ALTER TABLE target_services ADD COLUMN http_contains TEXT NOT NULL DEFAULT '';)sql",
    R"sql(ALTER TABLE scan_results ADD COLUMN maintenance INTEGER NOT NULL DEFAULT 0;)sql",
};
// The latencies in microseconds beside the whole milliseconds of older files;
// a file that gains a column has its older figures carried over (whole
// milliseconds times 1000), in the same transaction.
struct MicrosecondColumn {
    const char* addition;
    const char* carryOver;
};
constexpr std::array<MicrosecondColumn, 5> kMicrosecondColumns = {{
    {R"sql(ALTER TABLE scan_results ADD COLUMN latency_us INTEGER NOT NULL DEFAULT -1;)sql",
     R"sql(UPDATE scan_results SET latency_us = latency_ms * 1000 WHERE latency_ms >= 0;)sql"},
    {R"sql(ALTER TABLE latest_scan_results ADD COLUMN latency_us INTEGER NOT NULL DEFAULT -1;)sql",
     R"sql(UPDATE latest_scan_results SET latency_us = latency_ms * 1000 WHERE latency_ms >= 0;)sql"},
    {R"sql(ALTER TABLE scan_daily ADD COLUMN lat_min_us INTEGER;)sql",
     R"sql(UPDATE scan_daily SET lat_min_us = lat_min * 1000 WHERE lat_min IS NOT NULL;)sql"},
    {R"sql(ALTER TABLE scan_daily ADD COLUMN lat_max_us INTEGER;)sql",
     R"sql(UPDATE scan_daily SET lat_max_us = lat_max * 1000 WHERE lat_max IS NOT NULL;)sql"},
    {R"sql(ALTER TABLE scan_daily ADD COLUMN lat_sum_us INTEGER NOT NULL DEFAULT 0;)sql",
     R"sql(UPDATE scan_daily SET lat_sum_us = lat_sum * 1000 WHERE lat_sum != 0;)sql"},
}};

// The hour counts of each day's roll-up; a file that gains the column has
// them filled in for its recent days.
constexpr const char* kHoursColumn = R"sql(ALTER TABLE scan_daily ADD COLUMN hours BLOB;)sql";

constexpr const char* kBackfillLatest = R"sql(
INSERT INTO latest_scan_results
    (hostname, svc_name, protocol, port, status, latency_ms, scanned_at, details, latency_us,
     loss_percent, latency_min_us, latency_max_us, jitter_us, degradation, degraded_reason,
     cert_not_after, http_status)
SELECT s.hostname, s.svc_name, s.protocol, s.port, s.status, s.latency_ms, s.scanned_at, s.details,
       s.latency_us, s.loss_percent, s.latency_min_us, s.latency_max_us, s.jitter_us, s.degradation,
       s.degraded_reason, s.cert_not_after, s.http_status
  FROM scan_results s
  JOIN (SELECT hostname, svc_name, MAX(scanned_at) AS mx FROM scan_results
         GROUP BY hostname, svc_name) m
    ON m.hostname = s.hostname AND m.svc_name = s.svc_name AND m.mx = s.scanned_at
 GROUP BY s.hostname, s.svc_name;)sql";

constexpr const char* kBackfillDaily = R"sql(
INSERT INTO scan_daily
    (hostname, svc_name, day, total, available, timeouts, refused, errors,
     lat_min, lat_max, lat_sum, lat_count, last_available_at, last_scanned_at, hours,
     lat_min_us, lat_max_us, lat_sum_us)
SELECT hostname, svc_name, scanned_at / 86400,
    COUNT(*),
    SUM(CASE WHEN status = 0 THEN 1 ELSE 0 END),
    SUM(CASE WHEN status = 1 THEN 1 ELSE 0 END),
    SUM(CASE WHEN status = 2 THEN 1 ELSE 0 END),
    SUM(CASE WHEN status = 3 THEN 1 ELSE 0 END),
    MIN(CASE WHEN status = 0 AND latency_ms >= 0 THEN latency_ms END),
    MAX(CASE WHEN status = 0 AND latency_ms >= 0 THEN latency_ms END),
    COALESCE(SUM(CASE WHEN status = 0 AND latency_ms >= 0 THEN latency_ms END), 0),
    SUM(CASE WHEN status = 0 AND latency_ms >= 0 THEN 1 ELSE 0 END),
    COALESCE(MAX(CASE WHEN status = 0 THEN scanned_at END), 0),
    MAX(scanned_at),
    CASE WHEN scanned_at / 86400 >= (SELECT MAX(scanned_at) FROM latest_scan_results) / 86400 - 8
         THEN hours_of(scanned_at, status = 0) END,
    MIN(CASE WHEN status = 0 AND latency_us >= 0 THEN latency_us END),
    MAX(CASE WHEN status = 0 AND latency_us >= 0 THEN latency_us END),
    COALESCE(SUM(CASE WHEN status = 0 AND latency_us >= 0 THEN latency_us END), 0)
  FROM scan_results
 WHERE maintenance = 0
 GROUP BY hostname, svc_name, scanned_at / 86400;)sql";

// The hour counts of the recent days (from ?1 on) of a file written before
// they existed, from its raw rows; older days are never read by hour.
constexpr const char* kBackfillHours = R"sql(
UPDATE scan_daily SET hours = h.hours
  FROM (SELECT s.hostname AS hostname, s.svc_name AS svc_name, s.scanned_at / 86400 AS day,
               hours_of(s.scanned_at, s.status = 0) AS hours
          FROM latest_scan_results AS l
         CROSS JOIN scan_results AS s
            ON s.hostname = l.hostname AND s.svc_name = l.svc_name AND s.scanned_at >= ?1
         WHERE s.maintenance = 0
         GROUP BY s.hostname, s.svc_name, s.scanned_at / 86400) AS h
 WHERE scan_daily.hostname = h.hostname AND scan_daily.svc_name = h.svc_name AND scan_daily.day = h.day;)sql";
constexpr const char* kNewestResult = R"sql(SELECT MAX(scanned_at) FROM latest_scan_results;)sql";

// The migration steps newer than the script, applied to new and old
// databases alike, each logged when it changes the file: an object is created
// when it is missing, dropped when it exists.
enum class StepAction { Create, Drop };
struct SchemaStep {
    StepAction action;
    const char* kind;
    const char* name;
    const char* sql;
};
constexpr std::array<SchemaStep, 14> kSchemaSteps = {{
    // The one index of the raw history. Every query of scan_results names
    // the host and the service (the per-host ones go through the probes of
    // latest_scan_results), so this index serves them all: the recent list
    // and the prune by its first three columns, the windows from it alone
    // (status and latency included, so no table row is read).
    {StepAction::Create, "index", "idx_scan_results_window_us", R"sql(
CREATE INDEX IF NOT EXISTS idx_scan_results_window_us
    ON scan_results (hostname, svc_name, scanned_at, status, latency_us);)sql"},
    // The same index over the whole milliseconds, which no query reads now.
    {StepAction::Drop, "index", "idx_scan_results_window", R"sql(
DROP INDEX IF EXISTS idx_scan_results_window;)sql"},
    // The roll-ups of the recent days of every probe with the hour counts of
    // each day, read from the index alone by the uptime of every host at once.
    {StepAction::Create, "index", "idx_scan_daily_uptime", R"sql(
CREATE INDEX IF NOT EXISTS idx_scan_daily_uptime
    ON scan_daily (hostname, svc_name, day, total, available, hours);)sql"},
    // The services of one host: saving, renaming or deleting a host finds its
    // rows (and the delete's cascade finds them) without reading the whole
    // table, which made an import of many hosts quadratic.
    {StepAction::Create, "index", "idx_target_services_hostname", R"sql(
CREATE INDEX IF NOT EXISTS idx_target_services_hostname ON target_services (hostname);)sql"},
    // The expected HTTP status per service of a target; removed with it.
    {StepAction::Create, "table", "target_http_overrides", R"sql(
CREATE TABLE IF NOT EXISTS target_http_overrides (
    hostname TEXT NOT NULL,
    svc_name TEXT NOT NULL,
    expected_status INTEGER NOT NULL,
    PRIMARY KEY (hostname, svc_name),
    FOREIGN KEY (hostname) REFERENCES targets(hostname) ON DELETE CASCADE
);)sql"},
    // The older indexes of the raw history, no longer read by any query:
    // each would cost its share of the file and of every save. The first is
    // a prefix of the window index; the others served per-host queries that
    // now go service by service.
    {StepAction::Drop, "index", "idx_scan_results_lookup", R"sql(
DROP INDEX IF EXISTS idx_scan_results_lookup;)sql"},
    {StepAction::Drop, "index", "idx_scan_results_host_time", R"sql(
DROP INDEX IF EXISTS idx_scan_results_host_time;)sql"},
    {StepAction::Drop, "index", "idx_scan_results_host_status", R"sql(
DROP INDEX IF EXISTS idx_scan_results_host_status;)sql"},
    // The roll-ups by day, replaced by the probe index above.
    {StepAction::Drop, "index", "idx_scan_daily_day", R"sql(
DROP INDEX IF EXISTS idx_scan_daily_day;)sql"},
    // The roll-up index before the hour counts, a prefix of the one above.
    {StepAction::Drop, "index", "idx_scan_daily_probe", R"sql(
DROP INDEX IF EXISTS idx_scan_daily_probe;)sql"},
    // Planned work: named windows over hosts and groups, with the hosts and
    // groups each covers.
    {StepAction::Create, "table", "maintenance_windows", R"sql(
CREATE TABLE IF NOT EXISTS maintenance_windows (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    name TEXT NOT NULL UNIQUE,
    start TEXT NOT NULL,
    duration INTEGER NOT NULL,
    repeat INTEGER NOT NULL DEFAULT 0,
    weekdays INTEGER NOT NULL DEFAULT 0,
    month_day INTEGER NOT NULL DEFAULT 1,
    comment TEXT NOT NULL DEFAULT ''
);)sql"},
    {StepAction::Create, "table", "maintenance_members", R"sql(
CREATE TABLE IF NOT EXISTS maintenance_members (
    window_id INTEGER NOT NULL,
    kind INTEGER NOT NULL,
    name TEXT NOT NULL,
    FOREIGN KEY (window_id) REFERENCES maintenance_windows(id) ON DELETE CASCADE
);)sql"},
    // Mutes of a host (scope 0), a group (1) or everything (2); until 0: until unmuted.
    {StepAction::Create, "table", "mutes", R"sql(
CREATE TABLE IF NOT EXISTS mutes (
    scope INTEGER NOT NULL,
    name TEXT NOT NULL,
    until INTEGER NOT NULL DEFAULT 0,
    PRIMARY KEY (scope, name)
);)sql"},
    // The acknowledged outages: each host's services failing when it was acknowledged.
    {StepAction::Create, "table", "acknowledgements", R"sql(
CREATE TABLE IF NOT EXISTS acknowledgements (
    hostname TEXT NOT NULL,
    svc_name TEXT NOT NULL,
    acknowledged_at INTEGER NOT NULL,
    PRIMARY KEY (hostname, svc_name)
);)sql"},
}};
constexpr const char* kObjectExists = R"sql(SELECT 1 FROM sqlite_master WHERE name = ?;)sql";

// The fixed names tableIsEmpty() accepts, each with its finished query, so no
// outside text ever becomes part of SQL.
struct EmptinessQuery {
    std::string_view table;
    const char* sql;
};
constexpr std::array<EmptinessQuery, 3> kEmptinessQueries = {{
    {"latest_scan_results", R"sql(SELECT 1 FROM latest_scan_results LIMIT 1;)sql"},
    {"scan_results", R"sql(SELECT 1 FROM scan_results LIMIT 1;)sql"},
    {"scan_daily", R"sql(SELECT 1 FROM scan_daily LIMIT 1;)sql"},
}};

} // namespace

SchemaMigrator::SchemaMigrator(StoreConnection& connection) : connection_(connection) {}

std::string SchemaMigrator::quickCheck() {
    Lock lock(connection_.mutex());
    if (connection_.handle() == nullptr) {
        return {};
    }
    Statement check(connection_.handle(), R"sql(PRAGMA quick_check;)sql");
    if (!check.ok() || !check.stepRow()) {
        return {};
    }
    return check.columnText(0);
}

bool SchemaMigrator::initializeSchema() {
    Lock lock(connection_.mutex());
    if (connection_.handle() == nullptr) {
        return false;
    }
    for (const char* table : kTables) {
        if (!connection_.exec(table)) {
            logMessage(LogLevel::ERROR, "Failed to create database tables: %s",
                       connection_.lastError().c_str());
            return false;
        }
    }
    logMessage(LogLevel::INFO, "Database schema initialized");
    return true;
}

bool SchemaMigrator::migrate() {
    Lock lock(connection_.mutex());
    if (connection_.handle() == nullptr) {
        return false;
    }
    if (!initializeSchema()) {
        return false;
    }
    sqlite3* db = connection_.handle();
    for (const char* addition : kColumnAdditions) {
        // Not through exec(): the expected duplicate-column failure is not logged.
        sqlite3_exec(db, addition, nullptr, nullptr, nullptr);
    }
    addMicrosecondColumns();
    const bool hoursAdded = sqlite3_exec(db, kHoursColumn, nullptr, nullptr, nullptr) == SQLITE_OK;
    // The steps first: the backfill reads the history through the window index.
    applySchemaSteps();
    const bool dailyWasEmpty = tableIsEmpty("scan_daily");
    backfillAggregates();
    if (hoursAdded && !dailyWasEmpty) {
        backfillHours();
    }
    return true;
}

void SchemaMigrator::addMicrosecondColumns() {
    sqlite3* db = connection_.handle();
    for (const auto& column : kMicrosecondColumns) {
        Transaction transaction(connection_);
        if (!transaction.active()) {
            return;
        }
        // Not through exec(): the expected duplicate-column failure is not logged.
        if (sqlite3_exec(db, column.addition, nullptr, nullptr, nullptr) != SQLITE_OK) {
            continue; // there already
        }
        if (!connection_.exec(column.carryOver) || !transaction.commit()) {
            logMessage(LogLevel::ERROR, "Carrying latencies over to microseconds failed: %s",
                       connection_.lastError().c_str());
        }
    }
}

void SchemaMigrator::applySchemaSteps() {
    for (const auto& step : kSchemaSteps) {
        bool exists = false;
        {
            Statement query(connection_.handle(), kObjectExists);
            if (!query.ok()) {
                continue;
            }
            query.bindText(1, step.name);
            exists = query.stepRow();
        }
        const bool create = step.action == StepAction::Create;
        if (exists == create) {
            continue; // nothing to do
        }
        const char* verb = create ? "Creating" : "Dropping";
        logMessage(LogLevel::INFO, "%s %s %s...", verb, step.kind, step.name);
        if (!connection_.exec(step.sql)) {
            logMessage(LogLevel::ERROR, "%s %s %s failed: %s", verb, step.kind, step.name,
                       connection_.lastError().c_str());
        }
    }
}

bool SchemaMigrator::tableIsEmpty(std::string_view table) {
    Lock lock(connection_.mutex());
    if (connection_.handle() == nullptr) {
        return false;
    }
    for (const auto& query : kEmptinessQueries) {
        if (query.table == table) {
            Statement stmt(connection_.handle(), query.sql);
            return stmt.ok() && !stmt.stepRow();
        }
    }
    return false;
}

bool SchemaMigrator::backfillAggregates() {
    Lock lock(connection_.mutex());
    if (connection_.handle() == nullptr) {
        return true;
    }
    if (tableIsEmpty("latest_scan_results") && !tableIsEmpty("scan_results")) {
        logMessage(LogLevel::INFO, "Backfilling latest_scan_results from scan history...");
        if (!connection_.exec(kBackfillLatest)) {
            logMessage(LogLevel::ERROR, "latest_scan_results backfill failed: %s",
                       connection_.lastError().c_str());
        }
    }
    if (tableIsEmpty("scan_daily") && !tableIsEmpty("scan_results")) {
        logMessage(LogLevel::INFO, "Backfilling scan_daily from scan history...");
        if (!connection_.exec(kBackfillDaily)) {
            logMessage(LogLevel::ERROR, "scan_daily backfill failed: %s", connection_.lastError().c_str());
        }
    }
    return true;
}

void SchemaMigrator::backfillHours() {
    std::int64_t newest = 0;
    {
        Statement query(connection_.handle(), kNewestResult);
        if (!query.ok() || !query.stepRow() || query.isNull(0)) {
            return; // no history: nothing to count
        }
        newest = query.columnInt64(0);
    }
    logMessage(LogLevel::INFO, "Backfilling hour counts of scan_daily from scan history...");
    Statement update(connection_.handle(), kBackfillHours);
    if (update.ok()) {
        // From the start of the day the raw history is kept from.
        update.bindInt64(1, (newest - HistoryPruner::kKeepSeconds) / 86400 * 86400);
    }
    if (!update.ok() || !update.stepDone()) {
        logMessage(LogLevel::ERROR, "Hour count backfill failed: %s", connection_.lastError().c_str());
    }
}
