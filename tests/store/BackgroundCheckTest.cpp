// The full integrity check after start, on real files: a file whose damage
// only a whole read finds opens at once, and the check then names it.
#include "store/BackgroundCheck.h"
#include "SqlFile.h"
#include "store/DatabaseCheck.h"
#include "store/DatabaseManager.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;
using State = DatabaseCondition::State;

std::string bytesOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A migrated history file with a long table of its own far from the schema.
void makeHistory(const fs::path& path) {
    {
        DatabaseManager db;
        ASSERT_TRUE(db.open(path.string()));
        ASSERT_TRUE(db.migrate());
    }
    test::SqlFile sql(path);
    sql.exec("PRAGMA journal_mode = DELETE;"
             "CREATE TABLE filler (id INTEGER PRIMARY KEY, data BLOB);"
             "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 4000)"
             " INSERT INTO filler SELECT i, randomblob(200) FROM n;");
}

// Overwrites a page in the middle of the file: start-up's cheap checks read
// the header and the schema only and pass; a whole read finds it.
void damageMiddlePage(const fs::path& path) {
    std::fstream out(path, std::ios::in | std::ios::out | std::ios::binary);
    out.seekp(static_cast<std::streamoff>(fs::file_size(path) / 2 / 4096 * 4096));
    out << std::string(4096, '\x5a');
}

class BackgroundCheckTest : public ::testing::Test {
protected:
    fs::path file() const { return dir.file("vornelstead.db"); }
    test::TempDir dir;
};

TEST_F(BackgroundCheckTest, ASoundFileIsUsable) {
    makeHistory(file());
    const DatabaseCondition found = BackgroundCheck::run(file().string());
    EXPECT_EQ(found.state, State::Usable) << found.detail;
}

TEST_F(BackgroundCheckTest, StartOpensADamagedFileAndTheCheckAfterwardsNamesIt) {
    makeHistory(file());
    damageMiddlePage(file());
    {
        DatabaseManager db;
        const DatabaseCondition atStart = DatabaseCheck::open(db, file().string(), /*fullCheck=*/false);
        EXPECT_EQ(atStart.state, State::Usable) << "the cheap checks do not read the whole file";
        const DatabaseCondition full = DatabaseCheck::open(db, file().string());
        EXPECT_EQ(full.state, State::Damaged) << "the full check at start finds it";
    }
    const std::string before = bytesOf(file());
    std::mutex mutex;
    std::condition_variable changed;
    std::optional<DatabaseCondition> reported;
    {
        BackgroundCheck check(file().string(), [&](const DatabaseCondition& found) {
            std::lock_guard lock(mutex);
            reported = found;
            changed.notify_all();
        });
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(20), [&] { return reported.has_value(); }));
    }
    EXPECT_EQ(reported->state, State::Damaged);
    EXPECT_STREQ(reported->reasonKey, "store.damaged_check_failed");
    EXPECT_FALSE(reported->detail.empty());
    EXPECT_EQ(BackgroundCheck::run(file().string()).state, State::Damaged);
    EXPECT_TRUE(bytesOf(file()) == before) << "the checks change nothing in the damaged file";
}

TEST_F(BackgroundCheckTest, AFileThatIsNoDatabaseIsNamedAsSuch) {
    std::ofstream(file(), std::ios::binary) << std::string(8192, 'x');
    const DatabaseCondition found = BackgroundCheck::run(file().string());
    EXPECT_EQ(found.state, State::Damaged);
    EXPECT_STREQ(found.reasonKey, "store.damaged_not_a_database");
}

} // namespace
