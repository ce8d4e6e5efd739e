// The windowed figures read the raw rows of the window's first, partial day
// and the daily roll-ups of the days after it. They must equal what the
// queries over the raw history alone give on the same data.
#include "store/DatabaseManager.h"
#include "store/RandomHistory.h"
#include "store/ResultBuilder.h"
#include "store/SqlFile.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <map>

namespace {

constexpr std::int64_t kDay = 86400;
constexpr std::int64_t kStart = 19000 * kDay + 5000; // not on a day boundary

// The figures of one service over the raw history, as the store computed
// them before the roll-ups served the windows.
ServiceStats rawServiceStats(test::SqlFile& sql, const std::string& host, const std::string& service,
                             std::int64_t since) {
    const std::string where = "hostname = '" + host + "' AND svc_name = '" + service +
                              "' AND scanned_at >= " + std::to_string(since);
    const auto row = sql.rows(
        "SELECT COUNT(*), SUM(CASE WHEN status = 0 THEN 1 ELSE 0 END), SUM(CASE WHEN status = 1 THEN 1 ELSE "
        "0 "
        "END), SUM(CASE WHEN status = 2 THEN 1 ELSE 0 END), SUM(CASE WHEN status = 3 THEN 1 ELSE 0 END), "
        "MIN(CASE WHEN status = 0 AND latency_us >= 0 THEN latency_us ELSE NULL END), CAST(AVG(CASE WHEN "
        "status = 0 AND latency_us >= 0 THEN latency_us ELSE NULL END) AS INTEGER), MAX(CASE WHEN status = 0 "
        "AND latency_us >= 0 THEN latency_us ELSE NULL END), MAX(CASE WHEN status = 0 THEN scanned_at ELSE "
        "NULL END), MAX(scanned_at) FROM scan_results WHERE " +
        where + ";")[0];
    const auto number = [&](std::size_t i, std::int64_t none) {
        return row[i] == "NULL" ? none : std::stoll(row[i]);
    };
    ServiceStats s;
    s.serviceName = service;
    s.total = static_cast<std::int32_t>(number(0, 0));
    s.available = static_cast<std::int32_t>(number(1, 0));
    s.timeouts = static_cast<std::int32_t>(number(2, 0));
    s.refused = static_cast<std::int32_t>(number(3, 0));
    s.errors = static_cast<std::int32_t>(number(4, 0));
    s.minLatencyUs = number(5, -1);
    s.avgLatencyUs = number(6, -1);
    s.maxLatencyUs = number(7, -1);
    s.lastAvailableAt = number(8, 0);
    s.lastScannedAt = number(9, 0);
    s.hasData = s.total > 0;
    if (s.hasData) {
        s.currentStatus = static_cast<ProbeStatus>(
            std::stoi(sql.value("SELECT status FROM latest_scan_results WHERE hostname = '" + host +
                                "' AND svc_name = '" + service + "';")));
    }
    return s;
}

double rawHostUptime(test::SqlFile& sql, const std::string& host, std::int64_t since) {
    const auto row =
        sql.rows("SELECT COUNT(*), SUM(CASE WHEN status = 0 THEN 1 ELSE 0 END) FROM scan_results "
                 "WHERE hostname = '" +
                 host + "' AND scanned_at >= " + std::to_string(since) + ";")[0];
    const std::int64_t total = std::stoll(row[0]);
    return total > 0 ? static_cast<double>(std::stoll(row[1])) * 100.0 / static_cast<double>(total) : -1.0;
}

struct SeedCase {
    const char* name;
    std::uint32_t seed;
    std::int64_t days;
};

class HistoryWindowTest : public ::testing::TestWithParam<SeedCase> {
protected:
    void SetUp() override {
        ASSERT_TRUE(db.open(dir.file("vornelstead.db").string()));
        ASSERT_TRUE(db.migrate());
    }

    // Window starts worth checking against a history: inside the first day,
    // on a day boundary, the callers' windows from the newest result, before
    // and after all data, and all time.
    static std::vector<std::pair<std::string, std::int64_t>> sinceValues(const test::RandomHistory& h) {
        const std::int64_t firstMidnight = (h.oldest / kDay + 1) * kDay;
        return {
            {"all time", 0},
            {"inside the first day", h.oldest + 1},
            {"on a day boundary", firstMidnight},
            {"one second before a day boundary", firstMidnight + kDay - 1},
            {"last hour", h.newest - 3600},
            {"last 24 hours", h.newest - kDay},
            {"last 7 days", h.newest - 7 * kDay},
            {"before all data", h.oldest - 30 * kDay},
            {"after all data", h.newest + 1},
        };
    }

