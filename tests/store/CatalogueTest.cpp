/*
 * Tests the stored catalogue of services and monitored hosts against a real database file in a
 * temporary folder. Each test begins with an opened, migrated and seeded store, and calling the
 * same start sequence again plays a restart, so a test can tell what is kept in the file from what
 * is only in memory. Writes go mostly through the store, while a second SQL connection to the same
 * file checks the raw rows, plants rows the store would not write itself, or adds a trigger that
 * makes a write fail. The tests fix the load order, the identity of a service by protocol and
 * port, the cleaning of odd rows on load, and the rule that a failed write changes nothing.
 */
#include "store/DatabaseManager.h"
#include "store/ResultBuilder.h"
#include "store/SqlFile.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <stdexcept>
#include <thread>

namespace {

using Rows = std::vector<std::vector<std::string>>;

// The address is fixed and the description follows from the hostname, so two calls with the same
// arguments give equal targets and a loaded target can be compared whole.
Target makeTarget(const std::string& hostname, const std::string& group, std::vector<Service> services = {}) {
    Target t;
    t.hostname = hostname;
    t.ipAddress = "127.0.0.1";
    t.description = "host " + hostname;
    t.group = group;
    t.services = std::move(services);
    return t;
}

// The status is Available in every result made here, so a host with only such results has an
// uptime of 100 percent.
ScanResult makeResult(const std::string& hostname, std::int64_t scannedAt) {
    return test::sshResult(ProbeStatus::Available, 3, scannedAt, "SSH", hostname);
}

// One start of the program: open, migrate, seed.
class CatalogueTest : public ::testing::Test {
protected:
    void SetUp() override { start(); }

    // Closes first, so a test can call it again to play a restart on the same file. Seeding comes
    // last because it writes to the tables that migrate prepares. A failed assertion leaves only
    // this helper: gtest skips the test body when that happens during SetUp, but a later call from
    // a test body returns to the test, which goes on.
    void start() {
        db.close();
        ASSERT_TRUE(db.open(path().string()));
        ASSERT_TRUE(db.migrate());
        ASSERT_TRUE(db.seedDefaultServices());
    }
    std::filesystem::path path() const { return dir.file("vornelstead.db"); }

