// The one sequence of an import: the session stops monitoring, the job writes
// the file's catalogue to a real database in one transaction, the session
// adopts it, the list rebuilds while monitoring is still stopped, and
// monitoring runs again.
#include "scan/ScanTestSupport.h"

#include "app/AppConfig.h"
#include "app/Translator.h"
#include "model/ConfigurationFile.h"
#include "scan/CatalogueImport.h"
#include "scan/TargetRegistry.h"
#include "session/MonitoringSession.h"
#include "session/SessionSink.h"
#include "store/DatabaseManager.h"
#include "store/StoreError.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using test::hostnames;

// The session's batches are not looked at here; the sensor tells what ran.
class IgnoringSink : public SessionSink {
public:
    // These tests never call the session's process() themselves, so a wake needs no answer.
    void sessionWake() override {}
    void batchApplied(const std::vector<ScanResult>&, const BatchReport&) override {}
};

// Polls every 5 ms for at most 15 seconds and returns whether the condition came true. The
// condition is tested before the deadline, so one that already holds returns at once without
// sleeping. The steady clock keeps the limit unaffected by changes to the system time.
bool eventually(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + 15s;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

class ImportSequenceTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(database->open(dir.file("vornelstead.db").string()));
        ASSERT_TRUE(database->migrate());
        ASSERT_TRUE(database->seedDefaultServices());
        // The registry is loaded before the two additions, so they pass through it into the store
        // as well. Every test thus starts with a catalogue that an import has to replace: the
        // default services, "Old service" and the host "old".
        registry->load(database);
        ASSERT_TRUE(registry->addTarget(host("old", {Service("S1", Protocol::TCP, 1001)})));
        ASSERT_TRUE(registry->addService(Service("Old service", Protocol::TCP, 9999)));
        // The factory captures its own shared pointer and hands out the same sensor each time, so
        // the probe counts go on across a stop and a restart of monitoring.
        const std::shared_ptr<test::FakeSensor> fake = sensor;
        session = std::make_unique<MonitoringSession>(
            MonitoringSession::Parts{config, database, registry, nullptr, [fake] { return fake; }, nullptr,
                                     nullptr},
            sink);
    }

    static Target host(const std::string& hostname, std::vector<Service> services) {
        Target target;
        target.hostname = hostname;
        target.services = std::move(services);
        // With a period of an hour a second probe of the same host during a test is unlikely,
        // which matters where exactly one probe of "old" is expected.
        target.scanPeriod = 3600;
        return target;
    }

    // Imports `path` as the window does, without its progress dialog.
    bool import(CatalogueImport& job, const std::function<void()>& beforeResume = {}) {
        // The order matters. beginImport() stops monitoring before the job may write, and tells
        // whether it was running; endImport() needs that answer, and needs the job finished,
        // because it acts on the job's result. On success it adopts the new lists, calls
        // `beforeResume` and only then starts monitoring; after a failure the callback is skipped.
        // The result is true only for an import that succeeded.
        const bool wasRunning = session->beginImport();
        job.start();
        EXPECT_TRUE(job.waitFor(60s));
        return session->endImport(job, wasRunning, beforeResume);
    }

    // Declared first because the initialiser of `config` already uses it, and so destroyed last,
    // after the objects that work with files in it.
    test::TempDir dir;
    std::shared_ptr<DatabaseManager> database = std::make_shared<DatabaseManager>();
    std::shared_ptr<TargetRegistry> registry = std::make_shared<TargetRegistry>();
    std::shared_ptr<AppConfig> config = std::make_shared<AppConfig>(dir.file("vornelstead.conf").string());
    std::shared_ptr<test::FakeSensor> sensor = std::make_shared<test::FakeSensor>();
    IgnoringSink sink;
    // Declared last and therefore destroyed first, while the sink, the registry and the database
    // it was given still exist.
    std::unique_ptr<MonitoringSession> session;
};

