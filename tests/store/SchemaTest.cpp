/*
 * Runs migrate() on a new file, on a file with an old schema, on a store with one derived table
 * emptied and on a file the schema script fails on, then reads the outcome through a second
 * connection. The store mostly lives in an inner block, so its destructor closes the file before
 * the checks start. The old file's seven scan rows feed two tests: one compares the backfilled
 * tables with figures worked out by hand, the other replays the rows one by one through
 * saveScanResult. Log lines are part of the expected result, since they show whether a backfill
 * ran.
 */
#include "store/DatabaseManager.h"
#include "store/HourCounts.h"
#include "store/ResultBuilder.h"
#include "store/SqlFile.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using Rows = std::vector<std::vector<std::string>>;

// The tests count log lines by these texts, so they must match the store's own wording exactly; a
// changed word there makes the counts 0.
const char* const kBackfillLatestMessage = "Backfilling latest_scan_results from scan history...";
const char* const kBackfillDailyMessage = "Backfilling scan_daily from scan history...";

// The result columns of every version, and those that came with the quality of an answer.
const char* const kBaseResultColumns =
    "hostname, svc_name, protocol, port, status, latency_ms, scanned_at, details, latency_us";
// Expected rows are compared position by position, so a name moved or added here shifts the values
// in each test that uses the list.
const char* const kQualityColumns = "loss_percent, latency_min_us, latency_max_us, jitter_us, degradation, "
                                    "degraded_reason, cert_not_after, http_status";
const char* const kSettingColumns =
    "echo_count, warn_latency_ms, warn_loss_percent, cert_warn_days, tls, http_path, http_contains";

// Everything that describes the schema and the contents of a file, so two
// snapshots differ if anything was changed.
Rows snapshot(test::SqlFile& sql) {
    // Indexes are listed here too. Those SQLite makes itself for PRIMARY KEY and UNIQUE have no
    // SQL text and show as "NULL".
    Rows all = sql.rows("SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY name;");
    for (const char* table :
         {"targets", "target_services", "services", "scan_results", "latest_scan_results", "scan_daily"}) {
        // Sorting by the first two columns gives a repeatable order. The table's name goes in
        // front of each row, so equal rows of two tables stay distinct in the comparison.
        for (auto& row : sql.rows(std::string("SELECT * FROM ") + table + " ORDER BY 1, 2;")) {
            row.insert(row.begin(), table);
            all.push_back(std::move(row));
        }
    }
    return all;
}

