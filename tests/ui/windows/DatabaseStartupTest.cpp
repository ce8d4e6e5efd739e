// Start-up on a database that cannot be used as it is: one dialog names the
// file and the reason, answered here with wxTEST_DIALOG; nothing the user
// had is lost, and a damaged file is kept under a new name.
#include "ui/windows/DatabaseStartup.h"
#include "scan/TargetRegistry.h"
#include "store/BackgroundCheck.h"
#include "store/DatabaseManager.h"
#include "support/TempDir.h"
#include "support/Unprivileged.h"
#include "ui/ExpectMessageBox.h"
#include "ui/UiTestHelpers.h"
#include "ui/windows/WindowTestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>

namespace {

namespace fs = std::filesystem;

// 2026-03-05 12:00:00 UTC, the moment the file is moved aside.
constexpr std::int64_t kNow = 1772712000;

Target host(const std::string& hostname) {
    Target t;
    t.hostname = hostname;
    t.services = {Service("SSH", Protocol::TCP, 22)};
    return t;
}

// The ASSERT macros return from this helper alone: a failed step is recorded as a failure, but the
// calling test carries on. The helper has to return void for them to compile.
void makeDatabase(const fs::path& path, int hosts) {
    DatabaseManager db;
    ASSERT_TRUE(db.open(path.string()));
    ASSERT_TRUE(db.migrate());
    // The names run from host-0 upwards without duplicates, so the file ends up with as many
    // targets as the caller asked for.
    for (int i = 0; i < hosts; ++i) {
        ASSERT_TRUE(db.saveTarget(host("host-" + std::to_string(i))));
    }
}

// The mask drops the file type and keeps the permission bits: a regular file with st_mode 0100600
// gives 0600. A failing stat gives 0, which matches no mode expected here, so a missing file fails
// the test.
unsigned modeOf(const fs::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// The damage function gets a path where no file exists yet, in a folder that does, and has to make
// the file itself.
struct DamageCase {
    const char* name;
    std::function<void(const fs::path&)> damage;
};

// Each test gets its own folder and registry, but the cases looped over inside one test share
// them. The loops therefore empty the folder themselves.
class DatabaseStartupTest : public ::testing::Test {
protected:
    void SetUp() override { uitest::useEnglish(); }

    // A folder below the temporary one, so tests can delete it, change its mode, or start with it
    // absent.
    fs::path folder() const { return dir.file("vornelstead"); }
    fs::path file() const { return folder() / "vornelstead.db"; }
    // Damages a database in an emptied folder and returns its bytes.
    std::string damageAFreshFile(const DamageCase& c) {
        // Deleting the whole folder also removes a file moved aside by the preceding case, which
        // would otherwise be counted in the next one.
        fs::remove_all(folder());
        fs::create_directory(folder());
        c.damage(file());
        return test::readFile(file());
    }
    // The time is fixed and the registry is the fixture's, so after a start the tests can look
    // there for the hosts it loaded.
    DatabaseStartup::Outcome start() {
        return DatabaseStartup::open(folder().string(), "vornelstead.db", kNow, registry);
    }

    test::TempDir dir;
    TargetRegistry registry;
};

const DamageCase kDamage[] = {
    {"garbage file",
     [](const fs::path& path) {
         // The fixed seed gives the same 32,768 bytes on every run; the cast keeps the low eight
         // bits of each random number.
         std::mt19937 random(11);
         std::string bytes(std::size_t{32} * 1024, '\0');
         for (char& c : bytes) {
             c = static_cast<char>(random());
         }
         test::writeFile(path, bytes);
     }},
    {"truncated file",
     [](const fs::path& path) {
         makeDatabase(path, 2000);
         // The first half stays as the database wrote it, so unlike the garbage this file still
         // begins like a real one.
         fs::resize_file(path, fs::file_size(path) / 2);
     }},
};

} // namespace

TEST_F(DatabaseStartupTest, ADamagedFileIsMovedAsideAndTheProgramStartsOnAnEmptyOne) {
    for (const DamageCase& c : kDamage) {
        SCOPED_TRACE(c.name);
        const std::string before = damageAFreshFile(c);
        wxString message;
        // Declared ahead of the inner block because the dialog hook lives only inside it, while
        // the outcome and message are checked afterwards. The hook also reports a failure if the
        // expected dialog never comes.
        DatabaseStartup::Outcome outcome;
        { wxTEST_DIALOG(outcome = start(), wxExpectModal<wxMessageDialogEx>(wxYES, &message)); }
        EXPECT_FALSE(outcome.quit);
        EXPECT_TRUE(outcome.monitoring);
        ASSERT_TRUE(outcome.database->isOpen());
        EXPECT_FALSE(outcome.database->loadServices().empty()) << "the new file is seeded";
        EXPECT_TRUE(registry.targets().empty());
        EXPECT_TRUE(message.Contains(wxString::FromUTF8(file().string()))) << message;
        EXPECT_TRUE(message.StartsWith("The history database cannot be used: ")) << message;

        // The damaged file is kept, byte for byte, under the name the dialog gave.
        std::vector<fs::path> aside;
        // Only the prefix is matched, as the rest of the name is left to start-up; the dialog must
        // still give the full path that is found.
        for (const auto& entry : fs::directory_iterator(folder())) {
            if (entry.path().filename().string().starts_with("vornelstead.db.damaged-")) {
                aside.push_back(entry.path());
            }
        }
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_EQ(test::readFile(aside[0]), before);
        EXPECT_TRUE(message.Contains(wxString::FromUTF8(aside[0].string()))) << message;
        outcome.database->close();
    }
}

TEST_F(DatabaseStartupTest, QuitLeavesTheDamagedFileWhereItIs) {
    for (const DamageCase& c : kDamage) {
        SCOPED_TRACE(c.name);
        const std::string before = damageAFreshFile(c);
        DatabaseStartup::Outcome outcome;
        { wxTEST_DIALOG(outcome = start(), wxExpectModal<wxMessageDialogEx>(wxNO)); }
        EXPECT_TRUE(outcome.quit);
        // Even after quitting, start-up has to hand back a database object, closed, and not a null
        // pointer.
        EXPECT_FALSE(outcome.database->isOpen());
        EXPECT_EQ(test::readFile(file()), before);
        for (const auto& entry : fs::directory_iterator(folder())) {
            EXPECT_FALSE(entry.path().filename().string().starts_with("vornelstead.db.damaged-"));
        }
    }
}

TEST_F(DatabaseStartupTest, AFileOrFolderThatCannotBeWrittenRunsReadOnlyWithEveryHost) {
    struct Case {
        const char* name;
        unsigned fileMode;
        unsigned folderMode;
        const char* reason;
    };
    // In the second case the file itself stays writable; mode 0500 only bars creating and removing
    // entries in the folder, yet the start must still be read-only.
    const Case cases[] = {
        {"read-only file", 0400, 0700, "the file is read-only."},
        {"read-only folder", 0600, 0500, "its folder is read-only."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(folder());
        fs::create_directory(folder());
        makeDatabase(file(), 4);
        test::handOver(dir.path());
        ASSERT_EQ(::chmod(file().c_str(), c.fileMode), 0);
        ASSERT_EQ(::chmod(folder().c_str(), c.folderMode), 0);
        wxString message;
        DatabaseStartup::Outcome outcome;
        {
            // File modes do not hold back root, so the start runs within the lifetime of this
            // object.
            const test::Unprivileged asUser;
            wxTEST_DIALOG(outcome = start(), wxExpectModal<wxMessageDialogEx>(wxOK, &message));
        }
        EXPECT_FALSE(outcome.quit);
        EXPECT_FALSE(outcome.monitoring);
        EXPECT_TRUE(message.StartsWith(wxString("The history database cannot be written: ") + c.reason))
            << message;
        EXPECT_TRUE(message.Contains(wxString::FromUTF8(file().string()))) << message;
        EXPECT_EQ(registry.targets().size(), 4u) << "every host is shown";
        // The folder gets its write permission back after this, because the next round and the
        // clean-up must delete the file in it.
        outcome.database->close();
        ::chmod(folder().c_str(), 0700);
    }
}

TEST_F(DatabaseStartupTest, FirstStartMakesAPrivateFolderAndFileAndAnOldFolderIsTightened) {
    // The folder does not exist at this point, so the start has to create both it and the file.
    DatabaseStartup::Outcome outcome = start();
    ASSERT_TRUE(outcome.database->isOpen());
    EXPECT_EQ(modeOf(folder()), 0700u);
    EXPECT_EQ(modeOf(file()), 0600u);
    outcome.database->close();

    // Stands for a folder left open to other users; the second start must narrow both modes on
    // what already exists.
    ASSERT_EQ(::chmod(folder().c_str(), 0755), 0);
    ASSERT_EQ(::chmod(file().c_str(), 0644), 0);
    outcome = start();
    ASSERT_TRUE(outcome.database->isOpen());
    EXPECT_EQ(modeOf(folder()), 0700u);
    EXPECT_EQ(modeOf(file()), 0600u);
}

// Damage only a whole read finds: the window comes up on the file, and the
// check after start finds it. The file is closed at once, so nothing more is
// written to it, and the dialog of start-up asks; quitting leaves it where
// it is, moving it aside keeps it byte for byte and starts on an empty one.
TEST_F(DatabaseStartupTest, DamageFoundAfterStartClosesTheFileAndAsks) {
    for (const bool moveAside : {false, true}) {
        SCOPED_TRACE(moveAside ? "move aside" : "quit");
        fs::remove_all(folder());
        fs::create_directory(folder());
        makeDatabase(file(), 3000);
        {
            // Opening for reading and writing keeps the contents, where writing alone would empty
            // the file. The stream closes at the end of the block, so the bytes are on file before
            // the start.
            std::fstream out(file(), std::ios::in | std::ios::out | std::ios::binary);
            // Integer division rounds three quarters of the size down to a multiple of 4096. A
            // file of 1,000,000 bytes gives 750,000, then 183 blocks, so offset 749,568. One block
            // is overwritten and the length stays the same.
            out.seekp(static_cast<std::streamoff>(fs::file_size(file()) * 3 / 4 / 4096 * 4096));
            out << std::string(4096, '\x5a');
        }
        const DatabaseStartup::Outcome outcome = start();
        ASSERT_FALSE(outcome.quit);
        ASSERT_TRUE(outcome.database->isOpen()) << "opened after the cheap checks, no dialog";
        EXPECT_TRUE(outcome.checkLater);
        EXPECT_EQ(outcome.path, file().string());

        // Run directly on the test's thread, while the database is still open on the same file.
        const DatabaseCondition found = BackgroundCheck::run(outcome.path);
        ASSERT_EQ(found.state, DatabaseCondition::State::Damaged);
        wxString message;
        bool reopened = false;
        {
            wxTEST_DIALOG(reopened = DatabaseStartup::damagedAfterStart(found, outcome.path, kNow,
                                                                        outcome.database, registry),
                          wxExpectModal<wxMessageDialogEx>(moveAside ? wxYES : wxNO, &message));
        }
        EXPECT_TRUE(message.StartsWith("The history database cannot be used: ")) << message;
        EXPECT_TRUE(message.Contains(wxString::FromUTF8(file().string()))) << message;
        EXPECT_EQ(reopened, moveAside);
        if (!moveAside) {
            EXPECT_FALSE(outcome.database->isOpen());
            // Read after the database was closed, so the comparison below covers the late write
            // and nothing earlier.
            const std::string before = test::readFile(file());
            ScanResult late;
            // The host and service are ones the file holds, so the refusal cannot come from an
            // unknown name.
            late.hostname = "host-1";
            late.serviceName = "SSH";
            late.scannedAt = kNow;
            EXPECT_FALSE(outcome.database->saveScanResult(late)) << "nothing is written after the finding";
            EXPECT_TRUE(test::readFile(file()) == before);
            continue;
        }
        ASSERT_TRUE(outcome.database->isOpen());
        EXPECT_TRUE(outcome.database->loadTargets().empty()) << "an empty file in its place";
        EXPECT_TRUE(registry.targets().empty());
        std::vector<fs::path> aside;
        for (const auto& entry : fs::directory_iterator(folder())) {
            if (entry.path().filename().string().starts_with("vornelstead.db.damaged-")) {
                aside.push_back(entry.path());
            }
        }
        ASSERT_EQ(aside.size(), 1u);
        // No copy of the bytes was taken in this test, so the file moved aside is checked again
        // and must still be found damaged.
        EXPECT_EQ(BackgroundCheck::run(aside[0].string()).state, DatabaseCondition::State::Damaged)
            << "the damaged file is kept as it was";
        outcome.database->close();
    }
}