TEST_F(ImportSequenceTest, ReplacesCatalogueAndTargetsAndMonitorsThem) {
    const auto path = dir.file("import.json");
    // The file repeats TCP port 80 under a second name and the hostname "b" with a second
    // description, so both rules for duplicates are put to use.
    test::writeFile(path, R"({"version": 1,
        "services": [{"name": "Web", "protocol": "TCP", "port": 80},
                     {"name": "Web again", "protocol": "TCP", "port": 80},
                     {"name": "DNS", "protocol": "UDP", "port": 53}],
        "targets": [{"hostname": "b", "description": "first", "services": [{"name": "S1", "protocol": "TCP", "port": 1001}]},
                    {"hostname": "a"},
                    {"hostname": "b", "description": "second"}]})");
    EXPECT_FALSE(session->isRunning());
    bool stoppedDuringRebuild = false;
    CatalogueImport job(path.string(), database);
    // The callback runs inside endImport(), the only moment at which the state between adopting
    // the lists and resuming can be seen.
    EXPECT_TRUE(import(job, [&] { stoppedDuringRebuild = !session->isRunning(); }));
    EXPECT_TRUE(stoppedDuringRebuild);
    EXPECT_TRUE(session->isRunning()) << "monitoring runs after an import even when it was stopped before";
    // The job keeps the configuration as it was read, with three services and three targets; the
    // registry and the store end up with two of each.
    EXPECT_EQ(job.configuration().services.size(), 3u) << "duplicates are counted";
    EXPECT_EQ(job.configuration().targets.size(), 3u);

    EXPECT_EQ(registry->services(),
              (std::vector<Service>{Service("Web", Protocol::TCP, 80), Service("DNS", Protocol::UDP, 53)}));
    // Of two hosts of one name the first is kept, in the list and the store alike.
    EXPECT_EQ(hostnames(registry->targets()), (std::vector<std::string>{"b", "a"}));
    EXPECT_EQ(registry->targets()[0].description, "first");
    EXPECT_EQ(database->loadServices().size(), 2u);
    const std::vector<Target> stored = database->loadTargets();
    // The store returns the hosts by name, so "b" is at index 1 here although it comes first in
    // the registry's list.
    ASSERT_EQ(hostnames(stored), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(stored[1].description, "first");

    EXPECT_TRUE(eventually([&] { return sensor->finished("b") >= 1; })) << "the new host is probed";
    // Monitoring was not running before the import, so the replaced host never had a chance to be
    // probed.
    EXPECT_EQ(sensor->started("old"), 0);
}

TEST_F(ImportSequenceTest, AFileWithOnlyTheVersionEmptiesEverything) {
    const auto path = dir.file("empty.json");
    // A missing "services" or "targets" section counts as an empty list, not as a wish to keep
    // what is there, so even the default services go.
    test::writeFile(path, R"({"version": 1})");
    CatalogueImport job(path.string(), database);
    EXPECT_TRUE(import(job));
    EXPECT_TRUE(registry->services().empty());
    EXPECT_TRUE(registry->targets().empty());
    EXPECT_TRUE(database->loadServices().empty());
    EXPECT_TRUE(database->loadTargets().empty());
}

TEST_F(ImportSequenceTest, AFileThatFailsChangesNothingAndMonitoringGoesOn) {
    const auto path = dir.file("bad.json");
    // The first host is valid and the second is not. One bad entry rejects the whole file, so
    // "new" must not appear anywhere; the error message counts hosts from 1.
    test::writeFile(path, R"({"version": 1, "targets": [{"hostname": "new"}, {"hostname": ""}]})");
    // Monitoring is started first so that the test can show a failed import bringing it back.
    session->resume();
    const std::vector<Service> servicesBefore = registry->services();
    const std::vector<Target> targetsBefore = registry->targets();
    bool rebuilt = false;
    CatalogueImport job(path.string(), database);
    EXPECT_FALSE(import(job, [&] { rebuilt = true; }));
    EXPECT_EQ(job.outcome(), CatalogueImport::Outcome::FileError);
    EXPECT_EQ(job.fileError(), "Host 2: the hostname is empty.");
    // The lists did not change, so there is nothing to rebuild and the callback is left out.
    EXPECT_FALSE(rebuilt);
    EXPECT_TRUE(session->isRunning());
    EXPECT_EQ(registry->services(), servicesBefore);
    EXPECT_EQ(registry->targets(), targetsBefore);
    EXPECT_EQ(database->loadServices(), servicesBefore);
    EXPECT_EQ(hostnames(database->loadTargets()), (std::vector<std::string>{"old"}));
}

