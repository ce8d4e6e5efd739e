/*
 * Calls replaceConfiguration() on files written to a temporary directory and compares what it
 * leaves in the registry, in the database and in the scheduler. Each test starts from one host,
 * "old", and a service on port 9999 beside the seeded ones, so leftovers and losses both show. On
 * success the call stops the scheduler, swaps the lists, runs the optional callback and starts the
 * scheduler. On failure it throws, and both lists must equal the snapshots taken before the call.
 */
#include "ScanSchedulerFixture.h"

#include "app/Translator.h"
#include "model/ConfigurationFile.h"

namespace {

using test::hostnames;

} // namespace

class ConfigurationReplaceTest : public ScanSchedulerFixture {
protected:
    // The base setup has to come first, since the lines below use its database and registry.
    // Seeding comes before load() so that the registry picks up the default services from the
    // store.
    void SetUp() override {
        ScanSchedulerFixture::SetUp();
        ASSERT_TRUE(database->seedDefaultServices());
        registry.load(database);
        add(host("old", tcpServices(1)));
        // No file in these tests lists port 9999, so this entry survives an import only if the old
        // list was not replaced.
        registry.addService(Service("Old service", Protocol::TCP, 9999));
    }
};

TEST_F(ConfigurationReplaceTest, ReplacesCatalogueAndTargetsAndStartsTheScheduler) {
    const auto path = dir.file("import.json");
    // Holds two kinds of duplicate: "Web" and "Web again" share TCP port 80 under different names,
    // and host "b" appears twice with different descriptions. Protocol and port identify a service
    // here, not its name, and the first entry wins.
    test::writeFile(path, R"({"version": 1,
        "services": [{"name": "Web", "protocol": "TCP", "port": 80},
                     {"name": "Web again", "protocol": "TCP", "port": 80},
                     {"name": "DNS", "protocol": "UDP", "port": 53}],
        "targets": [{"hostname": "b", "description": "first", "services": [{"name": "S1", "protocol": "TCP", "port": 1001}]},
                    {"hostname": "a"},
                    {"hostname": "b", "description": "second"}]})");
    ScanScheduler& s = makeScheduler();
    EXPECT_FALSE(s.isRunning());
    // Starts as false, so the check below also fails when the callback is never called.
    bool stoppedDuringRebuild = false;
    const Configuration read = replaceConfiguration(path.string(), registry, s, database,
                                                    [&] { stoppedDuringRebuild = !s.isRunning(); });
    EXPECT_TRUE(stoppedDuringRebuild);
    EXPECT_TRUE(s.isRunning()) << "monitoring runs after an import even when it was stopped before";
    // The returned configuration is the file as read, before duplicates are dropped: three
    // services and three hosts, where registry and store keep two of each.
    EXPECT_EQ(read.services.size(), 3u) << "duplicates are counted";
    EXPECT_EQ(read.targets.size(), 3u);

    EXPECT_EQ(registry.services(),
              (std::vector<Service>{Service("Web", Protocol::TCP, 80), Service("DNS", Protocol::UDP, 53)}));
    // Of two hosts of one name the first is kept, in the list and the store alike.
    EXPECT_EQ(hostnames(registry.targets()), (std::vector<std::string>{"b", "a"}));
    EXPECT_EQ(registry.targets()[0].description, "first");
    EXPECT_EQ(database->loadServices().size(), 2u);
    const std::vector<Target> stored = database->loadTargets();
    // The store sorts by hostname while the registry keeps the order of the file, "b" then "a".
    // Host "b" is therefore at index 1 here and at index 0 above.
    ASSERT_EQ(hostnames(stored), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(stored[1].description, "first");

    // The new host is probed by the restarted scheduler.
    EXPECT_TRUE(test::waitUntil(recorder, [&] { return sensor->finished("b") >= 1; }));
    // The scheduler was not running before the import and "old" was gone when it started, so this
    // host must never have been probed.
    EXPECT_EQ(sensor->started("old"), 0);
}

TEST_F(ConfigurationReplaceTest, AFileWithOnlyTheVersionEmptiesEverything) {
    const auto path = dir.file("empty.json");
    // A missing list means an empty one and not "leave as it is": the seeded services and the host
    // "old" both have to go.
    test::writeFile(path, R"({"version": 1})");
    ScanScheduler& s = makeScheduler();
    const Configuration read = replaceConfiguration(path.string(), registry, s, database);
    EXPECT_TRUE(read.services.empty());
    EXPECT_TRUE(read.targets.empty());
    EXPECT_TRUE(registry.services().empty());
    EXPECT_TRUE(registry.targets().empty());
    EXPECT_TRUE(database->loadServices().empty());
    EXPECT_TRUE(database->loadTargets().empty());
}

