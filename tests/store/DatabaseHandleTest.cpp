#include "store/DatabaseHandle.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <utility>

namespace {

constexpr int kCreate = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;

// The value of a one-row, one-column query on the handle's connection; -1 when it fails.
int count(const DatabaseHandle& db, const char* sql) {
    sqlite3_stmt* statement = nullptr;
    int value = -1;
    if (sqlite3_prepare_v2(db.get(), sql, -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW) {
        value = sqlite3_column_int(statement, 0);
    }
    sqlite3_finalize(statement);
    return value;
}

TEST(DatabaseHandleTest, OpensAFileAndClosesItWhenItGoes) {
    test::TempDir dir;
    const std::string path = dir.file("history.db").string();
    {
        DatabaseHandle db;
        EXPECT_FALSE(db.isOpen());
        EXPECT_EQ(db.get(), nullptr);
        ASSERT_EQ(db.open(path, kCreate), SQLITE_OK);
        ASSERT_TRUE(db.isOpen());
        EXPECT_TRUE(db.openError().empty());
        ASSERT_EQ(
            sqlite3_exec(db.get(), "CREATE TABLE t(x); INSERT INTO t VALUES (1);", nullptr, nullptr, nullptr),
            SQLITE_OK);
    }
    DatabaseHandle again;
    ASSERT_EQ(again.open(path, SQLITE_OPEN_READONLY), SQLITE_OK);
    EXPECT_EQ(count(again, "SELECT COUNT(*) FROM t;"), 1);
}

TEST(DatabaseHandleTest, AFailedOpenLeavesNothingOpenAndSaysWhy) {
    test::TempDir dir;
    DatabaseHandle db;
    ASSERT_EQ(db.open(dir.file("first.db").string(), kCreate), SQLITE_OK);
    // Without the create flag a missing file is refused; the earlier connection is closed first.
    EXPECT_EQ(db.open(dir.file("missing.db").string(), SQLITE_OPEN_READWRITE), SQLITE_CANTOPEN);
    EXPECT_FALSE(db.isOpen());
    EXPECT_EQ(db.get(), nullptr);
    EXPECT_EQ(db.openError(), "unable to open database file");
    ASSERT_EQ(db.open(dir.file("first.db").string(), SQLITE_OPEN_READWRITE), SQLITE_OK);
    EXPECT_TRUE(db.openError().empty()) << "the reason of an earlier failure does not stay";
}

TEST(DatabaseHandleTest, AMoveHandsTheConnectionOver) {
    test::TempDir dir;
    DatabaseHandle first;
    ASSERT_EQ(first.open(dir.file("a.db").string(), kCreate), SQLITE_OK);
    sqlite3* const connection = first.get();
    DatabaseHandle second(std::move(first));
    EXPECT_EQ(second.get(), connection);
    // A moved-from handle is closed.
    EXPECT_FALSE(first.isOpen()); // NOLINT(bugprone-use-after-move,clang-analyzer-cplusplus.Move)
    DatabaseHandle third;
    ASSERT_EQ(third.open(dir.file("b.db").string(), kCreate), SQLITE_OK);
    third = std::move(second); // closes b.db
    EXPECT_EQ(third.get(), connection);
    EXPECT_EQ(count(third, "SELECT 41 + 1;"), 42);
}

// Closed while a statement is still unfinalized, the connection stays usable by
// that statement and goes when it is finalized: nothing leaks (the leak checker
// of the sanitizer build sees a connection that sqlite3_close left behind).
TEST(DatabaseHandleTest, ACloseWithAStatementStillOpenWaitsForIt) {
    test::TempDir dir;
    DatabaseHandle db;
    ASSERT_EQ(db.open(dir.file("c.db").string(), kCreate), SQLITE_OK);
    sqlite3_stmt* statement = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db.get(), "SELECT 7;", -1, &statement, nullptr), SQLITE_OK);
    db.close();
    EXPECT_FALSE(db.isOpen());
    ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(statement, 0), 7);
    EXPECT_EQ(sqlite3_finalize(statement), SQLITE_OK);
}

} // namespace