// The tables of a database written before the derived tables, the details
// column and the newer target columns existed.
void buildOldDatabase(const std::filesystem::path& path) {
    // This connection is closed when the function returns, so the store later opens a finished
    // file that nobody else holds.
    test::SqlFile sql(path);
    // A day is scanned_at / 86400, rounded down: 86399 is the last second of day 0 and 86400 the
    // first of day 1. So alpha has one row in day 0 and four in day 1, and both of beta's rows
    // fall in day 0.
    sql.exec(
        "CREATE TABLE targets (hostname TEXT PRIMARY KEY, ip_address TEXT NOT NULL DEFAULT '',"
        " description TEXT NOT NULL DEFAULT '');"
        "CREATE TABLE target_services (id INTEGER PRIMARY KEY AUTOINCREMENT, hostname TEXT NOT NULL,"
        " svc_name TEXT NOT NULL DEFAULT '', protocol TEXT NOT NULL DEFAULT 'ICMP',"
        " port INTEGER NOT NULL DEFAULT 0,"
        " FOREIGN KEY (hostname) REFERENCES targets(hostname) ON DELETE CASCADE);"
        "CREATE TABLE services (id INTEGER PRIMARY KEY AUTOINCREMENT, svc_name TEXT NOT NULL DEFAULT '',"
        " protocol TEXT NOT NULL DEFAULT 'ICMP', port INTEGER NOT NULL DEFAULT 0,"
        " is_default INTEGER NOT NULL DEFAULT 0, UNIQUE(protocol, port));"
        "CREATE TABLE scan_results (id INTEGER PRIMARY KEY AUTOINCREMENT, hostname TEXT NOT NULL,"
        " svc_name TEXT NOT NULL, protocol TEXT NOT NULL DEFAULT 'ICMP', port INTEGER NOT NULL DEFAULT 0,"
        " status INTEGER NOT NULL DEFAULT 0, latency_ms INTEGER NOT NULL DEFAULT -1,"
        " scanned_at INTEGER NOT NULL);"
        "INSERT INTO targets VALUES ('alpha', '10.0.0.1', 'first'), ('beta', '', 'second');"
        "INSERT INTO target_services (hostname, svc_name, protocol, port) VALUES ('alpha', 'SSH', 'TCP', 22);"
        "INSERT INTO services (svc_name, protocol, port, is_default) VALUES ('Mail', 'TCP', 25, 0);"
        // alpha/SSH over two days, with a failure and an available probe without latency.
        "INSERT INTO scan_results (hostname, svc_name, protocol, port, status, latency_ms, scanned_at) VALUES"
        " ('alpha', 'SSH', 'TCP', 22, 0, 10, 86399),"
        " ('alpha', 'SSH', 'TCP', 22, 1, -1, 86400),"
        " ('alpha', 'SSH', 'TCP', 22, 0, -1, 86401),"
        " ('alpha', 'SSH', 'TCP', 22, 0, 30, 90000),"
        " ('alpha', 'SSH', 'TCP', 22, 2, -1, 95000),"
        " ('beta', 'ICMP Ping', 'ICMP', 0, 0, 5, 1000),"
        " ('beta', 'ICMP Ping', 'ICMP', 0, 3, -1, 2000);");
}

// Each test gets its own directory and log. Stores and connections are locals of the test bodies,
// so they are destroyed before these members and the files are closed by the time the directory
// object goes.
class SchemaTest : public ::testing::Test {
protected:
    std::filesystem::path dbPath() const { return dir.file("vornelstead.db"); }

    test::TempDir dir;
    test::LogCapture log;
};

TEST_F(SchemaTest, NewFileGetsTheWholeSchemaAndASecondMigrateChangesNothing) {
    {
        // The block ends the store's life; the "Database closed" line expected after it comes from
        // the destructor, as close() is not called here.
        DatabaseManager db;
        ASSERT_TRUE(db.open(dbPath().string()));
        EXPECT_TRUE(db.isOpen());
        EXPECT_EQ(log.count(LogLevel::INFO, "Database opened: " + dbPath().string()), 1);
        EXPECT_TRUE(db.migrate());
        EXPECT_EQ(log.count(LogLevel::INFO, "Database schema initialized"), 1);
    }
    EXPECT_EQ(log.count(LogLevel::INFO, "Database closed"), 1);
    EXPECT_EQ(log.countContaining("[ERROR]"), 0);
    EXPECT_EQ(log.countContaining("Backfilling"), 0);

    test::SqlFile sql(dbPath());
    // The name filter leaves out SQLite's internal tables, such as sqlite_sequence, which
    // AUTOINCREMENT creates.
    EXPECT_EQ(sql.rows("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'"
                       " ORDER BY name;"),
              (Rows{{"acknowledgements"},
                    {"latest_scan_results"},
                    {"maintenance_members"},
                    {"maintenance_windows"},
                    {"mutes"},
                    {"scan_daily"},
                    {"scan_results"},
                    {"services"},
                    {"target_http_overrides"},
                    {"target_services"},
                    {"targets"}}));
    // Automatic indexes of keys and UNIQUE constraints have a NULL sql, so only those made by
    // CREATE INDEX remain.
    EXPECT_EQ(sql.rows("SELECT name, tbl_name FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL"
                       " ORDER BY name;"),
              (Rows{{"idx_scan_daily_uptime", "scan_daily"},
                    {"idx_scan_results_window_us", "scan_results"},
                    {"idx_target_services_hostname", "target_services"}}));
    // The order of the columns matters: host and service are matched by equality, then scanned_at
    // by range. With status and latency_us at the end, a query over these five columns can be
    // answered from the index without reading the table.
    EXPECT_EQ(sql.rows("SELECT name FROM pragma_index_info('idx_scan_results_window_us') ORDER BY seqno;"),
              (Rows{{"hostname"}, {"svc_name"}, {"scanned_at"}, {"status"}, {"latency_us"}}));
    EXPECT_EQ(sql.columnsOf("targets"),
              (std::vector<std::string>{"hostname", "ip_address", "description", "enabled", "scan_period",
                                        "alarm_mode", "group_name", "alarm_on", "no_actions"}));
    // cid counts from 0, so 3 skips hostname, ip_address and description, the columns an old file
    // already has. dflt_value is the default as SQL text, which is why an empty string appears as
    // two quotes.
    EXPECT_EQ(sql.rows("SELECT name, dflt_value FROM pragma_table_info('targets') WHERE cid >= 3;"),
              (Rows{{"enabled", "1"},
                    {"scan_period", "0"},
                    {"alarm_mode", "-1"},
                    {"group_name", "''"},
                    {"alarm_on", "-1"},
                    {"no_actions", "0"}}));
    // Write-ahead mode is stored in the file, so this separate connection reports what the store
    // set.
    EXPECT_EQ(sql.value("PRAGMA journal_mode;"), "wal");

    // Taken after the first migrate and compared after the second. The log is cleared as well, so
    // the counts below cover only the second run.
    const Rows before = snapshot(sql);
    log.clear();
    {
        DatabaseManager db;
        ASSERT_TRUE(db.open(dbPath().string()));
        EXPECT_TRUE(db.migrate());
    }
    EXPECT_EQ(snapshot(sql), before);
    EXPECT_EQ(log.countContaining("[ERROR]"), 0);
    EXPECT_EQ(log.countContaining("Backfilling"), 0);
}

