#include "store/HistoryReader.h"

#include "app/Logger.h"
#include "store/HourCounts.h"
#include "store/SaveQueue.h"
#include "store/Statement.h"
#include "store/StatementReset.h"
#include "store/StoreConnection.h"
#include "store/Transaction.h"

#include <sqlite3.h>

#include <optional>
#include <string_view>
#include <utility>

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

constexpr const char* kLoadLatest = R"sql(
SELECT hostname, svc_name, protocol, port, status, latency_us, scanned_at, details,
       loss_percent, latency_min_us, latency_max_us, jitter_us, degradation, degraded_reason,
       cert_not_after, http_status
  FROM latest_scan_results
 ORDER BY hostname, svc_name;)sql";
constexpr const char* kLoadRecent = R"sql(
SELECT hostname, svc_name, protocol, port, status, latency_us, scanned_at, details,
       loss_percent, latency_min_us, latency_max_us, jitter_us, degradation, degraded_reason,
       cert_not_after, http_status
  FROM scan_results
 WHERE hostname = ? AND svc_name = ?
 ORDER BY scanned_at DESC
 LIMIT ?;)sql";
constexpr const char* kLoadSince = R"sql(
SELECT hostname, svc_name, protocol, port, status, latency_us, scanned_at, details,
       loss_percent, latency_min_us, latency_max_us, jitter_us, degradation, degraded_reason,
       cert_not_after, http_status
  FROM scan_results
 WHERE hostname = ? AND svc_name = ? AND scanned_at >= ?
 ORDER BY scanned_at;)sql";
constexpr const char* kStatsAllTime = R"sql(
SELECT SUM(total), SUM(available), SUM(timeouts), SUM(refused), SUM(errors),
       MIN(lat_min_us),
       CASE WHEN SUM(lat_count) > 0 THEN SUM(lat_sum_us) / SUM(lat_count) END,
       MAX(lat_max_us),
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
// Loss, jitter and degraded answers of the detailed results a window still holds (eight days).
constexpr const char* kQualityWindow = R"sql(
SELECT CAST(ROUND(AVG(CASE WHEN loss_percent >= 0 THEN loss_percent END) * 10) AS INTEGER),
       CAST(AVG(CASE WHEN jitter_us >= 0 THEN jitter_us END) AS INTEGER),
       COALESCE(SUM(CASE WHEN status = 0 AND degradation != 0 THEN 1 ELSE 0 END), 0)
  FROM scan_results
 WHERE hostname = ?1 AND svc_name = ?2 AND scanned_at >= ?3;)sql";
constexpr const char* kStatsWindow = R"sql(
SELECT SUM(total), SUM(available), SUM(timeouts), SUM(refused), SUM(errors),
       MIN(lat_min_us),
       CASE WHEN SUM(lat_count) > 0 THEN SUM(lat_sum_us) / SUM(lat_count) END,
       MAX(lat_max_us),
       NULLIF(MAX(last_available_at), 0),
       NULLIF(MAX(last_scanned_at), 0)
  FROM (
    SELECT COUNT(*) AS total,
           SUM(CASE WHEN status = 0 THEN 1 ELSE 0 END) AS available,
           SUM(CASE WHEN status = 1 THEN 1 ELSE 0 END) AS timeouts,
           SUM(CASE WHEN status = 2 THEN 1 ELSE 0 END) AS refused,
           SUM(CASE WHEN status = 3 THEN 1 ELSE 0 END) AS errors,
           MIN(CASE WHEN status = 0 AND latency_us >= 0 THEN latency_us END) AS lat_min_us,
           MAX(CASE WHEN status = 0 AND latency_us >= 0 THEN latency_us END) AS lat_max_us,
           SUM(CASE WHEN status = 0 AND latency_us >= 0 THEN latency_us ELSE 0 END) AS lat_sum_us,
           SUM(CASE WHEN status = 0 AND latency_us >= 0 THEN 1 ELSE 0 END) AS lat_count,
           MAX(CASE WHEN status = 0 THEN scanned_at END) AS last_available_at,
           MAX(scanned_at) AS last_scanned_at
      FROM scan_results
     WHERE hostname = ?1 AND svc_name = ?2 AND scanned_at >= ?3 AND scanned_at < ?4 AND maintenance = 0
    UNION ALL
    SELECT SUM(total), SUM(available), SUM(timeouts), SUM(refused), SUM(errors),
           MIN(lat_min_us), MAX(lat_max_us), SUM(lat_sum_us), SUM(lat_count),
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
           AND s.maintenance = 0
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
               AND s.scanned_at >= ?2 AND s.scanned_at < ?3 AND s.maintenance = 0)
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
 WHERE hostname = ?1 AND svc_name = ?2 AND scanned_at >= ?3 AND scanned_at < ?4 AND maintenance = 0;)sql";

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
 WHERE hostname = ?1 AND svc_name = ?2 AND scanned_at >= ?3 AND scanned_at < ?4 AND maintenance = 0;)sql";
