// Start-up's check of the database file, on real files: a damaged file is
// named and never changed, a file or folder the user cannot write is opened
// for reading with everything in it, and the files are the user's alone.
#include "store/DatabaseCheck.h"
#include "store/DatabaseManager.h"
#include "store/StoreError.h"
#include "support/TempDir.h"
#include "support/Unprivileged.h"

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using State = DatabaseCondition::State;

// The two services make a saved host fill rows for its services as well as its own, and loading it
// reads both.
Target host(const std::string& hostname) {
    Target t;
    t.hostname = hostname;
    t.description = "a host the user added";
    t.services = {Service("SSH", Protocol::TCP, 22), Service("Web", Protocol::TCP, 80)};
    return t;
}

// A real database with `count` hosts, closed (its log folded into the file).
void makeDatabase(const fs::path& path, int count) {
    DatabaseManager db;
    // ASSERT_TRUE returns from this helper alone: a failure is recorded, but the caller runs on
    // with whatever file there is.
    ASSERT_TRUE(db.open(path.string()));
    ASSERT_TRUE(db.migrate());
    ASSERT_TRUE(db.seedDefaultServices());
    for (int i = 0; i < count; ++i) {
        ASSERT_TRUE(db.saveTarget(host("host-" + std::to_string(i))));
    }
}

// The permission bits alone: 07777 cuts off the file type, so a regular file's 0100600 gives 0600.
// When stat fails the result is 0, so a missing file fails a comparison with 0600.
unsigned modeOf(const fs::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

std::string bytesOf(const fs::path& path) {
    return test::readFile(path);
}

// Members are destroyed in reverse order, so the database goes while dir is still there.
class DatabaseCheckTest : public ::testing::Test {
protected:
    fs::path file() const { return dir.file("vornelstead.db"); }

    test::TempDir dir;
    DatabaseManager database;
};

} // namespace

TEST_F(DatabaseCheckTest, ASoundFileIsUsableAndMigrated) {
    makeDatabase(file(), 3);
    const DatabaseCondition condition = DatabaseCheck::open(database, file().string());
    EXPECT_EQ(condition.state, State::Usable) << condition.detail;
    EXPECT_EQ(database.loadTargets().size(), 3u);
}

// One way to spoil a file. The function is given a path where nothing exists yet, so it has to
// create the file itself and be finished with it when it returns.
struct DamageCase {
    const char* name;
    std::function<void(const fs::path&)> damage;
};

TEST_F(DatabaseCheckTest, ADamagedFileIsNamedAndLeftAsItWas) {
    const DamageCase cases[] = {
        {"random bytes",
         [](const fs::path& path) {
             // A fixed seed gives the same 65536 bytes on every run, so a failure can be repeated.
             std::mt19937 random(7);
             std::string bytes(std::size_t{64} * 1024, '\0');
             for (char& c : bytes) {
                 c = static_cast<char>(random());
             }
             test::writeFile(path, bytes);
         }},
        {"a truncated copy of a real database",
         [](const fs::path& path) {
             makeDatabase(path, 2000);
             // The multiplication comes first: 100000 bytes become 60000, while 6 / 10 on its own
             // would be 0. The start of the file stays intact, so it still looks like a database
             // but has lost its later pages.
             fs::resize_file(path, fs::file_size(path) * 6 / 10);
         }},
        {"a page of the catalogue overwritten",
         [](const fs::path& path) {
             makeDatabase(path, 2000);
             // Opened for reading as well as writing, since writing alone would empty the file
             // first.
             std::fstream out(path, std::ios::in | std::ios::out | std::ios::binary);
             // The middle of a file of 2000 hosts lies well past its header, and the 4096 bytes
             // replace what is there without changing the file's length.
             out.seekp(static_cast<std::streamoff>(fs::file_size(path) / 2));
             out << std::string(4096, '\x5a');
         }},
    };
    for (const DamageCase& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir own;
        const fs::path path = own.file("vornelstead.db");
        c.damage(path);
        // Taken after the damage and before the check, so any difference later comes from opening
        // or closing the database.
        const std::string before = bytesOf(path);
        DatabaseManager db;
        const DatabaseCondition condition = DatabaseCheck::open(db, path.string());
        EXPECT_EQ(condition.state, State::Damaged);
        // Only the start of the key is fixed, because the kinds of damage need not be noticed by
        // the same test of the file.
        EXPECT_TRUE(std::string(condition.reasonKey).starts_with("store.damaged_")) << condition.reasonKey;
        // Closed before the bytes are compared, as closing a database can still write its log back
        // into the file.
        db.close();
        EXPECT_EQ(bytesOf(path), before) << "the check changed the damaged file";
    }
}

