#include "store/SaveQueue.h"

#include "app/Logger.h"
#include "store/Statement.h"
#include "store/StatementReset.h"
#include "store/StoreConnection.h"
#include "store/Transaction.h"

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <string>
#include <utility>

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

constexpr const char* kInsertHistory = R"sql(
INSERT INTO scan_results
    (hostname, svc_name, protocol, port, status, latency_ms, scanned_at, details, latency_us,
     loss_percent, latency_min_us, latency_max_us, jitter_us, degradation, degraded_reason,
     cert_not_after, http_status, maintenance)
VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?);)sql";
// The WHERE clause moves the row only forward in time, so saves arriving out
// of order leave the newest result in place.
constexpr const char* kUpsertLatest = R"sql(
INSERT INTO latest_scan_results
    (hostname, svc_name, protocol, port, status, latency_ms, scanned_at, details, latency_us,
     loss_percent, latency_min_us, latency_max_us, jitter_us, degradation, degraded_reason,
     cert_not_after, http_status)
VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)
ON CONFLICT(hostname, svc_name) DO UPDATE SET
    protocol = excluded.protocol, port = excluded.port, status = excluded.status,
    latency_ms = excluded.latency_ms, scanned_at = excluded.scanned_at, details = excluded.details,
    latency_us = excluded.latency_us, loss_percent = excluded.loss_percent,
    latency_min_us = excluded.latency_min_us, latency_max_us = excluded.latency_max_us,
    jitter_us = excluded.jitter_us, degradation = excluded.degradation,
    degraded_reason = excluded.degraded_reason, cert_not_after = excluded.cert_not_after,
    http_status = excluded.http_status
WHERE excluded.scanned_at >= latest_scan_results.scanned_at;)sql";
constexpr const char* kUpsertDaily = R"sql(
INSERT INTO scan_daily
    (hostname, svc_name, day, total, available, timeouts, refused, errors,
     lat_min, lat_max, lat_sum, lat_count, last_available_at, last_scanned_at, hours,
     lat_min_us, lat_max_us, lat_sum_us)
VALUES (?, ?, ?, 1, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, hours_add(NULL, ?13, ?4), ?14, ?15, ?16)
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
    lat_min_us = CASE WHEN excluded.lat_min_us IS NULL THEN lat_min_us
                      WHEN lat_min_us IS NULL THEN excluded.lat_min_us
                      ELSE MIN(lat_min_us, excluded.lat_min_us) END,
    lat_max_us = CASE WHEN excluded.lat_max_us IS NULL THEN lat_max_us
                      WHEN lat_max_us IS NULL THEN excluded.lat_max_us
                      ELSE MAX(lat_max_us, excluded.lat_max_us) END,
    lat_sum_us = lat_sum_us + excluded.lat_sum_us,
    lat_count = lat_count + excluded.lat_count,
    last_available_at = MAX(last_available_at, excluded.last_available_at),
    last_scanned_at = MAX(last_scanned_at, excluded.last_scanned_at);)sql";

// The most saves committed in one transaction: at a few tens of microseconds
// each, the lock is held for a few milliseconds at most.
constexpr std::ptrdiff_t kSaveBatchMax = 64;

// The whole milliseconds kept beside the microseconds, for readers of the
// older columns.
std::int64_t wholeMs(std::int64_t us) {
    return us < 0 ? -1 : us / 1000;
}

// The protocol's stored name, made once per protocol rather than per result.
const std::string& protocolName(Protocol protocol) {
    static const std::array<std::string, 6> names = [] {
        std::array<std::string, 6> made;
        for (std::size_t i = 0; i < made.size(); ++i) {
            made[i] = protocolToString(static_cast<Protocol>(i)); // the last one: "Unknown"
        }
        return made;
    }();
    return names[std::min<std::size_t>(static_cast<std::size_t>(protocol), names.size() - 1)];
}

// Binds the columns shared by the history and the latest table. The texts are
// bound in place: the result outlives the statement's step and reset.
void bindResult(Statement& stmt, const ScanResult& r) {
    stmt.bindTextInPlace(1, r.hostname);
    stmt.bindTextInPlace(2, r.serviceName);
    stmt.bindTextInPlace(3, protocolName(r.protocol));
    stmt.bindInt(4, static_cast<std::int32_t>(r.port));
    stmt.bindInt(5, static_cast<std::int32_t>(r.status));
    stmt.bindInt64(6, wholeMs(r.latencyUs));
    stmt.bindInt64(7, r.scannedAt);
    stmt.bindTextInPlace(8, r.details);
    stmt.bindInt64(9, r.latencyUs);
    stmt.bindInt(10, r.lossPercent);
    stmt.bindInt64(11, r.latencyMinUs);
    stmt.bindInt64(12, r.latencyMaxUs);
    stmt.bindInt64(13, r.jitterUs);
    stmt.bindInt(14, static_cast<std::int32_t>(r.degradation));
    stmt.bindTextInPlace(15, r.degradedReason);
    stmt.bindInt64(16, r.certificateNotAfter);
    stmt.bindInt(17, r.httpStatus);
}

