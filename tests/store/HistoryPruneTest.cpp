// The raw history is bounded: rows older than the cut are deleted in short
// batches; the roll-ups, the latest table and every figure a view shows stay.
#include "store/DatabaseManager.h"
#include "store/HistoryPruner.h"
#include "store/RandomHistory.h"
#include "store/ResultBuilder.h"
#include "store/SqlFile.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <thread>

namespace {

using Rows = std::vector<std::vector<std::string>>;
using Clock = std::chrono::steady_clock;
constexpr std::int64_t kDay = 86400;
constexpr std::int64_t kNow = 20000 * kDay + 43210;
constexpr std::int64_t kCut = kNow - HistoryPruner::kKeepSeconds;

// Everything pruning must leave alone.
// The hour counts of the days before the cut go with the raw rows; those of
// the later days stay.
const std::string kOldHourCounts =
    "SELECT COUNT(*) FROM scan_daily WHERE hours IS NOT NULL AND day < " + std::to_string(kCut / kDay) + ";";

Rows keptTables(test::SqlFile& sql) {
    Rows all =
        sql.rows("SELECT hostname, svc_name, day, total, available, timeouts, refused, errors, lat_min, "
                 "lat_max, lat_sum, lat_count, last_available_at, last_scanned_at, CASE WHEN day < " +
                 std::to_string(kCut / kDay) +
                 " THEN 'pruned' ELSE hex(hours) END FROM scan_daily ORDER BY hostname, svc_name, day;");
    for (auto& row : sql.rows("SELECT * FROM latest_scan_results ORDER BY hostname, svc_name;")) {
        all.push_back(std::move(row));
    }
    for (auto& row : sql.rows("SELECT * FROM scan_results WHERE scanned_at >= " + std::to_string(kCut) +
                              " ORDER BY id;")) {
        all.push_back(std::move(row));
    }
    return all;
}

// `count` old results (before the cut) over 16 hosts in one transaction,
// the way an upgrade's backfill would see them, plus their roll-ups.
void bulkOldHistory(test::SqlFile& sql, int count) {
    sql.exec(
        "BEGIN;"
        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < " +
        std::to_string(count - 1) +
        ") INSERT INTO scan_results (hostname, svc_name, protocol, port, status, latency_ms, scanned_at) "
        "SELECT 'bulk' || (i % 16), 'Ping', 'ICMP', 0, i % 4, i % 90, " +
        std::to_string(kCut - 20 * kDay) +
        " + i * 30 % (19 * 86400) FROM n;"
        "INSERT OR IGNORE INTO latest_scan_results (hostname, svc_name, scanned_at) "
        "SELECT DISTINCT hostname, svc_name, 0 FROM scan_results;"
        "COMMIT;");
}

class HistoryPruneTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(db.open(path().string()));
        ASSERT_TRUE(db.migrate());
    }
    std::filesystem::path path() const { return dir.file("vornelstead.db"); }

    test::TempDir dir;
    test::LogCapture log;
    DatabaseManager db;
    test::SqlFile sql{path()};
};

