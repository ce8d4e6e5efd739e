// The log's checkpoints run on a thread of their own; the commits that fill
// the log only wake it, and the log stays bounded either way.
#include "store/WalCheckpointer.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <thread>

namespace {

constexpr std::int64_t kFrameBytes = 4096 + 24; // a page and its frame header

// A connection in write-ahead-log mode with one table, closed at the end.
class LogFile {
public:
    explicit LogFile(const std::filesystem::path& path) : path_(path) {
        EXPECT_EQ(sqlite3_open(path.string().c_str(), &db_), SQLITE_OK);
        exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; CREATE TABLE t (x BLOB);");
    }
    ~LogFile() { sqlite3_close(db_); }
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;

    void exec(const char* sql) {
        ASSERT_EQ(sqlite3_exec(db_, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql;
    }
    // One commit of a row about a page long.
    void commitPage() { exec("INSERT INTO t VALUES (randomblob(3000));"); }
    std::int64_t logFrames() const {
        std::error_code ec;
        const auto bytes = std::filesystem::file_size(path_.string() + "-wal", ec);
        return ec ? 0 : static_cast<std::int64_t>(bytes) / kFrameBytes;
    }
    sqlite3* db() const { return db_; }

private:
    std::filesystem::path path_;
    sqlite3* db_ = nullptr;
};

template <typename Condition> bool eventually(Condition condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// A commit that leaves kPages in the log wakes the thread, which copies the
// log into the database file while the connection that wrote it stays open;
// copied to its end, the log is written again from its beginning instead of
// growing. (Under a steady stream of commits the commit past kInlinePages
// finishes the copy; the store benchmark reports how large the log gets.)
TEST(WalCheckpointer, ItsThreadCopiesTheWholeLogAndTheLogStartsAgain) {
    test::TempDir dir;
    test::LogCapture log;
    const auto path = dir.file("log.db");
    LogFile file(path);
    WalCheckpointer checkpointer(path.string());
    checkpointer.attach(file.db());
    const auto fileBytes = [&] { return static_cast<std::int64_t>(std::filesystem::file_size(path)); };
    const std::int64_t before = fileBytes();
    // The commit that fills the log to kPages wakes the thread. No commit may
    // follow until its copy is done: a passive copy stops at the commits it
    // found, and a log copied only in part is not started again.
    while (file.logFrames() < WalCheckpointer::kPages) {
        file.commitPage();
    }
    ASSERT_TRUE(eventually([&] { return checkpointer.checkpoints() == 1; }));
    // A commit writes two or three pages: the row's, and the tree's above it.
    EXPECT_GT(fileBytes(), before + std::int64_t{WalCheckpointer::kPages} / 3 * 3000);
    const std::int64_t logged = file.logFrames();
    for (int i = 0; i < WalCheckpointer::kPages / 10; ++i) {
        file.commitPage();
    }
    EXPECT_EQ(file.logFrames(), logged) << "the log is written again from its beginning";
    EXPECT_EQ(log.countContaining("[ERROR]"), 0);
}

// Without a connection of its own (the file can no longer be opened by
// name), the thread gives up and the committing connection checkpoints
// from kPages on, as SQLite would.
TEST(WalCheckpointer, WithoutItsOwnConnectionTheCommitsCheckpointThemselves) {
    test::TempDir dir;
    test::LogCapture log;
    const auto path = dir.file("log.db");
    LogFile file(path);
    WalCheckpointer checkpointer((dir.path() / "gone" / "log.db").string());
    checkpointer.attach(file.db());
    while (file.logFrames() < WalCheckpointer::kPages) {
        file.commitPage();
    }
    file.commitPage();
    ASSERT_TRUE(eventually([&] { return log.countContaining("Checkpoint connection failed") == 1; }));
    const std::int64_t reached = file.logFrames();
    for (int i = 0; i < 2 * WalCheckpointer::kInlinePages; ++i) {
        file.commitPage();
    }
    EXPECT_LE(file.logFrames(), reached + 10) << "the log starts again from its beginning";
    EXPECT_EQ(log.countContaining("Checkpoint connection failed"), 1);
}

} // namespace
