/*
 * Checks what the store returns and logs when SQLite refuses a statement, and what is left in the
 * tables afterwards. Failures are provoked from outside the store: by leaving tables out, by
 * triggers that abort an insert, or by a second connection that holds the write lock. That second
 * connection, a SqlFile on the same path, also reads the tables back, so results are not judged
 * through the code under test. LogCapture collects the messages and has to exist before the call
 * whose output is counted.
 */
#include "store/DatabaseManager.h"
#include "store/ResultBuilder.h"
#include "store/SqlFile.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using Rows = std::vector<std::vector<std::string>>;

// Its one service gives a save something to write to target_services, so a test can tell whether
// service rows were left behind.
Target someTarget() {
    Target t;
    t.hostname = "host";
    t.services = {Service("SSH", Protocol::TCP, 22)};
    return t;
}

// Results differ only in their time, so saves at 100 and 200 are two scans of the same service on
// the same host.
ScanResult someResult(std::int64_t scannedAt) {
    return test::sshResult(ProbeStatus::Available, 4, scannedAt, "SSH", "host");
}

// An open file that was never migrated: every statement meets a missing table,
// so each operation shows how it reports a statement that will not prepare.
TEST(FailureReport, EachOperationReportsAMissingTableWithItsOwnMessage) {
    const struct {
        const char* name;
        // True when the operation returned what the failure calls for.
        std::function<bool(DatabaseManager&)> run;
        // In the order they are logged. An empty list means the operation must log nothing, and
        // updateTarget expects two lines because its save is tried even after its remove has
        // failed.
        std::vector<std::string> logged; // whole lines after the time stamp
    } cases[] = {
        {"loadTargets",
         [](DatabaseManager& db) { return db.loadTargets().empty(); },
         {"[ERROR] Load targets prepare statement failed: no such table: targets"}},
        {"saveTarget",
         [](DatabaseManager& db) { return !db.saveTarget(someTarget()); },
         {"[ERROR] Save target prepare statement failed: no such table: targets"}},
        {"updateTarget with a new hostname",
         [](DatabaseManager& db) { return !db.updateTarget("old", someTarget()); },
         {"[ERROR] Remove target prepare statement failed: no such table: targets",
          "[ERROR] Save target prepare statement failed: no such table: targets"}},
        {"removeTarget",
         [](DatabaseManager& db) { return !db.removeTarget("host"); },
         {"[ERROR] Remove target prepare statement failed: no such table: targets"}},
        {"clearTargets",
         [](DatabaseManager& db) { return !db.clearTargets(); },
         {"[ERROR] SQL exec error: no such table: target_services"}},
        {"loadServices", [](DatabaseManager& db) { return db.loadServices().empty(); }, {}},
        {"addService",
         [](DatabaseManager& db) { return !db.addService(Service("X", Protocol::TCP, 9)); },
         {}},
        {"removeService",
         [](DatabaseManager& db) { return !db.removeService(Service("X", Protocol::TCP, 9)); },
         {}},
        {"clearServices",
         [](DatabaseManager& db) { return !db.clearServices(); },
         {"[ERROR] SQL exec error: no such table: services"}},
        {"seedDefaultServices",
         [](DatabaseManager& db) { return db.seedDefaultServices(); },
         {"[INFO] Default services seeded"}},
        {"saveScanResult",
         [](DatabaseManager& db) { return !db.saveScanResult(someResult(100)); },
         {"[ERROR] Save scan result (history insert prepare) failed: no such table: scan_results"}},
        {"loadLatestScanResults",
         [](DatabaseManager& db) { return db.loadLatestScanResults().empty(); },
         {"[ERROR] Load latest scan results prepare statement failed: no such table: latest_scan_results"}},
        {"loadRecentScanResults",
         [](DatabaseManager& db) { return db.loadRecentScanResults("host", "SSH", 60).empty(); },
         {"[ERROR] Load recent scan results prepare statement failed: no such table: scan_results"}},
        {"loadServiceStats all time",
         [](DatabaseManager& db) {
             // What a failed load gives back: a default ServiceStats with only the service name
             // filled in.
             ServiceStats none;
             none.serviceName = "SSH";
             return db.loadServiceStats("host", "SSH", 0) == none;
         },
         {"[ERROR] Load service stats prepare statement failed: no such table: scan_daily"}},
        {"loadServiceStats window",
         [](DatabaseManager& db) {
             ServiceStats none;
             none.serviceName = "SSH";
             return db.loadServiceStats("host", "SSH", 50) == none;
         },
         {"[ERROR] Load service stats prepare statement failed: no such table: scan_daily"}},
        {"pruneHistory",
         [](DatabaseManager& db) { return db.pruneHistory(100) == -1; },
         {"[ERROR] Prune history prepare statement failed: no such table: latest_scan_results"}},
        {"loadHostUptime all time",
         [](DatabaseManager& db) { return db.loadHostUptime("host", 0) == -1.0; },
         {"[ERROR] Load host uptime prepare statement failed: no such table: scan_daily"}},
        // The window reads the roll-ups too; SQLite names the first table it misses.
        {"loadHostUptime window",
         [](DatabaseManager& db) { return db.loadHostUptime("host", 50) == -1.0; },
         {"[ERROR] Load host uptime prepare statement failed: no such table: scan_daily"}},
        {"loadAllHostUptime all time",
         [](DatabaseManager& db) { return db.loadAllHostUptime(0).empty(); },
         {"[ERROR] Load host uptime prepare statement failed: no such table: scan_daily"}},
        {"loadAllHostUptime window",
         [](DatabaseManager& db) { return db.loadAllHostUptime(50).empty(); },
         {"[ERROR] Load host uptime prepare statement failed: no such table: latest_scan_results"}},
        // tableIsEmpty is false for a table that is not there, so nothing is attempted.
        {"backfillAggregates", [](DatabaseManager& db) { return db.backfillAggregates(); }, {}},
    };
    test::TempDir dir;
    DatabaseManager db;
    // Opened without migrate(), so the file has no tables. All cases share this connection, which
    // works because none of them creates one.
    ASSERT_TRUE(db.open(dir.file("vornelstead.db").string()));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new capture for each case, so that it holds only the lines of that operation.
        test::LogCapture log;
        EXPECT_TRUE(c.run(db));
        const auto lines = log.lines();
        EXPECT_EQ(lines.size(), c.logged.size());
        // A different number of lines has already been reported above; going on would index past
        // the end of the shorter list.
        if (lines.size() != c.logged.size()) {
            continue;
        }
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const std::string& expected = c.logged[i];
            // Compares the end of the line, as the time stamp in front varies. For the 30
            // characters of "[INFO] Default services seeded", a line of 50 is compared from
            // position 20. The size is tested first because the unsigned subtraction would wrap
            // round on a shorter line.
            EXPECT_TRUE(lines[i].size() >= expected.size() &&
                        lines[i].compare(lines[i].size() - expected.size(), expected.size(), expected) == 0)
                << lines[i] << "\nexpected to end with: " << expected;
        }
    }
}