TEST_F(HistoryPruneTest, OldRowsGoAndEveryFigureAViewShowsStays) {
    const test::RandomHistory h = test::makeRandomHistory(11, kNow - 12 * kDay, 12);
    for (const auto& r : h.results) {
        ASSERT_TRUE(db.saveScanResult(r));
    }
    const std::string old = "SELECT COUNT(*) FROM scan_results WHERE scanned_at < " + std::to_string(kCut);
    ASSERT_NE(sql.value(old + ";"), "0");
    const Rows kept = keptTables(sql);
    const std::vector<std::int64_t> windows = {0, kNow - 3600, kNow - kDay, kNow - 7 * kDay};
    std::vector<ServiceStats> statsBefore;
    std::vector<double> uptimeBefore;
    std::vector<std::map<std::string, double>> allBefore;
    for (const std::int64_t since : windows) {
        for (const auto& [host, service] : h.probes) {
            statsBefore.push_back(db.loadServiceStats(host, service, since));
        }
        for (const auto& host : h.hosts) {
            uptimeBefore.push_back(db.loadHostUptime(host, since));
        }
        allBefore.push_back(db.loadAllHostUptime(since));
    }
    const auto latestBefore = db.loadLatestScanResults();

    ASSERT_NE(sql.value(kOldHourCounts), "0");
    const std::int64_t deleted = db.pruneHistory(kCut);
    EXPECT_GT(deleted, 0);
    EXPECT_EQ(sql.value(old + ";"), "0");
    EXPECT_EQ(keptTables(sql), kept);
    EXPECT_EQ(sql.value(kOldHourCounts), "0");
    EXPECT_EQ(db.pruneHistory(kCut), 0) << "nothing left to prune";

    std::size_t s = 0;
    std::size_t u = 0;
    std::size_t a = 0;
    for (const std::int64_t since : windows) {
        SCOPED_TRACE("since " + std::to_string(since));
        for (const auto& [host, service] : h.probes) {
            EXPECT_EQ(db.loadServiceStats(host, service, since), statsBefore[s++])
                << host << " / " << service;
        }
        for (const auto& host : h.hosts) {
            EXPECT_EQ(db.loadHostUptime(host, since), uptimeBefore[u++]) << host;
        }
        EXPECT_EQ(db.loadAllHostUptime(since), allBefore[a++]);
    }
    EXPECT_EQ(db.loadLatestScanResults(), latestBefore);
    EXPECT_EQ(log.countContaining("[ERROR]"), 0);
}

TEST_F(HistoryPruneTest, EachTransactionDeletesAtMostOneBatch) {
    bulkOldHistory(sql, 2000);
    std::int64_t gone = 0;
    for (const std::int32_t batch : {1, 7, 500}) {
        SCOPED_TRACE("batch " + std::to_string(batch));
        int asked = 0;
        // Go on for one batch only.
        const std::int64_t deleted = db.pruneHistory(kCut, batch, [&] { return asked++ == 0; });
        EXPECT_GT(deleted, 0);
        EXPECT_LE(deleted, batch);
        gone += deleted;
        EXPECT_EQ(sql.value("SELECT COUNT(*) FROM scan_results;"), std::to_string(2000 - gone));
    }
    int batches = 0;
    EXPECT_EQ(db.pruneHistory(kCut, 100, [&] { return ++batches > 0; }), 2000 - gone);
    EXPECT_GE(batches, static_cast<int>((2000 - gone) / 100));
    EXPECT_EQ(sql.value("SELECT COUNT(*) FROM scan_results;"), "0");
}

// Saves go on between the batches of a long prune: the prune gives the lock
// up after every batch. (How long a save waits at most is measured by
// bench_store, not here: a timed check fails on a loaded machine.)
TEST_F(HistoryPruneTest, APruneDoesNotHoldUpConcurrentSaves) {
    bulkOldHistory(sql, 20000);
    std::atomic<bool> pruning{true};
    std::atomic<int> savesDuringPrune{0};
    std::thread saver([&] {
        for (std::int64_t t = kNow; pruning; ++t) {
            ASSERT_TRUE(db.saveScanResult(test::sshResult(ProbeStatus::Available, 3, t)));
            savesDuringPrune += pruning ? 1 : 0;
        }
    });
    int batches = 0;
    // Batches of 1,000 rows: at least 20 of them, each a chance for the saver.
    // Between the first few the prune waits (a while at most) for a save to
    // get through, so a loaded machine that starts the saver late still shows
    // whether a save can run while a prune is under way.
    const auto saveGetsThrough = [&] {
        const int seen = savesDuringPrune;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (savesDuringPrune == seen && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::yield();
        }
    };
    EXPECT_EQ(db.pruneHistory(kCut, 1000,
                              [&] {
                                  if (++batches <= 5) {
                                      saveGetsThrough();
                                  }
                                  return true;
                              }),
              20000);
    pruning = false;
    saver.join();
    EXPECT_GE(batches, 20);
    // The saver ran between the batches, not only after the prune.
    EXPECT_GE(savesDuringPrune, 5);
    // Every old row is gone; every save is there.
    EXPECT_EQ(sql.value("SELECT COUNT(*) FROM scan_results WHERE hostname <> 'alpha';"), "0");
}

