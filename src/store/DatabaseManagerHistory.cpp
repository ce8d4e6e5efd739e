// The probe history: recording results, the statistics read from the raw
// rows and the daily roll-ups, and the pruning of old raw rows.
#include "store/DatabaseManager.h"

#include "app/Logger.h"
#include "store/HourCounts.h"
#include "store/Statement.h"
#include "store/Transaction.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <utility>

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

constexpr const char* kInsertHistory = R"sql(
INSERT INTO scan_results (hostname, svc_name, protocol, port, status, latency_ms, scanned_at, details)
VALUES (?, ?, ?, ?, ?, ?, ?, ?);)sql";
// The WHERE clause moves the row only forward in time, so saves arriving out
// of order leave the newest result in place.
constexpr const char* kUpsertLatest = R"sql(
INSERT INTO latest_scan_results
    (hostname, svc_name, protocol, port, status, latency_ms, scanned_at, details)
VALUES (?, ?, ?, ?, ?, ?, ?, ?)
ON CONFLICT(hostname, svc_name) DO UPDATE SET
    protocol = excluded.protocol, port = excluded.port, status = excluded.status,
    latency_ms = excluded.latency_ms, scanned_at = excluded.scanned_at, details = excluded.details
WHERE excluded.scanned_at >= latest_scan_results.scanned_at;)sql";
constexpr const char* kUpsertDaily = R"sql(
INSERT INTO scan_daily
    (hostname, svc_name, day, total, available, timeouts, refused, errors,
     lat_min, lat_max, lat_sum, lat_count, last_available_at, last_scanned_at, hours)
VALUES (?, ?, ?, 1, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, hours_add(NULL, ?13, ?4))
ON CONFLICT(hostname, svc_name, day) DO UPDATE SET
    total = total + 1,
    hours = hours_add(hours, excluded.last_scanned_at, excluded.available),
    available = available + excluded.available,
    timeouts = timeouts + excluded.timeouts,
    refused = refused + excluded.refused,
    errors = errors + excluded.errors,
    lat_min = CASE WHEN excluded.lat_min IS NULL THEN lat_min
                   WHEN lat_min IS NULL THEN excluded.lat_min
                   ELSE MIN(lat_min, excluded.lat_min) END,
    lat_max = CASE WHEN excluded.lat_max IS NULL THEN lat_max
                   WHEN lat_max IS NULL THEN excluded.lat_max
                   ELSE MAX(lat_max, excluded.lat_max) END,
    lat_sum = lat_sum + excluded.lat_sum,
    lat_count = lat_count + excluded.lat_count,
    last_available_at = MAX(last_available_at, excluded.last_available_at),
    last_scanned_at = MAX(last_scanned_at, excluded.last_scanned_at);)sql";
constexpr const char* kLoadLatest = R"sql(
SELECT hostname, svc_name, protocol, port, status, latency_ms, scanned_at, details
  FROM latest_scan_results
 ORDER BY hostname, svc_name;)sql";
constexpr const char* kLoadRecent = R"sql(
SELECT hostname, svc_name, protocol, port, status, latency_ms, scanned_at
  FROM scan_results
 WHERE hostname = ? AND svc_name = ?
 ORDER BY scanned_at DESC
 LIMIT ?;)sql";
constexpr const char* kLoadSince = R"sql(
SELECT hostname, svc_name, protocol, port, status, latency_ms, scanned_at
  FROM scan_results
 WHERE hostname = ? AND svc_name = ? AND scanned_at >= ?
 ORDER BY scanned_at;)sql";
constexpr const char* kStatsAllTime = R"sql(
SELECT SUM(total), SUM(available), SUM(timeouts), SUM(refused), SUM(errors),
       MIN(lat_min),
       CASE WHEN SUM(lat_count) > 0 THEN SUM(lat_sum) / SUM(lat_count) END,
       MAX(lat_max),
       NULLIF(MAX(last_available_at), 0),
       NULLIF(MAX(last_scanned_at), 0)
  FROM scan_daily
 WHERE hostname = ? AND svc_name = ?;)sql";
