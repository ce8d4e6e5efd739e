/*
 * Checks that a store without an open database answers its calls with a plain failure value and
 * writes nothing to the log. One table pairs the name of each operation with a function that makes
 * the call and tells whether it failed. The tests run that table against a store whose open failed
 * and against one that was closed, where each entry must fail, and against an open store with
 * data, where none may. The entries run in table order on one store, so earlier ones affect what
 * later ones find.
 */
#include "store/DatabaseManager.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

struct Operation {
    const char* name;
    // True when the operation returned its failure value.
    std::function<bool(DatabaseManager&)> failed;
};

// Uses the hostname and service that the operations below ask for, so the open store has something
// to return.
Target someTarget() {
    Target t;
    t.hostname = "host";
    t.services = {Service("SSH", Protocol::TCP, 22)};
    return t;
}

// The time of 100 lies after both start times the operations use, 0 and 50, so the result counts
// in either query.
ScanResult someResult() {
    ScanResult r;
    r.hostname = "host";
    r.serviceName = "SSH";
    r.status = ProbeStatus::Available;
    r.latencyUs = 1;
    r.scannedAt = 100;
    return r;
}

// The order matters on the open store: the loads come before the calls that clear their tables,
// and the service is removed while it still exists. A new entry must report success when run at
// its place in this list on a filled database.
const std::vector<Operation>& operations() {
    static const std::vector<Operation> ops = {
        {"isOpen", [](DatabaseManager& db) { return !db.isOpen(); }},
        {"migrate", [](DatabaseManager& db) { return !db.migrate(); }},
        {"initializeSchema", [](DatabaseManager& db) { return !db.initializeSchema(); }},
        {"exec", [](DatabaseManager& db) { return !db.exec("CREATE TABLE t (x);"); }},
        {"lastError", [](DatabaseManager& db) { return db.lastError().empty(); }},
        {"loadTargets", [](DatabaseManager& db) { return db.loadTargets().empty(); }},
        {"saveTarget", [](DatabaseManager& db) { return !db.saveTarget(someTarget()); }},
        {"updateTarget", [](DatabaseManager& db) { return !db.updateTarget("old", someTarget()); }},
        {"removeTarget", [](DatabaseManager& db) { return !db.removeTarget("host"); }},
        {"clearTargets", [](DatabaseManager& db) { return !db.clearTargets(); }},
        {"loadServices", [](DatabaseManager& db) { return db.loadServices().empty(); }},
        {"addService", [](DatabaseManager& db) { return !db.addService(Service("X", Protocol::TCP, 9)); }},
        {"removeService",
         [](DatabaseManager& db) { return !db.removeService(Service("X", Protocol::TCP, 9)); }},
        {"clearServices", [](DatabaseManager& db) { return !db.clearServices(); }},
        {"seedDefaultServices", [](DatabaseManager& db) { return !db.seedDefaultServices(); }},
        {"saveScanResult", [](DatabaseManager& db) { return !db.saveScanResult(someResult()); }},
        {"loadLatestScanResults", [](DatabaseManager& db) { return db.loadLatestScanResults().empty(); }},
        {"loadRecentScanResults",
         [](DatabaseManager& db) { return db.loadRecentScanResults("host", "SSH", 60).empty(); }},
        {"loadScanResultsSince",
         [](DatabaseManager& db) { return db.loadScanResultsSince("host", "SSH", 0).empty(); }},
        {"loadServiceStats",
         [](DatabaseManager& db) {
             // Without a database the statistics hold nothing but the requested service name, so
             // an object with just that name set is the failure value. Both start times must give
             // it.
             ServiceStats none;
             none.serviceName = "SSH";
             return db.loadServiceStats("host", "SSH", 0) == none &&
                    db.loadServiceStats("host", "SSH", 50) == none;
         }},
        {"loadHostUptime",
         [](DatabaseManager& db) {
             // The failure value is -1, which cannot be mistaken for a real uptime of 0 percent.
             return db.loadHostUptime("host", 0) == -1.0 && db.loadHostUptime("host", 50) == -1.0;
         }},
        {"loadAllHostUptime",
         [](DatabaseManager& db) {
             return db.loadAllHostUptime(0).empty() && db.loadAllHostUptime(50).empty();
         }},
    };
    return ops;
}

// Every operation, run once on an open database that holds data, must not
// return its failure value, or the closed-database checks prove nothing.
TEST(ClosedDatabase, OperationsSucceedOnAnOpenDatabase) {
    test::TempDir dir;
    DatabaseManager db;
    ASSERT_TRUE(db.open(dir.file("vornelstead.db").string()));
    ASSERT_TRUE(db.migrate());
    ASSERT_TRUE(db.saveTarget(someTarget()));
    // This test does not seed the built-ins, so this entry gives loadServices something to return.
    ASSERT_TRUE(db.addService(Service("X", Protocol::TCP, 9)));
    ASSERT_TRUE(db.saveScanResult(someResult()));
    ASSERT_TRUE(db.exec("SELECT * FROM no_such_table;") == false); // leaves an error message behind
    for (const auto& op : operations()) {
        SCOPED_TRACE(op.name);
        EXPECT_FALSE(op.failed(db));
    }
}

TEST(ClosedDatabase, EveryOperationFailsQuietlyAfterAFailedOpen) {
    test::TempDir dir;
    // A regular file takes the place of a folder, so no database can be created below it.
    test::writeFile(dir.file("file"), "not a folder");
    const struct {
        const char* name;
        std::filesystem::path path;
    } cases[] = {
        {"parent is a regular file", dir.file("file") / "x.db"},
        {"missing folder", dir.file("missing") / "deeper" / "x.db"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::LogCapture log;
        DatabaseManager db;
        EXPECT_FALSE(db.open(c.path.string()));
        // The message must name the path; the reason after the colon is left open. Together with
        // the next check, a failed open writes this one line and no other.
        EXPECT_EQ(log.countContaining("[ERROR] Failed to open database '" + c.path.string() + "': "), 1);
        EXPECT_EQ(log.lines().size(), 1u);
        EXPECT_FALSE(db.isOpen());
        // Drops the line from the failed open, so the check at the end sees only what the
        // operations and close write.
        log.clear();
        for (const auto& op : operations()) {
            SCOPED_TRACE(op.name);
            EXPECT_TRUE(op.failed(db));
        }
        // Closing a store that never opened is allowed and must be quiet too.
        db.close();
        // The first line is read only when the check fails, and then the list is not empty.
        EXPECT_TRUE(log.lines().empty()) << log.lines().front();
    }
}

TEST(ClosedDatabase, EveryOperationFailsQuietlyAfterClose) {
    test::TempDir dir;
    DatabaseManager db;
    ASSERT_TRUE(db.open(dir.file("vornelstead.db").string()));
    ASSERT_TRUE(db.migrate());
    ASSERT_TRUE(db.saveScanResult(someResult())); // caches statements that close must finalize
    db.close();
    // The capture starts after close, so lines from opening, migrating and saving do not count
    // here.
    test::LogCapture log;
    for (const auto& op : operations()) {
        SCOPED_TRACE(op.name);
        EXPECT_TRUE(op.failed(db));
    }
    EXPECT_TRUE(log.lines().empty());
}

} // namespace