constexpr const char* kChildDb = "VORNELSTEAD_PRUNE_CHILD_DB";

// A process killed in the middle of a prune leaves a consistent file: the
// batch under way is rolled back, the ones before it are complete.
TEST_F(HistoryPruneTest, AKilledPruneLeavesAConsistentFile) {
    constexpr int kOld = 30000;
    bulkOldHistory(sql, kOld);
    for (std::int64_t t = 0; t < 50; ++t) {
        ASSERT_TRUE(db.saveScanResult(test::sshResult(ProbeStatus::Available, 3, kNow - t * 60)));
    }
    const Rows kept = keptTables(sql);
    db.close();
    const std::string count = "SELECT COUNT(*) FROM scan_results WHERE scanned_at < " + std::to_string(kCut);
    for (const int ms : {5, 30, 80}) {
        SCOPED_TRACE("killed after " + std::to_string(ms) + " ms");
        const pid_t pid = fork();
        if (pid == 0) {
            setenv(kChildDb, path().c_str(), 1);
            const char* args[] = {"store_tests", "--gtest_filter=PruneChild.PrunesTheFileOfTheParent",
                                  nullptr};
            execv("/proc/self/exe", const_cast<char* const*>(args));
            _exit(127);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        test::SqlFile after(path());
        EXPECT_EQ(after.value("PRAGMA integrity_check;"), "ok");
        EXPECT_EQ(keptTables(after), kept);
        const int left = std::stoi(after.value(count + ";"));
        EXPECT_GE(left, 0);
        EXPECT_LE(left, kOld);
    }
    // The file goes on working: a whole prune finishes the job.
    ASSERT_TRUE(db.open(path().string()));
    db.pruneHistory(kCut);
    EXPECT_EQ(sql.value(count + ";"), "0");
    EXPECT_EQ(keptTables(sql), kept);
}

// Not a test of its own: the body of the child process above.
TEST(PruneChild, PrunesTheFileOfTheParent) {
    const char* dbPath = std::getenv(kChildDb);
    if (dbPath == nullptr) {
        GTEST_SKIP() << "runs only as the child of AKilledPruneLeavesAConsistentFile";
    }
    DatabaseManager db;
    ASSERT_TRUE(db.open(dbPath));
    db.pruneHistory(kCut);
}

TEST_F(HistoryPruneTest, ThePrunerRunsAtOnceThenAtMostOnceAnHour) {
    bulkOldHistory(sql, 300);
    ASSERT_TRUE(db.saveScanResult(test::sshResult(ProbeStatus::Available, 3, kNow)));
    auto shared = std::make_shared<DatabaseManager>();
    ASSERT_TRUE(shared->open(path().string()));
    std::atomic<std::int64_t> now{kNow};
    HistoryPruner pruner(shared, [&] { return now.load(); });
    const auto waitForRuns = [&](int runs) {
        const auto deadline = Clock::now() + std::chrono::seconds(20);
        while (pruner.runs() < runs && Clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return pruner.runs() >= runs;
    };
    pruner.start();
    ASSERT_TRUE(waitForRuns(1));
    EXPECT_EQ(sql.value("SELECT COUNT(*) FROM scan_results;"), "1");
    EXPECT_EQ(log.count(LogLevel::INFO, "History pruned: 300 result(s) older than 8 days deleted"), 1);

    // A restart within the hour does not prune again, even with new old rows.
    pruner.stop();
    bulkOldHistory(sql, 10);
    now = kNow + 10 * kDay;
    pruner.start();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    pruner.stop();
    EXPECT_EQ(pruner.runs(), 1);
    EXPECT_EQ(sql.value("SELECT COUNT(*) FROM scan_results;"), "11");
}

TEST(HistoryPruner, WithoutAStoreNothingStarts) {
    HistoryPruner pruner(nullptr);
    pruner.start();
    pruner.stop();
    EXPECT_EQ(pruner.runs(), 0);
    DatabaseManager closed;
    EXPECT_EQ(closed.pruneHistory(kCut), -1);
}

} // namespace