// With the targets table there but not the services table, the targets come
// back without services and the services query is reported.
TEST(FailureReport, MissingServicesTableLeavesTargetsWithoutServices) {
    test::TempDir dir;
    {
        // The block closes this connection before the store opens the file.
        test::SqlFile sql(dir.file("vornelstead.db"));
        // The two rows give only a hostname and take the defaults for the rest, which is enough
        // for loadTargets to return them.
        sql.exec("CREATE TABLE targets (hostname TEXT PRIMARY KEY, ip_address TEXT NOT NULL DEFAULT '',"
                 " description TEXT NOT NULL DEFAULT '', enabled INTEGER NOT NULL DEFAULT 1,"
                 " scan_period INTEGER NOT NULL DEFAULT 0, alarm_mode INTEGER NOT NULL DEFAULT -1,"
                 " group_name TEXT NOT NULL DEFAULT '', alarm_on INTEGER NOT NULL DEFAULT -1,"
                 " no_actions INTEGER NOT NULL DEFAULT 0);"
                 "INSERT INTO targets (hostname) VALUES ('a'), ('b');");
    }
    DatabaseManager db;
    // No migrate() here, so target_services stays missing.
    ASSERT_TRUE(db.open(dir.file("vornelstead.db").string()));
    test::LogCapture log;
    const auto targets = db.loadTargets();
    // Stops the test on a wrong size, since the next lines index both targets.
    ASSERT_EQ(targets.size(), 2u);
    EXPECT_TRUE(targets[0].services.empty());
    EXPECT_TRUE(targets[1].services.empty());
    // One query reads the services of every host, so the failure is reported once.
    EXPECT_EQ(log.count(LogLevel::ERROR,
                        "Load target services prepare statement failed: no such table: target_services"),
              1);
}