// The history row: the shared columns and whether a maintenance window covered it.
void bindHistory(Statement& stmt, const ScanResult& r) {
    bindResult(stmt, r);
    stmt.bindInt(18, r.maintenance ? 1 : 0);
}

void bindRollup(Statement& stmt, const ScanResult& r) {
    const bool available = r.status == ProbeStatus::Available;
    const bool counted = available && r.latencyUs >= 0;
    stmt.bindTextInPlace(1, r.hostname);
    stmt.bindTextInPlace(2, r.serviceName);
    stmt.bindInt64(3, r.scannedAt / 86400);
    stmt.bindInt(4, available ? 1 : 0);
    stmt.bindInt(5, r.status == ProbeStatus::Timeout ? 1 : 0);
    stmt.bindInt(6, r.status == ProbeStatus::Refused ? 1 : 0);
    stmt.bindInt(7, r.status == ProbeStatus::Error ? 1 : 0);
    if (counted) {
        stmt.bindInt64(8, wholeMs(r.latencyUs));
        stmt.bindInt64(9, wholeMs(r.latencyUs));
        stmt.bindInt64(14, r.latencyUs);
        stmt.bindInt64(15, r.latencyUs);
    } else {
        stmt.bindNull(8);
        stmt.bindNull(9);
        stmt.bindNull(14);
        stmt.bindNull(15);
    }
    stmt.bindInt64(10, counted ? wholeMs(r.latencyUs) : 0);
    stmt.bindInt64(16, counted ? r.latencyUs : 0);
    stmt.bindInt(11, counted ? 1 : 0);
    stmt.bindInt64(12, available ? r.scannedAt : 0);
    stmt.bindInt64(13, r.scannedAt);
}

} // namespace

SaveQueue::SaveQueue(StoreConnection& connection) : connection_(connection) {}

bool SaveQueue::saveScanResult(const ScanResult& result) {
    PendingSave mine{&result};
    {
        // Inside a transaction the caller holds, which may still roll back,
        // the result is saved alone: nobody else's goes into it.
        std::unique_lock<std::recursive_mutex> held(connection_.mutex(), std::try_to_lock);
        if (held.owns_lock() && connection_.handle() != nullptr &&
            sqlite3_get_autocommit(connection_.handle()) == 0) {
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
            Lock lock(connection_.mutex());
            saveBatch(batch);
        }
        queue.lock();
        saveLeader_ = false;
        savesDone_.notify_all();
    }
    return mine.saved;
}

std::size_t SaveQueue::saveScanResults(const std::vector<ScanResult>& results) {
    if (results.empty()) {
        return 0;
    }
    std::vector<PendingSave> pending;
    pending.reserve(results.size());
    std::vector<PendingSave*> batch;
    batch.reserve(results.size());
    for (const ScanResult& result : results) {
        pending.push_back(PendingSave{&result});
        batch.push_back(&pending.back());
    }
    {
        Lock lock(connection_.mutex());
        saveBatch(batch);
    }
    return static_cast<std::size_t>(
        std::count_if(pending.begin(), pending.end(), [](const PendingSave& p) { return p.saved; }));
}