// A window [since, now] is read as the raw rows of since's partial UTC day
// (?3 <= scanned_at < ?4, the end of that day) plus the roll-ups of the days
// after it (day > ?5), so the raw history is read for at most one day. The raw
// part is folded the way a roll-up row is, and the two are combined as the
// all-time query combines days: the average is the integer division of the
// sums, which equals the truncated mean over the raw rows.
constexpr const char* kStatsWindow = R"sql(
SELECT SUM(total), SUM(available), SUM(timeouts), SUM(refused), SUM(errors),
       MIN(lat_min),
       CASE WHEN SUM(lat_count) > 0 THEN SUM(lat_sum) / SUM(lat_count) END,
       MAX(lat_max),
       NULLIF(MAX(last_available_at), 0),
       NULLIF(MAX(last_scanned_at), 0)
  FROM (
    SELECT COUNT(*) AS total,
           SUM(CASE WHEN status = 0 THEN 1 ELSE 0 END) AS available,
           SUM(CASE WHEN status = 1 THEN 1 ELSE 0 END) AS timeouts,
           SUM(CASE WHEN status = 2 THEN 1 ELSE 0 END) AS refused,
           SUM(CASE WHEN status = 3 THEN 1 ELSE 0 END) AS errors,
           MIN(CASE WHEN status = 0 AND latency_ms >= 0 THEN latency_ms END) AS lat_min,
           MAX(CASE WHEN status = 0 AND latency_ms >= 0 THEN latency_ms END) AS lat_max,
           SUM(CASE WHEN status = 0 AND latency_ms >= 0 THEN latency_ms ELSE 0 END) AS lat_sum,
           SUM(CASE WHEN status = 0 AND latency_ms >= 0 THEN 1 ELSE 0 END) AS lat_count,
           MAX(CASE WHEN status = 0 THEN scanned_at END) AS last_available_at,
           MAX(scanned_at) AS last_scanned_at
      FROM scan_results
     WHERE hostname = ?1 AND svc_name = ?2 AND scanned_at >= ?3 AND scanned_at < ?4
    UNION ALL
    SELECT SUM(total), SUM(available), SUM(timeouts), SUM(refused), SUM(errors),
           MIN(lat_min), MAX(lat_max), SUM(lat_sum), SUM(lat_count),
           MAX(last_available_at), MAX(last_scanned_at)
      FROM scan_daily
     WHERE hostname = ?1 AND svc_name = ?2 AND day > ?5
  );)sql";
constexpr const char* kCurrentStatus = R"sql(
SELECT status FROM latest_scan_results WHERE hostname = ? AND svc_name = ?;)sql";
constexpr const char* kUptimeAllTime = R"sql(
SELECT SUM(total), SUM(available) FROM scan_daily WHERE hostname = ?;)sql";
// The uptime of a window needs only counts, so its partial first day may be
// read from either side of since: the raw rows from since to the end of the
// day added to the roll-ups of the later days, or the raw rows from the start
// of the day to since taken from the roll-ups of that day and the later ones.
// The shorter side is read (?2 <= scanned_at < ?3, counted with the sign ?5;
// roll-ups of day >= ?4), so at most half a day of raw rows. The raw rows are
// read probe by probe: every probe with raw rows has a latest row, and the
// CROSS JOIN keeps that table outside, so each probe is one range of the
// window index.
constexpr const char* kUptimeWindow = R"sql(
SELECT SUM(total), SUM(available) FROM (
    SELECT ?5 * COUNT(*) AS total, ?5 * SUM(CASE WHEN s.status = 0 THEN 1 ELSE 0 END) AS available
      FROM latest_scan_results AS l
     CROSS JOIN scan_results AS s
        ON s.hostname = l.hostname AND s.svc_name = l.svc_name AND s.scanned_at >= ?2 AND s.scanned_at < ?3
     WHERE l.hostname = ?1
    UNION ALL
    SELECT SUM(total), SUM(available)
      FROM scan_daily
     WHERE hostname = ?1 AND day >= ?4
);)sql";
constexpr const char* kAllUptimeAllTime = R"sql(
SELECT hostname, SUM(total), SUM(available) FROM scan_daily GROUP BY hostname;)sql";
// The window of every host is read probe by probe in the order of
// latest_scan_results, each probe one range of an index: the roll-ups of
// since's day and the days after it, with the hour counts of since's day and,
// on that day's row, the raw rows of the part of since's hour that the hour
// counts do not give (?2 <= scanned_at < ?3, at most half an hour; none when
// ?2 = ?3). Their two counts come packed in one number, total << 32 |
// available, so that part costs one range of the window index.
constexpr const char* kAllUptimeDays = R"sql(
SELECT l.hostname, d.day, d.total, d.available, d.hours,
       CASE WHEN d.day = ?1 AND ?2 < ?3 THEN
           (SELECT (COUNT(*) << 32) | COALESCE(SUM(s.status = 0), 0)
              FROM scan_results AS s
             WHERE s.hostname = l.hostname AND s.svc_name = l.svc_name
               AND s.scanned_at >= ?2 AND s.scanned_at < ?3)
       END,
       l.svc_name
  FROM latest_scan_results AS l
 CROSS JOIN scan_daily AS d
    ON d.hostname = l.hostname AND d.svc_name = l.svc_name AND d.day >= ?1;)sql";