TEST_F(DatabaseCheckTest, MovingAsideKeepsTheFileAndItsLogUnderTheNewName) {
    test::writeFile(file(), "not a database");
    test::writeFile(file().string() + "-wal", "its log");
    // The time is midnight UTC exactly (20438 days of 86400 seconds), so a time zone west of
    // Greenwich still has the day before. That is why two days are accepted below.
    const std::string aside = DatabaseCheck::asideName(file().string(), 1765843200);
    EXPECT_TRUE(aside.starts_with(file().string() + ".damaged-20251216-") ||
                aside.starts_with(file().string() + ".damaged-20251215-"))
        << aside;
    std::string error;
    ASSERT_TRUE(DatabaseCheck::moveAside(file().string(), aside, error)) << error;
    EXPECT_FALSE(fs::exists(file()));
    EXPECT_FALSE(fs::exists(file().string() + "-wal")) << "an old log must not reach the new file";
    EXPECT_EQ(test::readFile(aside), "not a database");
    EXPECT_EQ(test::readFile(aside + "-wal"), "its log");

    // A name already taken is never overwritten.
    test::writeFile(file(), "a second damaged file");
    // The second move is given the name the first one used, and the refusal has to leave both
    // files with their contents.
    EXPECT_FALSE(DatabaseCheck::moveAside(file().string(), aside, error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(test::readFile(aside), "not a database");
    EXPECT_EQ(test::readFile(file()), "a second damaged file");
}

// As root the test meets the permissions as "nobody" would (Unprivileged).
TEST_F(DatabaseCheckTest, AFileOrFolderThatCannotBeWrittenIsOpenedForReadingWithEverythingInIt) {
    struct Case {
        const char* name;
        unsigned fileMode;
        unsigned folderMode;
        const char* reasonKey;
    };
    // In the second case the file itself may be written, but the -wal and -shm files SQLite needs
    // beside it cannot be created in a 0500 folder.
    const Case cases[] = {
        {"read-only file", 0400, 0700, "store.read_only_file"},
        {"read-only folder", 0600, 0500, "store.read_only_folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir own;
        const fs::path folder = own.file("data");
        fs::create_directory(folder);
        const fs::path path = folder / "vornelstead.db";
        makeDatabase(path, 5);
        test::handOver(own.path());
        // The modes come last, since building the database needs both the file and the folder
        // writable.
        ASSERT_EQ(::chmod(path.c_str(), c.fileMode), 0);
        ASSERT_EQ(::chmod(folder.c_str(), c.folderMode), 0);
        const std::string before = bytesOf(path);
        {
            // Declared before db and so destroyed after it: the database is also closed with the
            // reduced rights.
            const test::Unprivileged asUser;
            DatabaseManager db;
            const DatabaseCondition condition = DatabaseCheck::open(db, path.string());
            EXPECT_EQ(condition.state, State::ReadOnly);
            EXPECT_STREQ(condition.reasonKey, c.reasonKey);
            ASSERT_TRUE(db.isOpen());
            EXPECT_EQ(db.loadTargets().size(), 5u) << "nothing the file holds is lost";
            // The refused save has to say why through lastWriteError, not just return false.
            EXPECT_FALSE(db.saveTarget(host("new")));
            EXPECT_STREQ(storeErrorReasonKey(db.lastWriteError()), "store.reason_read_only");
        }
        ::chmod(folder.c_str(), 0700);
        // Compared after db has closed, so a change or a log file left by closing would show too.
        EXPECT_EQ(bytesOf(path), before);
        EXPECT_FALSE(fs::exists(path.string() + "-wal"));
    }
}

TEST_F(DatabaseCheckTest, AReadOnlyFolderWithoutAFileOpensNothing) {
    const fs::path folder = dir.file("data");
    fs::create_directory(folder);
    test::handOver(dir.path());
    ::chmod(folder.c_str(), 0500);
    const test::Unprivileged asUser;
    const DatabaseCondition condition = DatabaseCheck::open(database, (folder / "vornelstead.db").string());
    // The same state and reason as for a read-only folder with a file in it, but with no file to
    // read the manager stays closed. ReadOnly alone therefore does not mean that isOpen() is true.
    EXPECT_EQ(condition.state, State::ReadOnly);
    EXPECT_STREQ(condition.reasonKey, "store.read_only_folder");
    EXPECT_FALSE(database.isOpen());
}

TEST_F(DatabaseCheckTest, NewFilesAreTheUsersAloneAndOlderOnesAreTightened) {
    {
        // First start: the database and its companions are made private.
        DatabaseManager db;
        ASSERT_EQ(DatabaseCheck::open(db, file().string()).state, State::Usable);
        ASSERT_TRUE(db.saveTarget(host("a")));
        // Checked while db is still open, because SQLite removes -wal and -shm when the last
        // connection closes.
        for (const std::string suffix : {"", "-wal", "-shm"}) {
            SCOPED_TRACE("first start " + suffix);
            ASSERT_TRUE(fs::exists(file().string() + suffix));
            EXPECT_EQ(modeOf(file().string() + suffix), 0600u);
        }
    }
    // An older version left them world-readable.
    {
        // This connection stays open while the second one opens the file, which keeps the
        // companions in place to be loosened to 0644 and then checked.
        DatabaseManager db;
        ASSERT_TRUE(db.open(file().string()));
        ASSERT_TRUE(db.saveTarget(host("b")));
        for (const std::string suffix : {"", "-wal", "-shm"}) {
            ASSERT_EQ(::chmod((file().string() + suffix).c_str(), 0644), 0);
        }
        DatabaseManager upgraded;
        ASSERT_EQ(DatabaseCheck::open(upgraded, file().string()).state, State::Usable);
        for (const std::string suffix : {"", "-wal", "-shm"}) {
            SCOPED_TRACE("upgrade " + suffix);
            EXPECT_EQ(modeOf(file().string() + suffix), 0600u);
        }
        // Host "a" from the first block and "b" from this one: tightening the modes costs no data.
        EXPECT_EQ(upgraded.loadTargets().size(), 2u);
    }
}

// A link at the database's path that points nowhere is not followed: the file
// would be made at its target, outside the data folder, with the umask's mode.
TEST(DatabaseLinks, ALinkToNothingAtTheDatabasePathIsNotFollowed) {
    test::TempDir dir;
    const fs::path elsewhere = dir.file("elsewhere.db");
    const fs::path path = dir.file("vornelstead.db");
    fs::create_symlink(elsewhere, path);
    DatabaseManager db;
    const DatabaseCondition condition = DatabaseCheck::open(db, path.string());
    EXPECT_NE(condition.state, State::Usable);
    EXPECT_FALSE(db.isOpen());
    EXPECT_FALSE(fs::exists(elsewhere));
    // is_symlink looks at the link itself; exists(path) would follow it and be false even with the
    // link in place.
    EXPECT_TRUE(fs::is_symlink(path));
}

// --- A full disk: a small tmpfs in a mount namespace of the test's own ---

namespace {

// Set by FullDisk for its child and looked for by FullDiskChild, which skips without it. An
// ordinary run of all tests therefore mounts nothing.
constexpr const char* kFullDiskChild = "VORNELSTEAD_FULL_DISK_CHILD";

// Fills the file system of `folder` to the last byte.
void fill(const fs::path& folder) {
    std::ofstream out(folder / "filler", std::ios::binary);
    const std::string block(4096, 'x');
    // The loop ends only when a write fails, so the folder must be on a file system of limited
    // size; anywhere else this would use up the real disk.
    while (out.write(block.data(), static_cast<std::streamsize>(block.size()))) {
    }
}

} // namespace

TEST(FullDisk, ANewDatabaseOnAFullDiskIsReadOnlyAndAChangeToAnOldOneIsRefused) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "mounting a small file system needs root";
    }
    const pid_t pid = fork();
    if (pid == 0) {
        // Set after the fork, so only the child and the program it starts see it.
        setenv(kFullDiskChild, "1", 1);
        const char* args[] = {"unshare", "-m", "/proc/self/exe", "--gtest_filter=FullDiskChild.*", nullptr};
        // unshare runs /proc/self/exe as itself: name the test program instead.
        const std::string self = fs::read_symlink("/proc/self/exe").string();
        args[2] = self.c_str();
        execvp("unshare", const_cast<char* const*>(args));
        // Reached only when execvp fails. _exit leaves without running the test program's own
        // clean-up a second time, and 127 makes the parent's check of the exit status fail.
        _exit(127);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // A child killed by a signal has no exit status, so that is ruled out before the status is
    // read.
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the checks on the full disk failed (see the child's output)";
}

// Not a test of its own: the body of the child above, in its own mount namespace.
TEST(FullDiskChild, OnASmallTmpfs) {
    if (std::getenv(kFullDiskChild) == nullptr) {
        GTEST_SKIP() << "runs only as the child of FullDisk";
    }
    test::TempDir dir;
    // Makes every mount private, so that the tmpfs mounted next does not spread to the namespace
    // outside.
    ASSERT_EQ(::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr), 0) << std::strerror(errno);
    ASSERT_EQ(::mount("vornelstead-test", dir.path().c_str(), "tmpfs", 0, "size=2m"), 0)
        << std::strerror(errno);

    // An existing database with its files in place, then the disk fills up.
    const fs::path old = dir.file("old.db");
    makeDatabase(old, 3);
    DatabaseManager oldDb;
    ASSERT_EQ(DatabaseCheck::open(oldDb, old.string()).state, State::Usable);
    fill(dir.path());
    // The connection was opened while there was room; it is the write that finds none. Reading
    // still works and shows the three hosts from before.
    EXPECT_FALSE(oldDb.saveTarget(host("one more")));
    EXPECT_STREQ(storeErrorReasonKey(oldDb.lastWriteError()), "store.reason_full")
        << oldDb.lastWriteError().message;
    EXPECT_EQ(oldDb.loadTargets().size(), 3u);

    // A sound database, closed, opened again once the disk is full: named
    // full, never damaged, and left where it is with everything in it.
    const fs::path closed = dir.file("closed.db");
    ::unlink((dir.path() / "filler").c_str());
    // Needs the room that removing the filler has just freed; the disk is filled again only once
    // this database is closed.
    makeDatabase(closed, 2);
    fill(dir.path());
    {
        // Closing removed the -wal and -shm files, so this open has to create them with no space
        // left.
        DatabaseManager again;
        const DatabaseCondition full = DatabaseCheck::open(again, closed.string());
        EXPECT_EQ(full.state, State::ReadOnly) << full.reasonKey << ": " << full.detail;
        EXPECT_STREQ(full.reasonKey, "store.read_only_full") << full.detail;
        EXPECT_EQ(again.loadTargets().size(), 2u);
    }
    EXPECT_TRUE(fs::exists(closed));

    // A first start on the full disk.
    DatabaseManager fresh;
    const DatabaseCondition condition = DatabaseCheck::open(fresh, dir.file("new.db").string());
    EXPECT_EQ(condition.state, State::ReadOnly) << condition.detail;
    EXPECT_STREQ(condition.reasonKey, "store.read_only_full") << condition.detail;
    // Both are closed before the unmount, which is refused while files on the tmpfs are open.
    oldDb.close();
    fresh.close();
    ::umount(dir.path().c_str());
}