    test::TempDir dir;
    test::LogCapture log;
    DatabaseManager db;
};

TEST_P(HistoryWindowTest, WindowedFiguresEqualTheRawHistory) {
    const test::RandomHistory h = test::makeRandomHistory(GetParam().seed, kStart, GetParam().days);
    for (const auto& r : h.results) {
        ASSERT_TRUE(db.saveScanResult(r));
    }
    test::SqlFile sql(dir.file("vornelstead.db"));
    for (const auto& [label, since] : sinceValues(h)) {
        SCOPED_TRACE(label + " (since " + std::to_string(since) + ")");
        const std::int64_t rawSince = since <= 0 ? std::numeric_limits<std::int64_t>::min() : since;
        for (const auto& [host, service] : h.probes) {
            SCOPED_TRACE(host + " / " + service);
            EXPECT_EQ(db.loadServiceStats(host, service, since),
                      rawServiceStats(sql, host, service, rawSince));
        }
        std::map<std::string, double> expectedAll;
        for (const auto& host : h.hosts) {
            SCOPED_TRACE(host);
            const double expected = rawHostUptime(sql, host, rawSince);
            EXPECT_EQ(db.loadHostUptime(host, since), expected);
            if (expected >= 0.0) {
                expectedAll.emplace(host, expected);
            }
        }
        EXPECT_EQ(db.loadAllHostUptime(since), expectedAll);
    }
    EXPECT_EQ(log.countContaining("[ERROR]"), 0);
}

// Seeds that once showed a difference stay here by name.
INSTANTIATE_TEST_SUITE_P(Seeds, HistoryWindowTest,
                         ::testing::Values(SeedCase{"seed1", 1, 10}, SeedCase{"seed2", 2, 10},
                                           SeedCase{"seed3", 3, 3}, SeedCase{"seed4", 4, 10},
                                           SeedCase{"seed5", 5, 2}, SeedCase{"seed6", 6, 12},
                                           SeedCase{"seed7", 7, 10}, SeedCase{"seed8", 8, 9}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(HostUptime, AllHostsIsOneFigurePerHostWithProbes) {
    test::TempDir dir;
    DatabaseManager db;
    EXPECT_TRUE(db.loadAllHostUptime(0).empty()) << "no database";
    ASSERT_TRUE(db.open(dir.file("vornelstead.db").string()));
    ASSERT_TRUE(db.migrate());
    EXPECT_TRUE(db.loadAllHostUptime(0).empty());
    EXPECT_TRUE(db.loadAllHostUptime(1).empty());
    const std::int64_t t = 20000 * kDay + 100;
    for (const auto status :
         {ProbeStatus::Available, ProbeStatus::Available, ProbeStatus::Available, ProbeStatus::Timeout}) {
        ASSERT_TRUE(db.saveScanResult(test::sshResult(status, 5, t, "SSH", "web")));
    }
    ASSERT_TRUE(db.saveScanResult(test::sshResult(ProbeStatus::Refused, -1, t - 2 * kDay, "SSH", "mail")));
    ASSERT_TRUE(db.saveScanResult(test::sshResult(ProbeStatus::Available, 1, t - 2 * kDay, "Ping", "mail")));
    EXPECT_EQ(db.loadAllHostUptime(0), (std::map<std::string, double>{{"mail", 50.0}, {"web", 75.0}}));
    // The mail host has no probe in the last day and is left out.
    EXPECT_EQ(db.loadAllHostUptime(t - kDay), (std::map<std::string, double>{{"web", 75.0}}));
    EXPECT_EQ(db.loadHostUptime("mail", t - kDay), -1.0);
}

// The uptime of every host reads since's day by its hour counts and the
// shorter side of since in its hour from the raw rows. A dense history and
// a start every ten minutes of a day cover both sides, the hour boundaries
// and the day boundary; the figures must equal the raw history's, also for
// days whose hour counts are missing or damaged.
TEST(HostUptime, AllHostsByHourEqualsTheRawHistoryAtEveryStart) {
    test::TempDir dir;
    test::LogCapture log;
    DatabaseManager db;
    ASSERT_TRUE(db.open(dir.file("vornelstead.db").string()));
    ASSERT_TRUE(db.migrate());
    const std::int64_t first = 20000 * kDay;
    const std::vector<std::string> hosts = {"alpha", "beta", "gamma"};
    std::int64_t n = 0;
    for (std::int64_t t = first; t < first + 3 * kDay; t += 420) {
        for (const auto& host : hosts) {
            for (const char* service : {"SSH", "Ping"}) {
                // Statuses run in a cycle of seven against the hosts and
                // services, so every hour has a different mix.
                const auto status = ++n % 7 < 4 ? ProbeStatus::Available : static_cast<ProbeStatus>(n % 4);
                ASSERT_TRUE(db.saveScanResult(test::sshResult(status, n % 90, t + n % 5, service, host)));
            }
        }
    }
    test::SqlFile sql(dir.file("vornelstead.db"));
    const auto expectEqualAtEveryStart = [&](const std::string& label) {
        SCOPED_TRACE(label);
        for (std::int64_t since = first + kDay - 1800; since <= first + 2 * kDay + 1800; since += 600) {
            for (const std::int64_t offset : {std::int64_t{0}, std::int64_t{1}, std::int64_t{-1}}) {
                std::map<std::string, double> expected;
                for (const auto& host : hosts) {
                    expected.emplace(host, rawHostUptime(sql, host, since + offset));
                }
                ASSERT_EQ(db.loadAllHostUptime(since + offset), expected) << "since " << since + offset;
            }
        }
    };
    expectEqualAtEveryStart("hour counts as recorded");
    // Days recorded in part before the hour counts existed (none, or counts
    // short of the roll-up) and a damaged blob: those probes' days are read
    // from the raw rows.
    sql.exec("UPDATE scan_daily SET hours = NULL WHERE hostname = 'alpha' AND svc_name = 'SSH';"
             "UPDATE scan_daily SET hours = x'00' WHERE hostname = 'beta';"
             "UPDATE scan_daily SET hours = zeroblob(48) WHERE hostname = 'gamma' AND svc_name = 'Ping';");
    expectEqualAtEveryStart("hour counts missing or damaged");
    EXPECT_EQ(log.countContaining("[ERROR]"), 0);
}

using Rows = std::vector<std::vector<std::string>>;

Rows scanResultIndexes(test::SqlFile& sql) {
    return sql.rows("SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = 'scan_results' "
                    "ORDER BY name;");
}

TEST(WindowIndexes, MigrateAddsThemOnceAndLogsIt) {
    test::TempDir dir;
    test::LogCapture log;
    const auto path = dir.file("vornelstead.db");
    {
        DatabaseManager db;
        ASSERT_TRUE(db.open(path.string()));
        ASSERT_TRUE(db.migrate());
    }
    EXPECT_EQ(log.count(LogLevel::INFO, "Creating index idx_scan_results_window_us..."), 1);
    EXPECT_EQ(log.count(LogLevel::INFO, "Creating index idx_scan_daily_uptime..."), 1);
    EXPECT_EQ(log.count(LogLevel::INFO, "Creating index idx_target_services_hostname..."), 1);
    EXPECT_EQ(log.countContaining("Dropping"), 0) << "a new file has nothing to drop";
    EXPECT_EQ(log.countContaining("Backfilling"), 0) << "a new file has nothing to count";
    test::SqlFile sql(path);
    EXPECT_EQ(scanResultIndexes(sql), (Rows{{"idx_scan_results_window_us"}}));
    EXPECT_EQ(sql.rows("SELECT name FROM pragma_index_info('idx_scan_daily_uptime') ORDER BY seqno;"),
              (Rows{{"hostname"}, {"svc_name"}, {"day"}, {"total"}, {"available"}, {"hours"}}));
    log.clear();
    DatabaseManager db;
    ASSERT_TRUE(db.open(path.string()));
    ASSERT_TRUE(db.migrate());
    EXPECT_EQ(log.countContaining("Creating index"), 0);
    EXPECT_EQ(log.countContaining("[ERROR]"), 0);
}

// A file written before the window index: its history is read through the
// new index after the upgrade, the three older indexes are gone, and every
// figure is the one the raw history gives.
TEST(WindowIndexes, UpgradeReplacesTheOlderIndexesAndKeepsEveryFigure) {
    test::TempDir dir;
    test::LogCapture log;
    const auto path = dir.file("vornelstead.db");
    const test::RandomHistory h = test::makeRandomHistory(11, kStart, 9);
    {
        DatabaseManager db;
        ASSERT_TRUE(db.open(path.string()));
        ASSERT_TRUE(db.migrate());
        for (const auto& r : h.results) {
            ASSERT_TRUE(db.saveScanResult(r));
        }
    }
    {
        // The indexes of the raw history as the earlier versions left them.
        test::SqlFile old(path);
        old.exec(
            "DROP INDEX idx_scan_results_window_us;"
            "CREATE INDEX idx_scan_results_window ON scan_results (hostname, svc_name, scanned_at, status,"
            " latency_ms);"
            "DROP INDEX idx_scan_daily_uptime;"
            "ALTER TABLE scan_daily DROP COLUMN hours;"
            "CREATE INDEX idx_scan_daily_probe ON scan_daily (hostname, svc_name, day, total, available);"
            "CREATE INDEX idx_scan_results_lookup ON scan_results (hostname, svc_name, scanned_at);"
            "CREATE INDEX idx_scan_results_host_time ON scan_results (hostname, scanned_at);"
            "CREATE INDEX idx_scan_results_host_status ON scan_results (hostname, scanned_at, status);"
            "CREATE INDEX idx_scan_daily_day ON scan_daily (day, hostname, total, available);");
    }
    log.clear();
    DatabaseManager db;
    ASSERT_TRUE(db.open(path.string()));
    ASSERT_TRUE(db.migrate());
    EXPECT_EQ(log.count(LogLevel::INFO, "Creating index idx_scan_results_window_us..."), 1);
    EXPECT_EQ(log.count(LogLevel::INFO, "Creating index idx_scan_daily_uptime..."), 1);
    EXPECT_EQ(log.count(LogLevel::INFO, "Backfilling hour counts of scan_daily from scan history..."), 1);
    for (const char* name :
         {"idx_scan_results_window", "idx_scan_results_lookup", "idx_scan_results_host_time",
          "idx_scan_results_host_status", "idx_scan_daily_day", "idx_scan_daily_probe"}) {
        EXPECT_EQ(log.count(LogLevel::INFO, std::string("Dropping index ") + name + "..."), 1) << name;
    }
    EXPECT_EQ(log.countContaining("[ERROR]"), 0);
    test::SqlFile sql(path);
    EXPECT_EQ(scanResultIndexes(sql), (Rows{{"idx_scan_results_window_us"}}));
    EXPECT_EQ(
        sql.value("SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = 'scan_daily' AND sql "
                  "IS NOT NULL;"),
        "idx_scan_daily_uptime");
    EXPECT_EQ(sql.value("PRAGMA integrity_check;"), "ok");

    for (const std::int64_t since : {std::int64_t{0}, h.newest - 7 * kDay, h.newest - kDay, h.oldest + 1}) {
        SCOPED_TRACE("since " + std::to_string(since));
        const std::int64_t rawSince = since <= 0 ? std::numeric_limits<std::int64_t>::min() : since;
        for (const auto& [host, service] : h.probes) {
            SCOPED_TRACE(host + " / " + service);
            EXPECT_EQ(db.loadServiceStats(host, service, since),
                      rawServiceStats(sql, host, service, rawSince));
        }
        std::map<std::string, double> expectedAll;
        for (const auto& host : h.hosts) {
            const double expected = rawHostUptime(sql, host, rawSince);
            EXPECT_EQ(db.loadHostUptime(host, since), expected) << host;
            if (expected >= 0.0) {
                expectedAll.emplace(host, expected);
            }
        }
        EXPECT_EQ(db.loadAllHostUptime(since), expectedAll);
    }
    // The recent list: the newest 60 rows, newest first (rows of the same
    // second in any order).
    const auto& [host, service] = h.probes.front();
    const auto recent = db.loadRecentScanResults(host, service, 60);
    const Rows expected =
        sql.rows("SELECT scanned_at, status, latency_us FROM scan_results WHERE hostname = '" + host +
                 "' AND svc_name = '" + service + "' ORDER BY scanned_at DESC LIMIT 60;");
    Rows read;
    for (const auto& r : recent) {
        read.push_back({std::to_string(r.scannedAt), std::to_string(static_cast<int>(r.status)),
                        std::to_string(r.latencyUs)});
    }
    ASSERT_EQ(read.size(), expected.size());
    EXPECT_TRUE(std::is_sorted(read.begin(), read.end(), [](const auto& a, const auto& b) {
        return std::stoll(a[0]) > std::stoll(b[0]);
    }));
    EXPECT_TRUE(std::is_permutation(read.begin(), read.end(), expected.begin()));

    log.clear();
    DatabaseManager again;
    ASSERT_TRUE(again.open(path.string()));
    ASSERT_TRUE(again.migrate());
    EXPECT_EQ(log.countContaining("Creating index"), 0);
    EXPECT_EQ(log.countContaining("Dropping index"), 0);
}

} // namespace