    // Members are destroyed in reverse order, so the store goes first, while the log capture and
    // the folder with its file still exist. Keep the folder declared before the store.
    test::TempDir dir;
    test::LogCapture log;
    DatabaseManager db;
};

// Returns a pointer into the given vector, or null when no entry matches. The pointer is valid
// only as long as that vector, so a caller that reads through it must keep the vector in a
// variable; with a temporary only the comparison with null is allowed.
const Service* findService(const std::vector<Service>& services, Protocol protocol, std::uint16_t port) {
    for (const auto& s : services) {
        if (s.protocol == protocol && s.port == port) {
            return &s;
        }
    }
    return nullptr;
}

TEST_F(CatalogueTest, SeedingInsertsTheBuiltInsInOrderWithTheirFlags) {
    // SetUp has already run the first start, so its log line is expected here exactly once.
    EXPECT_EQ(log.count(LogLevel::INFO, "Default services seeded"), 1);
    test::SqlFile sql(path());
    EXPECT_EQ(
        sql.rows(
            "SELECT svc_name, protocol, port, http_expected_status, is_default FROM services ORDER BY id;"),
        (Rows{{"ICMP Ping", "ICMP", "0", "200", "1"},
              {"FTP", "TCP", "21", "200", "1"},
              {"SSH", "TCP", "22", "200", "1"},
              {"SMTP", "TCP", "25", "200", "1"},
              {"HTTP", "TCP", "80", "200", "1"},
              {"POP3", "TCP", "110", "200", "1"},
              {"HTTPS", "TCP", "443", "200", "1"},
              {"HTTP Probe", "HTTP", "80", "200", "0"},
              {"HTTPS Probe", "HTTPS", "443", "200", "0"},
              {"DNS", "UDP", "53", "200", "1"},
              {"NTP", "UDP", "123", "200", "1"},
              {"SNMP", "UDP", "161", "200", "1"},
              {"SNMP Trap", "UDP", "162", "200", "1"},
              {"IKEv2/IPSec", "UDP", "500", "200", "1"},
              {"OpenVPN", "UDP", "1194", "200", "1"},
              {"IKEv2 NAT-T", "UDP", "4500", "200", "1"}}));
    // A second start adds nothing.
    start();
    // The connection opened before the restart still serves, since it reads the same file. Sixteen
    // is the number of rows listed above; a seed that inserted blindly would give 32.
    EXPECT_EQ(sql.value("SELECT COUNT(*) FROM services;"), "16");
}

TEST_F(CatalogueTest, LoadServicesOrdersDefaultsFirstThenProtocolTextThenPort) {
    // Neither of the two added services is a default, so they must sort among the probes after the
    // built-in defaults. There the protocol text decides first: HTTP 80 and HTTP 8080, then HTTPS
    // 443, then TCP 8080, although Custom was added before Alt.
    ASSERT_TRUE(db.addService(Service("Custom", Protocol::TCP, 8080, false, 200)));
    ASSERT_TRUE(db.addService(Service("Alt", Protocol::HTTP, 8080, false, 204)));
    std::vector<std::string> order;
    for (const auto& s : db.loadServices()) {
        order.push_back(s.name);
    }
    EXPECT_EQ(order, (std::vector<std::string>{"ICMP Ping", "FTP", "SSH", "SMTP", "HTTP", "POP3", "HTTPS",
                                               "DNS", "NTP", "SNMP", "SNMP Trap", "IKEv2/IPSec", "OpenVPN",
                                               "IKEv2 NAT-T", "HTTP Probe", "Alt", "HTTPS Probe", "Custom"}));
    // Kept in a variable because findService returns a pointer into it.
    const auto services = db.loadServices();
    const Service* alt = findService(services, Protocol::HTTP, 8080);
    ASSERT_NE(alt, nullptr);
    EXPECT_EQ(*alt, Service("Alt", Protocol::HTTP, 8080, false, 204));
    EXPECT_FALSE(alt->isDefault);
}

TEST_F(CatalogueTest, DeletedBuiltInComesBackAtTheNextStart) {
    // The name does not match the stored SSH entry, yet the entry goes: a service is identified by
    // protocol and port alone.
    ASSERT_TRUE(db.removeService(Service("whatever", Protocol::TCP, 22)));
    EXPECT_EQ(findService(db.loadServices(), Protocol::TCP, 22), nullptr);
    start();
    const auto services = db.loadServices();
    const Service* ssh = findService(services, Protocol::TCP, 22);
    ASSERT_NE(ssh, nullptr);
    EXPECT_EQ(ssh->name, "SSH");
    EXPECT_TRUE(ssh->isDefault);

    // The same for the whole list: an emptied catalogue is filled with all the built-ins again at
    // the next start.
    ASSERT_TRUE(db.clearServices());
    EXPECT_TRUE(db.loadServices().empty());
    start();
    EXPECT_EQ(db.loadServices().size(), 16u);
}

TEST_F(CatalogueTest, UsersServiceOnABuiltInPortKeepsItsNameAndFlags) {
    // Frees TCP 25, so that the user's entry takes the port before the next seeding reaches SMTP.
    ASSERT_TRUE(db.clearServices());
    ASSERT_TRUE(db.addService(Service("Mail", Protocol::TCP, 25, false, 250)));
    start();
    // Two restarts, so that the entry must also survive a seeding that finds the catalogue already
    // filled.
    start();
    test::SqlFile sql(path());
    EXPECT_EQ(sql.rows("SELECT svc_name, http_expected_status, is_default FROM services WHERE protocol = "
                       "'TCP' AND port = 25;"),
              (Rows{{"Mail", "250", "0"}}));
    // The built-in must not be added beside the user's entry under its own name either.
    EXPECT_EQ(sql.value("SELECT COUNT(*) FROM services WHERE svc_name = 'SMTP';"), "0");
    // Adding an existing (protocol, port) succeeds and changes nothing.
    EXPECT_TRUE(db.addService(Service("Other", Protocol::TCP, 25, true, 200)));
    EXPECT_EQ(sql.value("SELECT svc_name FROM services WHERE protocol = 'TCP' AND port = 25;"), "Mail");
}

TEST_F(CatalogueTest, UpdateServiceRewritesOneEntryInPlace) {
    ASSERT_TRUE(db.addService(Service("Intranet", Protocol::HTTP, 18080, false, 200)));
    // One edit: the entry to look up, its new content, and whether the store should accept it.
    struct Case {
        const char* name;
        Service old;
        Service updated;
        bool ok;
    };
    // The cases share one database and build on each other, so their order matters. The entry on
    // HTTP 18080 moves to HTTP 8080, then to HTTPS 8443, and from there tries to take TCP 22,
    // which the renamed SSH entry still holds.
    const Case cases[] = {
        {"new name, port and status", Service("Intranet", Protocol::HTTP, 18080),
         Service("Wiki", Protocol::HTTP, 8080, false, 301), true},
        {"another protocol", Service("Wiki", Protocol::HTTP, 8080),
         Service("Wiki", Protocol::HTTPS, 8443, false, 200), true},
        {"renaming a built-in keeps its flag", Service("SSH", Protocol::TCP, 22),
         Service("Jump host", Protocol::TCP, 22, false, 200), true},
        {"onto another service's protocol and port", Service("Wiki", Protocol::HTTPS, 8443),
         Service("Wiki", Protocol::TCP, 22), false},
        {"no such service", Service("Gone", Protocol::UDP, 9), Service("Gone", Protocol::UDP, 10), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Taken anew for each case, because the accepted edits before it have changed the
        // catalogue.
        const std::vector<Service> before = db.loadServices();
        EXPECT_EQ(db.updateService(c.old, c.updated), c.ok);
        const std::vector<Service> after = db.loadServices();
        ASSERT_EQ(after.size(), before.size());
        if (!c.ok) {
            // A refused edit must leave the whole list alone, the entry that holds the wanted port
            // included.
            EXPECT_EQ(after, before);
            continue;
        }
        // Skipped when protocol and port stay the same, as in the renaming case, because the old
        // key then finds the updated entry itself.
        if (c.old.protocol != c.updated.protocol || c.old.port != c.updated.port) {
            EXPECT_EQ(findService(after, c.old.protocol, c.old.port), nullptr) << "moved, not copied";
        }
        const Service* stored = findService(after, c.updated.protocol, c.updated.port);
        ASSERT_NE(stored, nullptr);
        EXPECT_EQ(stored->name, c.updated.name);
        EXPECT_EQ(stored->httpExpectedStatus, c.updated.httpExpectedStatus);
        // The flag is compared with the old row and not with the values passed in: the edit of SSH
        // passes false, but the entry stays a default. Reading through the pointer needs the old
        // entry to exist, which holds for the accepted cases.
        EXPECT_EQ(stored->isDefault, findService(before, c.old.protocol, c.old.port)->isDefault);
    }
}

TEST_F(CatalogueTest, TargetsRoundTripInGroupThenHostnameOrder) {
    Target web = makeTarget(
        "web", "Servers",
        {Service("HTTP Probe", Protocol::HTTP, 8080, false, 301), Service("SSH", Protocol::TCP, 22)});
    // Sets fields that makeTarget leaves alone, so the comparison with the loaded target covers
    // more than hostname, group and services.
    web.enabled = false;
    web.scanPeriod = 120;
    web.alarmModeOverride = 2;
    web.noActions = true;
    ASSERT_TRUE(db.saveTarget(web));
    ASSERT_TRUE(db.saveTarget(makeTarget("db", "Servers")));
    ASSERT_TRUE(db.saveTarget(makeTarget("zeta", "")));
    ASSERT_TRUE(db.saveTarget(makeTarget("Alpha", "Servers")));
    ASSERT_TRUE(db.saveTarget(makeTarget("box", "lab")));

    const auto targets = db.loadTargets();
    std::vector<std::string> order;
    for (const auto& t : targets) {
        order.push_back(t.hostname);
    }
    // Byte order: the empty group first, upper case before lower case.
    EXPECT_EQ(order, (std::vector<std::string>{"zeta", "Alpha", "db", "web", "box"}));
    ASSERT_EQ(targets.size(), 5u);
    // The indexes follow the order checked above: 0 is zeta, 1 Alpha, 2 db, 3 web and 4 box.
    EXPECT_EQ(targets[3], web);
    EXPECT_TRUE(targets[3].noActions);
    EXPECT_FALSE(targets[2].noActions);
    EXPECT_TRUE(targets[1].services.empty());
}

TEST_F(CatalogueTest, QualitySettingsRoundTripInTheCatalogueAndOnEachHost) {
    // Three services with different settings: loss and latency limits on a ping, path, text and
    // certificate days on an HTTPS check, and TLS on a plain TCP port.
    Service ping("Loss ping", Protocol::ICMP, 0);
    ping.echoCount = 10;
    ping.warnLossPercent = 40;
    ping.warnLatencyMs = 250;
    Service health("Health", Protocol::HTTPS, 8443);
    health.httpPath = "/health?deep=1";
    health.httpContains = "All good";
    health.certificateWarnDays = 30;
    Service imaps("IMAPS", Protocol::TCP, 993);
    imaps.tls = true;
    imaps.certificateWarnDays = 0;
    // In place of the built-ins, which the next start adds again where their port is free.
    ASSERT_TRUE(db.clearServices());
    for (const Service& s : {ping, health, imaps}) {
        ASSERT_TRUE(db.addService(s));
    }
    // The host's copies differ from the catalogue entries with the same protocol and port, so a
    // load that took the settings from the catalogue would be noticed.
    Service ownHealth = health;
    ownHealth.httpPath = "/status";
    // The catalogue entry keeps its text while the host's copy has none; the empty value must come
    // back empty.
    ownHealth.httpContains.clear();
    ownHealth.warnLatencyMs = 900;
    Service ownPing = ping;
    ownPing.echoCount = 1;
    const Target mail = makeTarget("mail", "", {ownPing, ownHealth, imaps});
    ASSERT_TRUE(db.saveTarget(mail));

    start(); // read back by the next start
    const std::vector<Service> services = db.loadServices();
    // The list also holds built-ins seeded by the restart, so each service is looked up by its
    // key. The ping sits on ICMP port 0, the key of the built-in ping, and must not be replaced by
    // it.
    for (const Service& s : {ping, health, imaps}) {
        SCOPED_TRACE(s.name);
        const Service* stored = findService(services, s.protocol, s.port);
        ASSERT_NE(stored, nullptr);
        EXPECT_EQ(*stored, s);
    }
    const std::vector<Target> targets = db.loadTargets();
    ASSERT_EQ(targets.size(), 1U);
    EXPECT_EQ(targets[0], mail);

    // An edit of the catalogue entry keeps the new settings too.
    Service edited = health;
    // Protocol and port stay the same, so the update changes the settings of the one entry on
    // HTTPS 8443.
    edited.httpPath = "/ready";
    edited.httpContains = "ready";
    edited.certificateWarnDays = 7;
    edited.tls = false;
    ASSERT_TRUE(db.updateService(health, edited));
    const std::vector<Service> afterEdit = db.loadServices();
    const Service* updated = findService(afterEdit, Protocol::HTTPS, 8443);
    ASSERT_NE(updated, nullptr);
    EXPECT_EQ(*updated, edited);
}

TEST_F(CatalogueTest, DuplicateAttachedServicesAndIcmpPortsAreCleanedOnLoad) {
    ASSERT_TRUE(db.saveTarget(makeTarget("host", "")));
    test::SqlFile sql(path());
    // Written straight into the tables. On load the second TCP 22 is dropped and the first keeps
    // its place. The ping on port 7 is read as port 0, which makes the ping after it a duplicate,
    // so five rows become three services.
    sql.exec("INSERT INTO target_services (hostname, svc_name, protocol, port, http_expected_status) VALUES"
             " ('host', 'First', 'TCP', 22, 200),"
             " ('host', 'Ping', 'ICMP', 7, 200),"
             " ('host', 'Second', 'TCP', 22, 200),"
             " ('host', 'Ping again', 'ICMP', 0, 200),"
             " ('host', 'Web', 'HTTP', 80, 404);"
             "INSERT INTO services (svc_name, protocol, port) VALUES ('Odd ping', 'ICMP', 9);");
    const auto targets = db.loadTargets();
    ASSERT_EQ(targets.size(), 1u);
    EXPECT_EQ(targets[0].services,
              (std::vector<Service>{Service("First", Protocol::TCP, 22), Service("Ping", Protocol::ICMP, 0),
                                    Service("Web", Protocol::HTTP, 80, false, 404)}));
    const auto services = db.loadServices();
    int icmpRows = 0;
    for (const auto& s : services) {
        if (s.protocol == Protocol::ICMP) {
            ++icmpRows;
            EXPECT_EQ(s.port, 0) << s.name;
        }
    }
    // The catalogue load corrects the port but does not merge: the seeded ping and the one stored
    // with port 9 both come back, each with port 0.
    EXPECT_EQ(icmpRows, 2);
}

TEST_F(CatalogueTest, InterleavedServicesOfSeveralHostsGoToTheirOwnHostInIdOrder) {
    // The hosts are saved in another order than they load in, and two hostnames differ only in
    // case, so services matched by position or without regard to case would end up at the wrong
    // host.
    ASSERT_TRUE(db.saveTarget(makeTarget("beta", "")));
    ASSERT_TRUE(db.saveTarget(makeTarget("alpha", "")));
    ASSERT_TRUE(db.saveTarget(makeTarget("Alpha", "")));
    test::SqlFile sql(path());
    sql.exec("INSERT INTO target_services (hostname, svc_name, protocol, port) VALUES"
             " ('beta', 'B1', 'TCP', 22),"
             " ('alpha', 'A1', 'TCP', 80),"
             " ('beta', 'B2', 'ICMP', 0),"
             " ('Alpha', 'U1', 'TCP', 443),"
             " ('alpha', 'A2', 'TCP', 22),"
             " ('beta', 'B3', 'TCP', 22);");
    const auto targets = db.loadTargets();
    ASSERT_EQ(targets.size(), 3u);
    // Services keep the order of their rows, not of their ports: alpha has port 80 before port 22.
    // Duplicates are judged per host: B3 goes because beta already has TCP 22, while A2 on the
    // same port stays with alpha.
    const std::map<std::string, std::vector<Service>> expected = {
        {"Alpha", {Service("U1", Protocol::TCP, 443)}},
        {"alpha", {Service("A1", Protocol::TCP, 80), Service("A2", Protocol::TCP, 22)}},
        {"beta", {Service("B1", Protocol::TCP, 22), Service("B2", Protocol::ICMP, 0)}},
    };
    for (const auto& target : targets) {
        SCOPED_TRACE(target.hostname);
        // Ends the test on an unexpected hostname, before the lookup below would throw.
        ASSERT_TRUE(expected.count(target.hostname));
        EXPECT_EQ(target.services, expected.at(target.hostname));
    }
}

TEST_F(CatalogueTest, UnknownProtocolTextAbortsTheLoad) {
    ASSERT_TRUE(db.saveTarget(makeTarget("host", "")));
    test::SqlFile sql(path());
    // One bad row for each load: a protocol the store does not know, and a known one in lower
    // case, which is refused as well because the text must match exactly.
    sql.exec(
        "INSERT INTO target_services (hostname, svc_name, protocol, port) VALUES ('host', 'Bad', 'SCTP', 9);"
        "INSERT INTO services (svc_name, protocol, port) VALUES ('Bad', 'tcp', 9);");
    // Both loads are called through the same function type, so one loop can check that each throws
    // instead of skipping the bad row.
    for (const auto& load : {std::function<void()>([&] { db.loadTargets(); }),
                             std::function<void()>([&] { db.loadServices(); })}) {
        EXPECT_THROW(load(), std::invalid_argument);
    }
    try {
        db.loadTargets();
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "Invalid protocol string: SCTP");
    }
    // The mutex was released on the way out: another thread can still use the store.
    std::thread other([&] { EXPECT_TRUE(db.removeTarget("host")); });
    // If a load had kept the lock, removeTarget would wait for it and this join would never
    // return.
    other.join();
}

TEST_F(CatalogueTest, RenameLeavesNoRowBehindAndKeepsTheHistory) {
    ASSERT_TRUE(db.saveTarget(makeTarget("a", "", {Service("SSH", Protocol::TCP, 22)})));
    ASSERT_TRUE(db.saveScanResult(makeResult("a", 1000)));
    // The first argument is the hostname stored so far, the target carries the new one.
    ASSERT_TRUE(db.updateTarget("a", makeTarget("b", "", {Service("SSH", Protocol::TCP, 22)})));

    test::SqlFile sql(path());
    EXPECT_EQ(sql.rows("SELECT hostname FROM targets;"), (Rows{{"b"}}));
    EXPECT_EQ(sql.rows("SELECT DISTINCT hostname FROM target_services;"), (Rows{{"b"}}));
    // Results stay under the old hostname in all three history tables, so the uptime is still
    // found by asking for the old name.
    EXPECT_EQ(sql.rows("SELECT hostname FROM scan_results;"), (Rows{{"a"}}));
    EXPECT_EQ(sql.rows("SELECT hostname FROM latest_scan_results;"), (Rows{{"a"}}));
    EXPECT_EQ(sql.rows("SELECT hostname FROM scan_daily;"), (Rows{{"a"}}));
    EXPECT_DOUBLE_EQ(db.loadHostUptime("a", 0), 100.0);
}

TEST_F(CatalogueTest, SavingAgainRewritesTheAttachedServices) {
    Target t =
        makeTarget("host", "", {Service("SSH", Protocol::TCP, 22), Service("Ping", Protocol::ICMP, 0)});
    ASSERT_TRUE(db.saveTarget(t));
    t.services = {Service("Web", Protocol::HTTPS, 443)};
    t.description = "changed";
    // With an unchanged hostname the update rewrites the host in place, and its old services must
    // not remain beside the new one.
    ASSERT_TRUE(db.updateTarget("host", t));
    EXPECT_EQ(db.loadTargets(), std::vector<Target>{t});
    t.services.clear();
    // Saving a hostname that exists replaces it, and an empty service list removes the attached
    // rows.
    ASSERT_TRUE(db.saveTarget(t));
    test::SqlFile sql(path());
    EXPECT_EQ(sql.value("SELECT COUNT(*) FROM target_services;"), "0");
}

TEST_F(CatalogueTest, RemoveTargetCascadesToItsServicesOnly) {
    ASSERT_TRUE(db.saveTarget(
        makeTarget("gone", "", {Service("SSH", Protocol::TCP, 22), Service("Ping", Protocol::ICMP, 0)})));
    ASSERT_TRUE(db.saveTarget(makeTarget("kept", "", {Service("SSH", Protocol::TCP, 22)})));
    // Gives the removed host a history, to show below that only its catalogue rows go.
    ASSERT_TRUE(db.saveScanResult(makeResult("gone", 1000)));
    EXPECT_TRUE(db.removeTarget("gone"));
    // Removing a host that is not stored counts as success.
    EXPECT_TRUE(db.removeTarget("never there"));

    test::SqlFile sql(path());
    EXPECT_EQ(sql.rows("SELECT hostname FROM target_services;"), (Rows{{"kept"}}));
    EXPECT_EQ(sql.value("SELECT COUNT(*) FROM scan_results WHERE hostname = 'gone';"), "1");

    EXPECT_TRUE(db.clearTargets());
    EXPECT_EQ(sql.value("SELECT COUNT(*) FROM targets;"), "0");
    EXPECT_EQ(sql.value("SELECT COUNT(*) FROM target_services;"), "0");
}

TEST_F(CatalogueTest, SaveTargetReportsAFailingServiceInsert) {
    test::SqlFile sql(path());
    // The trigger becomes part of the database file, so it also acts on the store's own
    // connection. Here it lets SSH in and stops at DNS, the second of three services.
    sql.exec("CREATE TRIGGER no_udp BEFORE INSERT ON target_services WHEN NEW.protocol = 'UDP'"
             " BEGIN SELECT RAISE(ABORT, 'no udp here'); END;");
    const Target t = makeTarget("host", "",
                                {Service("SSH", Protocol::TCP, 22), Service("DNS", Protocol::UDP, 53),
                                 Service("Ping", Protocol::ICMP, 0)});
    EXPECT_FALSE(db.saveTarget(t));
    // The log line carries the trigger's own message, and it appears once because the save stops
    // at the first failing service.
    EXPECT_EQ(log.count(LogLevel::ERROR, "Save target services insert failed: no udp here"), 1);
    // One transaction: neither the row nor the services before the failure stay.
    EXPECT_TRUE(db.loadTargets().empty());
}

// HTTP overrides live in a table of their own: read back with their target,
// rewritten with it, removed with it, and carried along by a rename.
TEST_F(CatalogueTest, HttpOverridesAreStoredWithTheirTarget) {
    Target t =
        makeTarget("web", "", {Service("Web", Protocol::HTTP, 80), Service("Tls", Protocol::HTTPS, 443)});
    // A negative entry means "no override" and is kept so an export repeats it.
    t.httpProbeOverrides = {{"Web", 401}, {"Tls", -1}, {"Gone", 301}};
    // The override for Gone names no attached service and must still be stored and read back.
    ASSERT_TRUE(db.saveTarget(t));
    ASSERT_TRUE(db.saveTarget(makeTarget("plain", "")));
    start(); // a restart reads everything back from the file
    EXPECT_EQ(db.loadTargets(), (std::vector<Target>{makeTarget("plain", ""), t}));

    t.httpProbeOverrides = {{"Web", 404}};
    ASSERT_TRUE(db.saveTarget(t));
    // Index 1 is the web host, because plain comes before it in the same empty group.
    EXPECT_EQ(db.loadTargets()[1].httpProbeOverrides, t.httpProbeOverrides);

    Target renamed = t;
    renamed.hostname = "www";
    ASSERT_TRUE(db.updateTarget("web", renamed));
    test::SqlFile sql(path());
    EXPECT_EQ(sql.rows("SELECT hostname, svc_name, expected_status FROM target_http_overrides;"),
              (Rows{{"www", "Web", "404"}}));
    ASSERT_TRUE(db.removeTarget("www"));
    EXPECT_EQ(sql.value("SELECT COUNT(*) FROM target_http_overrides;"), "0");
    // The target is saved again, under its first hostname, so that clearing the list has an
    // override row to remove.
    ASSERT_TRUE(db.saveTarget(t));
    ASSERT_TRUE(db.clearTargets());
    EXPECT_EQ(sql.value("SELECT COUNT(*) FROM target_http_overrides;"), "0");
}

// A write that fails half-way leaves the previous rows exactly as they were.
TEST_F(CatalogueTest, FailedTargetWritesLeaveThePreviousRowsExactly) {
    const Target previous =
        makeTarget("host", "lab", {Service("SSH", Protocol::TCP, 22), Service("Ping", Protocol::ICMP, 0)});
    // The DNS entry is second on purpose: a write that fails there has already changed something
    // that must be undone.
    Target changed = makeTarget("host", "office",
                                {Service("Web", Protocol::TCP, 80), Service("DNS", Protocol::UDP, 53),
                                 Service("NTP", Protocol::UDP, 123)});
    changed.description = "changed";
    Target renamed = changed;
    renamed.hostname = "renamed";
    // The three ways to write a host. Each call is kept as a function because the loop runs it
    // twice, first against the trigger and then without it.
    const struct {
        const char* name;
        std::function<bool()> write;
    } cases[] = {
        {"saveTarget", [&] { return db.saveTarget(changed); }},
        {"updateTarget, same hostname", [&] { return db.updateTarget("host", changed); }},
        {"updateTarget, new hostname", [&] { return db.updateTarget("host", renamed); }},
    };
    test::SqlFile sql(path());
    // Copies every column of both tables, row ids included, so services that were deleted and
    // inserted again under new ids would count as a change.
    const auto snapshot = [&] {
        Rows all = sql.rows("SELECT * FROM targets ORDER BY hostname;");
        for (auto& row : sql.rows("SELECT * FROM target_services ORDER BY id;")) {
            all.push_back(std::move(row));
        }
        return all;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The retry at the end of each case leaves the changed or renamed host behind, so each
        // case starts again from the same single host.
        ASSERT_TRUE(db.clearTargets());
        ASSERT_TRUE(db.saveTarget(previous));
        const Rows before = snapshot();
        // The second attached service fails: the target row and the first
        // service have been written by then.
        sql.exec("CREATE TRIGGER no_udp BEFORE INSERT ON target_services WHEN NEW.protocol = 'UDP'"
                 " BEGIN SELECT RAISE(ABORT, 'no udp here'); END;");
        EXPECT_FALSE(c.write());
        // Removed before the retry, which would fail on it too, and before the next case, which
        // creates a trigger of the same name.
        sql.exec("DROP TRIGGER no_udp;");
        EXPECT_EQ(snapshot(), before);
        EXPECT_EQ(db.loadTargets(), std::vector<Target>{previous});
        // The store works on after the failure.
        EXPECT_TRUE(c.write());
        // The same call now changes the rows, which shows that the trigger alone made it fail
        // before.
        EXPECT_NE(snapshot(), before);
    }
}

} // namespace