// The log is captured from before the first database is opened, so messages from migrate() are in
// it as well. A test that runs the store more than once has to clear it in between.
class StoreFailureTest : public ::testing::Test {
protected:
    std::filesystem::path path() const { return dir.file("vornelstead.db"); }
    void start(DatabaseManager& db) {
        ASSERT_TRUE(db.open(path().string()));
        // Every test starts through here, so this is also where a failed backfill is shown not to
        // fail migrate().
        EXPECT_TRUE(db.migrate());
    }

    test::TempDir dir;
    test::LogCapture log;
};

TEST_F(StoreFailureTest, SaveTargetReportsAFailingTargetRow) {
    DatabaseManager db;
    start(db);
    test::SqlFile sql(path());
    // RAISE(ABORT) makes the insert fail when it runs, not when it is prepared, so this reaches
    // the step message instead of the prepare message. Its text is what the log has to repeat.
    sql.exec(
        "CREATE TRIGGER no_targets BEFORE INSERT ON targets BEGIN SELECT RAISE(ABORT, 'read only'); END;");
    EXPECT_FALSE(db.saveTarget(someTarget()));
    EXPECT_EQ(log.count(LogLevel::ERROR, "Save target step execution failed: read only"), 1);
    EXPECT_EQ(sql.value("SELECT COUNT(*) FROM target_services;"), "0");
}

// A failed backfill leaves its table empty, does not stop the other step or
// fail migrate, and is tried again at the next start.
TEST_F(StoreFailureTest, FailedBackfillIsReportedAndTriedAgainAtTheNextStart) {
    {
        // Written before the store first opens the file, so that migrate() finds scan history, an
        // empty latest_scan_results that refuses inserts, and no scan_daily.
        test::SqlFile sql(path());
        sql.exec(
            "CREATE TABLE scan_results (id INTEGER PRIMARY KEY AUTOINCREMENT, hostname TEXT NOT NULL,"
            " svc_name TEXT NOT NULL, protocol TEXT NOT NULL DEFAULT 'ICMP', port INTEGER NOT NULL DEFAULT 0,"
            " status INTEGER NOT NULL DEFAULT 0, latency_ms INTEGER NOT NULL DEFAULT -1,"
            " scanned_at INTEGER NOT NULL);"
            "INSERT INTO scan_results (hostname, svc_name, status, latency_ms, scanned_at) VALUES"
            " ('host', 'Ping', 0, 3, 100), ('host', 'Ping', 1, -1, 200);"
            "CREATE TABLE latest_scan_results (hostname TEXT NOT NULL, svc_name TEXT NOT NULL,"
            " protocol TEXT NOT NULL DEFAULT 'ICMP', port INTEGER NOT NULL DEFAULT 0,"
            " status INTEGER NOT NULL DEFAULT 0, latency_ms INTEGER NOT NULL DEFAULT -1,"
            " scanned_at INTEGER NOT NULL, details TEXT NOT NULL DEFAULT '', PRIMARY KEY (hostname, "
            "svc_name));"
            "CREATE TRIGGER no_latest BEFORE INSERT ON latest_scan_results"
            " BEGIN SELECT RAISE(ABORT, 'latest refused'); END;");
    }
    {
        DatabaseManager db;
        start(db);
    }
    EXPECT_EQ(log.count(LogLevel::INFO, "Backfilling latest_scan_results from scan history..."), 1);
    // One failure gives two lines: this general one from running the SQL, and the next one, which
    // names the backfill that failed.
    EXPECT_EQ(log.count(LogLevel::ERROR, "SQL exec error: latest refused"), 1);
    EXPECT_EQ(log.count(LogLevel::ERROR, "latest_scan_results backfill failed: latest refused"), 1);
    EXPECT_EQ(log.count(LogLevel::INFO, "Backfilling scan_daily from scan history..."), 1);
    test::SqlFile sql(path());
    EXPECT_EQ(sql.value("SELECT COUNT(*) FROM latest_scan_results;"), "0");
    // The scans at 100 and 200 seconds both fall in day 0, so they make one row: two in total, one
    // available and one timed out.
    EXPECT_EQ(sql.rows("SELECT day, total, available, timeouts FROM scan_daily;"),
              (Rows{{"0", "2", "1", "1"}}));

    sql.exec("DROP TRIGGER no_latest;");
    // The first start logged the same messages, so the counts below would include them.
    log.clear();
    {
        DatabaseManager db;
        start(db);
    }
    EXPECT_EQ(log.count(LogLevel::INFO, "Backfilling latest_scan_results from scan history..."), 1);
    // scan_daily was filled at the first start, and a table that has rows is not filled again.
    EXPECT_EQ(log.countContaining("Backfilling scan_daily"), 0);
    EXPECT_EQ(log.countContaining("[ERROR]"), 0);
    // Of the two scans of the service the later one is kept: time 200 with status 1.
    EXPECT_EQ(sql.rows("SELECT hostname, svc_name, status, scanned_at FROM latest_scan_results;"),
              (Rows{{"host", "Ping", "1", "200"}}));
}