TEST_F(ConfigurationReplaceTest, AFileThatFailsChangesNothing) {
    const auto path = dir.file("bad.json");
    // The valid host comes before the invalid one, so an import that applied entries while still
    // checking them would leave "new" behind.
    test::writeFile(path, R"({"version": 1, "targets": [{"hostname": "new"}, {"hostname": ""}]})");
    ScanScheduler& s = makeScheduler();
    // Started beforehand, so that the check at the end shows a failed import does not leave
    // monitoring switched off.
    s.start();
    const std::vector<Service> servicesBefore = registry.services();
    const std::vector<Target> targetsBefore = registry.targets();
    try {
        replaceConfiguration(path.string(), registry, s, database);
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "A target has an empty hostname.");
    }
    EXPECT_TRUE(s.isRunning());
    EXPECT_EQ(registry.services(), servicesBefore);
    EXPECT_EQ(registry.targets(), targetsBefore);
    // The store is compared with the snapshot of the registry, which also requires the two to hold
    // the same services in the same order.
    EXPECT_EQ(database->loadServices(), servicesBefore);
    EXPECT_EQ(hostnames(database->loadTargets()), (std::vector<std::string>{"old"}));
}

// The store is rewritten in one transaction: a target that cannot be written
// leaves the previous hosts and services in the file and in the registry.
TEST_F(ConfigurationReplaceTest, AnImportThatFailsInTheStoreKeepsTheOldCatalogue) {
    const auto path = dir.file("import.json");
    test::writeFile(path, R"({"version": 1,
        "services": [{"name": "Web", "protocol": "TCP", "port": 80}],
        "targets": [{"hostname": "t1"}, {"hostname": "t2"}, {"hostname": "t3"},
                    {"hostname": "t4"}, {"hostname": "t5"}]})");
    // The trigger refuses the fourth of five hosts, so the failure comes after other rows have
    // been written. RAISE(ABORT) undoes just the failing statement and leaves the transaction
    // open; the earlier rows vanish only if the importer rolls back. The text 'disk full' is what
    // SQLite reports as the error, and it returns in the log and in the exception below.
    ASSERT_TRUE(database->exec("CREATE TRIGGER no_t4 BEFORE INSERT ON targets WHEN NEW.hostname = 't4'"
                               " BEGIN SELECT RAISE(ABORT, 'disk full'); END;"));
    // The expected message is the English translation, so the language files must be loaded and
    // the language chosen before the import fails.
    Translator::instance().scanLanguages(VORNELSTEAD_SOURCE_DIR "/lang");
    Translator::instance().selectLanguage("en");
    ScanScheduler& s = makeScheduler();
    s.start();
    const std::vector<Service> servicesBefore = database->loadServices();
    const std::vector<Target> targetsBefore = database->loadTargets();
    const std::vector<Target> registryBefore = registry.targets();
    test::LogCapture log;
    bool rebuilt = false;
    try {
        replaceConfiguration(path.string(), registry, s, database, [&] { rebuilt = true; });
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        // In the user's language, with the store's own reason below.
        EXPECT_EQ(std::string(e.what()), "The configuration was not imported: the database refused it.\n"
                                         "The previous hosts and services are kept.\n\n(disk full)");
    }
    // The callback belongs to a successful swap. After a refusal by the store the registry is
    // untouched, so there is nothing to rebuild.
    EXPECT_FALSE(rebuilt);
    EXPECT_TRUE(s.isRunning());
    EXPECT_EQ(log.count(LogLevel::ERROR, "Save target step execution failed: disk full"), 1);
    EXPECT_EQ(database->loadServices(), servicesBefore);
    EXPECT_EQ(database->loadTargets(), targetsBefore);
    // Guards the comparison above: two empty lists would also be equal, so the snapshot has to
    // hold the old host.
    EXPECT_EQ(hostnames(targetsBefore), (std::vector<std::string>{"old"}));
    EXPECT_EQ(registry.targets(), registryBefore);
}

