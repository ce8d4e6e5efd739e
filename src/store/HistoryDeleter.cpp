#include "store/HistoryDeleter.h"

#include "app/Logger.h"
#include "store/Statement.h"
#include "store/StoreConnection.h"
#include "store/Transaction.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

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

} // namespace

HistoryDeleter::HistoryDeleter(StoreConnection& connection) : connection_(connection) {}

std::int64_t HistoryDeleter::pruneHistory(std::int64_t before, std::int32_t batchRows,
                                          const std::function<bool()>& keepGoing) {
    std::vector<Probe> probes;
    {
        Lock lock(connection_.mutex());
        if (connection_.handle() == nullptr) {
            return -1;
        }
        Statement stmt(connection_.handle(), kPruneProbes);
        if (!stmt.ok()) {
            logMessage(LogLevel::ERROR, "Prune history prepare statement failed: %s",
                       sqlite3_errmsg(connection_.handle()));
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

std::int64_t HistoryDeleter::pruneBatch(const std::vector<Probe>& probes, std::size_t& next,
                                        std::int64_t before, std::int32_t batchRows) {
    Lock lock(connection_.mutex());
    if (connection_.handle() == nullptr) {
        return -1;
    }
    const auto start = std::chrono::steady_clock::now();
    Transaction transaction(connection_);
    Statement stmt(connection_.handle(), kPruneProbeRows);
    Statement hours(connection_.handle(), kPruneProbeHours);
    if (!transaction.active() || !stmt.ok() || !hours.ok()) {
        logMessage(LogLevel::ERROR, "Prune history failed: %s", sqlite3_errmsg(connection_.handle()));
        connection_.noteDamage();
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
            logMessage(LogLevel::ERROR, "Prune history failed: %s", sqlite3_errmsg(connection_.handle()));
            connection_.noteDamage();
            return -1;
        }
        stmt.reset();
        const int rows = sqlite3_changes(connection_.handle());
        deleted += rows;
        if (rows < limit) {
            // This probe has no old rows left.
            hours.bindText(1, probes[next].hostname);
            hours.bindText(2, probes[next].serviceName);
            hours.bindInt64(3, before / kSecondsPerDay);
            if (!hours.stepDone()) {
                logMessage(LogLevel::ERROR, "Prune history failed: %s", sqlite3_errmsg(connection_.handle()));
                connection_.noteDamage();
                return -1;
            }
            hours.reset();
            ++next;
        }
    }
    if (!transaction.commit()) {
        logMessage(LogLevel::ERROR, "Prune history commit failed: %s", sqlite3_errmsg(connection_.handle()));
        connection_.noteDamage();
        return -1;
    }
    return deleted;
}