// For a probe whose first day has no usable hour counts (recorded in part
// before they existed), the raw rows from since to the end of that day.
constexpr const char* kProbeUptimeRaw = R"sql(
SELECT COUNT(*), SUM(CASE WHEN status = 0 THEN 1 ELSE 0 END)
  FROM scan_results
 WHERE hostname = ?1 AND svc_name = ?2 AND scanned_at >= ?3 AND scanned_at < ?4;)sql";

// The counts the kept uptime figures start from: every probe's roll-ups from
// a day on, probe by probe as kAllUptimeDays reads them.
constexpr const char* kUptimeCountDays = R"sql(
SELECT d.hostname, d.svc_name, d.day, d.total, d.available, d.hours
  FROM latest_scan_results AS l
 CROSS JOIN scan_daily AS d
    ON d.hostname = l.hostname AND d.svc_name = l.svc_name AND d.day >= ?1;)sql";
// A probe's day whose hour counts fall short, from the raw rows.
constexpr const char* kUptimeCountRawDay = R"sql(
SELECT scanned_at, status = 0
  FROM scan_results
 WHERE hostname = ?1 AND svc_name = ?2 AND scanned_at >= ?3 AND scanned_at < ?4;)sql";
// Starts the read snapshot of a transaction on a connection of its own.
constexpr const char* kStartSnapshot = R"sql(
SELECT COUNT(*) FROM (SELECT 1 FROM latest_scan_results LIMIT 1);)sql";

// Pruning walks the probes (every probe with raw rows has a latest row) and
// deletes each one's old rows through the window index.
constexpr const char* kPruneProbes = R"sql(
SELECT hostname, svc_name FROM latest_scan_results ORDER BY hostname, svc_name;)sql";
constexpr const char* kPruneProbeRows = R"sql(
DELETE FROM scan_results
 WHERE id IN (SELECT id FROM scan_results
               WHERE hostname = ?1 AND svc_name = ?2 AND scanned_at < ?3 LIMIT ?4);)sql";
// The hour counts of the days before the cut go with the raw rows: no window
// starts that early, and each day's would otherwise stay in the file for good.
constexpr const char* kPruneProbeHours = R"sql(
UPDATE scan_daily SET hours = NULL
 WHERE hostname = ?1 AND svc_name = ?2 AND day < ?3 AND hours IS NOT NULL;)sql";

constexpr std::int64_t kSecondsPerDay = 86400;
// The most saves committed in one transaction: at a few tens of microseconds
// each, the lock is held for a few milliseconds at most.
constexpr std::ptrdiff_t kSaveBatchMax = 64;
// One delete statement removes at most this many rows, so a batch can stop
// on time between statements.
constexpr int kPruneStatementRows = 500;
// A batch ends once it has held the lock this long; with the last statement
// and the commit it stays well under 50 ms.
constexpr auto kPruneBatchTime = std::chrono::milliseconds(10);
// The least pause between batches. A batch is followed by a pause
// kPruneYield times as long as it held the lock, so the saves have the store
// at least three quarters of the time while a long prune runs; saves that
// queued during a batch are then committed together.
constexpr auto kPrunePause = std::chrono::milliseconds(2);
constexpr int kPruneYield = 3;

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