TEST_F(StoreFailureTest, SaveThatCannotBeginWritesNothing) {
    DatabaseManager db;
    start(db);
    test::SqlFile sql(path());
    // IMMEDIATE takes the write lock at once. A plain BEGIN would wait for the first write, and
    // the save would go through.
    sql.exec("BEGIN IMMEDIATE;"); // another writer holds the write lock
    EXPECT_FALSE(db.saveScanResult(someResult(100)));
    EXPECT_EQ(log.count(LogLevel::ERROR, "Save scan result could not begin transaction: database is locked"),
              1);
    // The bracket begins the name of a step, as in "(history insert)", so a count of 0 shows that
    // no step of the save reported a failure of its own.
    EXPECT_EQ(log.countContaining("Save scan result ("), 0);
    // Releases the lock, without which the save below would be refused as well.
    sql.exec("COMMIT;");
    EXPECT_EQ(sql.value("SELECT COUNT(*) FROM scan_results;"), "0");
    // No transaction was left open on the store's connection.
    EXPECT_TRUE(db.saveScanResult(someResult(200)));
    // Read through the other connection, which sees the row only once the save has been committed.
    EXPECT_EQ(sql.value("SELECT COUNT(*) FROM scan_results;"), "1");
}

// Whichever statement of a save fails, the three tables stay as they were.
TEST_F(StoreFailureTest, AFailingSaveStepLeavesAllThreeTablesUnchanged) {
    // The label is the name the log gives to the write into that table.
    const struct {
        const char* table;
        const char* label;
    } steps[] = {
        {"scan_results", "history insert"},
        {"latest_scan_results", "latest upsert"},
        {"scan_daily", "rollup upsert"},
    };
    DatabaseManager db;
    start(db);
    // Gives each table a row beforehand, so the later saves meet existing rows and a partly
    // applied one would show as a changed value, not only as an extra row.
    ASSERT_TRUE(db.saveScanResult(someResult(100)));
    test::SqlFile sql(path());
    const auto contents = [&] {
        Rows all;
        for (const char* table : {"scan_results", "latest_scan_results", "scan_daily"}) {
            for (auto& row : sql.rows(std::string("SELECT * FROM ") + table + ";")) {
                // The table's name goes in front, so that a difference shows which table it is in
                // and equal rows of two tables are not confused.
                row.insert(row.begin(), table);
                all.push_back(std::move(row));
            }
        }
        return all;
    };
    const Rows before = contents();
    for (const auto& step : steps) {
        SCOPED_TRACE(step.label);
        log.clear();
        // Only the table of this step refuses; what the save has already written to the others
        // must be undone.
        sql.exec(std::string("CREATE TRIGGER refuse BEFORE INSERT ON ") + step.table +
                 " BEGIN SELECT RAISE(ABORT, 'refused'); END;");
        EXPECT_FALSE(db.saveScanResult(someResult(200)));
        EXPECT_EQ(
            log.count(LogLevel::ERROR, std::string("Save scan result (") + step.label + ") failed: refused"),
            1);
        // The save stops at the first failure: one line in all, with none from a later step.
        EXPECT_EQ(log.countContaining("Save scan result"), 1);
        EXPECT_EQ(contents(), before);
        // The next step creates a trigger of the same name, and one left behind would make the
        // save fail for the wrong table.
        sql.exec("DROP TRIGGER refuse;");
    }
    EXPECT_TRUE(db.saveScanResult(someResult(200)));
    // The scans at 100 and 200; the three refused attempts in the loop added nothing.
    EXPECT_EQ(sql.value("SELECT COUNT(*) FROM scan_results;"), "2");
}

} // namespace