// The store is rewritten in one transaction: a target that cannot be written
// leaves the previous hosts and services in the file and in the registry.
TEST_F(ImportSequenceTest, AnImportThatFailsInTheStoreKeepsTheOldCatalogue) {
    const auto path = dir.file("import.json");
    test::writeFile(path, R"({"version": 1,
        "services": [{"name": "Web", "protocol": "TCP", "port": 80}],
        "targets": [{"hostname": "t1"}, {"hostname": "t2"}, {"hostname": "t3"},
                    {"hostname": "t4"}, {"hostname": "t5"}]})");
    // RAISE(ABORT) undoes just the failing statement in SQLite and leaves the transaction open.
    // Bringing back the old rows, and dropping whatever was inserted before "t4", therefore
    // depends on the import rolling back its transaction.
    ASSERT_TRUE(database->exec("CREATE TRIGGER no_t4 BEFORE INSERT ON targets WHEN NEW.hostname = 't4'"
                               " BEGIN SELECT RAISE(ABORT, 'disk full'); END;"));
    // The expected message below is English text from the language files, so they have to be
    // loaded and the language chosen before the error is described.
    Translator::instance().scanLanguages(VORNELSTEAD_SOURCE_DIR "/lang");
    Translator::instance().selectLanguage("en");
    session->resume();
    const std::vector<Service> servicesBefore = database->loadServices();
    const std::vector<Target> targetsBefore = database->loadTargets();
    // The registry is remembered separately from the store, because the two may hold the same
    // hosts in a different order.
    const std::vector<Target> registryBefore = registry->targets();
    test::LogCapture log;
    bool rebuilt = false;
    CatalogueImport job(path.string(), database);
    EXPECT_FALSE(import(job, [&] { rebuilt = true; }));
    // Stops the test here on any other outcome, since the text compared next describes a store
    // error.
    ASSERT_EQ(job.outcome(), CatalogueImport::Outcome::StoreError);
    // In the user's language, with the store's own reason below.
    EXPECT_EQ(describeStoreError(job.storeError(), "config.not_written"),
              "The configuration was not imported: the database refused it.\n"
              "The previous hosts and services are kept.\n\n(disk full)");
    EXPECT_FALSE(rebuilt);
    EXPECT_TRUE(session->isRunning());
    EXPECT_EQ(log.count(LogLevel::ERROR, "Save target step execution failed: disk full"), 1);
    EXPECT_EQ(database->loadServices(), servicesBefore);
    EXPECT_EQ(database->loadTargets(), targetsBefore);
    EXPECT_EQ(hostnames(targetsBefore), (std::vector<std::string>{"old"}));
    EXPECT_EQ(registry->targets(), registryBefore);
}

// The overrides of an imported file come back after a restart and are
// exported exactly as they were imported.
TEST_F(ImportSequenceTest, HttpOverridesSurviveARestartAndAreExported) {
    const auto path = dir.file("import.json");
    // "Old" names no service of the host and gives no status. It is kept all the same, and its
    // missing status is read as -1, which has to survive both the database and the export.
    test::writeFile(path, R"({"version": 1,
        "services": [{"name": "Web", "protocol": "HTTP", "port": 80}],
        "targets": [{"hostname": "login", "services": [{"name": "Web", "protocol": "HTTP", "port": 80}],
                     "httpProbeOverrides": {"Web": {"expectedStatus": 401}, "Old": {}}},
                    {"hostname": "plain"}]})");
    CatalogueImport job(path.string(), database);
    ASSERT_TRUE(import(job));
    session->pause();
    const Configuration& imported = job.configuration();
    ASSERT_EQ(imported.targets[0].httpProbeOverrides,
              (std::map<std::string, std::int32_t>{{"Old", -1}, {"Web", 401}}));

    // A restart: a new connection to the file fills a new registry.
    session.reset();
    // The session goes before the connection is closed, so that nothing is still monitoring on a
    // closed database.
    database->close();
    auto reopened = std::make_shared<DatabaseManager>();
    ASSERT_TRUE(reopened->open(dir.file("vornelstead.db").string()));
    ASSERT_TRUE(reopened->migrate());
    TargetRegistry restarted;
    restarted.load(reopened);
    const auto exported = dir.file("export.json");
    saveConfiguration(exported.string(), restarted.services(), restarted.targets());
    const Configuration read = loadConfiguration(exported.string());
    // Whole targets are compared in order. This works because "login" and "plain" are already in
    // alphabetical order, so the store returns them in the file's order.
    EXPECT_EQ(read.targets, imported.targets);
    EXPECT_EQ(expectedStatusFor(read.targets[0], read.targets[0].services[0]), 401);
}

