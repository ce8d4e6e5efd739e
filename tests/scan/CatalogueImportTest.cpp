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

// The same count gives the same list, so a second call serves as the expected value. Six padded
// digits make text order equal number order: host-000009 comes before host-000010.
std::vector<Target> manyHosts(int count) {
    std::vector<Target> targets;
    targets.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        Target t;
        // A name such as host-000019.example takes 19 characters and the closing NUL, so 32 bytes
        // leave room.
        char name[32];
        std::snprintf(name, sizeof name, "host-%06d.example", i);
        t.hostname = name;
        t.services = {Service("SSH", Protocol::TCP, 22), Service("Web", Protocol::TCP, 80),
                      Service("Ping", Protocol::ICMP, 0)};
        targets.push_back(std::move(t));
    }
    return targets;
}

// Starts each test with the default services and one host, and remembers both as the catalogue
// that a failed or cancelled import must leave alone.
class CatalogueImportTest : public ::testing::Test {
protected:
    void SetUp() override {
        database = std::make_shared<DatabaseManager>();
        ASSERT_TRUE(database->open(dbPath().string()));
        ASSERT_TRUE(database->migrate());
        ASSERT_TRUE(database->seedDefaultServices());
        Target old;
        old.hostname = "old";
        old.services = {Service("SSH", Protocol::TCP, 22)};
        ASSERT_TRUE(database->saveTarget(old));
        // Read back from the store, not built by hand, so later comparisons set one load against
        // another.
        oldTargets = database->loadTargets();
        oldServices = database->loadServices();
    }

    fs::path dbPath() const { return dir.file("vornelstead.db"); }
    // The file lists a single service, so a completed import is easy to tell from the seeded
    // defaults. A second call overwrites the first file.
    fs::path importFile(int hosts) const {
        const fs::path path = dir.file("job.json");
        saveConfiguration(path.string(), {Service("Web", Protocol::TCP, 80)}, manyHosts(hosts));
        return path;
    }
    void expectOldCatalogue() const {
        EXPECT_EQ(database->loadTargets(), oldTargets);
        EXPECT_EQ(database->loadServices(), oldServices);
    }

    // Declared before the database, so it is destroyed after it and the folder outlives the
    // fixture's connection.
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
    // The outcome is read only after the job has ended, here and in the tests below.
    ASSERT_TRUE(job.waitFor(std::chrono::seconds(60)));
    ASSERT_EQ(job.outcome(), Outcome::Written);
    EXPECT_EQ(job.hostsTotal(), static_cast<std::size_t>(kHosts));
    EXPECT_EQ(job.hostsWritten(), static_cast<std::size_t>(kHosts));
    EXPECT_EQ(job.configuration().targets.size(), static_cast<std::size_t>(kHosts));
    EXPECT_EQ(database->loadTargets(), manyHosts(kHosts));
    // The catalogue is replaced, not merged: the defaults are gone, and SSH and Ping, which the
    // hosts use, are not added to it.
    EXPECT_EQ(database->loadServices(), (std::vector<Service>{Service("Web", Protocol::TCP, 80)}));
}

TEST_F(CatalogueImportTest, ACancelPartWayKeepsThePreviousCatalogue) {
    CatalogueImport job(importFile(20000).string(), database);
    job.start();
    // Waits until 1000 of the 20000 hosts are written, so the cancel has real work to undo and
    // much still ahead. The second condition ends the loop if the import stops early, instead of
    // hanging.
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
    // The name labels a failure, the text becomes the file, and the message is the expected
    // beginning of the error.
    struct Case {
        const char* name;
        std::string text;
        const char* message;
    };
    // The raw strings leave the escapes to the JSON parser, so the names really hold a line break,
    // a NUL and an escape character. The expected messages show them as visible text: a NUL
    // between a and b reads a\x00b.
    const Case cases[] = {
        {"broken JSON", R"({"version": 1, "targets": [)", "JSON parse error: "},
        {"a host name with a line break", R"({"version": 1, "targets": [{"hostname": "a\nb"}]})",
         "Hostname 'a\\nb' contains a control character."},
        {"a host name with a NUL", R"({"version": 1, "targets": [{"hostname": "a\u0000b"}]})",
         "Hostname 'a\\x00b' contains a control character."},
        {"a service name with an escape",
         R"({"version": 1, "services": [{"name": "\u001b[2J", "protocol": "TCP", "port": 1}]})",
         "Service name '\\x1b[2J' contains a control character."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::writeFile(path, c.text);
        CatalogueImport job(path.string(), database);
        job.start();
        ASSERT_TRUE(job.waitFor(std::chrono::seconds(10)));
        EXPECT_EQ(job.outcome(), Outcome::FileError);
        // Only the beginning is compared, because the JSON library's own details follow the first
        // case's prefix.
        EXPECT_TRUE(job.fileError().starts_with(c.message)) << job.fileError();
        expectOldCatalogue();
    }
}

TEST_F(CatalogueImportTest, AStoreThatRefusesTheWriteSaysWhyAndKeepsTheCatalogue) {
    // Written before the rights are dropped, as is the closing of the first connection, which had
    // write access.
    const fs::path file = importFile(10);
    database->close();
    test::handOver(dir.path());
    // Mode 0400 alone would not stop root from writing, so the rest of the test runs under the
    // guard below, which lasts to the end of the scope.
    ASSERT_EQ(::chmod(dbPath().c_str(), 0400), 0);
    const test::Unprivileged asUser;
    auto readOnly = std::make_shared<DatabaseManager>();
    // Opening a read-only file succeeds; the refusal is expected later, from the import's write.
    ASSERT_TRUE(readOnly->open(dbPath().string()));
    CatalogueImport job(file.string(), readOnly);
    job.start();
    ASSERT_TRUE(job.waitFor(std::chrono::seconds(10)));
    EXPECT_EQ(job.outcome(), Outcome::StoreError);
    EXPECT_STREQ(storeErrorReasonKey(job.storeError()), "store.reason_read_only") << job.storeError().message;
    // Read through the new connection, since the fixture's own is closed.
    EXPECT_EQ(readOnly->loadTargets(), oldTargets);
}