// The overrides of an imported file come back after a restart and are
// exported exactly as they were imported.
TEST_F(ConfigurationReplaceTest, HttpOverridesSurviveARestartAndAreExported) {
    const auto path = dir.file("import.json");
    // "Old" names no service of this host and has no status. It must still be kept, so the round
    // trip covers entries that no current service uses.
    test::writeFile(path, R"({"version": 1,
        "services": [{"name": "Web", "protocol": "HTTP", "port": 80}],
        "targets": [{"hostname": "login", "services": [{"name": "Web", "protocol": "HTTP", "port": 80}],
                     "httpProbeOverrides": {"Web": {"expectedStatus": 401}, "Old": {}}},
                    {"hostname": "plain"}]})");
    ScanScheduler& s = makeScheduler();
    const Configuration imported = replaceConfiguration(path.string(), registry, s, database);
    // The import started the scheduler. It is stopped before its database is closed and the
    // registry is filled from another connection.
    s.stop();
    // An override without expectedStatus is read as -1. The map sorts by key, which puts "Old"
    // before "Web" although the file has them the other way round.
    ASSERT_EQ(imported.targets[0].httpProbeOverrides,
              (std::map<std::string, std::int32_t>{{"Old", -1}, {"Web", 401}}));

    // A restart: a new connection to the file fills the registry.
    database->close();
    auto reopened = std::make_shared<DatabaseManager>();
    ASSERT_TRUE(reopened->open(dir.file("vornelstead.db").string()));
    ASSERT_TRUE(reopened->migrate());
    registry.load(reopened);
    const auto exported = dir.file("export.json");
    saveConfiguration(exported.string(), registry.services(), registry.targets());
    const Configuration read = loadConfiguration(exported.string());
    // The hosts have gone from file to store, through a new connection to the registry, and out to
    // a second file. Equality here means that none of these steps lost or changed a field that the
    // comparison covers.
    EXPECT_EQ(read.targets, imported.targets);
    EXPECT_EQ(expectedStatusFor(read.targets[0], read.targets[0].services[0]), 401);
}

TEST_F(ConfigurationReplaceTest, ExportThenImportGivesTheSameCatalogueAndTargets) {
    // Uses values that a careless export could drop: port 0 for ICMP, an HTTP service on 8080 with
    // status 401, a group, and a description with a non-ASCII letter.
    Target t = host("router",
                    {Service("Ping", Protocol::ICMP, 0), Service("Web", Protocol::HTTP, 8080, false, 401)});
    t.group = "Core";
    t.description = "Büro";
    add(t);
    const std::vector<Service> services = registry.services();
    const std::vector<Target> targets = registry.targets();
    const auto path = dir.file("vornelstead_config.json");
    saveConfiguration(path.string(), services, targets);

    // Added after the export, so it is not in the file. The import has to remove it, which shows
    // that the lists are replaced and not merged.
    registry.addTarget(host("extra", tcpServices(1)));
    ScanScheduler& s = makeScheduler();
    replaceConfiguration(path.string(), registry, s, database);
    s.stop();
    EXPECT_EQ(registry.services(), services);
    EXPECT_EQ(registry.targets(), targets);
    EXPECT_EQ(hostnames(database->loadTargets()), (std::vector<std::string>{"old", "router"}));
}

// A running scheduler is stopped, so that no probe runs against half-replaced
// lists, and runs again on the new hosts afterwards.
TEST_F(ConfigurationReplaceTest, StopsARunningSchedulerAndStartsItAgain) {
    const auto path = dir.file("import.json");
    test::writeFile(path, R"({"version": 1,
        "targets": [{"hostname": "new", "services": [{"name": "S1", "protocol": "TCP", "port": 1001}]}]})");
    ScanScheduler& s = makeScheduler();
    s.start();
    // Waits for the one probe of "old" to finish, so none is under way when the import begins. The
    // count of 1 at the end then proves that "old" was not probed again.
    ASSERT_TRUE(test::waitUntil(recorder, [&] { return sensor->finished("old") == 1; }));
    // Capturing begins after the first start, so the single "stopped" message counted below comes
    // from the import.
    test::LogCapture log;
    bool stoppedDuringRebuild = false;
    std::vector<std::string> hostsDuringRebuild;
    // The callback sees the registry with the new hosts already in place and the scheduler still
    // stopped. Code that rebuilds a view there can read the lists without probes running.
    replaceConfiguration(path.string(), registry, s, database, [&] {
        stoppedDuringRebuild = !s.isRunning();
        hostsDuringRebuild = hostnames(registry.targets());
    });
    EXPECT_TRUE(stoppedDuringRebuild);
    EXPECT_EQ(hostsDuringRebuild, (std::vector<std::string>{"new"}));
    EXPECT_EQ(log.count(LogLevel::INFO, "Scan scheduler stopped"), 1);
    EXPECT_TRUE(s.isRunning());
    EXPECT_TRUE(test::waitUntil(recorder, [&] { return sensor->finished("new") == 1; }));
    EXPECT_EQ(sensor->started("old"), 1);
}
