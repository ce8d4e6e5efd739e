// What keeps hosts quiet, in a real database file: maintenance windows with their hosts and
// groups, mutes and acknowledgements written, read back after a reopen, and refused where they
// clash; an older file gains the tables; results of a window stay out of every uptime query.
#include "store/DatabaseManager.h"

#include "store/ResultBuilder.h"
#include "store/SqlFile.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Drives the store's save, load and remove calls against a temporary database file and compares
// what comes back with what went in. A fixture owns the file and its connection, and tests replace
// the connection midway so that later reads must come from disk. The helper here supplies a fully
// filled window, so a field lost on the way to the file can show up in a comparison. Some checks
// query the tables directly, where the load calls alone would not reveal leftover rows or a
// wrongly filled column.
MaintenanceWindow window(const std::string& name) {
    MaintenanceWindow w;
    w.name = name;
    w.hosts = {"alpha", "beta"};
    w.groups = {"Web"};
    w.start = "2026-06-10 02:00";
    w.durationSeconds = 5400;
    w.repeat = MaintenanceRepeat::Weekly;
    w.weekdays = 0b0100010;
    w.monthDay = 1;
    w.comment = "kernel updates";
    return w;
}

// The directory is declared before the store, so destruction runs the other way round: the
// connection goes first, then the directory holding its file.
class QuietStoreTest : public ::testing::Test {
protected:
    void SetUp() override { reopen(); }
    void reopen() {
        // The assignment destroys the previous manager before the file is opened again, so nothing
        // held in its memory can reach the next read.
        db = std::make_unique<DatabaseManager>();
        ASSERT_TRUE(db->open(dir.file("vornelstead.db").string()));
        // Runs on an already migrated file too after a mid-test reopen, so a repeated migration
        // has to keep the stored rows.
        ASSERT_TRUE(db->migrate());
    }

    test::TempDir dir;
    std::unique_ptr<DatabaseManager> db;
};

TEST_F(QuietStoreTest, WindowsAreKeptEditedAndDeleted) {
    MaintenanceWindow first = window("Patch night");
    ASSERT_TRUE(db->saveMaintenanceWindow(first));
    // The save writes the new id back into its argument; the later edit and removal rely on that
    // id to find the row.
    EXPECT_GT(first.id, 0);
    MaintenanceWindow second = window("Backup");
    second.hosts = {"gamma"};
    second.groups.clear();
    second.repeat = MaintenanceRepeat::Monthly;
    second.monthDay = 31;
    ASSERT_TRUE(db->saveMaintenanceWindow(second));

    reopen();
    std::vector<MaintenanceWindow> kept = db->loadMaintenanceWindows();
    ASSERT_EQ(kept.size(), 2U);
    // Windows come back ordered by name, not by insertion: "Backup" was saved second but sorts
    // before "Patch night".
    EXPECT_EQ(kept[0], second) << "by name";
    EXPECT_EQ(kept[1], first);

    // Edited in place: a new length and one host fewer.
    first.durationSeconds = 600;
    first.hosts = {"beta"};
    ASSERT_TRUE(db->saveMaintenanceWindow(first));
    kept = db->loadMaintenanceWindows();
    EXPECT_EQ(kept[1], first);

    // Another window's name is refused and changes nothing.
    MaintenanceWindow clash = window("Backup");
    EXPECT_FALSE(db->saveMaintenanceWindow(clash));
    EXPECT_EQ(clash.id, 0);
    MaintenanceWindow renamed = first;
    renamed.name = "Backup";
    EXPECT_FALSE(db->saveMaintenanceWindow(renamed));
    EXPECT_EQ(db->loadMaintenanceWindows(), kept);

    ASSERT_TRUE(db->removeMaintenanceWindow(second.id));
    EXPECT_FALSE(db->removeMaintenanceWindow(second.id)) << "gone already";
    kept = db->loadMaintenanceWindows();
    ASSERT_EQ(kept.size(), 1U);
    EXPECT_EQ(kept[0].name, "Patch night");
    test::SqlFile sql(dir.file("vornelstead.db"));
    // Members are one row per host or group. The remaining window has host beta and group Web,
    // hence 2; a leftover alpha from before the edit, or gamma from the deleted window, would
    // raise the count.
    EXPECT_EQ(sql.value("SELECT COUNT(*) FROM maintenance_members;"), "2")
        << "the deleted window's went with it";
}

TEST_F(QuietStoreTest, AnImportReplacesEveryWindow) {
    MaintenanceWindow old = window("Old");
    ASSERT_TRUE(db->saveMaintenanceWindow(old));
    std::vector<MaintenanceWindow> imported = {window("New one"), window("New two")};
    ASSERT_TRUE(db->replaceMaintenanceWindows(imported));
    // The ids are written back into the caller's vector, as with a single save.
    EXPECT_GT(imported[0].id, 0);
    const std::vector<MaintenanceWindow> kept = db->loadMaintenanceWindows();
    ASSERT_EQ(kept.size(), 2U);
    EXPECT_EQ(kept[0], imported[0]);
    EXPECT_EQ(kept[1], imported[1]);
}

