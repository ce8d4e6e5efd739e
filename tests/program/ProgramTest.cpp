// The built program run as a user runs it: a separate process with its own
// home and XDG folders, found on the X display by its window title.
#include "ProgramProcess.h"

#include "app/Logger.h"
#include "store/DatabaseManager.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr const char* kTitle = "Vornelstead";
constexpr const char* kWarningCaption = "Warning";

// A user's folders in a temporary folder. Each test program starts with
// none of them except the runtime folder, as on a fresh login.
class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(desktop.ok()) << "no X display";
        fs::create_directories(runtime());
        fs::permissions(runtime(), fs::perms::owner_all);
    }

    fs::path home() const { return dir.path() / "home"; }
    fs::path runtime() const { return dir.path() / "runtime"; }
    fs::path dataFolder() const { return dir.path() / "data" / "vornelstead"; }
    fs::path logFile() const { return runtime() / "vornelstead.log"; }

    std::map<std::string, std::string> environment() const {
        return {{"HOME", home().string()},
                {"XDG_CONFIG_HOME", (dir.path() / "config").string()},
                {"XDG_DATA_HOME", (dir.path() / "data").string()},
                {"XDG_RUNTIME_DIR", runtime().string()}};
    }

    std::unique_ptr<test::ProgramProcess> start(const std::map<std::string, std::string>& env) {
        return std::make_unique<test::ProgramProcess>(VORNELSTEAD_PROGRAM, env);
    }

    test::TempDir dir;
    test::Desktop desktop;
};

TEST_F(ProgramTest, FirstStartCreatesTheDataFolderAMigratedSeededDatabaseAndALog) {
    auto program = start(environment());
    ASSERT_NE(desktop.waitForWindow(kTitle, program->pid(), 20s), 0u);

    EXPECT_TRUE(fs::is_directory(dataFolder()));
    const fs::path database = dataFolder() / "vornelstead.db";
    ASSERT_TRUE(fs::exists(database));
    DatabaseManager store;
    ASSERT_TRUE(store.open(database.string()));
    // Every column the program reads exists, and the catalogue holds the built-in services.
    EXPECT_TRUE(store.loadTargets().empty());
    EXPECT_FALSE(store.loadServices().empty());
    store.close();

    const std::string log = test::readFile(logFile());
    EXPECT_NE(log.find("[INFO] Vornelstead"), std::string::npos) << log;
    EXPECT_NE(log.find("Scan scheduler"), std::string::npos) << log;
    program->stop();
}

// The windows are drawn without OpenGL: the GL driver (and with the software
// rasteriser all of LLVM) would stay mapped for nothing.
TEST_F(ProgramTest, MainWindowComesUpWithoutLoadingAnOpenGlDriver) {
    auto program = start(environment());
    ASSERT_NE(desktop.waitForWindow(kTitle, program->pid(), 20s), 0u);
    const std::string maps = test::readFile("/proc/" + std::to_string(program->pid()) + "/maps");
    ASSERT_NE(maps.find("libgtk-3"), std::string::npos) << "the map of the process was not read";
    for (const char* library : {"/libGL.so", "/libGLX", "/libEGL", "_dri.so", "/libLLVM"}) {
        SCOPED_TRACE(library);
        EXPECT_EQ(maps.find(library), std::string::npos);
    }
    program->stop();
}

TEST_F(ProgramTest, SecondCopyWarnsAndExitsWithoutAWindowOrALog) {
    auto first = start(environment());
    ASSERT_NE(desktop.waitForWindow(kTitle, first->pid(), 20s), 0u);
    const auto logBefore = fs::file_size(logFile());

    auto second = start(environment());
    const unsigned long warning = desktop.waitForWindow(kWarningCaption, second->pid(), 20s);
    ASSERT_NE(warning, 0u) << "the second copy shows no warning";
    EXPECT_TRUE(desktop.windows(kTitle, second->pid()).empty());
    desktop.requestClose(warning);
    const std::optional<int> status = second->waitForExit(2s);
    ASSERT_TRUE(status.has_value()) << "the second copy did not exit within 2 s of the answer";
    EXPECT_EQ(*status, 0);

    EXPECT_EQ(desktop.windows(kTitle).size(), 1u);
    EXPECT_EQ(desktop.windows(kTitle, first->pid()).size(), 1u);
    // It stopped before it opened the log.
    EXPECT_EQ(fs::file_size(logFile()), logBefore);
    first->stop();
}

TEST_F(ProgramTest, LockOfAKilledCopyDoesNotStopTheNextStart) {
    auto first = start(environment());
    ASSERT_NE(desktop.waitForWindow(kTitle, first->pid(), 20s), 0u);
    first->kill(SIGKILL);
    first->waitForExit(5s);
    ASSERT_TRUE(fs::exists(runtime() / "Vornelstead_SingleInstance"));

    auto next = start(environment());
    EXPECT_NE(desktop.waitForWindow(kTitle, next->pid(), 20s), 0u);
    EXPECT_TRUE(desktop.windows(kWarningCaption, next->pid()).empty());
    next->stop();
}

TEST_F(ProgramTest, DatabaseThatCannotBeMadeIsNamedAndTheWindowStillWorks) {
    // The data folder's parent is a file, so neither the folder nor the
    // database can be made.
    test::writeFile(dir.path() / "data", "not a folder");
    auto program = start(environment());
    const unsigned long warning = desktop.waitForWindow(kWarningCaption, program->pid(), 20s);
    ASSERT_NE(warning, 0u) << "the user is told the database cannot be written";
    desktop.requestClose(warning);
    // Monitoring stays off on a database that cannot keep its results.
    ASSERT_NE(desktop.waitForWindow(std::string(kTitle) + " (paused)", program->pid(), 20s), 0u);
    EXPECT_FALSE(program->waitForExit(500ms).has_value()) << "the program ended";
    const std::string log = test::readFile(logFile());
    EXPECT_NE(
        log.find("[WARN] Database '" + (dataFolder() / "vornelstead.db").string() + "' cannot be written"),
        std::string::npos)
        << log;
    program->stop();
}

TEST_F(ProgramTest, ADamagedDatabaseIsNamedAndQuittingLeavesItAlone) {
    fs::create_directories(dataFolder());
    const fs::path database = dataFolder() / "vornelstead.db";
    test::writeFile(database, std::string(8192, '\x7f'));
    auto program = start(environment());
    const unsigned long error = desktop.waitForWindow("Error", program->pid(), 20s);
    ASSERT_NE(error, 0u) << "the damaged file is named in a dialog";
    desktop.requestClose(error); // closing the dialog answers "Quit"
    const std::optional<int> status = program->waitForExit(20s);
    ASSERT_TRUE(status.has_value()) << "the program did not quit";
    EXPECT_EQ(*status, 1);
    EXPECT_TRUE(desktop.windows(kTitle, program->pid()).empty());
    EXPECT_EQ(test::readFile(database), std::string(8192, '\x7f'));
}

} // namespace