// The uptime window's parts: raw rows in [rawFrom, rawTo) counted with sign,
// plus the roll-ups from firstRollupDay on.
struct UptimeSplit {
    std::int64_t rawFrom;
    std::int64_t rawTo;
    std::int64_t firstRollupDay;
    std::int64_t sign;
};
UptimeSplit splitUptimeWindow(std::int64_t since) {
    const WindowSplit split = splitWindow(since);
    const std::int64_t dayStart = split.firstDayEnd - kSecondsPerDay;
    if (since - dayStart < split.firstDayEnd - since) {
        return {dayStart, since, split.firstDay, -1}; // the whole day less its head
    }
    return {since, split.firstDayEnd, split.firstDay + 1, 1};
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

// How the window of every host reads its start's hour: the hour counts of
// since's day from fromHour on, with the raw rows in [rawFrom, rawTo) counted
// with sign, whichever side of since in its hour is shorter.
struct HourSplit {
    std::int64_t day;
    std::int64_t dayEnd;
    int fromHour;
    std::int64_t rawFrom;
    std::int64_t rawTo;
    std::int64_t sign;
};
HourSplit splitHour(std::int64_t since) {
    constexpr std::int64_t kSecondsPerHour = 3600;
    const std::int64_t day = since / kSecondsPerDay;
    const int hour = hourOfDay(since);
    const std::int64_t hourStart = day * kSecondsPerDay + hour * kSecondsPerHour;
    const std::int64_t hourEnd = hourStart + kSecondsPerHour;
    const std::int64_t dayEnd = (day + 1) * kSecondsPerDay;
    if (hourEnd - since <= since - hourStart) {
        return {day, dayEnd, hour + 1, since, hourEnd, 1}; // the tail of the hour added
    }
    return {day, dayEnd, hour, hourStart, since, -1}; // the whole hour less its head
}

struct UptimeCounts {
    std::int64_t total = 0;
    std::int64_t available = 0;
    void add(std::int64_t t, std::int64_t a, std::int64_t sign = 1) {
        total += sign * t;
        available += sign * a;
    }
};
// The hosts in the order the probes are read (latest_scan_results' key
// order, which is std::string's), each with its counts.
using HostCounts = std::vector<std::pair<std::string, UptimeCounts>>;
// A probe whose day is read from the raw rows: its host's place in
// HostCounts and its service.
using RawDayProbes = std::vector<std::pair<std::size_t, std::string>>;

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

// Walks the rows of kAllUptimeDays: later days whole, since's day from its
// hour counts and the raw part of its hour when the counts are usable. The
// probes whose day must be read raw go to rawDay.
void addUptimeDays(Statement& stmt, const HourSplit& split, HostCounts& hosts, RawDayProbes& rawDay) {
    UptimeCounts* counts = nullptr;
    while (stmt.stepRow()) {
        const std::string_view name = stmt.columnView(0);
        if (counts == nullptr || name != hosts.back().first) {
            counts = &hosts.emplace_back(std::string(name), UptimeCounts{}).second;
        }
        const std::int64_t total = stmt.columnInt64(2);
        const std::int64_t available = stmt.columnInt64(3);
        if (stmt.columnInt64(1) > split.day) {
            counts->add(total, available);
            continue;
        }
        const HourCounts hours = HourCounts::fromBlob(stmt.columnView(4));
        if (!hours.matches(total, available)) {
            rawDay.emplace_back(hosts.size() - 1, stmt.columnText(6));
            continue;
        }
        counts->add(hours.totalFrom(split.fromHour), hours.availableFrom(split.fromHour));
        const std::int64_t raw = stmt.columnInt64(5); // NULL reads as 0
        counts->add(raw >> 32, raw & 0xFFFFFFFF, split.sign);
    }
}

// The window of every host from since > 0: the roll-ups of the later days,
// since's day by its hour counts and at most half an hour of raw rows, or
// from the raw rows where the day has no usable hour counts.
HostCounts readUptimeWindow(std::int64_t since, Statement& days, Statement& probeRaw) {
    const HourSplit split = splitHour(since);
    HostCounts hosts;
    RawDayProbes rawDay;
    {
        ResetOnExit resetOnExit(&days);
        days.bindInt64(1, split.day);
        days.bindInt64(2, split.rawFrom);
        days.bindInt64(3, split.rawTo);
        addUptimeDays(days, split, hosts, rawDay);
    }
    for (const auto& [host, service] : rawDay) {
        ResetOnExit resetOnExit(&probeRaw);
        probeRaw.bindText(1, hosts[host].first);
        probeRaw.bindText(2, service);
        probeRaw.bindInt64(3, since);
        probeRaw.bindInt64(4, split.dayEnd);
        if (probeRaw.stepRow()) {
            hosts[host].second.add(probeRaw.columnInt64(0), probeRaw.columnInt64(1));
        }
    }
    return hosts;
}

// A read-only connection of its own to the store's file, closed when it goes.
class OwnConnection {
public:
    OwnConnection() = default;
    ~OwnConnection() {
        if (db_ != nullptr) {
            sqlite3_exec(db_, "ROLLBACK;", nullptr, nullptr, nullptr);
            sqlite3_close_v2(db_);
        }
    }
    OwnConnection(const OwnConnection&) = delete;
    OwnConnection& operator=(const OwnConnection&) = delete;

    // Opens the file and starts a read transaction whose snapshot is taken
    // at once; false when either fails (nothing is left open then).
    bool openSnapshot(const char* file) {
        if (sqlite3_open_v2(file, &db_, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
            sqlite3_close_v2(db_);
            db_ = nullptr;
            return false;
        }
        Statement start(db_, kStartSnapshot);
        if (sqlite3_exec(db_, "BEGIN;", nullptr, nullptr, nullptr) != SQLITE_OK || !start.ok() ||
            !start.stepRow()) {
            start.reset();
            sqlite3_close_v2(db_);
            db_ = nullptr;
            return false;
        }
        return true;
    }
    sqlite3* get() const { return db_; }

private:
    sqlite3* db_ = nullptr;
};

// Visits the hours of one probe's day that have results.
void visitHours(std::string_view hostname, std::int64_t day, const HourCounts& hours,
                const DatabaseManager::UptimeVisitor& visit) {
    for (int h = 0; h < HourCounts::kHours; ++h) {
        if (hours.total(h) > 0) {
            visit(hostname, day * HourCounts::kHours + h, hours.total(h), hours.available(h));
        }
    }
}

// Visits every probe's roll-ups from firstDay on with their hour counts; the
// days whose stored counts fall short are counted from the raw rows.
bool visitUptimeDays(sqlite3* db, std::int64_t firstDay, const DatabaseManager::UptimeVisitor& visit) {
    struct RawDay {
        std::string hostname;
        std::string serviceName;
        std::int64_t day;
    };
    std::vector<RawDay> rawDays;
    {
        Statement days(db, kUptimeCountDays);
        if (!days.ok()) {
            return false;
        }
        days.bindInt64(1, firstDay);
        while (days.stepRow()) {
            const std::int64_t day = days.columnInt64(2);
            const std::int64_t total = days.columnInt64(3);
            const std::int64_t available = days.columnInt64(4);
            const HourCounts hours = HourCounts::fromBlob(days.columnView(5));
            if (hours.matches(total, available)) {
                visitHours(days.columnView(0), day, hours, visit);
            } else {
                rawDays.push_back({days.columnText(0), days.columnText(1), day});
            }
        }
    }
    Statement raw(db, kUptimeCountRawDay);
    if (!raw.ok()) {
        return false;
    }
    for (const RawDay& d : rawDays) {
        raw.bindText(1, d.hostname);
        raw.bindText(2, d.serviceName);
        raw.bindInt64(3, d.day * kSecondsPerDay);
        raw.bindInt64(4, (d.day + 1) * kSecondsPerDay);
        HourCounts hours;
        while (raw.stepRow()) {
            hours.add(raw.columnInt64(0), raw.columnInt(1) != 0);
        }
        raw.reset();
        visitHours(d.hostname, d.day, hours, visit);
    }
    return true;
}

// Visits every host's all-time totals.
bool visitUptimeTotals(sqlite3* db, const DatabaseManager::UptimeVisitor& visit) {
    Statement totals(db, kAllUptimeAllTime);
    if (!totals.ok()) {
        return false;
    }
    while (totals.stepRow()) {
        visit(totals.columnView(0), -1, totals.columnInt64(1), totals.columnInt64(2));
    }
    return true;
}

} // namespace

bool DatabaseManager::saveScanResult(const ScanResult& result) {
    PendingSave mine{&result};
    {
        // Inside a transaction the caller holds, which may still roll back,
        // the result is saved alone: nobody else's goes into it.
        std::unique_lock<std::recursive_mutex> held(mutex_, std::try_to_lock);
        if (held.owns_lock() && db_ != nullptr && sqlite3_get_autocommit(db_) == 0) {
            saveBatch({&mine});
            return mine.saved;
        }
    }
    std::unique_lock<std::mutex> queue(saveQueueMutex_);
    saveQueue_.push_back(&mine);
    while (!mine.done) {
        if (saveLeader_) {
            savesDone_.wait(queue);
            continue;
        }
        // Lead: take what is queued, this result with it, to the store.
        saveLeader_ = true;
        const std::vector<PendingSave*> batch = takeSaveBatch(&mine);
        queue.unlock();
        {
            Lock lock(mutex_);
            saveBatch(batch);
        }
        queue.lock();
        saveLeader_ = false;
        savesDone_.notify_all();
    }
    return mine.saved;
}

std::vector<DatabaseManager::PendingSave*> DatabaseManager::takeSaveBatch(PendingSave* own) {
    // Oldest first, as many as keep the lock short; the leader's own result
    // always comes along.
    const auto end = saveQueue_.begin() + std::min<std::ptrdiff_t>(kSaveBatchMax, std::ssize(saveQueue_));
    std::vector<PendingSave*> batch(saveQueue_.begin(), end);
    saveQueue_.erase(saveQueue_.begin(), end);
    const auto found = std::find(saveQueue_.begin(), saveQueue_.end(), own);
    if (found != saveQueue_.end()) {
        saveQueue_.erase(found);
        batch.push_back(own);
    }
    return batch;
}

void DatabaseManager::saveBatch(const std::vector<PendingSave*>& batch) {
    std::vector<bool> saved(batch.size(), false);
    const auto finish = [&] {
        std::lock_guard<std::mutex> queue(saveQueueMutex_);
        for (std::size_t i = 0; i < batch.size(); ++i) {
            batch[i]->saved = saved[i];
            batch[i]->done = true;
        }
    };
    if (db_ == nullptr) {
        finish();
        return;
    }
    Transaction transaction(*this);
    if (!transaction.active()) {
        logMessage(LogLevel::ERROR, "Save scan result could not begin transaction: %s", sqlite3_errmsg(db_));
        finish();
        return;
    }
    bool failed = false;
    for (std::size_t i = 0; i < batch.size(); ++i) {
        if (sqlite3_get_autocommit(db_) != 0) {
            break; // SQLite rolled the batch back after an error; the rest fail with it
        }
        const char* failedStep = nullptr;
        if (batch.size() == 1) {
            failedStep = writeResult(*batch[i]->result);
        } else {
            // A savepoint each, so a failing result leaves the others whole.
            Transaction own(*this);
            failedStep = own.active() ? writeResult(*batch[i]->result) : "savepoint";
            if (failedStep == nullptr && !own.commit()) {
                failedStep = "savepoint release";
            }
            if (failedStep != nullptr) {
                // The message is taken before the savepoint rolls back.
                logMessage(LogLevel::ERROR, "Save scan result (%s) failed: %s", failedStep,
                           sqlite3_errmsg(db_));
                failed = true;
                continue;
            }
        }
        if (failedStep != nullptr) {
            logMessage(LogLevel::ERROR, "Save scan result (%s) failed: %s", failedStep, sqlite3_errmsg(db_));
            failed = true;
            continue;
        }
        saved[i] = true;
    }
    if (std::find(saved.begin(), saved.end(), true) != saved.end() && !transaction.commit()) {
        logMessage(LogLevel::ERROR, "Save scan result (commit) failed: %s", sqlite3_errmsg(db_));
        std::fill(saved.begin(), saved.end(), false);
        failed = true;
    }
    // Only a commit of its own makes the results final; inside a caller's
    // transaction they are the caller's.
    if (sqlite3_get_autocommit(db_) != 0) {
        for (std::size_t i = 0; i < batch.size(); ++i) {
            if (saved[i]) {
                ++savedSequence_;
                if (saveListener_) {
                    saveListener_(*batch[i]->result, savedSequence_);
                }
            }
        }
    }
    if (failed) {
        // Prepare afresh next time, so a statement the schema no longer
        // allows is reported as a prepare failure.
        for (const char* sql : {kInsertHistory, kUpsertLatest, kUpsertDaily}) {
            statements_.erase(sql);
        }
    }
    finish();
}

const char* DatabaseManager::writeResult(const ScanResult& result) {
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
    for (const auto& step : steps) {
        Statement* stmt = cachedStatement(step.sql);
        if (stmt == nullptr) {
            return step.prepareLabel;
        }
        ResetOnExit resetOnExit(stmt);
        step.bind(*stmt, result);
        if (!stmt->stepDone()) {
            return step.stepLabel;
        }
    }
    return nullptr;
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

std::vector<ScanResult> DatabaseManager::loadScanResultsSince(const std::string& hostname,
                                                              const std::string& serviceName,
                                                              std::int64_t since) {
    Lock lock(mutex_);
    std::vector<ScanResult> results;
    if (db_ == nullptr) {
        return results;
    }
    Statement* stmt = cachedStatement(kLoadSince, "Load scan results since");
    if (stmt == nullptr) {
        return results;
    }
    ResetOnExit resetOnExit(stmt);
    stmt->bindText(1, hostname);
    stmt->bindText(2, serviceName);
    stmt->bindInt64(3, since);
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
            const WindowSplit split = splitWindow(since);
            stmt->bindInt64(3, since);
            stmt->bindInt64(4, split.firstDayEnd);
            stmt->bindInt64(5, split.firstDay);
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
        const UptimeSplit split = splitUptimeWindow(since);
        stmt->bindInt64(2, split.rawFrom);
        stmt->bindInt64(3, split.rawTo);
        stmt->bindInt64(4, split.firstRollupDay);
        stmt->bindInt64(5, split.sign);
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
    if (since <= 0) {
        Statement* stmt = cachedStatement(kAllUptimeAllTime, "Load host uptime");
        if (stmt == nullptr) {
            return uptime;
        }
        ResetOnExit resetOnExit(stmt);
        while (stmt->stepRow()) {
            const double percent = uptimePercent(stmt->columnInt64(1), stmt->columnInt64(2));
            if (percent >= 0.0) {
                uptime.emplace(stmt->columnText(0), percent);
            }
        }
        return uptime;
    }
    // Prepared one after the other, so a missing table is reported once.
    Statement* days = cachedStatement(kAllUptimeDays, "Load host uptime");
    Statement* probeRaw = days != nullptr ? cachedStatement(kProbeUptimeRaw, "Load host uptime") : nullptr;
    if (probeRaw == nullptr) {
        return uptime;
    }
    HostCounts hosts = readUptimeWindow(since, *days, *probeRaw);
    for (auto& [host, counts] : hosts) {
        const double percent = uptimePercent(counts.total, counts.available);
        if (percent >= 0.0) {
            uptime.emplace_hint(uptime.end(), std::move(host), percent); // already in order
        }
    }
    return uptime;
}

void DatabaseManager::setSaveListener(SaveListener listener) {
    Lock lock(mutex_);
    saveListener_ = std::move(listener);
}

std::optional<std::uint64_t> DatabaseManager::readUptimeCounts(std::int64_t since,
                                                               const UptimeVisitor& visit) {
    std::unique_lock<std::recursive_mutex> lock(mutex_);
    if (db_ == nullptr) {
        return std::nullopt;
    }
    // With a write-ahead log a second connection reads a snapshot while the
    // saves go on; its snapshot is taken under the lock, so the sequence
    // number tells exactly which results it holds. A rollback journal would
    // make the saves wait for the reader: that file is read on the store's
    // own connection under the lock.
    OwnConnection own;
    const char* file = sqlite3_db_filename(db_, "main");
    const bool ownConnection = checkpointer_ != nullptr && sqlite3_get_autocommit(db_) != 0 &&
                               file != nullptr && *file != '\0' && own.openSnapshot(file);
    const std::uint64_t sequence = savedSequence_;
    sqlite3* db = ownConnection ? own.get() : db_;
    if (ownConnection) {
        lock.unlock();
    }
    const bool read =
        since <= 0 ? visitUptimeTotals(db, visit) : visitUptimeDays(db, since / kSecondsPerDay, visit);
    if (!read) {
        logMessage(LogLevel::ERROR, "Read uptime counts failed: %s", sqlite3_errmsg(db));
        return std::nullopt;
    }
    return sequence;
}

std::int64_t DatabaseManager::pruneHistory(std::int64_t before, std::int32_t batchRows,
                                           const std::function<bool()>& keepGoing) {
    std::vector<Probe> probes;
    {
        Lock lock(mutex_);
        if (db_ == nullptr) {
            return -1;
        }
        Statement stmt(db_, kPruneProbes);
        if (!stmt.ok()) {
            logMessage(LogLevel::ERROR, "Prune history prepare statement failed: %s", sqlite3_errmsg(db_));
            return -1;
        }
        while (stmt.stepRow()) {
            probes.push_back({stmt.columnText(0), stmt.columnText(1)});
        }
    }
    std::int64_t deleted = 0;
    std::size_t next = 0; // the first probe that may still have old rows
    while (next < probes.size()) {
        if (keepGoing && !keepGoing()) {
            break;
        }
        const auto start = std::chrono::steady_clock::now();
        const std::int64_t batch = pruneBatch(probes, next, before, batchRows);
        if (batch < 0) {
            return -1;
        }
        deleted += batch;
        // Let the saves that waited for this batch run before the next one.
        const auto held = std::chrono::steady_clock::now() - start;
        std::this_thread::sleep_for(
            std::max<std::chrono::steady_clock::duration>(kPrunePause, kPruneYield * held));
    }
    return deleted;
}

std::int64_t DatabaseManager::pruneBatch(const std::vector<Probe>& probes, std::size_t& next,
                                         std::int64_t before, std::int32_t batchRows) {
    Lock lock(mutex_);
    if (db_ == nullptr) {
        return -1;
    }
    const auto start = std::chrono::steady_clock::now();
    Transaction transaction(*this);
    Statement stmt(db_, kPruneProbeRows);
    Statement hours(db_, kPruneProbeHours);
    if (!transaction.active() || !stmt.ok() || !hours.ok()) {
        logMessage(LogLevel::ERROR, "Prune history failed: %s", sqlite3_errmsg(db_));
        return -1;
    }
    std::int64_t deleted = 0;
    while (next < probes.size() && deleted < batchRows &&
           std::chrono::steady_clock::now() - start < kPruneBatchTime) {
        const auto limit = std::min<std::int64_t>(kPruneStatementRows, batchRows - deleted);
        stmt.bindText(1, probes[next].hostname);
        stmt.bindText(2, probes[next].serviceName);
        stmt.bindInt64(3, before);
        stmt.bindInt64(4, limit);
        if (!stmt.stepDone()) {
            logMessage(LogLevel::ERROR, "Prune history failed: %s", sqlite3_errmsg(db_));
            return -1;
        }
        stmt.reset();
        const int rows = sqlite3_changes(db_);
        deleted += rows;
        if (rows < limit) {
            // This probe has no old rows left.
            hours.bindText(1, probes[next].hostname);
            hours.bindText(2, probes[next].serviceName);
            hours.bindInt64(3, before / kSecondsPerDay);
            if (!hours.stepDone()) {
                logMessage(LogLevel::ERROR, "Prune history failed: %s", sqlite3_errmsg(db_));
                return -1;
            }
            hours.reset();
            ++next;
        }
    }
    if (!transaction.commit()) {
        logMessage(LogLevel::ERROR, "Prune history commit failed: %s", sqlite3_errmsg(db_));
        return -1;
    }
    return deleted;
}
