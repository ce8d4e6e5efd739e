/*
 * Checks that a saved scan result lands as one unit in three tables: the raw history, the latest
 * row per host and service, and the per-day totals. The tests save through the database object,
 * then look at the outcome through its load functions and through a second SQL handle on the same
 * file. Triggers planted through that handle make one chosen step fail, which shows what is undone
 * and what is logged. Further tests save from many threads at once and in whole passes. A start
 * time of 0 asks for all-time figures, while a positive one opens a window.
 */
#include "store/DatabaseManager.h"
#include "store/ResultBuilder.h"
#include "store/SqlFile.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

using Rows = std::vector<std::vector<std::string>>;

// scan_daily numbers its days as scannedAt divided by this, counted from time 0. That is why tests
// using small times such as 100 expect day "0".
constexpr std::int64_t kDay = 86400;

using test::sshResult;

// GoogleTest builds a new fixture for each test. Members are destroyed in reverse order, so sql
// and db go before the log capture and the directory object, which must therefore stay declared
// first.
class RecordingTest : public ::testing::Test {
protected:
    // A failed ASSERT in SetUp makes GoogleTest skip the test body, so no test runs against a
    // store that did not open or migrate.
    void SetUp() override {
        ASSERT_TRUE(db.open(path().string()));
        ASSERT_TRUE(db.migrate());
    }
    std::filesystem::path path() const { return dir.file("vornelstead.db"); }
    // ASSERT_TRUE only returns from this helper: after a failed save the test is marked failed,
    // but its body runs on. Tests that expect a refusal, and the worker threads, call
    // saveScanResult directly and judge its return value themselves.
    void save(const ScanResult& r) { ASSERT_TRUE(db.saveScanResult(r)); }
    // Cells are compared as text, with SQL NULL written as "NULL". Host and service decide the row
    // order but are not in the output, so this suits tests that save a single service.
    Rows daily() {
        return sql.rows("SELECT day, total, available, timeouts, refused, errors, lat_min_us, lat_max_us, "
                        "lat_sum_us, lat_count, last_available_at, last_scanned_at FROM scan_daily ORDER BY "
                        "hostname, svc_name, day;");
    }

    test::TempDir dir;
    test::LogCapture log;
    DatabaseManager db;
    test::SqlFile sql{dir.file("vornelstead.db")};
};

TEST_F(RecordingTest, DayChangesAtMidnightUtc) {
    const std::int64_t d = 19000;
    // With d = 19000 the three times are 1641686399, 1641686400 and 1641686401. Divided by 86400,
    // the first gives day 19000 and the other two 19001, so midnight itself belongs to the new
    // day.
    save(sshResult(ProbeStatus::Available, 5, (d + 1) * kDay - 1));
    save(sshResult(ProbeStatus::Available, 6, (d + 1) * kDay));
    save(sshResult(ProbeStatus::Timeout, -1, (d + 1) * kDay + 1));
    const std::string first = std::to_string((d + 1) * kDay - 1);
    const std::string midnight = std::to_string((d + 1) * kDay);
    const std::string last = std::to_string((d + 1) * kDay + 1);
    // On the second day the timeout raises total and last_scanned_at but leaves last_available_at
    // at midnight and the latency figures at the single 6.
    EXPECT_EQ(daily(),
              (Rows{{std::to_string(d), "1", "1", "0", "0", "0", "5", "5", "5", "1", first, first},
                    {std::to_string(d + 1), "2", "1", "1", "0", "0", "6", "6", "6", "1", midnight, last}}));
}

TEST_F(RecordingTest, AvailableWithoutLatencyStaysOutOfTheLatencyFigures) {
    save(sshResult(ProbeStatus::Available, -1, 100));
    // Without a measured latency, minimum and maximum stay NULL rather than -1, while sum and
    // count stay 0. A stored -1 would otherwise win every later minimum.
    EXPECT_EQ(daily(), (Rows{{"0", "1", "1", "0", "0", "0", "NULL", "NULL", "0", "0", "100", "100"}}));
    save(sshResult(ProbeStatus::Available, 12, 200));
    save(sshResult(ProbeStatus::Refused, 99, 300)); // a latency on a failure never counts
    save(sshResult(ProbeStatus::Error, 1, 400));
    // Four results but a latency count of 1: only the 12 came from an available result that had a
    // latency. Had the 99 and the 1 counted, the minimum would be 1 and the maximum 99.
    EXPECT_EQ(daily(), (Rows{{"0", "4", "2", "0", "1", "1", "12", "12", "12", "1", "200", "400"}}));

    // A start of 1 lies before every row saved here, so the window holds the same four results and
    // both ways of asking must give the same figures.
    for (const std::int64_t since : {std::int64_t{0}, std::int64_t{1}}) {
        SCOPED_TRACE(since == 0 ? "all time" : "window");
        const ServiceStats stats = db.loadServiceStats("alpha", "SSH", since);
        EXPECT_EQ(stats.total, 4);
        EXPECT_EQ(stats.available, 2);
        EXPECT_EQ(stats.refused, 1);
        EXPECT_EQ(stats.errors, 1);
        EXPECT_EQ(stats.minLatencyUs, 12);
        EXPECT_EQ(stats.avgLatencyUs, 12);
        EXPECT_EQ(stats.maxLatencyUs, 12);
        EXPECT_EQ(stats.lastAvailableAt, 200);
        EXPECT_EQ(stats.lastScannedAt, 400);
        // The current status is that of the newest result, the error at 400, although the service
        // was last available at 200.
        EXPECT_EQ(stats.currentStatus, ProbeStatus::Error);
        EXPECT_TRUE(stats.hasData);
    }
}

