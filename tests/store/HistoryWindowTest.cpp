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
        "MIN(CASE WHEN status = 0 AND latency_ms >= 0 THEN latency_ms ELSE NULL END), CAST(AVG(CASE WHEN "
        "status = 0 AND latency_ms >= 0 THEN latency_ms ELSE NULL END) AS INTEGER), MAX(CASE WHEN status = 0 "
        "AND latency_ms >= 0 THEN latency_ms ELSE NULL END), MAX(CASE WHEN status = 0 THEN scanned_at ELSE "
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
    s.minLatencyMs = number(5, -1);
    s.avgLatencyMs = number(6, -1);
    s.maxLatencyMs = number(7, -1);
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

TEST(WindowIndexes, MigrateAddsThemOnceAndLogsIt) {
    test::TempDir dir;
    test::LogCapture log;
    const auto path = dir.file("vornelstead.db");
    {
        DatabaseManager db;
        ASSERT_TRUE(db.open(path.string()));
        ASSERT_TRUE(db.migrate());
    }
    EXPECT_EQ(log.count(LogLevel::INFO, "Creating index idx_scan_results_host_status..."), 1);
    EXPECT_EQ(log.count(LogLevel::INFO, "Creating index idx_scan_daily_day..."), 1);
    test::SqlFile sql(path);
    EXPECT_EQ(sql.rows("SELECT name FROM pragma_index_info('idx_scan_results_host_status') ORDER BY seqno;"),
              (std::vector<std::vector<std::string>>{{"hostname"}, {"scanned_at"}, {"status"}}));
    EXPECT_EQ(sql.rows("SELECT name FROM pragma_index_info('idx_scan_daily_day') ORDER BY seqno;"),
              (std::vector<std::vector<std::string>>{{"day"}, {"hostname"}, {"total"}, {"available"}}));
    log.clear();
    DatabaseManager db;
    ASSERT_TRUE(db.open(path.string()));
    ASSERT_TRUE(db.migrate());
    EXPECT_EQ(log.countContaining("Creating index"), 0);
    EXPECT_EQ(log.countContaining("[ERROR]"), 0);
}

} // namespace
