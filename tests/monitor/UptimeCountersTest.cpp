// The uptime figures kept in memory must equal the history's at every moment: the store's
// all-host read and the plain query over the raw rows, over the same window, after any sequence
// of saves, hours and days passing, and window changes. A real database file behind them.
#include "monitor/UptimeCounters.h"
#include "store/DatabaseManager.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr std::int64_t kHour = 3600;
constexpr std::int64_t kDay = 86400;
constexpr std::int64_t kWeek = 7 * kDay;
const std::vector<std::string> kHosts = {"alpha", "beta", "gamma", "delta"};
const std::vector<std::string> kServices = {"Ping", "SSH", "HTTP"};

// A second connection to the file that asks the raw history directly.
class RawHistory {
public:
    explicit RawHistory(const std::filesystem::path& file) {
        sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READONLY, nullptr);
    }
    ~RawHistory() { sqlite3_close(db_); }
    RawHistory(const RawHistory&) = delete;
    RawHistory& operator=(const RawHistory&) = delete;

    // Every host with results scanned at since or later, with its uptime in percent.
    std::map<std::string, double> uptime(std::int64_t since) {
        std::map<std::string, double> all;
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(
            db_,
            "SELECT hostname, COUNT(*), SUM(CASE WHEN status = 0 THEN 1 ELSE 0 END) FROM scan_results "
            "WHERE scanned_at >= ? GROUP BY hostname;",
            -1, &stmt, nullptr);
        sqlite3_bind_int64(stmt, 1, since);
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            const auto total = static_cast<double>(sqlite3_column_int64(stmt, 1));
            const auto available = static_cast<double>(sqlite3_column_int64(stmt, 2));
            all.emplace(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)),
                        available * 100.0 / total);
        }
        sqlite3_finalize(stmt);
        return all;
    }

private:
    sqlite3* db_ = nullptr;
};

// A store on a file with the counters told of every save, as the windows wire them.
struct Fixture {
    test::TempDir dir;
    std::shared_ptr<DatabaseManager> db = std::make_shared<DatabaseManager>();
    UptimeCounters counters;

    Fixture() {
        EXPECT_TRUE(db->open(dir.file("vornelstead.db").string()));
        EXPECT_TRUE(db->migrate());
        db->setSaveListener(
            [this](const ScanResult& r, std::uint64_t sequence) { counters.record(r, sequence); });
    }
    ~Fixture() { db->setSaveListener({}); }
    Fixture(const Fixture&) = delete;
    Fixture& operator=(const Fixture&) = delete;

    bool load(std::int64_t window, std::int64_t now) {
        return counters.load(window, now, [this](std::int64_t since, const UptimeCounters::Sink& sink) {
            return db->readUptimeCounts(since, sink);
        });
    }

    void save(const std::string& host, const std::string& service, bool available, std::int64_t at) {
        ScanResult r;
        r.hostname = host;
        r.serviceName = service;
        r.protocol = Protocol::TCP;
        r.port = 22;
        r.status = available ? ProbeStatus::Available : ProbeStatus::Timeout;
        r.latencyUs = available ? 5 : -1;
        r.scannedAt = at;
        ASSERT_TRUE(db->saveScanResult(r));
    }

    // Saves a random result of a random probe scanned up to `lag` seconds before now.
    void saveRandom(std::mt19937& random, std::int64_t now, std::int64_t lag) {
        const std::string& host = kHosts[random() % kHosts.size()];
        const std::string& service = kServices[random() % kServices.size()];
        save(host, service, random() % 5 != 0, now - static_cast<std::int64_t>(random() % (lag + 1)));
    }

    // The kept figures against the store's read and the raw rows over the window as of now.
    void expectEqualToHistory(std::int64_t now, const std::string& when) {
        SCOPED_TRACE(when);
        const std::map<std::string, double> kept = counters.figures(now);
        const std::int64_t since = counters.since();
        EXPECT_EQ(since, UptimeCounters::windowStart(counters.window(), now));
        EXPECT_EQ(kept, db->loadAllHostUptime(since));
        RawHistory raw(dir.file("vornelstead.db"));
        EXPECT_EQ(kept, raw.uptime(since));
        for (const auto& host : kHosts) {
            EXPECT_EQ(counters.uptime(host), db->loadHostUptime(host, since)) << host;
        }
    }
};

struct Case {
    const char* name;
    std::uint32_t seed;
    std::int64_t window;
};

class UptimeCountersHistory : public ::testing::TestWithParam<Case> {};