// Microseconds go through the raw, latest and daily tables unchanged, with the
// whole milliseconds beside them for readers of the older columns.
TEST_F(RecordingTest, MicrosecondsRoundTripThroughEveryTable) {
    save(sshResult(ProbeStatus::Available, 40, 100));
    save(sshResult(ProbeStatus::Available, 12'345, 200));
    save(sshResult(ProbeStatus::Available, 123'456, 300));
    // Milliseconds are cut, not rounded up: 40 us becomes 0 and 123456 us becomes 123.
    EXPECT_EQ(sql.rows("SELECT latency_us, latency_ms FROM scan_results ORDER BY scanned_at;"),
              (Rows{{"40", "0"}, {"12345", "12"}, {"123456", "123"}}));
    EXPECT_EQ(sql.rows("SELECT latency_us, latency_ms FROM latest_scan_results;"), (Rows{{"123456", "123"}}));
    // The sums are 40 + 12345 + 123456 = 135841 us and 0 + 12 + 123 = 135 ms.
    EXPECT_EQ(
        sql.rows("SELECT lat_min_us, lat_max_us, lat_sum_us, lat_min, lat_max, lat_sum FROM scan_daily;"),
        (Rows{{"40", "123456", "135841", "0", "123", "135"}}));

    const std::vector<ScanResult> recent = db.loadRecentScanResults("alpha", "SSH", 10);
    ASSERT_EQ(recent.size(), 3U);
    EXPECT_EQ(recent[0].latencyUs, 123'456);
    EXPECT_EQ(recent[2].latencyUs, 40);
    EXPECT_EQ(db.loadLatestScanResults().at(0).latencyUs, 123'456);
    for (const std::int64_t since : {std::int64_t{0}, std::int64_t{1}}) {
        SCOPED_TRACE(since == 0 ? "all time" : "window");
        const ServiceStats stats = db.loadServiceStats("alpha", "SSH", since);
        EXPECT_EQ(stats.minLatencyUs, 40);
        // 135841 / 3 is 45280.33, and the fraction is dropped.
        EXPECT_EQ(stats.avgLatencyUs, 45'280);
        EXPECT_EQ(stats.maxLatencyUs, 123'456);
    }
}

// Four results differ in which quality fields they fill. The fields a result leaves alone must
// come back as their defaults, not as values of another row.
TEST_F(RecordingTest, TheQualityOfEachAnswerRoundTripsThroughTheRawAndLatestRows) {
    ScanResult lossy = sshResult(ProbeStatus::Available, 2'500, 100, "Ping");
    lossy.protocol = Protocol::ICMP;
    lossy.port = 0;
    lossy.lossPercent = 30;
    lossy.latencyMinUs = 1'200;
    lossy.latencyMaxUs = 4'100;
    lossy.jitterUs = 900;
    lossy.degradation = Degradation::Loss;
    lossy.degradedReason = "loss 30 %";
    ScanResult web = sshResult(ProbeStatus::Available, 80'000, 100, "Health");
    web.protocol = Protocol::HTTPS;
    web.port = 443;
    web.certificateNotAfter = 1'900'000'123;
    web.httpStatus = 200;
    web.degradation = Degradation::TextMissing;
    web.degradedReason = "expected text not found";
    const ScanResult plain = sshResult(ProbeStatus::Timeout, -1, 100);
    // A copy of the earlier HTTPS result with a later time, a cleared degradation and a new
    // status. Since both share one key, this shows whether the latest row is replaced in full or
    // keeps an old degraded_reason.
    ScanResult newerWeb = web;
    newerWeb.scannedAt = 200;
    newerWeb.degradation = Degradation::None;
    newerWeb.degradedReason.clear();
    newerWeb.httpStatus = 503;
    newerWeb.status = ProbeStatus::Error;
    for (const ScanResult& r : {lossy, web, plain, newerWeb}) {
        save(r);
    }

    // Ordering by id gives the order of saving, so the rows line up with the loop above. A figure
    // that was not measured is stored as -1, whereas a missing certificate date or HTTP status is
    // stored as 0.
    EXPECT_EQ(
        sql.rows("SELECT svc_name, loss_percent, latency_min_us, latency_max_us, jitter_us, degradation,"
                 " degraded_reason, cert_not_after, http_status FROM scan_results ORDER BY id;"),
        (Rows{{"Ping", "30", "1200", "4100", "900", "1", "loss 30 %", "0", "0"},
              {"Health", "-1", "-1", "-1", "-1", "4", "expected text not found", "1900000123", "200"},
              {"SSH", "-1", "-1", "-1", "-1", "0", "", "0", "0"},
              {"Health", "-1", "-1", "-1", "-1", "0", "", "1900000123", "503"}}));
    // Health, Ping, SSH is the order by service name within the one host, not the order of saving.
    // The older Health result is gone from here but still in the history, as the next check shows.
    EXPECT_EQ(db.loadLatestScanResults(), (std::vector<ScanResult>{newerWeb, lossy, plain}))
        << "the latest row takes every column of the newer result";
    EXPECT_EQ(db.loadRecentScanResults("alpha", "Health", 5), (std::vector<ScanResult>{newerWeb, web}));
    EXPECT_EQ(db.loadScanResultsSince("alpha", "Ping", 0), std::vector<ScanResult>{lossy});
    // Degraded counts as available in the roll-ups.
    EXPECT_EQ(sql.value("SELECT available FROM scan_daily WHERE svc_name = 'Ping';"), "1");
}

// A service that was never available reports 0 as its last available time but -1 for its
// latencies, because 0 us could be read as a real measurement.
TEST_F(RecordingTest, TimeoutSetsLastScannedButNotLastAvailable) {
    save(sshResult(ProbeStatus::Timeout, -1, 500));
    EXPECT_EQ(daily(), (Rows{{"0", "1", "0", "1", "0", "0", "NULL", "NULL", "0", "0", "0", "500"}}));
    const ServiceStats stats = db.loadServiceStats("alpha", "SSH", 0);
    EXPECT_EQ(stats.lastAvailableAt, 0);
    EXPECT_EQ(stats.lastScannedAt, 500);
    EXPECT_EQ(stats.minLatencyUs, -1);
    EXPECT_EQ(stats.avgLatencyUs, -1);
    EXPECT_EQ(stats.currentStatus, ProbeStatus::Timeout);
}

// Results may be saved out of time order. An older one must still enter the history and the day
// total, yet must not replace the latest row.
TEST_F(RecordingTest, LatestRowOnlyMovesForwardInTime) {
    ScanResult newest = sshResult(ProbeStatus::Available, 8, 2000);
    newest.details = "HTTP:200";
    save(newest);
    save(sshResult(ProbeStatus::Timeout, -1, 1000)); // finished late, queued earlier
    EXPECT_EQ(db.loadLatestScanResults(), std::vector<ScanResult>{newest});
    EXPECT_EQ(sql.value("SELECT COUNT(*) FROM scan_results;"), "2");
    EXPECT_EQ(sql.value("SELECT total FROM scan_daily;"), "2");

    // On equal times the result saved last wins, so the comparison for the latest row has to
    // accept an equal time, not just a greater one.
    const ScanResult sameTime = sshResult(ProbeStatus::Refused, -1, 2000);
    save(sameTime);
    EXPECT_EQ(db.loadLatestScanResults(), std::vector<ScanResult>{sameTime});
}

// Byte order puts capitals before small letters, so "Host" comes before "alpha". A sort that
// ignores case would place it after. The rows are saved in a different order, so insertion order
// cannot pass by chance.
TEST_F(RecordingTest, LatestResultsComeInHostnameThenServiceByteOrder) {
    save(sshResult(ProbeStatus::Available, 1, 10, "b", "host"));
    save(sshResult(ProbeStatus::Available, 1, 10, "a", "host"));
    save(sshResult(ProbeStatus::Available, 1, 10, "z", "Host"));
    save(sshResult(ProbeStatus::Available, 1, 10, "a", "alpha"));
    std::vector<std::pair<std::string, std::string>> keys;
    for (const auto& r : db.loadLatestScanResults()) {
        keys.emplace_back(r.hostname, r.serviceName);
    }
    EXPECT_EQ(keys, (std::vector<std::pair<std::string, std::string>>{
                        {"Host", "z"}, {"alpha", "a"}, {"host", "a"}, {"host", "b"}}));
}

// With their details: the statistics list and the export show why a check failed.
TEST_F(RecordingTest, RecentResultsAreNewestFirstWithTheirDetails) {
    // Times run 60, 120, 180, 240, 300, and the latency equals t. Asking for 3 must return t = 5,
    // 4, 3 in that order.
    for (std::int64_t t = 1; t <= 5; ++t) {
        ScanResult r = sshResult(ProbeStatus::Refused, t, t * 60);
        r.details = "connection refused " + std::to_string(t);
        save(r);
    }
    // Newer than the rest but of another service, so it would come first if the query did not
    // filter by service.
    save(sshResult(ProbeStatus::Available, 1, 999, "other"));
    const auto recent = db.loadRecentScanResults("alpha", "SSH", 3);
    ASSERT_EQ(recent.size(), 3u);
    // The expected row keeps its latency of 5 although the check was refused: failures lose their
    // latency in the statistics, not in the history.
    ScanResult newest = sshResult(ProbeStatus::Refused, 5, 300);
    newest.details = "connection refused 5";
    EXPECT_EQ(recent[0], newest);
    EXPECT_EQ(db.loadScanResultsSince("alpha", "SSH", 240).at(0).details, "connection refused 4");
    EXPECT_EQ(recent[1].scannedAt, 240);
    EXPECT_EQ(recent[2].scannedAt, 180);
    // A limit above the number of rows returns what there is, and an unknown host gives an empty
    // list.
    EXPECT_EQ(db.loadRecentScanResults("alpha", "SSH", 60).size(), 5u);
    EXPECT_TRUE(db.loadRecentScanResults("nobody", "SSH", 60).empty());
}

// The start time is inclusive: 180 returns the rows at 180, 240 and 300, and 301 returns none. The
// order is the reverse of loadRecentScanResults.
TEST_F(RecordingTest, ResultsSinceAreOldestFirstFromTheirFirstSecond) {
    for (std::int64_t t = 1; t <= 5; ++t) {
        save(sshResult(t == 3 ? ProbeStatus::Timeout : ProbeStatus::Available, t == 3 ? -1 : t, t * 60));
    }
    save(sshResult(ProbeStatus::Available, 1, 200, "other"));
    const auto since = db.loadScanResultsSince("alpha", "SSH", 180);
    ASSERT_EQ(since.size(), 3u);
    EXPECT_EQ(since[0], sshResult(ProbeStatus::Timeout, -1, 180)) << "the first second is in";
    EXPECT_EQ(since[1].scannedAt, 240);
    EXPECT_EQ(since[2].scannedAt, 300);
    EXPECT_EQ(db.loadScanResultsSince("alpha", "SSH", 0).size(), 5u);
    EXPECT_TRUE(db.loadScanResultsSince("alpha", "SSH", 301).empty());
}

// The all-time mean must come from sums and counts: (10 + 20 + 40) / 3 = 23. Averaging the two day
// means, 15 and 40, would give 27 and favour days with few probes.
TEST_F(RecordingTest, AllTimeAverageWeighsEveryProbeEqually) {
    save(sshResult(ProbeStatus::Available, 10, 3 * kDay + 10));
    save(sshResult(ProbeStatus::Available, 20, 3 * kDay + 20));
    save(sshResult(ProbeStatus::Available, 40, 4 * kDay + 10));
    const ServiceStats allTime = db.loadServiceStats("alpha", "SSH", 0);
    EXPECT_EQ(allTime.avgLatencyUs, 23);
    EXPECT_EQ(allTime.minLatencyUs, 10);
    EXPECT_EQ(allTime.maxLatencyUs, 40);
    // The windowed query over the raw history gives the same figures.
    ServiceStats windowed = db.loadServiceStats("alpha", "SSH", 1);
    EXPECT_EQ(windowed, allTime);
    // A window that starts between the probes sees only the later ones.
    windowed = db.loadServiceStats("alpha", "SSH", 3 * kDay + 20);
    // The start equals the time of the second probe, which is included, so the mean is (20 + 40) /
    // 2 = 30. The first probe lies on the same day, so whole-day totals could not answer this.
    EXPECT_EQ(windowed.total, 2);
    EXPECT_EQ(windowed.avgLatencyUs, 30);
}

// The statistics of a window: the mean loss of the ICMP checks that counted one, the mean jitter and
// how many answers were degraded, from the detailed rows of the window only.
TEST_F(RecordingTest, StatisticsCarryLossJitterAndDegradedAnswersOfTheWindow) {
    // Builds one ICMP result. A loss of 100 means nothing came back, so it becomes a timeout with
    // no latency; a lower loss stays available with 500 us.
    const auto echo = [](std::int32_t loss, std::int64_t jitter, std::int64_t at, Degradation degradation) {
        ScanResult r = sshResult(loss == 100 ? ProbeStatus::Timeout : ProbeStatus::Available,
                                 loss == 100 ? -1 : 500, at, "Ping");
        r.protocol = Protocol::ICMP;
        r.port = 0;
        r.lossPercent = loss;
        r.jitterUs = jitter;
        r.degradation = degradation;
        r.degradedReason = degradation == Degradation::Loss ? "loss " + std::to_string(loss) + " %" : "";
        return r;
    };
    save(echo(0, 20, 1000, Degradation::None));
    save(echo(33, 40, 1060, Degradation::Loss));
    save(echo(67, -1, 1120, Degradation::Loss));
    save(echo(100, -1, 1180, Degradation::None));
    ServiceStats stats = db.loadServiceStats("alpha", "Ping", 0);
    // Loss averages over all four checks, the timeout included: (0 + 33 + 67 + 100) / 4 = 50.
    // Jitter averages only the two that measured one: (20 + 40) / 2 = 30.
    EXPECT_DOUBLE_EQ(stats.lossPercent, 50.0);
    EXPECT_EQ(stats.jitterUs, 30);
    EXPECT_EQ(stats.degraded, 2);
    stats = db.loadServiceStats("alpha", "Ping", 1100);
    // From 1100 on, the checks at 1120 and 1180 remain: (67 + 100) / 2 = 83.5. The timeout is not
    // marked degraded, so one degraded answer is left.
    EXPECT_DOUBLE_EQ(stats.lossPercent, 83.5);
    EXPECT_EQ(stats.jitterUs, -1) << "no check of the window measured one";
    EXPECT_EQ(stats.degraded, 1);
    // A service without these figures: none.
    save(sshResult(ProbeStatus::Available, 10, 1000));
    stats = db.loadServiceStats("alpha", "SSH", 0);
    EXPECT_DOUBLE_EQ(stats.lossPercent, -1.0);
    EXPECT_EQ(stats.jitterUs, -1);
    EXPECT_EQ(stats.degraded, 0);
}

TEST_F(RecordingTest, ServiceWithoutProbesHasNoData) {
    save(sshResult(ProbeStatus::Available, 10, 100));
    // The only row is at 100. Zero and a negative start both include it, while 101 starts just
    // after it and must look like a service that was never probed.
    for (const std::int64_t since : {std::int64_t{0}, std::int64_t{-5}, std::int64_t{101}}) {
        for (const char* service : {"SSH", "missing"}) {
            const bool expectData = since <= 0 && std::string(service) == "SSH";
            SCOPED_TRACE(std::to_string(since) + " " + service);
            const ServiceStats stats = db.loadServiceStats("alpha", service, since);
            EXPECT_EQ(stats.hasData, expectData);
            if (!expectData) {
                // Even without data the asked-for service name is filled in; every other field
                // keeps its default.
                ServiceStats none;
                none.serviceName = service;
                EXPECT_EQ(stats, none);
            }
        }
    }
}

TEST_F(RecordingTest, HostUptimeCoversAllServicesOfTheHost) {
    // -1 means no results at all, which must stay distinct from 0.0, the answer for beta below,
    // whose only check failed.
    EXPECT_EQ(db.loadHostUptime("alpha", 0), -1.0);
    EXPECT_EQ(db.loadHostUptime("alpha", 1), -1.0);
    save(sshResult(ProbeStatus::Available, 1, 100, "SSH"));
    save(sshResult(ProbeStatus::Available, 1, 200, "Ping"));
    save(sshResult(ProbeStatus::Timeout, -1, kDay + 300, "SSH"));
    save(sshResult(ProbeStatus::Available, -1, kDay + 400, "Web"));
    save(sshResult(ProbeStatus::Error, -1, 100, "SSH", "beta"));
    // Alpha has three available results out of four, so 75. The error of beta must not count.
    EXPECT_DOUBLE_EQ(db.loadHostUptime("alpha", 0), 75.0);
    // Starting at 150 drops only the SSH result at 100, leaving two available out of three. The
    // start falls inside day 0, so that day counts only in part.
    EXPECT_DOUBLE_EQ(db.loadHostUptime("alpha", 150), 200.0 / 3.0);
    EXPECT_DOUBLE_EQ(db.loadHostUptime("alpha", kDay + 350), 100.0);
    EXPECT_EQ(db.loadHostUptime("alpha", kDay + 500), -1.0);
    EXPECT_DOUBLE_EQ(db.loadHostUptime("beta", 0), 0.0);
}

// A failing roll-up must take the history row and the latest row with it, or
// the three tables would disagree about the result.
TEST_F(RecordingTest, FailingRollupLeavesNoTraceOfTheResult) {
    save(sshResult(ProbeStatus::Available, 5, 100)); // the cached statements exist before the trigger
    sql.exec("CREATE TRIGGER refuse_rollup BEFORE INSERT ON scan_daily BEGIN SELECT RAISE(ABORT, 'disk says "
             "no'); END;");
    // Day 0 already has a row, so this save would update it. The trigger still fires, because
    // SQLite runs BEFORE INSERT triggers ahead of the conflict handling of an upsert.
    EXPECT_FALSE(db.saveScanResult(sshResult(ProbeStatus::Timeout, -1, 200)));
    EXPECT_EQ(log.count(LogLevel::ERROR, "Save scan result (rollup upsert) failed: disk says no"), 1);
    EXPECT_EQ(sql.rows("SELECT scanned_at FROM scan_results;"), (Rows{{"100"}}));
    // Time 100 and status 0 are those of the first save, so the newer timeout was undone here too.
    EXPECT_EQ(sql.rows("SELECT scanned_at, status FROM latest_scan_results;"), (Rows{{"100", "0"}}));
    EXPECT_EQ(sql.rows("SELECT total FROM scan_daily;"), (Rows{{"1"}}));

    // The connection is usable afterwards, with no transaction left open.
    sql.exec("DROP TRIGGER refuse_rollup;");
    // Had the failed save left its transaction open, this one could not begin or its rows would be
    // invisible to the second handle.
    save(sshResult(ProbeStatus::Timeout, -1, 300));
    EXPECT_EQ(sql.value("SELECT COUNT(*) FROM scan_results;"), "2");
    EXPECT_EQ(sql.value("SELECT total FROM scan_daily;"), "2");
}

TEST_F(RecordingTest, FailingHistoryInsertIsReportedAndStopsTheSequence) {
    sql.exec("CREATE TRIGGER refuse_history BEFORE INSERT ON scan_results BEGIN SELECT RAISE(ABORT, 'full'); "
             "END;");
    EXPECT_FALSE(db.saveScanResult(sshResult(ProbeStatus::Available, 5, 100)));
    EXPECT_EQ(log.count(LogLevel::ERROR, "Save scan result (history insert) failed: full"), 1);
    // A single message in total shows that the sequence ended at the history insert and did not go
    // on to report failures of the later steps.
    EXPECT_EQ(log.countContaining("Save scan result"), 1);
    EXPECT_EQ(sql.value("SELECT COUNT(*) FROM latest_scan_results;"), "0");
    EXPECT_EQ(sql.value("SELECT COUNT(*) FROM scan_daily;"), "0");
}

// Saves from many workers at once, out of order and on shared keys: the
// three tables must still agree afterwards.
TEST_F(RecordingTest, ConcurrentSavesKeepTheTablesInAgreement) {
    constexpr int kThreads = 16;
    constexpr int kPerThread = 40;
    std::vector<std::thread> workers;
    std::atomic<int> failures{0};
    for (int t = 0; t < kThreads; ++t) {
        workers.emplace_back([&, t] {
            for (int i = 0; i < kPerThread; ++i) {
                // Four hosts x three services shared by all threads; times unique
                // per key, spread over three days and arriving in no order.
                const int key = (t + i) % 12;
                // i * 16 + t is different for each save, and 677 shares no factor with 259200, the
                // seconds in three days, so no time repeats. The remainder makes times jump back:
                // with t = 0, i = 23 gives 249136 and i = 24 gives 768.
                const std::int64_t when = (static_cast<std::int64_t>(i) * kThreads + t) * 677 % (3 * kDay);
                // Key 7, for example, is svc1 on host2. The status and latency formulas are
                // independent, so failures with a latency and available results without one both
                // occur.
                ScanResult r =
                    sshResult(static_cast<ProbeStatus>((t * 7 + i) % 4), (t + i) % 5 == 0 ? -1 : i + t, when,
                              "svc" + std::to_string(key % 3), "host" + std::to_string(key / 3));
                if (!db.saveScanResult(r)) {
                    ++failures;
                }
                // Reads mixed in with the saves put the load functions under the same contention.
                // Their values are ignored, as they change from moment to moment.
                if (i % 10 == 0) {
                    db.loadLatestScanResults();
                    db.loadHostUptime(r.hostname, 0);
                }
            }
        });
    }
    for (auto& w : workers) {
        w.join();
    }
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(sql.value("SELECT COUNT(*) FROM scan_results;"), std::to_string(kThreads * kPerThread));
    // Proves that no key has two rows with the same time. The latest-row comparison at the end
    // relies on this, since a tie would make its MAX query return two rows for one key.
    EXPECT_EQ(sql.value("SELECT COUNT(*) FROM (SELECT hostname, svc_name, scanned_at FROM scan_results "
                        "GROUP BY 1, 2, 3 HAVING COUNT(*) > 1);"),
              "0");
    // Day totals per key equal the history's counts per key and day.
    EXPECT_EQ(
        sql.rows("SELECT hostname, svc_name, day, total FROM scan_daily ORDER BY 1, 2, 3;"),
        sql.rows("SELECT hostname, svc_name, scanned_at / 86400, COUNT(*) FROM scan_results GROUP BY 1, 2, 3 "
                 "ORDER BY 1, 2, 3;"));
    // The same day rows as a backfill of that history would give.
    const Rows recorded = sql.rows("SELECT * FROM scan_daily ORDER BY 1, 2, 3;");
    // The recorded rows are kept in memory first, then the table is emptied so the backfill has to
    // rebuild it from the history alone.
    sql.exec("DELETE FROM scan_daily;");
    ASSERT_TRUE(db.backfillAggregates());
    EXPECT_EQ(sql.rows("SELECT * FROM scan_daily ORDER BY 1, 2, 3;"), recorded);
    // Each latest row is the newest history row of its key.
    EXPECT_EQ(
        sql.rows(
            "SELECT hostname, svc_name, protocol, port, status, latency_ms, scanned_at, details, latency_us "
            "FROM latest_scan_results ORDER BY 1, 2;"),
        sql.rows("SELECT s.hostname, s.svc_name, s.protocol, s.port, s.status, s.latency_ms, s.scanned_at, "
                 "s.details, s.latency_us FROM scan_results s WHERE s.scanned_at = (SELECT MAX(scanned_at) "
                 "FROM scan_results "
                 "x WHERE x.hostname = s.hostname AND x.svc_name = s.svc_name) ORDER BY 1, 2;"));
    EXPECT_EQ(sql.value("SELECT COUNT(*) FROM latest_scan_results;"), "12");
}

// Saves of many threads at once are committed together, yet each call tells
// its own outcome, returns only once its row is in the file for every other
// reader, and a refused one takes no other result with it.
TEST_F(RecordingTest, ConcurrentSavesEachReportTheirOwnOutcome) {
    // The refusal comes at the day totals, the last of the three steps, so a bad result already
    // has its history and latest rows written and they must be taken back.
    sql.exec("CREATE TRIGGER no_bad BEFORE INSERT ON scan_daily WHEN NEW.hostname = 'bad'"
             " BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    constexpr int kThreads = 8;
    constexpr int kPerThread = 30;
    std::atomic<int> wrongOutcomes{0};
    std::atomic<int> notVisible{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < kThreads; ++t) {
        workers.emplace_back([&, t] {
            // Each thread reads through its own connection, which sees only committed rows. A save
            // that returned before its commit would be counted in notVisible.
            test::SqlFile reader(path());
            for (int i = 0; i < kPerThread; ++i) {
                const bool bad = i % 3 == 0;
                // The host "bad" is shared by all threads, so the time has to tell their rows
                // apart: t * 1000 + i is unique because i stays below 1000.
                const std::int64_t when = static_cast<std::int64_t>(t) * 1000 + i;
                const std::string host = bad ? "bad" : "host" + std::to_string(t);
                // Success has to be the opposite of bad, so equality marks a wrong outcome in
                // either direction.
                if (db.saveScanResult(sshResult(ProbeStatus::Available, i, when, "SSH", host)) == bad) {
                    ++wrongOutcomes;
                }
                const std::string rows =
                    reader.value("SELECT COUNT(*) FROM scan_results WHERE hostname = '" + host +
                                 "' AND scanned_at = " + std::to_string(when) + ";");
                if (rows != (bad ? "0" : "1")) {
                    ++notVisible;
                }
            }
        });
    }
    for (auto& w : workers) {
        w.join();
    }
    EXPECT_EQ(wrongOutcomes.load(), 0);
    EXPECT_EQ(notVisible.load(), 0);
    // Each thread refuses i = 0, 3, ..., 27, which is 30 / 3 rounded up = 10. Eight threads make
    // 80 refused and 160 kept.
    constexpr int kBad = kThreads * ((kPerThread + 2) / 3);
    EXPECT_EQ(sql.value("SELECT COUNT(*) FROM scan_results;"), std::to_string(kThreads * kPerThread - kBad));
    EXPECT_EQ(sql.value("SELECT COUNT(*) FROM latest_scan_results WHERE hostname = 'bad';"), "0");
    EXPECT_EQ(sql.value("SELECT SUM(total) FROM scan_daily;"), std::to_string(kThreads * kPerThread - kBad));
    EXPECT_EQ(log.count(LogLevel::ERROR, "Save scan result (rollup upsert) failed: refused"), kBad);
    EXPECT_EQ(log.countContaining("[ERROR]"), kBad);
}

} // namespace

namespace {

// A whole pass saved in one call: one transaction, every result in every
// table, the listener told of each in order, and a closed store saves none.
TEST_F(RecordingTest, APassSavedInOneCallReachesEveryTable) {
    std::vector<std::string> heard;
    // The listener holds a reference to the local heard, while db outlives the test body. It is
    // therefore cleared before the test ends, and the checks rely on it having run by the time the
    // save returns.
    db.setSaveListener([&heard](const ScanResult& r, std::uint64_t) { heard.push_back(r.hostname); });
    const std::int64_t t = 19000 * kDay;
    std::vector<ScanResult> pass;
    for (const char* host : {"alpha", "beta", "gamma"}) {
        pass.push_back(sshResult(ProbeStatus::Available, 1500, t, "SSH", host));
        pass.push_back(sshResult(ProbeStatus::Timeout, -1, t, "Web", host));
    }
    EXPECT_EQ(db.saveScanResults(pass), 6u);
    EXPECT_EQ(sql.rows("SELECT COUNT(*) FROM scan_results;"), (Rows{{"6"}}));
    EXPECT_EQ(sql.rows("SELECT COUNT(*) FROM latest_scan_results;"), (Rows{{"6"}}));
    EXPECT_EQ(
        sql.rows(
            "SELECT hostname, total, available FROM scan_daily WHERE svc_name = 'SSH' ORDER BY hostname;"),
        (Rows{{"alpha", "1", "1"}, {"beta", "1", "1"}, {"gamma", "1", "1"}}));
    EXPECT_EQ(heard, (std::vector<std::string>{"alpha", "alpha", "beta", "beta", "gamma", "gamma"}));
    // An empty pass is valid and counts 0, the same number a closed store returns below.
    EXPECT_EQ(db.saveScanResults({}), 0u);

    db.setSaveListener({});
    db.close();
    EXPECT_EQ(db.saveScanResults(pass), 0u);
}

} // namespace

namespace {

// One result of a pass fails: the others of the same call are all kept,
// the failure is reported once, and the listener hears only those kept.
TEST_F(RecordingTest, OneFailingResultOfAPassLeavesTheOthersWhole) {
    // This trigger hits the second step, after the history row is written. The bad host sits in
    // the middle of the pass, so results both before and after it must survive its undoing.
    sql.exec("CREATE TRIGGER no_bad BEFORE INSERT ON latest_scan_results WHEN NEW.hostname = 'bad'"
             " BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    std::vector<std::string> heard;
    db.setSaveListener([&heard](const ScanResult& r, std::uint64_t) { heard.push_back(r.hostname); });
    const std::int64_t t = 19000 * kDay;
    std::vector<ScanResult> pass;
    for (const char* host : {"alpha", "bad", "gamma"}) {
        pass.push_back(sshResult(ProbeStatus::Available, 1500, t, "SSH", host));
    }
    EXPECT_EQ(db.saveScanResults(pass), 2u);
    EXPECT_EQ(log.count(LogLevel::ERROR, "Save scan result (latest upsert) failed: refused"), 1);
    EXPECT_EQ(log.countContaining("[ERROR]"), 1);
    EXPECT_EQ(heard, (std::vector<std::string>{"alpha", "gamma"}));
    // The same two hosts in each table show that the history row of the bad result went too.
    for (const char* table : {"scan_results", "latest_scan_results", "scan_daily"}) {
        EXPECT_EQ(sql.rows(std::string("SELECT hostname FROM ") + table + " ORDER BY hostname;"),
                  (Rows{{"alpha"}, {"gamma"}}))
            << table;
    }

    // The next pass, whole, is saved whole and heard after the first.
    sql.exec("DROP TRIGGER no_bad;");
    heard.clear();
    // Later times make these new results for the same keys, so the latest rows move forward and no
    // time is repeated.
    for (ScanResult& r : pass) {
        r.scannedAt = t + 60;
    }
    EXPECT_EQ(db.saveScanResults(pass), 3u);
    EXPECT_EQ(heard, (std::vector<std::string>{"alpha", "bad", "gamma"}));
    // Two kept from the first pass plus three from the second.
    EXPECT_EQ(sql.value("SELECT COUNT(*) FROM scan_results;"), "5");
    EXPECT_EQ(sql.value("SELECT SUM(total) FROM scan_daily;"), "5");
    EXPECT_EQ(log.countContaining("[ERROR]"), 1);
    db.setSaveListener({});
}

} // namespace