std::vector<SaveQueue::PendingSave*> SaveQueue::takeSaveBatch(PendingSave* own) {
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

void SaveQueue::reportFailure(const char* step, sqlite3* db) {
    connection_.noteDamage();
    const int code = sqlite3_errcode(db) & 0xff;
    const bool wholeFile = code == SQLITE_FULL || code == SQLITE_READONLY || code == SQLITE_IOERR ||
                           code == SQLITE_CANTOPEN || code == SQLITE_PERM;
    const bool repeated = wholeFile && code == failingCode_.load();
    const char* message = sqlite3_errmsg(db);
    if (step == nullptr) {
        logMessage(repeated ? LogLevel::DEBUG : LogLevel::ERROR,
                   "Save scan result could not begin transaction: %s", message);
    } else {
        logMessage(repeated ? LogLevel::DEBUG : LogLevel::ERROR, "Save scan result (%s) failed: %s", step,
                   message);
    }
    if (wholeFile && !repeated) {
        logMessage(LogLevel::INFO,
                   "Save scan result: the same failure is not logged again until a save succeeds");
    }
    if (wholeFile) {
        failingCode_ = code;
    }
}

void SaveQueue::reportSuccess() {
    if (failingCode_.exchange(0) != 0) {
        logMessage(LogLevel::INFO, "Save scan result: results are saved again");
    }
}

void SaveQueue::saveBatch(const std::vector<PendingSave*>& batch) {
    const auto finish = [&] {
        std::lock_guard<std::mutex> queue(saveQueueMutex_);
        for (PendingSave* pending : batch) {
            pending->done = true;
        }
    };
    sqlite3* const db = connection_.handle();
    if (db == nullptr) {
        finish();
        return;
    }
    // The batch in one transaction; false (and nothing kept) if any result fails.
    const auto saveWhole = [&]() -> bool {
        Transaction transaction(connection_);
        if (!transaction.active()) {
            return false;
        }
        for (const PendingSave* pending : batch) {
            if (writeResult(*pending->result) != nullptr) {
                return false; // rolled back when the transaction goes
            }
        }
        return transaction.commit();
    };
    // A savepoint each, so a failing result leaves the others whole; whether any failed.
    const auto saveEach = [&]() -> bool {
        const auto setAll = [&](bool saved) {
            for (PendingSave* pending : batch) {
                pending->saved = saved;
            }
        };
        setAll(false);
        Transaction transaction(connection_);
        if (!transaction.active()) {
            reportFailure(nullptr, db);
            return false;
        }
        bool failed = false;
        bool anySaved = false;
        for (PendingSave* pending : batch) {
            if (sqlite3_get_autocommit(db) != 0) {
                break; // SQLite rolled the batch back after an error; the rest fail with it
            }
            const char* failedStep = nullptr;
            if (batch.size() == 1) {
                failedStep = writeResult(*pending->result);
            } else {
                // A savepoint each, so a failing result leaves the others whole.
                Transaction own(connection_);
                failedStep = own.active() ? writeResult(*pending->result) : "savepoint";
                if (failedStep == nullptr && !own.commit()) {
                    failedStep = "savepoint release";
                }
                if (failedStep != nullptr) {
                    // The message is taken before the savepoint rolls back.
                    reportFailure(failedStep, db);
                    failed = true;
                    continue;
                }
            }
            if (failedStep != nullptr) {
                reportFailure(failedStep, db);
                failed = true;
                continue;
            }
            pending->saved = true;
            anySaved = true;
        }
        if (anySaved && !transaction.commit()) {
            reportFailure("commit", db);
            setAll(false);
            failed = true;
        }
        return failed;
    };
    // Most batches save whole: then one transaction without a savepoint per
    // result does. Only when a result fails (or the file is failing already)
    // is the batch written again with a savepoint each, so the others stay.
    // Inside a caller's transaction the savepoints are kept from the start.
    bool failed = false;
    if (batch.size() > 1 && failingCode_.load() == 0 && sqlite3_get_autocommit(db) != 0 && saveWhole()) {
        for (PendingSave* pending : batch) {
            pending->saved = true;
        }
    } else {
        failed = saveEach();
    }
    const bool anySaved =
        std::any_of(batch.begin(), batch.end(), [](const PendingSave* p) { return p->saved; });
    // Only a commit of its own makes the results final; inside a caller's
    // transaction they are the caller's.
    if (anySaved) {
        reportSuccess();
    }
    if (anySaved && sqlite3_get_autocommit(db) != 0) {
        for (const PendingSave* pending : batch) {
            if (pending->saved) {
                ++savedSequence_;
                if (saveListener_) {
                    saveListener_(*pending->result, savedSequence_);
                }
            }
        }
    }
    if (failed) {
        // Prepare afresh next time, so a statement the schema no longer
        // allows is reported as a prepare failure.
        for (const char* sql : {kInsertHistory, kUpsertLatest, kUpsertDaily}) {
            connection_.forgetStatement(sql);
        }
    }
    finish();
}

const char* SaveQueue::writeResult(const ScanResult& result) {
    const struct {
        const char* sql;
        void (*bind)(Statement&, const ScanResult&);
        const char* prepareLabel;
        const char* stepLabel;
    } steps[] = {
        {kInsertHistory, bindHistory, "history insert prepare", "history insert"},
        {kUpsertLatest, bindResult, "latest upsert prepare", "latest upsert"},
        {kUpsertDaily, bindRollup, "rollup upsert prepare", "rollup upsert"},
    };
    for (const auto& step : steps) {
        // A result of a maintenance window counts in no roll-up, so no uptime figure holds it.
        if (result.maintenance && step.sql == kUpsertDaily) {
            continue;
        }
        Statement* stmt = connection_.cachedStatement(step.sql);
        if (stmt == nullptr) {
            return step.prepareLabel;
        }
        StatementReset resetOnExit(stmt);
        step.bind(*stmt, result);
        if (!stmt->stepDone()) {
            return step.stepLabel;
        }
    }
    return nullptr;
}

void SaveQueue::setSaveListener(SaveListener listener) {
    Lock lock(connection_.mutex());
    saveListener_ = std::move(listener);
}

std::uint64_t SaveQueue::savedSequence() const {
    Lock lock(connection_.mutex());
    return savedSequence_;
}
