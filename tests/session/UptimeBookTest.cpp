// The hosts' uptime over the day, the week and all time from one set of counters, on a real
// database file: each window as the store reads it, counted on from every save.
#include "session/UptimeBook.h"

#include "store/DatabaseManager.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <ctime>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

namespace {

constexpr std::int64_t kHour = 3600;
constexpr std::int64_t kDayHours = 24;

class UptimeBookTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(database->open(dir.file("vornelstead.db").string()));
        ASSERT_TRUE(database->migrate());
    }

    bool save(const std::string& host, bool available, std::int64_t at) const {
        ScanResult r;
        r.hostname = host;
        r.serviceName = "Ping";
        r.status = available ? ProbeStatus::Available : ProbeStatus::Timeout;
        r.latencyUs = available ? 40 : -1;
        r.scannedAt = at;
        return database->saveScanResult(r);
    }

    // What the store reads for the window as of now, from its first second on.
    std::map<std::string, double> stored(std::int64_t window) const {
        return database->loadAllHostUptime(UptimeCounters::windowStart(window, now));
    }

    test::TempDir dir;
    std::shared_ptr<DatabaseManager> database = std::make_shared<DatabaseManager>();
    const std::int64_t now = static_cast<std::int64_t>(std::time(nullptr));
};

TEST_F(UptimeBookTest, EachWindowIsTheHistorysAndFollowsTheSaves) {
    // web: up an hour ago, down two days ago, up thirty days ago; mail: down in the newest hour.
    ASSERT_TRUE(save("web", true, now - kHour));
    ASSERT_TRUE(save("web", false, now - 2 * kDayHours * kHour));
    ASSERT_TRUE(save("web", true, now - 30 * kDayHours * kHour));
    ASSERT_TRUE(save("mail", false, now - 60));
    UptimeBook book(database);
    for (const std::int64_t window : {UptimeBook::kDay, UptimeBook::kWeek, UptimeBook::kAllTime}) {
        SCOPED_TRACE(window);
        EXPECT_TRUE(book.figures(window, now).empty()) << "nothing before the window's load";
        ASSERT_TRUE(book.load(window, now));
        EXPECT_EQ(book.figures(window, now), stored(window));
    }
    EXPECT_EQ(book.figures(UptimeBook::kDay, now),
              (std::map<std::string, double>{{"mail", 0.0}, {"web", 100.0}}));
    EXPECT_EQ(book.figures(UptimeBook::kWeek, now),
              (std::map<std::string, double>{{"mail", 0.0}, {"web", 50.0}}));

    // Saves after the load are counted in every window, without a read.
    ASSERT_TRUE(save("mail", true, now - 30));
    ASSERT_TRUE(save("mail", true, now - 20));
    ASSERT_TRUE(save("mail", true, now - 10));
    for (const std::int64_t window : {UptimeBook::kDay, UptimeBook::kWeek, UptimeBook::kAllTime}) {
        SCOPED_TRACE(window);
        EXPECT_EQ(book.figures(window, now), stored(window));
        EXPECT_EQ(book.counters(window).uptime("mail"), 75.0);
    }
}

TEST_F(UptimeBookTest, EnsureLoadedReadsOnlyOnce) {
    ASSERT_TRUE(save("web", true, now - 60));
    UptimeBook book(database);
    ASSERT_TRUE(book.ensureLoaded(UptimeBook::kDay, now));
    // A result saved through another store on the same file is in the file but never told to
    // this book: only a read of the history sees it.
    {
        DatabaseManager other;
        ASSERT_TRUE(other.open(dir.file("vornelstead.db").string()));
        ScanResult r;
        r.hostname = "web";
        r.serviceName = "Ping";
        r.status = ProbeStatus::Timeout;
        r.scannedAt = now - 30;
        ASSERT_TRUE(other.saveScanResult(r));
    }
    ASSERT_TRUE(book.ensureLoaded(UptimeBook::kDay, now));
    EXPECT_EQ(book.figures(UptimeBook::kDay, now), (std::map<std::string, double>{{"web", 100.0}}))
        << "not read again";
    EXPECT_FALSE(book.counters(UptimeBook::kWeek).loaded()) << "only the window asked for";
    ASSERT_TRUE(book.load(UptimeBook::kDay, now));
    EXPECT_EQ(book.figures(UptimeBook::kDay, now), (std::map<std::string, double>{{"web", 50.0}}));
}

TEST_F(UptimeBookTest, WithoutAStoreNothingLoadsAndAnUnknownWindowIsRefused) {
    UptimeBook book(nullptr);
    EXPECT_FALSE(book.load(UptimeBook::kDay, now));
    EXPECT_FALSE(book.ensureLoaded(UptimeBook::kWeek, now));
    EXPECT_TRUE(book.figures(UptimeBook::kAllTime, now).empty());
    EXPECT_THROW(book.counters(3600), std::invalid_argument);
}

// A book that goes stops counting: the store's saves no longer reach it, and a new book counts
// them from its own start.
TEST_F(UptimeBookTest, TheNewestBookCountsTheSaves) {
    auto first = std::make_unique<UptimeBook>(database);
    ASSERT_TRUE(first->load(UptimeBook::kDay, now));
    first.reset();
    ASSERT_TRUE(save("web", false, now - 5)); // told to nobody: no crash, nothing kept
    UptimeBook second(database);
    ASSERT_TRUE(second.load(UptimeBook::kDay, now));
    ASSERT_TRUE(save("web", true, now - 1));
    EXPECT_EQ(second.figures(UptimeBook::kDay, now), (std::map<std::string, double>{{"web", 50.0}}));
}

} // namespace
