/*
 * Checks Transaction against a real file: commit, rollback, nesting, read snapshots and exclusion
 * of other threads. The store writes through one connection, and a second one looks on and sees
 * only what is committed, which is how the tests tell a pending change from a kept one. A
 * Transaction ends with its block, so the braces in each test decide when a rollback happens and
 * must stay where they are.
 */
#include "store/Transaction.h"

#include "store/DatabaseManager.h"
#include "store/ResultBuilder.h"
#include "store/SqlFile.h"
#include "store/Statement.h"
#include "store/StoreConnection.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

// Members are destroyed in reverse order, so both connections close before the directory object
// goes. The second connection is built before SetUp runs, so it is already open when the store
// creates the schema.
class TransactionTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(db.open(dir.file("vornelstead.db").string()));
        ASSERT_TRUE(db.migrate());
    }
    std::string services() {
        // group_concat over no rows gives NULL, which COALESCE turns into "". The inner query
        // sorts by port, so the ports passed to add() set the order: 1 and 2 give "outer,inner".
        return sql.value("SELECT COALESCE(group_concat(svc_name, ','), '') FROM (SELECT svc_name FROM "
                         "services ORDER BY port);");
    }
    bool add(const char* name, std::uint16_t port) {
        return db.addService(Service(name, Protocol::TCP, port));
    }

    test::TempDir dir;
    test::LogCapture log;
    DatabaseManager db;
    test::SqlFile sql{dir.file("vornelstead.db")};
};

TEST_F(TransactionTest, CommitKeepsAndLeavingWithoutCommitRollsBack) {
    {
        Transaction t(db);
        ASSERT_TRUE(t.active());
        ASSERT_TRUE(add("kept", 1));
        EXPECT_EQ(services(), "") << "a second connection sees nothing before the commit";
        EXPECT_TRUE(t.commit());
        EXPECT_FALSE(t.active());
        EXPECT_FALSE(t.commit()) << "only once";
    }
    {
        Transaction t(db);
        ASSERT_TRUE(add("dropped", 2));
    }
    // "dropped" is missing because its transaction left the block without a commit.
    EXPECT_EQ(services(), "kept");
    EXPECT_EQ(log.countContaining("[ERROR]"), 0);
}

TEST_F(TransactionTest, NestedTransactionIsASavepointOfTheOuterOne) {
    // The inner part survives only if both levels commit; the outer part depends on the outer
    // commit alone.
    const struct {
        const char* name;
        bool commitInner;
        bool commitOuter;
        const char* expected;
    } cases[] = {
        {"both commit", true, true, "outer,inner"},
        {"inner rolls back alone", false, true, "outer"},
        {"outer rollback takes the committed inner part too", true, false, ""},
        {"neither commits", false, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one database, so the services kept by the case before must go first. No
        // transaction is open here, so the deletion stands by itself.
        ASSERT_TRUE(db.clearServices());
        {
            Transaction outer(db);
            ASSERT_TRUE(outer.active());
            ASSERT_TRUE(add("outer", 1));
            {
                // The inner block must end before outer.commit(), so that an uncommitted savepoint
                // is undone while the outer transaction is still open.
                Transaction inner(db);
                ASSERT_TRUE(inner.active());
                ASSERT_TRUE(add("inner", 2));
                if (c.commitInner) {
                    EXPECT_TRUE(inner.commit());
                }
            }
            if (c.commitOuter) {
                EXPECT_TRUE(outer.commit());
            }
        }
        EXPECT_EQ(services(), c.expected);
    }
    EXPECT_EQ(log.countContaining("[ERROR]"), 0);
}

// Store operations that write several statements open their own transaction
// inside a caller's one; saveScanResult's rollback then undoes only its part.
TEST_F(TransactionTest, OperationsInsideATransactionStayInsideIt) {
    // The trigger refuses the daily roll-up of one host only. ABORT undoes just the statement that
    // failed and leaves the transaction open, so removing anything else that save wrote takes a
    // rollback to its savepoint.
    sql.exec("CREATE TRIGGER no_rollup BEFORE INSERT ON scan_daily WHEN NEW.hostname = 'bad'"
             " BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    {
        Transaction t(db);
        ASSERT_TRUE(db.saveScanResult(test::sshResult(ProbeStatus::Available, 1, 100)));
        EXPECT_FALSE(db.saveScanResult(test::sshResult(ProbeStatus::Available, 1, 100, "SSH", "bad")));
        // Shows that the outer transaction is still usable after the failed save inside it.
        ASSERT_TRUE(add("kept", 1));
        EXPECT_TRUE(t.commit());
    }
    EXPECT_EQ(sql.value("SELECT group_concat(hostname) FROM scan_results;"), "alpha");
    EXPECT_EQ(sql.value("SELECT group_concat(hostname) FROM latest_scan_results;"), "alpha");
    EXPECT_EQ(services(), "kept");
}

TEST_F(TransactionTest, AClosedStoreGivesAnInactiveTransaction) {
    db.close();
    Transaction t(db);
    EXPECT_FALSE(t.active());
    EXPECT_FALSE(t.commit());
}

// A read transaction on a reader beside the store keeps the snapshot of its
// first read while the store commits, and takes no write lock: the store's
// writes go on meanwhile, and the reader sees them once it ends.
TEST_F(TransactionTest, AReadTransactionKeepsItsSnapshotAndLetsTheStoreWrite) {
    ASSERT_TRUE(add("before", 1));
    StoreConnection reader;
    ASSERT_TRUE(reader.openReader(dir.file("vornelstead.db").string()));
    // Gives -1 when the query cannot run, so a failure is not mistaken for a count of 0.
    const auto count = [&reader] {
        Statement query(reader.handle(),
                        "SELECT COUNT(*) FROM services WHERE svc_name IN ('before', 'after');");
        return query.ok() && query.stepRow() ? query.columnInt(0) : -1;
    };
    {
        Transaction reading(reader, Transaction::Kind::Read);
        ASSERT_TRUE(reading.active());
        // This read has to come before the store's write: it fixes the snapshot, and without it
        // the later count could already be 2.
        EXPECT_EQ(count(), 1);
        ASSERT_TRUE(add("after", 2)) << "the store writes while the reader holds its snapshot";
        EXPECT_EQ(count(), 1) << "the snapshot of the first read holds";
    }
    EXPECT_EQ(count(), 2);
    EXPECT_EQ(log.countContaining("[ERROR]"), 0);
}

// Another thread's operation waits for the whole transaction instead of
// joining it half-way.
TEST_F(TransactionTest, OtherThreadsWaitUntilTheTransactionEnds) {
    std::atomic<bool> saved{false};
    // Declared outside the block because it is joined after the rollback. Joining inside would
    // hang, as the save waits for the transaction and the transaction would wait for the save.
    std::thread worker;
    {
        Transaction t(db);
        ASSERT_TRUE(add("first", 1));
        worker =
            std::thread([&] { saved = db.saveScanResult(test::sshResult(ProbeStatus::Available, 1, 5)); });
        // Gives the worker time to reach the store. A slow start also leaves saved false, so a
        // busy machine cannot make the next check fail.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        EXPECT_FALSE(saved) << "the save ran inside another thread's transaction";
        ASSERT_TRUE(add("second", 2));
    } // rolled back
    worker.join();
    EXPECT_TRUE(saved);
    // Both services went with the rollback, while the worker's save, which ran afterwards, is
    // kept.
    EXPECT_EQ(services(), "");
    EXPECT_EQ(sql.value("SELECT COUNT(*) FROM scan_results;"), "1");
}

} // namespace
