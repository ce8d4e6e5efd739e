// An import is one transaction: whatever moment the process dies at, the file
// holds either the previous catalogue or the new one, whole.

#include "model/ConfigurationFile.h"
#include "scan/CatalogueImport.h"
#include "store/DatabaseManager.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <thread>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr const char* kChildDb = "VORNELSTEAD_IMPORT_CHILD_DB";
constexpr const char* kChildFile = "VORNELSTEAD_IMPORT_CHILD_FILE";
constexpr const char* kChildFd = "VORNELSTEAD_IMPORT_CHILD_FD";
constexpr int kHosts = 10000;

struct Catalogue {
    std::vector<Service> services;
    std::vector<Target> targets;
    bool operator==(const Catalogue&) const = default;
};

Catalogue readCatalogue(const fs::path& file) {
    DatabaseManager db;
    if (!db.open(file.string())) {
        return {};
    }
    return {db.loadServices(), db.loadTargets()};
}

// The new catalogue: 10,000 disabled hosts (never probed) with three services each.
Catalogue newCatalogue() {
    Catalogue c;
    c.services = {Service("Web", Protocol::TCP, 80), Service("Mail", Protocol::TCP, 25)};
    for (int i = 0; i < kHosts; ++i) {
        Target t;
        char name[16];
        std::snprintf(name, sizeof(name), "h%04d", i);
        t.hostname = name;
        t.ipAddress = "127.0.0.1";
        t.enabled = false;
        t.services = {Service("Web", Protocol::TCP, 80), Service("Mail", Protocol::TCP, 25),
                      Service("Ping", Protocol::ICMP, 0)};
        c.targets.push_back(std::move(t));
    }
    return c;
}

// Runs this program again with only the child test below, which imports the
// file and reports on `fd` when it starts and when it is done.
pid_t startChild(const fs::path& db, const fs::path& file, int fd) {
    const pid_t pid = fork();
    if (pid == 0) {
        setenv(kChildDb, db.c_str(), 1);
        setenv(kChildFile, file.c_str(), 1);
        setenv(kChildFd, std::to_string(fd).c_str(), 1);
        const char* args[] = {"scan_tests", "--gtest_filter=ImportChild.ImportsTheFileOfTheParent", nullptr};
        execv("/proc/self/exe", const_cast<char* const*>(args));
        _exit(127);
    }
    return pid;
}

// Reads one byte within the time limit; false on timeout or end of file.
bool readByte(int fd, std::chrono::milliseconds limit) {
    pollfd p{fd, POLLIN, 0};
    char c = 0;
    return poll(&p, 1, static_cast<int>(limit.count())) == 1 && read(fd, &c, 1) == 1;
}

class ImportInterruption : public ::testing::Test {
protected:
    void SetUp() override {
        {
            DatabaseManager db;
            ASSERT_TRUE(db.open(templateDb().string()));
            ASSERT_TRUE(db.migrate());
            ASSERT_TRUE(db.seedDefaultServices());
            Target old;
            old.hostname = "old";
            old.services = {Service("SSH", Protocol::TCP, 22)};
            ASSERT_TRUE(db.saveTarget(old));
        } // closing the last connection folds the log into the file
        oldCatalogue = readCatalogue(templateDb());
        ASSERT_EQ(oldCatalogue.targets.size(), 1u);
        const Catalogue c = newCatalogue();
        saveConfiguration(importFile().string(), c.services, c.targets);
    }

    fs::path templateDb() const { return dir.file("template.db"); }
    fs::path importFile() const { return dir.file("import.json"); }
    fs::path db() const { return dir.file("vornelstead.db"); }

    // Copies the old catalogue in place and starts a child on it; returns
    // when the child has begun the import.
    pid_t startImport(int& readEnd) {
        for (const char* suffix : {"", "-wal", "-shm"}) {
            fs::remove(db().string() + suffix);
        }
        fs::copy_file(templateDb(), db());
        int fds[2];
        if (pipe(fds) != 0) {
            ADD_FAILURE() << "pipe failed";
            return -1;
        }
        const pid_t pid = startChild(db(), importFile(), fds[1]);
        close(fds[1]);
        readEnd = fds[0];
        EXPECT_TRUE(readByte(readEnd, std::chrono::seconds(60))) << "the child did not start";
        return pid;
    }

    static int reap(pid_t pid) {
        int status = 0;
        waitpid(pid, &status, 0);
        return status;
    }

    test::TempDir dir;
    Catalogue oldCatalogue;
};

TEST_F(ImportInterruption, AKilledImportLeavesTheOldOrTheNewCatalogueWhole) {
    // A whole import first: it shows the new catalogue and how long an import takes.
    int readEnd = -1;
    pid_t pid = startImport(readEnd);
    const auto start = Clock::now();
    ASSERT_TRUE(readByte(readEnd, std::chrono::seconds(120))) << "the import did not finish";
    const auto duration = Clock::now() - start;
    close(readEnd);
    const int status = reap(pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
    Catalogue expectedNew = newCatalogue();
    // As the store reads them back: by group and hostname, ICMP on port 0.
    const Catalogue imported = readCatalogue(db());
    ASSERT_EQ(imported.targets.size(), static_cast<std::size_t>(kHosts));
    ASSERT_EQ(imported.targets, expectedNew.targets);
    ASSERT_EQ(imported.services.size(), 2u);

    // Then kills at points spread over the import.
    int killedMidway = 0;
    for (int tenth = 1; tenth <= 9; ++tenth) {
        SCOPED_TRACE("killed after " + std::to_string(tenth) + "/10 of an import");
        pid = startImport(readEnd);
        std::this_thread::sleep_for(duration * tenth / 10);
        kill(pid, SIGKILL);
        reap(pid);
        pollfd p{readEnd, POLLIN, 0};
        const bool finished = poll(&p, 1, 0) == 1 && readByte(readEnd, std::chrono::milliseconds(0));
        close(readEnd);
        const Catalogue after = readCatalogue(db());
        if (after == oldCatalogue) {
            killedMidway += finished ? 0 : 1;
        } else {
            EXPECT_EQ(after, imported) << "neither the old nor the new catalogue";
        }
    }
    // Timing decides where each kill lands; at least one must have hit the
    // import while it ran, or the test proved nothing.
    EXPECT_GE(killedMidway, 1);
}

// Not a test of its own: the body of the child process above.
TEST(ImportChild, ImportsTheFileOfTheParent) {
    const char* dbPath = std::getenv(kChildDb);
    if (dbPath == nullptr) {
        GTEST_SKIP() << "runs only as the child of ImportInterruption";
    }
    const char* fdText = std::getenv(kChildFd);
    ASSERT_NE(fdText, nullptr);
    const int fd = std::atoi(fdText);
    auto database = std::make_shared<DatabaseManager>();
    ASSERT_TRUE(database->open(dbPath));
    ASSERT_TRUE(database->migrate());
    ASSERT_EQ(write(fd, "s", 1), 1);
    // The import command's own path: the file read and written on a thread.
    CatalogueImport job(std::getenv(kChildFile), database);
    job.start();
    while (!job.waitFor(std::chrono::seconds(1))) {
    }
    ASSERT_EQ(job.outcome(), CatalogueImport::Outcome::Written);
    ASSERT_EQ(write(fd, "d", 1), 1);
}

} // namespace