TEST_F(SchemaTest, OldDatabaseKeepsItsRowsAndGetsTheNewColumnsAndDerivedTables) {
    buildOldDatabase(dbPath());
    {
        DatabaseManager db;
        ASSERT_TRUE(db.open(dbPath().string()));
        EXPECT_TRUE(db.migrate());
    }
    // Both derived tables are new and empty while the history has rows, so each backfill runs, and
    // only once.
    EXPECT_EQ(log.count(LogLevel::INFO, kBackfillLatestMessage), 1);
    EXPECT_EQ(log.count(LogLevel::INFO, kBackfillDailyMessage), 1);
    EXPECT_EQ(log.countContaining("[ERROR]"), 0);

    test::SqlFile sql(dbPath());
    // SELECT * also fixes the order of the columns: the three old values come first, then the
    // defaults of the six added ones.
    EXPECT_EQ(sql.rows("SELECT * FROM targets ORDER BY hostname;"),
              (Rows{{"alpha", "10.0.0.1", "first", "1", "0", "-1", "", "-1", "0"},
                    {"beta", "", "second", "1", "0", "-1", "", "-1", "0"}}))
        << "an old file's hosts follow the global alarm-on choice and keep their actions";
    EXPECT_EQ(
        sql.rows("SELECT hostname, svc_name, protocol, port, http_expected_status FROM target_services;"),
        (Rows{{"alpha", "SSH", "TCP", "22", "200"}}));
    EXPECT_EQ(sql.rows("SELECT svc_name, http_expected_status, is_default FROM services;"),
              (Rows{{"Mail", "200", "0"}}));
    // All seven old rows must read as an empty string; a NULL would not equal '' and would lower
    // the count.
    EXPECT_EQ(sql.value("SELECT COUNT(*) FROM scan_results WHERE details = '';"), "7");

    // Only the newest row of each service counts: alpha's from 95000 with status 2, beta's from
    // 2000 with status 3, although both have earlier available probes.
    EXPECT_EQ(sql.rows("SELECT " + std::string(kBaseResultColumns) +
                       " FROM latest_scan_results ORDER BY hostname;"),
              (Rows{{"alpha", "SSH", "TCP", "22", "2", "-1", "95000", "", "-1"},
                    {"beta", "ICMP Ping", "ICMP", "0", "3", "-1", "2000", "", "-1"}}));
    // The quality columns of the old rows say "nothing measured".
    for (const char* table : {"scan_results", "latest_scan_results"}) {
        SCOPED_TRACE(table);
        // DISTINCT folds the table into a single row only if all its rows hold the same values, so
        // one differing row would fail the comparison.
        EXPECT_EQ(sql.rows("SELECT DISTINCT " + std::string(kQualityColumns) + " FROM " + table + ";"),
                  (Rows{{"-1", "-1", "-1", "-1", "0", "", "0", "0"}}));
    }
    // The services' newer settings read as their defaults.
    EXPECT_EQ(sql.rows("SELECT " + std::string(kSettingColumns) + " FROM target_services;"),
              (Rows{{"0", "0", "20", "14", "0", "/", ""}}));
    EXPECT_EQ(sql.rows("SELECT " + std::string(kSettingColumns) + " FROM services;"),
              (Rows{{"0", "0", "20", "14", "0", "/", ""}}));
    {
        DatabaseManager db;
        ASSERT_TRUE(db.open(dbPath().string()));
        // Reads the upgraded file through the store itself, without another migrate, to show that
        // the new columns also load.
        const std::vector<Target> targets = db.loadTargets();
        ASSERT_EQ(targets.size(), 2U);
        ASSERT_EQ(targets[0].services.size(), 1U);
        EXPECT_EQ(targets[0].services[0], Service("SSH", Protocol::TCP, 22));
        const std::vector<Service> services = db.loadServices();
        ASSERT_EQ(services.size(), 1U);
        EXPECT_EQ(services[0], Service("Mail", Protocol::TCP, 25));
    }
    // The old whole milliseconds become microseconds.
    EXPECT_EQ(
        sql.rows("SELECT latency_ms, latency_us FROM scan_results WHERE hostname = 'alpha' ORDER BY id;"),
        (Rows{{"10", "10000"}, {"-1", "-1"}, {"-1", "-1"}, {"30", "30000"}, {"-1", "-1"}}));
    // Rows with latency -1 add nothing. Day 1 of alpha has two available probes but only the one
    // of 30 ms was measured, so its minimum, maximum and sum are all 30000.
    EXPECT_EQ(sql.rows("SELECT hostname, day, lat_min_us, lat_max_us, lat_sum_us FROM scan_daily"
                       " ORDER BY hostname, day;"),
              (Rows{{"alpha", "0", "10000", "10000", "10000"},
                    {"alpha", "1", "30000", "30000", "30000"},
                    {"beta", "0", "5000", "5000", "5000"}}));
    {
        DatabaseManager db;
        ASSERT_TRUE(db.open(dbPath().string()));
        // The average covers the two measured probes: (10000 + 30000) / 2 = 20000. Counting the -1
        // rows as probes would pull it down.
        const ServiceStats stats = db.loadServiceStats("alpha", "SSH", 0);
        EXPECT_EQ(stats.minLatencyUs, 10'000);
        EXPECT_EQ(stats.avgLatencyUs, 20'000);
        EXPECT_EQ(stats.maxLatencyUs, 30'000);
    }
    // Alpha's day 1 holds 86400 (timeout), 86401 and 90000 (available) and 95000 (refused): total
    // 4, available 2, one timeout, one refusal. The last available time is 90000, while the last
    // scan is 95000. Beta's status 3 counts as an error.
    EXPECT_EQ(
        sql.rows(
            "SELECT hostname, svc_name, day, total, available, timeouts, refused, errors, lat_min, lat_max, "
            "lat_sum, lat_count, last_available_at, last_scanned_at FROM scan_daily ORDER BY hostname, day;"),
        (Rows{{"alpha", "SSH", "0", "1", "1", "0", "0", "0", "10", "10", "10", "1", "86399", "86399"},
              {"alpha", "SSH", "1", "4", "2", "1", "1", "0", "30", "30", "30", "1", "90000", "95000"},
              {"beta", "ICMP Ping", "0", "2", "1", "0", "0", "1", "5", "5", "5", "1", "1000", "2000"}}));
    // Every recent day gets hour counts that add up to its roll-up.
    for (const auto& row : sql.rows("SELECT total, available, hex(hours) FROM scan_daily;")) {
        // The blob is read as hex text and decoded again. For alpha's day 1 its hours must add up
        // to 4 probes, 2 of them available.
        const HourCounts hours = HourCounts::fromBlob(test::fromHex(row[2]));
        EXPECT_TRUE(hours.matches(std::stoll(row[0]), std::stoll(row[1]))) << row[2];
    }

    log.clear();
    {
        DatabaseManager db;
        ASSERT_TRUE(db.open(dbPath().string()));
        EXPECT_TRUE(db.migrate());
    }
    EXPECT_EQ(log.countContaining("Backfilling"), 0);
    EXPECT_EQ(log.countContaining("[ERROR]"), 0);
}

TEST_F(SchemaTest, OnlyTheEmptyDerivedTableIsBackfilled) {
    {
        DatabaseManager db;
        ASSERT_TRUE(db.open(dbPath().string()));
        ASSERT_TRUE(db.migrate());
        // Most of the values set here differ from the column defaults, so a column the backfill
        // failed to copy would show its default below. The HTTP status is left unset.
        ScanResult result = test::sshResult(ProbeStatus::Available, 7'250, 5000);
        result.lossPercent = 25;
        result.latencyMinUs = 7'000;
        result.latencyMaxUs = 7'500;
        result.jitterUs = 200;
        result.degradation = Degradation::Loss;
        result.degradedReason = "loss 25 %";
        result.certificateNotAfter = 1'900'000'000;
        ASSERT_TRUE(db.saveScanResult(result));
    }
    {
        test::SqlFile sql(dbPath());
        // Empties one derived table and leaves the other its row, so the two backfills must decide
        // independently of each other.
        sql.exec("DELETE FROM latest_scan_results;");
    }
    log.clear();
    DatabaseManager db;
    ASSERT_TRUE(db.open(dbPath().string()));
    EXPECT_TRUE(db.migrate());
    EXPECT_EQ(log.count(LogLevel::INFO, kBackfillLatestMessage), 1);
    EXPECT_EQ(log.countContaining(kBackfillDailyMessage), 0);

    test::SqlFile sql(dbPath());
    // 7250 microseconds appear as 7 whole milliseconds next to the exact value. Degradation::Loss
    // is stored as 1, and the final 0 is the unset HTTP status.
    EXPECT_EQ(sql.rows("SELECT " + std::string(kBaseResultColumns) + ", " + kQualityColumns +
                       " FROM latest_scan_results;"),
              (Rows{{"alpha", "SSH", "TCP", "22", "0", "7", "5000", "", "7250", "25", "7000", "7500", "200",
                     "1", "loss 25 %", "1900000000", "0"}}));
    // Still 1: the day's row was not counted a second time.
    EXPECT_EQ(sql.value("SELECT total FROM scan_daily;"), "1");
}

// The backfill and the per-result roll-up must hold the same numbers for the
// same history, or all-time figures would jump at the upgrade.
TEST_F(SchemaTest, BackfilledDailyRowsEqualThoseRecordedResultByResult) {
    buildOldDatabase(dbPath());
    {
        DatabaseManager db;
        ASSERT_TRUE(db.open(dbPath().string()));
        ASSERT_TRUE(db.migrate());
    }
    test::SqlFile old(dbPath());
    const Rows backfilled = old.rows("SELECT * FROM scan_daily ORDER BY hostname, svc_name, day;");
    // Without this check, two empty tables would compare as equal and the test would prove
    // nothing.
    ASSERT_FALSE(backfilled.empty());

    const auto replayPath = dir.file("replay.db");
    DatabaseManager db;
    ASSERT_TRUE(db.open(replayPath.string()));
    ASSERT_TRUE(db.migrate());
    // The rows are replayed in the order they were inserted. latency_us is read after the
    // migration, so an old 10 ms arrives as 10000, the unit saveScanResult takes.
    for (const auto& row :
         old.rows("SELECT hostname, svc_name, protocol, port, status, latency_us, scanned_at, "
                  "details FROM scan_results ORDER BY id;")) {
        ScanResult r;
        r.hostname = row[0];
        r.serviceName = row[1];
        r.protocol = protocolFromString(row[2]);
        r.port = static_cast<std::uint16_t>(std::stoi(row[3]));
        r.status = static_cast<ProbeStatus>(std::stoi(row[4]));
        r.latencyUs = std::stoll(row[5]);
        r.scannedAt = std::stoll(row[6]);
        r.details = row[7];
        ASSERT_TRUE(db.saveScanResult(r));
    }
    test::SqlFile replay(replayPath);
    EXPECT_EQ(replay.rows("SELECT * FROM scan_daily ORDER BY hostname, svc_name, day;"), backfilled);
}

TEST_F(SchemaTest, OpeningAgainClosesTheFirstConnection) {
    ScanResult r;
    r.hostname = "alpha";
    r.serviceName = "Ping";
    r.scannedAt = 100;
    DatabaseManager db;
    ASSERT_TRUE(db.open(dbPath().string()));
    ASSERT_TRUE(db.migrate());
    ASSERT_TRUE(db.saveScanResult(r));
    EXPECT_EQ(log.count(LogLevel::INFO, "Database closed"), 0);
    ASSERT_TRUE(db.open(dir.file("other.db").string()));
    EXPECT_EQ(log.count(LogLevel::INFO, "Database closed"), 1);
    EXPECT_TRUE(db.isOpen());
    EXPECT_TRUE(std::filesystem::exists(dir.file("other.db")));
    // Statements of the first connection are not reused on the second.
    ASSERT_TRUE(db.migrate());
    // The second save differs from the first only in its time, so 100 and 200 tell which file each
    // row went to.
    r.scannedAt = 200;
    ASSERT_TRUE(db.saveScanResult(r));
    EXPECT_EQ(test::SqlFile(dbPath()).rows("SELECT scanned_at FROM scan_results;"), (Rows{{"100"}}));
    EXPECT_EQ(test::SqlFile(dir.file("other.db")).rows("SELECT scanned_at FROM scan_results;"),
              (Rows{{"200"}}));
    db.close();
    EXPECT_FALSE(db.isOpen());
    // Closing a closed store logs nothing. The count stays at 2: one from opening the second file,
    // one from the first close().
    db.close();
    EXPECT_EQ(log.count(LogLevel::INFO, "Database closed"), 2);
}

TEST_F(SchemaTest, SchemaFailureStopsMigrate) {
    {
        // An index under a table's name makes the script's CREATE TABLE
        // fail, even with IF NOT EXISTS.
        test::SqlFile sql(dbPath());
        // The table has only the three oldest columns, so the check at the end can tell whether
        // the step that adds columns was reached.
        sql.exec("CREATE TABLE targets (hostname TEXT PRIMARY KEY, ip_address TEXT NOT NULL DEFAULT '',"
                 " description TEXT NOT NULL DEFAULT '');"
                 "CREATE INDEX scan_daily ON targets (ip_address);");
    }
    DatabaseManager db;
    ASSERT_TRUE(db.open(dbPath().string()));
    EXPECT_FALSE(db.migrate());
    // One failure gives two lines, one for the failed SQL and one for the step that gave up.
    EXPECT_EQ(log.countContaining("[ERROR] SQL exec error: "), 1);
    EXPECT_EQ(log.countContaining("[ERROR] Failed to create database tables: "), 1);
    EXPECT_EQ(log.countContaining("Database schema initialized"), 0);
    test::SqlFile sql(dbPath());
    // The targets table came before the failure, its added columns did not.
    EXPECT_EQ(sql.columnsOf("targets"), (std::vector<std::string>{"hostname", "ip_address", "description"}));
}

} // namespace
