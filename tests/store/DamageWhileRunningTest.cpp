// A history file damaged under the running store: the first operation that meets the damage
// tells it, once, whatever the operation was.
#include "store/DatabaseManager.h"
#include "store/ResultBuilder.h"
#include "store/SqlFile.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr std::int64_t kPage = 4096;

class DamageWhileRunningTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(db.open(path.string()));
        ASSERT_TRUE(db.migrate());
        db.setDamageListener([this](const StoreError& found) { told.push_back(found); });
        for (int i = 0; i < 2000; ++i) {
            ASSERT_TRUE(db.saveScanResult(test::sshResult(ProbeStatus::Available, 40, 1000 + i, "SSH",
                                                          "host-" + std::to_string(i % 50))));
        }
        // A table of the test's own, so another program's write below touches one page of it only.
        ASSERT_TRUE(db.exec("CREATE TABLE scratch(x); INSERT INTO scratch VALUES (1);"));
        ASSERT_TRUE(db.exec("PRAGMA wal_checkpoint(TRUNCATE);"));
        ASSERT_TRUE(db.damage().code == 0);
    }

    // Another program writes to the file (so the store reads the file afresh, not its cache),
    // then the file's pages from `fromPage` (0: the header's) on are overwritten with garbage.
    void damageFrom(std::int64_t fromPage) {
        test::SqlFile(path).exec("UPDATE scratch SET x = 2;");
        const auto size = static_cast<std::int64_t>(fs::file_size(path));
        std::fstream out(path, std::ios::in | std::ios::out | std::ios::binary);
        out.seekp(static_cast<std::streamoff>(fromPage * kPage));
        out << std::string(static_cast<std::size_t>(size - fromPage * kPage), '\x5a');
    }

    test::TempDir dir;
    test::LogCapture log;
    fs::path path = dir.file("vornelstead.db");
    DatabaseManager db;
    std::vector<StoreError> told;
};

TEST_F(DamageWhileRunningTest, ASaveThatMeetsDamagedPagesTellsItOnce) {
    damageFrom(1); // the header stays: the tables are damaged
    EXPECT_FALSE(db.saveScanResult(test::sshResult(ProbeStatus::Timeout, -1, 5000, "SSH", "host-7")));
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].code, SQLITE_CORRUPT);
    EXPECT_EQ(told[0].message, "database disk image is malformed");
    EXPECT_EQ(db.damage(), told[0]);
    EXPECT_FALSE(db.saveScanResult(test::sshResult(ProbeStatus::Timeout, -1, 5001, "SSH", "host-8")));
    EXPECT_TRUE(db.loadLatestScanResults().empty());
    EXPECT_EQ(told.size(), 1u) << "told once";
    EXPECT_EQ(log.countContaining("Database found damaged: database disk image is malformed"), 1);
}

// The header too: SQLite calls the file "not a database" or "malformed", by which page it reads
// first.
TEST_F(DamageWhileRunningTest, AReadThatMeetsTheDamageTellsIt) {
    damageFrom(0);
    EXPECT_TRUE(db.loadLatestScanResults().empty());
    ASSERT_EQ(told.size(), 1u);
    EXPECT_TRUE(told[0].code == SQLITE_CORRUPT || told[0].code == SQLITE_NOTADB) << told[0].message;
    EXPECT_EQ(db.damage(), told[0]);
}

// A file opened afresh is watched afresh: the damage of the old one is not the new one's.
TEST_F(DamageWhileRunningTest, OpeningAFileStartsTheWatchAgain) {
    damageFrom(1);
    EXPECT_FALSE(db.saveScanResult(test::sshResult(ProbeStatus::Timeout, -1, 5000)));
    ASSERT_EQ(told.size(), 1u);
    db.close();
    fs::remove(path);
    ASSERT_TRUE(db.open(path.string()));
    ASSERT_TRUE(db.migrate());
    EXPECT_EQ(db.damage().code, 0);
    EXPECT_TRUE(db.saveScanResult(test::sshResult(ProbeStatus::Available, 40, 6000)));
    EXPECT_EQ(told.size(), 1u);
}

} // namespace