TEST_F(ImportSequenceTest, ExportThenImportGivesTheSameCatalogueAndTargets) {
    // Chosen for values that a round trip could lose: port 0, an expected status on the service
    // itself, a group and a description with a letter outside ASCII.
    Target t = host("router",
                    {Service("Ping", Protocol::ICMP, 0), Service("Web", Protocol::HTTP, 8080, false, 401)});
    t.group = "Core";
    t.description = "Büro";
    ASSERT_TRUE(session->addTarget(t));
    // Copies, not references: the registry's own lists change with the next addition and again
    // with the import.
    const std::vector<Service> services = registry->services();
    const std::vector<Target> targets = registry->targets();
    const auto path = dir.file("vornelstead_config.json");
    session->exportCatalogue(path.string());

    // Added after the export, so the import has to remove it again; otherwise an import that did
    // nothing would pass.
    ASSERT_TRUE(session->addTarget(host("extra", {Service("S1", Protocol::TCP, 1001)})));
    CatalogueImport job(path.string(), database);
    ASSERT_TRUE(import(job));
    // A successful import leaves monitoring running, so it is paused before the lists are
    // compared.
    session->pause();
    EXPECT_EQ(registry->services(), services);
    EXPECT_EQ(registry->targets(), targets);
    EXPECT_EQ(hostnames(database->loadTargets()), (std::vector<std::string>{"old", "router"}));
}

// Running monitoring is stopped, so that no probe runs against half-replaced
// lists, and runs again on the new hosts afterwards.
TEST_F(ImportSequenceTest, StopsRunningMonitoringAndStartsItAgain) {
    const auto path = dir.file("import.json");
    test::writeFile(path, R"({"version": 1,
        "targets": [{"hostname": "new", "services": [{"name": "S1", "protocol": "TCP", "port": 1001}]}]})");
    session->resume();
    // Waiting for the first probe to finish fixes the count of "old" at 1 before the import, so
    // the last check can tell whether it was probed again.
    ASSERT_TRUE(eventually([&] { return sensor->finished("old") == 1; }));
    test::LogCapture log;
    bool stoppedDuringRebuild = false;
    std::vector<std::string> hostsDuringRebuild;
    CatalogueImport job(path.string(), database);
    EXPECT_TRUE(import(job, [&] {
        stoppedDuringRebuild = !session->isRunning();
        hostsDuringRebuild = hostnames(registry->targets());
    }));
    EXPECT_TRUE(stoppedDuringRebuild);
    // When the callback runs the registry already holds the imported hosts, so a view rebuilt
    // there shows the new list.
    EXPECT_EQ(hostsDuringRebuild, (std::vector<std::string>{"new"}));
    // The capture begins after monitoring was started, and one stop is expected for the whole
    // import: ending it must not stop the scheduler a second time.
    EXPECT_EQ(log.count(LogLevel::INFO, "Scan scheduler stopped"), 1);
    EXPECT_TRUE(session->isRunning());
    EXPECT_TRUE(eventually([&] { return sensor->finished("new") == 1; }));
    EXPECT_EQ(sensor->started("old"), 1);
}

} // namespace
