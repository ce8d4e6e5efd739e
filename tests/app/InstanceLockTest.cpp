/*
 * Tests the single-instance lock with a real second process, since what matters is how the lock
 * behaves when its owner exits or is killed. A forked helper takes the lock, reports through one
 * pipe and waits on another, so the tests need no sleeps. Each test that touches a lock file works
 * in its own temporary folder, away from a running copy of the program.
 */
#include "app/InstanceLock.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr const char* kName = "Vornelstead_SingleInstance";

// A second process that holds the lock until it is told to end.
class LockHolder {
public:
    // Returns only after the child has answered, so held() is final from then on. If a pipe or the
    // fork fails, held_ stays false and the tests stop at their ASSERT_TRUE.
    explicit LockHolder(const std::string& folder) {
        int ready[2];
        // Both sides must close the ends they do not use. A child that kept its copy of quit[1]
        // would never see end of file on quit[0], and end() would wait for it forever.
        int quit[2];
        if (::pipe(ready) != 0 || ::pipe(quit) != 0) {
            return;
        }
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            ::close(quit[1]);
            // The child leaves through _exit or SIGKILL, so this object's destructor never runs.
            // It is the end of the process that frees the lock.
            InstanceLock lock(kName, folder);
            const char answer = lock.acquire() == InstanceLock::Outcome::Acquired ? 'y' : 'n';
            (void)!::write(ready[1], &answer, 1);
            char ignored;
            (void)!::read(quit[0], &ignored, 1); // until the parent closes its end
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(quit[0]);
        quit_ = quit[1];
        char answer = 'n';
        // Blocks until the child writes its letter. If the child dies first, or the fork failed,
        // the pipe has no writer left, read returns 0 and held_ is false.
        held_ = ::read(ready[0], &answer, 1) == 1 && answer == 'y';
        ::close(ready[0]);
    }
    ~LockHolder() { end(); }
    // Two copies would close the same descriptor and wait for the same child.
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;

    bool held() const { return held_; }
    pid_t pid() const { return pid_; }
    // Ends the holder as `kill -9` would, leaving its lock file behind.
    void kill() {
        // The check matters: kill with a PID of -1 would signal every process this user may
        // signal.
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
        }
        end();
    }
    // Closing the pipe comes before waitpid, because the child sits in read until then. After the
    // wait the child is gone and its lock with it, so a test may try the lock at once. Resetting
    // both members lets the destructor call this again without harm.
    void end() {
        if (quit_ >= 0) {
            ::close(quit_);
            quit_ = -1;
        }
        if (pid_ > 0) {
            ::waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }

private:
    pid_t pid_ = -1;
    int quit_ = -1;
    bool held_ = false;
};

TEST(InstanceLockTest, FirstCopyTakesTheLockAndReleasesItAtTheEnd) {
    test::TempDir dir;
    {
        // The inner block makes the destructor run before the check that the file is gone.
        InstanceLock lock(kName, dir.path().string());
        ASSERT_EQ(lock.acquire(), InstanceLock::Outcome::Acquired);
        EXPECT_TRUE(lock.held());
        EXPECT_EQ(lock.filePath(), (dir.path() / kName).string());
        // atoi stops at the first character that is not a digit, so a line feed after the PID does
        // no harm.
        EXPECT_EQ(std::atoi(test::readFile(lock.filePath()).c_str()), ::getpid());
    }
    EXPECT_FALSE(std::filesystem::exists(dir.path() / kName));
}

TEST(InstanceLockTest, SecondCopyFindsTheFirstRunning) {
    test::TempDir dir;
    LockHolder first(dir.path().string());
    ASSERT_TRUE(first.held());
    InstanceLock second(kName, dir.path().string());
    EXPECT_EQ(second.acquire(), InstanceLock::Outcome::AnotherRunning);
    EXPECT_FALSE(second.held());
    first.end();
    // The same object may try again after a refusal.
    EXPECT_EQ(second.acquire(), InstanceLock::Outcome::Acquired);
}

TEST(InstanceLockTest, LockOfAKilledCopyIsTakenOver) {
    test::TempDir dir;
    LockHolder first(dir.path().string());
    ASSERT_TRUE(first.held());
    first.kill();
    // Makes sure that there is a leftover file to take over; otherwise the next step would only
    // repeat the first test.
    ASSERT_TRUE(std::filesystem::exists(dir.path() / kName));
    InstanceLock next(kName, dir.path().string());
    EXPECT_EQ(next.acquire(), InstanceLock::Outcome::Acquired);
}

TEST(InstanceLockTest, UnlockedLockFilesAreStaleWhateverTheyHold) {
    struct Case {
        const char* name;
        std::string content;
    };
    // After a reboot the PID in a lock file in HOME can name a live process
    // that has nothing to do with the program: this test's parent, or init.
    const Case cases[] = {
        {"PID of an unrelated live process", std::to_string(::getppid()) + "\n"},
        {"PID of init", "1\n"},
        {"garbage", "not a process id\n"},
        {"empty", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        test::writeFile(dir.path() / kName, c.content);
        std::filesystem::permissions(dir.path() / kName, std::filesystem::perms::owner_read |
                                                             std::filesystem::perms::owner_write);
        InstanceLock lock(kName, dir.path().string());
        EXPECT_EQ(lock.acquire(), InstanceLock::Outcome::Acquired);
    }
}

TEST(InstanceLockTest, FolderThatCannotHoldTheLockIsUnavailable) {
    test::TempDir dir;
    InstanceLock lock(kName, (dir.path() / "missing" / "folder").string());
    // A folder that does not exist is told apart from a running copy, and acquire() does not
    // create it.
    EXPECT_EQ(lock.acquire(), InstanceLock::Outcome::Unavailable);
    EXPECT_FALSE(lock.held());
}

TEST(InstanceLockTest, LockFolderIsTheRuntimeFolderElseHome) {
    {
        test::ScopedEnv runtime("XDG_RUNTIME_DIR", "/run/user/4242");
        EXPECT_EQ(instanceLockFolder(), "/run/user/4242");
    }
    test::ScopedEnv home("HOME", "/home/someone");
    // An empty or relative XDG_RUNTIME_DIR counts as not set, so HOME is used.
    for (const char* value : {"", "relative/dir"}) {
        SCOPED_TRACE(value);
        test::ScopedEnv runtime("XDG_RUNTIME_DIR", value);
        EXPECT_EQ(instanceLockFolder(), "/home/someone");
    }
}

} // namespace
