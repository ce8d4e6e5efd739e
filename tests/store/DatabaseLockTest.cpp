// One monitoring program per database folder: the lock holds without any
// write, so a read-only or full folder keeps it too.
#include "store/DatabaseLock.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;
using Outcome = DatabaseLock::Outcome;

TEST(DatabaseLockTest, ASecondHolderIsRefusedUntilTheFirstGoes) {
    const test::TempDir dir;
    // A folder no one may write: the lock needs none.
    fs::permissions(dir.path(), fs::perms::owner_read | fs::perms::owner_exec);
    {
        DatabaseLock first(dir.path().string());
        ASSERT_EQ(first.acquire(), Outcome::Acquired);
        EXPECT_TRUE(first.held());
        DatabaseLock second(dir.path().string());
        EXPECT_EQ(second.acquire(), Outcome::AnotherRunning);
        EXPECT_FALSE(second.held());
        EXPECT_EQ(first.acquire(), Outcome::Acquired) << "taking a held lock again keeps it";
    }
    DatabaseLock after(dir.path().string());
    EXPECT_EQ(after.acquire(), Outcome::Acquired);
    fs::permissions(dir.path(), fs::perms::owner_all);
    EXPECT_TRUE(fs::is_empty(dir.path())) << "the lock wrote a file";

    DatabaseLock missing((dir.path() / "none").string());
    EXPECT_EQ(missing.acquire(), Outcome::Unavailable);
    EXPECT_FALSE(missing.error().empty());
}

} // namespace
