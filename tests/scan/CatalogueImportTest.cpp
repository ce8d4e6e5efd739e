// The import on its own thread: it writes the whole file or nothing, a cancel
// keeps the previous catalogue, and a bad file or a refusing store say why.
#include "scan/CatalogueImport.h"
#include "model/ConfigurationFile.h"
#include "store/DatabaseManager.h"
#include "support/TempDir.h"
#include "support/Unprivileged.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

namespace {

namespace fs = std::filesystem;
using Outcome = CatalogueImport::Outcome;

// Builds the hosts in the order the store returns them, so the list can be compared with
// loadTargets() as it stands. The six-digit padding does this: host-000009 sorts before
// host-000010, while an unpadded host-10 would sort before host-9.
std::vector<Target> manyHosts(int count) {
    std::vector<Target> targets;
    targets.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        Target t;
        char name[32];
        std::snprintf(name, sizeof name, "host-%06d.example", i);
        t.hostname = name;
        t.services = {Service("SSH", Protocol::TCP, 22), Service("Web", Protocol::TCP, 80),
                      Service("Ping", Protocol::ICMP, 0)};
        targets.push_back(std::move(t));
    }
    return targets;
}

class CatalogueImportTest : public ::testing::Test {
protected:
    // Leaves a migrated store with the default services and one host. A failed step ends the setup
    // at once and gtest then skips the test body, so no test runs against a half-built store.
    void SetUp() override {
        database = std::make_shared<DatabaseManager>();
        ASSERT_TRUE(database->open(dbPath().string()));
        ASSERT_TRUE(database->migrate());
        ASSERT_TRUE(database->seedDefaultServices());
        Target old;
        old.hostname = "old";
        old.services = {Service("SSH", Protocol::TCP, 22)};
        ASSERT_TRUE(database->saveTarget(old));
        // The snapshots are read back from the store and not taken from the values above, so later
        // comparisons hold even where the store orders or normalises what it was given.
        oldTargets = database->loadTargets();
        oldServices = database->loadServices();
    }

    fs::path dbPath() const { return dir.file("vornelstead.db"); }
    // The file lists one service and none of its hosts is "old", so its catalogue differs from the
    // one in SetUp and a replacement can't pass for the previous state.
    fs::path importFile(int hosts) const {
        const fs::path path = dir.file("job.json");
        saveConfiguration(path.string(), {Service("Web", Protocol::TCP, 80)}, manyHosts(hosts));
        return path;
    }
    void expectOldCatalogue() const {
        EXPECT_EQ(database->loadTargets(), oldTargets);
        EXPECT_EQ(database->loadServices(), oldServices);
    }

    // Declared before the database because members are destroyed in reverse order: the fixture
    // lets go of its connection before the directory's destructor runs.
    test::TempDir dir;
    std::shared_ptr<DatabaseManager> database;
    std::vector<Target> oldTargets;
    std::vector<Service> oldServices;
};

} // namespace

TEST_F(CatalogueImportTest, WritesTheWholeFileAndCountsTheHosts) {
    constexpr int kHosts = 20000;
    CatalogueImport job(importFile(kHosts).string(), database);
    job.start();
    // The results are read after the job has ended. The time limit turns a hung import into a
    // failure, and ASSERT keeps the checks below from reading an unfinished job.
    ASSERT_TRUE(job.waitFor(std::chrono::seconds(60)));
    ASSERT_EQ(job.outcome(), Outcome::Written);
    EXPECT_EQ(job.hostsTotal(), static_cast<std::size_t>(kHosts));
    EXPECT_EQ(job.hostsWritten(), static_cast<std::size_t>(kHosts));
    EXPECT_EQ(job.configuration().targets.size(), static_cast<std::size_t>(kHosts));
    EXPECT_EQ(database->loadTargets(), manyHosts(kHosts));
    // The hosts also carry SSH and Ping, yet the stored catalogue holds just the file's own
    // service list: services of hosts are not added to it, and the seeded defaults are gone.
    EXPECT_EQ(database->loadServices(), (std::vector<Service>{Service("Web", Protocol::TCP, 80)}));
}

