// One monitoring program per database folder: the lock holds without any
// write, so a read-only or full folder keeps it too.
#include "store/DatabaseLock.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>

#include <filesystem>

namespace {

namespace fs = std::filesystem;
using Outcome = DatabaseLock::Outcome;

// What another program gets when it asks for an exclusive flock on `folder`
// without waiting (util-linux's flock: 75 when it is held).
Outcome inAnotherProcess(const fs::path& folder) {
    const std::string command = "flock -n -E 75 '" + folder.string() + "' true";
    const int status = std::system(command.c_str());
    return WEXITSTATUS(status) == 75  ? Outcome::AnotherRunning
           : WEXITSTATUS(status) == 0 ? Outcome::Acquired
                                      : Outcome::Unavailable;
}

TEST(DatabaseLockTest, AnotherProcessIsRefusedUntilTheHolderLetsGo) {
    const test::TempDir dir;
    // A folder no one may write: the lock needs none.
    fs::permissions(dir.path(), fs::perms::owner_read | fs::perms::owner_exec);
    {
        DatabaseLock first(dir.path().string());
        ASSERT_EQ(first.acquire(), Outcome::Acquired);
        EXPECT_TRUE(first.held());
        EXPECT_EQ(inAnotherProcess(dir.path()), Outcome::AnotherRunning);
        {
            // The same program opening its database again shares the lock.
            DatabaseLock again(dir.path().string());
            EXPECT_EQ(again.acquire(), Outcome::Acquired);
        }
        EXPECT_EQ(inAnotherProcess(dir.path()), Outcome::AnotherRunning) << "the first holder still has it";
    }
    EXPECT_EQ(inAnotherProcess(dir.path()), Outcome::Acquired);
    fs::permissions(dir.path(), fs::perms::owner_all);
    EXPECT_TRUE(fs::is_empty(dir.path())) << "the lock wrote a file";

    DatabaseLock missing((dir.path() / "none").string());
    EXPECT_EQ(missing.acquire(), Outcome::Unavailable);
    EXPECT_FALSE(missing.error().empty());
}

} // namespace