// Starts the read snapshot of a transaction on a connection of its own.
constexpr const char* kStartSnapshot = R"sql(
SELECT COUNT(*) FROM (SELECT 1 FROM latest_scan_results LIMIT 1);)sql";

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

// Reads a result row in the order of the queries above.
ScanResult readResult(const Statement& stmt) {
    ScanResult r;
    r.hostname = stmt.columnText(0);
    r.serviceName = stmt.columnText(1);
    r.protocol = protocolFromString(stmt.columnText(2));
    r.port = static_cast<std::uint16_t>(stmt.columnInt(3));
    r.status = static_cast<ProbeStatus>(stmt.columnInt(4));
    r.latencyUs = stmt.columnInt64(5);
    r.scannedAt = stmt.columnInt64(6);
    r.details = stmt.columnText(7);
    r.lossPercent = stmt.columnInt(8);
    r.latencyMinUs = stmt.columnInt64(9);
    r.latencyMaxUs = stmt.columnInt64(10);
    r.jitterUs = stmt.columnInt64(11);
    r.degradation = degradationFromInt(stmt.columnInt64(12));
    r.degradedReason = stmt.columnText(13);
    r.certificateNotAfter = stmt.columnInt64(14);
    r.httpStatus = stmt.columnInt(15);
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
        StatementReset resetOnExit(&days);
        days.bindInt64(1, split.day);
        days.bindInt64(2, split.rawFrom);
        days.bindInt64(3, split.rawTo);
        addUptimeDays(days, split, hosts, rawDay);
    }
    for (const auto& [host, service] : rawDay) {
        StatementReset resetOnExit(&probeRaw);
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

// A read-only connection of its own to the store's file, in a read transaction
// whose snapshot is taken when it opens; the transaction ends before the
// connection closes.
struct OwnSnapshot {
    StoreConnection connection;
    std::optional<Transaction> reading;

    // False when the file cannot be opened or read (nothing is left open then).
    bool open(const char* file) {
        if (!connection.openReader(file)) {
            return false;
        }
        reading.emplace(connection, Transaction::Kind::Read);
        bool started = false;
        if (reading->active()) {
            Statement start(connection.handle(), kStartSnapshot);
            started = start.ok() && start.stepRow();
        }
        if (!started) {
            reading.reset();
            connection.close();
        }
        return started;
    }
};

// Visits the hours of one probe's day that have results.
void visitHours(std::string_view hostname, std::int64_t day, const HourCounts& hours,
                const HistoryReader::UptimeVisitor& visit) {
    for (int h = 0; h < HourCounts::kHours; ++h) {
        if (hours.total(h) > 0) {
            visit(hostname, day * HourCounts::kHours + h, hours.total(h), hours.available(h));
        }
    }
}

// Visits every probe's roll-ups from firstDay on with their hour counts; the
// days whose stored counts fall short are counted from the raw rows.
bool visitUptimeDays(sqlite3* db, std::int64_t firstDay, const HistoryReader::UptimeVisitor& visit) {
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
bool visitUptimeTotals(sqlite3* db, const HistoryReader::UptimeVisitor& visit) {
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

HistoryReader::HistoryReader(StoreConnection& connection, const SaveQueue& saves)
    : connection_(connection), saves_(saves) {}

std::vector<ScanResult> HistoryReader::loadLatestScanResults() {
    Lock lock(connection_.mutex());
    std::vector<ScanResult> results;
    if (connection_.handle() == nullptr) {
        return results;
    }
    Statement* stmt = connection_.cachedStatement(kLoadLatest, "Load latest scan results");
    if (stmt == nullptr) {
        return results;
    }
    StatementReset resetOnExit(stmt);
    while (stmt->stepRow()) {
        results.push_back(readResult(*stmt));
    }
    return results;
}

std::vector<ScanResult> HistoryReader::loadRecentScanResults(const std::string& hostname,
                                                             const std::string& serviceName,
                                                             std::int32_t limit) {
    return loadProbeResults(kLoadRecent, "Load recent scan results", hostname, serviceName, limit);
}

std::vector<ScanResult> HistoryReader::loadScanResultsSince(const std::string& hostname,
                                                            const std::string& serviceName,
                                                            std::int64_t since) {
    return loadProbeResults(kLoadSince, "Load scan results since", hostname, serviceName, since);
}

std::vector<ScanResult> HistoryReader::loadProbeResults(const char* sql, const char* label,
                                                        const std::string& hostname,
                                                        const std::string& serviceName, std::int64_t bound) {
    Lock lock(connection_.mutex());
    std::vector<ScanResult> results;
    if (connection_.handle() == nullptr) {
        return results;
    }
    Statement* stmt = connection_.cachedStatement(sql, label);
    if (stmt == nullptr) {
        return results;
    }
    StatementReset resetOnExit(stmt);
    stmt->bindText(1, hostname);
    stmt->bindText(2, serviceName);
    stmt->bindInt64(3, bound);
    // With each result's details: the statistics list and the export say why a check failed.
    while (stmt->stepRow()) {
        results.push_back(readResult(*stmt));
    }
    return results;
}

ServiceStats HistoryReader::loadServiceStats(const std::string& hostname, const std::string& serviceName,
                                             std::int64_t since) {
    Lock lock(connection_.mutex());
    ServiceStats stats;
    stats.serviceName = serviceName;
    if (connection_.handle() == nullptr) {
        return stats;
    }
    {
        Statement* stmt =
            connection_.cachedStatement(since <= 0 ? kStatsAllTime : kStatsWindow, "Load service stats");
        if (stmt == nullptr) {
            return stats;
        }
        StatementReset resetOnExit(stmt);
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
            stats.minLatencyUs = latencyOr(5);
            stats.avgLatencyUs = latencyOr(6);
            stats.maxLatencyUs = latencyOr(7);
            stats.lastAvailableAt = stmt->columnInt64(8);
            stats.lastScannedAt = stmt->columnInt64(9);
            stats.hasData = stats.total > 0;
        }
    }
    if (stats.hasData) {
        loadQuality(stats, hostname, serviceName, since);
    }
    if (stats.hasData) {
        Statement* stmt = connection_.cachedStatement(kCurrentStatus);
        if (stmt != nullptr) {
            StatementReset resetOnExit(stmt);
            stmt->bindText(1, hostname);
            stmt->bindText(2, serviceName);
            if (stmt->stepRow()) {
                stats.currentStatus = static_cast<ProbeStatus>(stmt->columnInt(0));
            }
        }
    }
    return stats;
}

void HistoryReader::loadQuality(ServiceStats& stats, const std::string& hostname,
                                const std::string& serviceName, std::int64_t since) {
    Statement* stmt = connection_.cachedStatement(kQualityWindow, "Load service quality");
    if (stmt == nullptr) {
        return;
    }
    StatementReset resetOnExit(stmt);
    stmt->bindText(1, hostname);
    stmt->bindText(2, serviceName);
    stmt->bindInt64(3, std::max<std::int64_t>(since, 0));
    if (stmt->stepRow()) {
        // In tenths of a percent, the digit the window shows.
        stats.lossPercent = stmt->isNull(0) ? -1.0 : static_cast<double>(stmt->columnInt64(0)) / 10.0;
        stats.jitterUs = stmt->isNull(1) ? -1 : stmt->columnInt64(1);
        stats.degraded = stmt->columnInt(2);
    }
}

double HistoryReader::loadHostUptime(const std::string& hostname, std::int64_t since) {
    Lock lock(connection_.mutex());
    if (connection_.handle() == nullptr) {
        return -1.0;
    }
    Statement* stmt =
        connection_.cachedStatement(since <= 0 ? kUptimeAllTime : kUptimeWindow, "Load host uptime");
    if (stmt == nullptr) {
        return -1.0;
    }
    StatementReset resetOnExit(stmt);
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

std::map<std::string, double> HistoryReader::loadAllHostUptime(std::int64_t since) {
    Lock lock(connection_.mutex());
    std::map<std::string, double> uptime;
    if (connection_.handle() == nullptr) {
        return uptime;
    }
    if (since <= 0) {
        Statement* stmt = connection_.cachedStatement(kAllUptimeAllTime, "Load host uptime");
        if (stmt == nullptr) {
            return uptime;
        }
        StatementReset resetOnExit(stmt);
        while (stmt->stepRow()) {
            const double percent = uptimePercent(stmt->columnInt64(1), stmt->columnInt64(2));
            if (percent >= 0.0) {
                uptime.emplace(stmt->columnText(0), percent);
            }
        }
        return uptime;
    }
    // Prepared one after the other, so a missing table is reported once.
    Statement* days = connection_.cachedStatement(kAllUptimeDays, "Load host uptime");
    Statement* probeRaw =
        days != nullptr ? connection_.cachedStatement(kProbeUptimeRaw, "Load host uptime") : nullptr;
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

std::optional<std::uint64_t> HistoryReader::readUptimeCounts(std::int64_t since, const UptimeVisitor& visit) {
    std::unique_lock<std::recursive_mutex> lock(connection_.mutex());
    if (connection_.handle() == nullptr) {
        return std::nullopt;
    }
    // With a write-ahead log a second connection reads a snapshot while the
    // saves go on; its snapshot is taken under the lock, so the sequence
    // number tells exactly which results it holds. A rollback journal would
    // make the saves wait for the reader: that file is read on the store's
    // own connection under the lock.
    OwnSnapshot own;
    const char* file = sqlite3_db_filename(connection_.handle(), "main");
    const bool ownConnection = connection_.hasWriteAheadLog() &&
                               sqlite3_get_autocommit(connection_.handle()) != 0 && file != nullptr &&
                               *file != '\0' && own.open(file);
    const std::uint64_t sequence = saves_.savedSequence();
    sqlite3* db = ownConnection ? own.connection.handle() : connection_.handle();
    if (ownConnection) {
        lock.unlock();
    }
    const bool read =
        since <= 0 ? visitUptimeTotals(db, visit) : visitUptimeDays(db, since / kSecondsPerDay, visit);
    if (!read) {
        logMessage(LogLevel::ERROR, "Read uptime counts failed: %s", sqlite3_errmsg(db));
        // Found on the reader's own connection, the damage is the store's file's all the same.
        if (ownConnection) {
            own.connection.noteDamage();
            const StoreError found = own.connection.damage();
            if (found.code != 0) {
                connection_.noteDamage(found);
            }
        } else {
            connection_.noteDamage();
        }
        return std::nullopt;
    }
    return sequence;
}