// Eight days of history before the first read (so the read crosses days and the start of the
// window lies inside one), then time moves on in random steps of a second to five hours with
// results after each, crossing hours and days; the figures equal the history's after every step.
TEST_P(UptimeCountersHistory, EqualTheHistoryAfterEveryStep) {
    const Case& c = GetParam();
    Fixture f;
    std::mt19937 random(c.seed);
    std::int64_t now = 20000 * kDay + 1234;
    for (std::int64_t t = now - 8 * kDay; t < now; t += 97 + static_cast<std::int64_t>(random() % 2000)) {
        f.saveRandom(random, t, 0);
    }
    ASSERT_TRUE(f.load(c.window, now));
    ASSERT_TRUE(f.counters.loaded());
    f.expectEqualToHistory(now, "after the read");
    for (int step = 0; step < 120; ++step) {
        now += 1 + static_cast<std::int64_t>(random() % (5 * kHour));
        const int results = static_cast<int>(random() % 6);
        for (int i = 0; i < results; ++i) {
            // The scheduler stamps a result with the time its pass began: up to a minute ago.
            f.saveRandom(random, now, 60);
        }
        f.expectEqualToHistory(now, "step " + std::to_string(step) + " at " + std::to_string(now));
        if (HasFailure()) {
            return;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Windows, UptimeCountersHistory,
                         ::testing::Values(Case{"day_seed_1", 1, kDay}, Case{"day_seed_7", 7, kDay},
                                           Case{"week_seed_3", 3, kWeek}, Case{"week_seed_11", 11, kWeek},
                                           Case{"all_time_seed_5", 5, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// A window change reads once more; the figures then follow the new window, also after the
// hours pass. Days whose hour counts are missing (recorded before the file kept them) are
// counted from the raw rows.
TEST(UptimeCounters, AWindowChangeReadsAgainAndStaysEqual) {
    Fixture f;
    std::mt19937 random(42);
    std::int64_t now = 20100 * kDay + 40000;
    for (std::int64_t t = now - 9 * kDay; t < now; t += 300) {
        f.saveRandom(random, t, 0);
    }
    ASSERT_TRUE(
        f.db->exec("UPDATE scan_daily SET hours = NULL WHERE day = " + std::to_string(now / kDay - 3) + ";"));
    for (const std::int64_t window : {kDay, kWeek, std::int64_t{0}, kDay, kWeek}) {
        ASSERT_TRUE(f.load(window, now));
        EXPECT_EQ(f.counters.window(), window);
        f.expectEqualToHistory(now, "read of window " + std::to_string(window));
        for (int step = 0; step < 30; ++step) {
            now += 600 + static_cast<std::int64_t>(random() % kHour);
            f.saveRandom(random, now, 30);
            f.saveRandom(random, now, 30);
        }
        f.expectEqualToHistory(now, "window " + std::to_string(window) + " later");
    }
}

// A result saved while the read runs is counted once: the one the read's snapshot holds is not
// counted again when its save is told, the one saved after the snapshot is.
TEST(UptimeCounters, ASaveDuringTheReadIsCountedOnce) {
    Fixture f;
    const std::int64_t now = 20200 * kDay + 7200;
    f.save("alpha", "Ping", true, now - 100);
    ASSERT_TRUE(f.load(kDay, now));
    ASSERT_TRUE(f.counters.load(kDay, now, [&](std::int64_t since, const UptimeCounters::Sink& sink) {
        f.save("alpha", "Ping", false, now - 50); // before the snapshot: in the read
        auto newest = f.db->readUptimeCounts(since, sink);
        f.save("alpha", "SSH", false, now - 10); // after it: told only
        f.save("beta", "SSH", true, now - 10);
        return newest;
    }));
    EXPECT_DOUBLE_EQ(f.counters.uptime("alpha"), 100.0 / 3.0);
    EXPECT_DOUBLE_EQ(f.counters.uptime("beta"), 100.0);
    f.expectEqualToHistory(now, "after the read");
}

// A failed read leaves no figures (a database that is not open); the next read brings them.
TEST(UptimeCounters, AFailedReadLeavesNoFigures) {
    Fixture f;
    const std::int64_t now = 20300 * kDay;
    f.save("alpha", "Ping", true, now - 100);
    ASSERT_TRUE(f.load(kDay, now));
    EXPECT_FALSE(f.counters.figures(now).empty());
    DatabaseManager closed;
    EXPECT_FALSE(f.counters.load(kDay, now, [&](std::int64_t since, const UptimeCounters::Sink& sink) {
        return closed.readUptimeCounts(since, sink);
    }));
    EXPECT_FALSE(f.counters.loaded());
    EXPECT_TRUE(f.counters.figures(now).empty());
    EXPECT_EQ(f.counters.uptime("alpha"), -1.0);
    ASSERT_TRUE(f.load(kDay, now));
    f.expectEqualToHistory(now, "read again");
}

// Counts beyond 16 bits in one hour of one host stay exact, and leave with their hour.
TEST(UptimeCounters, LargeHourCountsStayExact) {
    UptimeCounters counters;
    const std::int64_t now = 20400 * kDay + 1800;
    const std::int64_t hour = now / kHour;
    ASSERT_TRUE(counters.load(kDay, now, [&](std::int64_t, const UptimeCounters::Sink& sink) {
        sink("alpha", hour, 70000, 69999);
        sink("alpha", hour - 1, 100, 50);
        return std::optional<std::uint64_t>(0);
    }));
    EXPECT_DOUBLE_EQ(counters.uptime("alpha"), 70049.0 * 100.0 / 70100.0);
    ScanResult r;
    r.hostname = "alpha";
    r.status = ProbeStatus::Available;
    r.scannedAt = now;
    counters.record(r, 1);
    EXPECT_DOUBLE_EQ(counters.uptime("alpha"), 70050.0 * 100.0 / 70101.0);
    counters.advance(now + kDay); // the hour before now's leaves
    EXPECT_DOUBLE_EQ(counters.uptime("alpha"), 70000.0 * 100.0 / 70001.0);
    counters.advance(now + kDay + kHour); // and now's
    EXPECT_EQ(counters.uptime("alpha"), -1.0);
}

} // namespace