TEST_F(QuietStoreTest, MutesAndAcknowledgementsLastAcrossAReopen) {
    const std::vector<Mute> mutes = {{MuteScope::Host, "alpha", 1'800'000'000},
                                     {MuteScope::Group, "Web", 0},
                                     {MuteScope::All, "", 1'800'000'600}};
    ASSERT_TRUE(db->saveMutes(mutes));
    const std::vector<Acknowledgement> acknowledgements = {{"alpha", {"HTTP", "SSH"}, 1'799'999'000},
                                                           {"beta", {"ICMP Ping"}, 1'799'999'100}};
    ASSERT_TRUE(db->saveAcknowledgements(acknowledgements));
    reopen();
    std::vector<Mute> read = db->loadMutes();
    // Compared by position, so loading must also preserve this order.
    ASSERT_EQ(read.size(), 3U);
    EXPECT_EQ(read[0], mutes[0]);
    EXPECT_EQ(read[1], mutes[1]);
    EXPECT_EQ(read[2], mutes[2]);
    EXPECT_EQ(db->loadAcknowledgements(), acknowledgements);

    // Saving replaces the whole stored set: an empty list clears the mutes, and a list of one
    // drops the other acknowledgement.
    ASSERT_TRUE(db->saveMutes({}));
    ASSERT_TRUE(db->saveAcknowledgements({acknowledgements[1]}));
    EXPECT_TRUE(db->loadMutes().empty());
    EXPECT_EQ(db->loadAcknowledgements(), std::vector<Acknowledgement>{acknowledgements[1]});
}

TEST_F(QuietStoreTest, AnOlderFileGainsTheTablesAndItsResultsCountAsBefore) {
    db.reset();
    const auto path = dir.file("old.db");
    {
        // The block ends this connection before the manager opens and migrates the file.
        test::SqlFile sql(path);
        sql.exec(
            "CREATE TABLE targets (hostname TEXT PRIMARY KEY, ip_address TEXT NOT NULL DEFAULT '',"
            " description TEXT NOT NULL DEFAULT '');"
            "CREATE TABLE scan_results (id INTEGER PRIMARY KEY AUTOINCREMENT, hostname TEXT NOT NULL,"
            " svc_name TEXT NOT NULL, protocol TEXT NOT NULL DEFAULT 'ICMP', port INTEGER NOT NULL DEFAULT 0,"
            " status INTEGER NOT NULL DEFAULT 0, latency_ms INTEGER NOT NULL DEFAULT -1,"
            " scanned_at INTEGER NOT NULL);"
            "INSERT INTO scan_results (hostname, svc_name, status, scanned_at) VALUES"
            " ('alpha', 'Ping', 0, 1000), ('alpha', 'Ping', 1, 2000);");
    }
    DatabaseManager old;
    ASSERT_TRUE(old.open(path.string()));
    ASSERT_TRUE(old.migrate());
    EXPECT_TRUE(old.loadMaintenanceWindows().empty());
    EXPECT_TRUE(old.loadMutes().empty());
    EXPECT_TRUE(old.loadAcknowledgements().empty());
    // One of the two old rows has status 0, which counts as available: 1 of 2 gives 50.
    EXPECT_DOUBLE_EQ(old.loadHostUptime("alpha", 0), 50.0) << "older results were none in maintenance";
    test::SqlFile sql(path);
    // SUM over nothing but NULLs would be NULL, so "0" also shows that the migration gave the old
    // rows a real value.
    EXPECT_EQ(sql.value("SELECT SUM(maintenance) FROM scan_results;"), "0");
}

// A result recorded during a window is kept, marked, and left out of the uptime however it is
// read: the roll-ups, the raw rows of a window's first day, every host at once, the hour counts.
TEST_F(QuietStoreTest, ResultsOfAWindowAreKeptButCountInNoUptime) {
    // Midnight UTC of day 20000. The results fall at 01:00 (available), 02:00, 02:01 and 02:02 (in
    // maintenance) and 03:00 (timeout).
    const std::int64_t day = 20'000 * 86400LL;
    ASSERT_TRUE(db->saveScanResult(test::sshResult(ProbeStatus::Available, 1000, day + 3600)));
    for (int i = 0; i < 3; ++i) {
        ScanResult during = test::sshResult(ProbeStatus::Timeout, -1, day + 7200 + std::int64_t{i} * 60);
        during.maintenance = true;
        ASSERT_TRUE(db->saveScanResult(during));
    }
    ASSERT_TRUE(db->saveScanResult(test::sshResult(ProbeStatus::Timeout, -1, day + 10800)));

    test::SqlFile sql(dir.file("vornelstead.db"));
    EXPECT_EQ(sql.value("SELECT COUNT(*) FROM scan_results WHERE maintenance = 1;"), "3");
    // One host, one service and one day make a single roll-up row, which counts the 01:00 and
    // 03:00 results only.
    EXPECT_EQ(sql.value("SELECT total FROM scan_daily;"), "2");
    EXPECT_EQ(db->loadRecentScanResults("alpha", "SSH", 10).size(), 5U) << "kept in the history";

    // Counting the three marked timeouts as well would give 1 of 5, or 20.
    const double expected = 50.0; // one of the two outside the window answered
    EXPECT_DOUBLE_EQ(db->loadHostUptime("alpha", 0), expected);
    // 00:30 lies before the first result but inside the day, so the whole-day roll-up cannot
    // simply be used, yet the answer must be the same.
    EXPECT_DOUBLE_EQ(db->loadHostUptime("alpha", day + 1800), expected)
        << "a window's first day from raw rows";
    // -1 means no data, as distinct from 0, which would mean that no counted probe succeeded.
    EXPECT_DOUBLE_EQ(db->loadHostUptime("alpha", day + 43200), -1.0) << "nothing counted after noon";
    EXPECT_DOUBLE_EQ(db->loadAllHostUptime(day + 1800).at("alpha"), expected);
    EXPECT_EQ(db->loadServiceStats("alpha", "SSH", day + 1800).total, 2);
    std::int64_t total = 0;
    std::int64_t available = 0;
    // The callback may run more than once, so the counts are summed before they are compared.
    ASSERT_TRUE(
        db->readUptimeCounts(day, [&](std::string_view, std::int64_t, std::int64_t t, std::int64_t a) {
            total += t;
            available += a;
        }));
    EXPECT_EQ(total, 2);
    EXPECT_EQ(available, 1);
}

} // namespace