TEST_F(CatalogueImportTest, ACancelPartWayKeepsThePreviousCatalogue) {
    CatalogueImport job(importFile(20000).string(), database);
    job.start();
    // Waits until 1,000 of the 20,000 hosts are written, so the cancel meets an import with work
    // both done and left. Without the finished() check, an import that ended early with fewer
    // hosts would keep this loop running forever.
    while (job.hostsWritten() < 1000 && !job.finished()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_FALSE(job.finished()) << "the import ended before it could be cancelled";
    job.cancel();
    ASSERT_TRUE(job.waitFor(std::chrono::seconds(60)));
    EXPECT_EQ(job.outcome(), Outcome::Cancelled);
    expectOldCatalogue();
}

TEST_F(CatalogueImportTest, ABadFileKeepsItsMessageAndChangesNothing) {
    const fs::path path = dir.file("bad.json");
    struct Case {
        const char* name;
        std::string text;
        std::string message;
    };
    const Case cases[] = {
        {"broken JSON", R"({"version": 1, "targets": [)", "JSON parse error: "},
        {"a host name with a line break", R"({"version": 1, "targets": [{"hostname": "a\nb"}]})",
         "Host 1 (\"a\\nb\"): the hostname holds a control character (U+000A)."},
        {"a host name with a NUL", R"({"version": 1, "targets": [{"hostname": "a\u0000b"}]})",
         "Host 1 (\"a\\x00b\"): the hostname holds a control character (U+0000)."},
        {"a service name with an escape",
         R"({"version": 1, "services": [{"name": "\u001b[2J", "protocol": "TCP", "port": 1}]})",
         "Service 1 (\"\\x1b[2J\"): the name holds a control character (U+001B)."},
        {"a port that would wrap to 4464",
         R"({"version": 1, "services": [{"name": "SSH", "protocol": "TCP", "port": 22}],
             "targets": [{"hostname": "x", "services": [{"name": "Web", "protocol": "TCP", "port": 70000}]}]})",
         "Host 1 (\"x\"), service 1 (\"Web\"): port 70000 is outside 1 to 65535."},
        {"a description of 1 MiB",
         R"({"version": 1, "targets": [{"hostname": "a"}, {"hostname": "big", "description": ")" +
             std::string(std::size_t{1} << 20, 'x') + R"("}]})",
         "Host 2 (\"big\"): the description is 1048576 bytes long; at most 1024 are allowed."},
        {"a host name of 1 MiB",
         R"({"version": 1, "targets": [{"hostname": ")" + std::string(std::size_t{1} << 20, 'h') + R"("}]})",
         "Host 1 (\"" + std::string(64, 'h') +
             "\xE2\x80\xA6\"): the hostname is 1048576 bytes long; at most 253 are allowed."},
        {"a text-direction override in a group",
         R"({"version": 1, "targets": [{"hostname": "a", "group": "Web\u202E"}]})",
         "Host 1 (\"a\"): the group holds a control character (U+202E)."},
        {"a period beyond a day", R"({"version": 1, "targets": [{"hostname": "a", "scanPeriod": 100000}]})",
         "Host 1 (\"a\"): scan period 100000 is outside 0 to 86400."},
    };
    // Each round overwrites the same file and starts a new job. The store is shared by the rounds,
    // which works because a refused file leaves it as it was.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::writeFile(path, c.text);
        CatalogueImport job(path.string(), database);
        job.start();
        ASSERT_TRUE(job.waitFor(std::chrono::seconds(10)));
        EXPECT_EQ(job.outcome(), Outcome::FileError);
        // Compared as a prefix, since the JSON case gives just the fixed start of a message that
        // goes on with the parser's own details.
        EXPECT_TRUE(job.fileError().starts_with(c.message)) << job.fileError();
        expectOldCatalogue();
    }
}

TEST_F(CatalogueImportTest, AStoreThatRefusesTheWriteSaysWhyAndKeepsTheCatalogue) {
    const fs::path file = importFile(10);
    // The fixture's connection, which could write, is closed before the file's mode changes. From
    // here on the store is reached through the second connection.
    database->close();
    test::handOver(dir.path());
    ASSERT_EQ(::chmod(dbPath().c_str(), 0400), 0);
    // Root is not bound by the file mode, so 0400 refuses writes only once the process runs
    // without those rights. The object has a name so that it lasts until the end of the test and
    // covers the open and the import.
    const test::Unprivileged asUser;
    auto readOnly = std::make_shared<DatabaseManager>();
    // Opened without migrate(): SetUp has already brought the schema up to date, and this
    // connection can't write.
    ASSERT_TRUE(readOnly->open(dbPath().string()));
    CatalogueImport job(file.string(), readOnly);
    job.start();
    ASSERT_TRUE(job.waitFor(std::chrono::seconds(10)));
    EXPECT_EQ(job.outcome(), Outcome::StoreError);
    EXPECT_STREQ(storeErrorReasonKey(job.storeError()), "store.reason_read_only") << job.storeError().message;
    // Read through the new connection, because expectOldCatalogue() would use the one closed
    // above.
    EXPECT_EQ(readOnly->loadTargets(), oldTargets);
}
