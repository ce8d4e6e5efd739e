// The built program run as a user runs it: a separate process with its own
// home and XDG folders, found on the X display by its window title.
#include "ProgramProcess.h"

#include "app/Logger.h"
#include "store/DatabaseManager.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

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
    fs::path logFile() const { return dir.path() / "state" / "vornelstead" / "vornelstead.log"; }

    std::map<std::string, std::string> environment() const {
        return {{"HOME", home().string()},
                {"XDG_CONFIG_HOME", (dir.path() / "config").string()},
                {"XDG_DATA_HOME", (dir.path() / "data").string()},
                {"XDG_RUNTIME_DIR", runtime().string()},
                {"XDG_STATE_HOME", (dir.path() / "state").string()}};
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

// The log survives a logout: it is kept in the state folder, private to the
// user, and a log an older version left in the runtime folder stays as it was.
TEST_F(ProgramTest, LogGoesToTheStateFolderAndAnOldLogInTheRuntimeFolderIsLeftAlone) {
    const fs::path oldLog = runtime() / "vornelstead.log";
    test::writeFile(oldLog, "[2026-12-31 23:59:59.000] [INFO] an older version's line\n");
    auto env = environment();
    env["XDG_STATE_HOME"] = ""; // not set: the default under HOME
    auto program = start(env);
    ASSERT_NE(desktop.waitForWindow(kTitle, program->pid(), 20s), 0u);
    program->stop();

    const fs::path folder = home() / ".local" / "state" / "vornelstead";
    const std::string log = test::readFile(folder / "vornelstead.log");
    EXPECT_NE(log.find("[INFO] Vornelstead"), std::string::npos) << log;
    EXPECT_NE(log.find("Scan scheduler"), std::string::npos) << log;
    EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_EQ(fs::status(folder / "vornelstead.log").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(test::readFile(oldLog), "[2026-12-31 23:59:59.000] [INFO] an older version's line\n");
}

// What a screen reader reads: the program's own buttons and its fields carry roles and names
// through AT-SPI (the accessibility bus of at-spi2-core on the test's private session bus).
TEST_F(ProgramTest, ScreenReadersSeeTheOwnButtonsAndFieldsNamed) {
    auto env = environment();
    env["NO_AT_BRIDGE"] = "0";
    env["GTK_MODULES"] = "gail:atk-bridge";
    auto program = start(env);
    ASSERT_NE(desktop.waitForWindow(kTitle, program->pid(), 20s), 0u);
    const std::string command = std::string("/usr/bin/python3 ") + VORNELSTEAD_SOURCE_DIR +
                                "/tests/program/atspi_dump.py vornelstead 2>&1";
    std::string tree;
    if (FILE* dump = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, dump)) > 0;) {
            tree.append(buffer, n);
        }
        ::pclose(dump);
    }
    program->stop();
    ASSERT_NE(tree.find("[frame] Vornelstead"), std::string::npos) << tree;
    for (const char* line :
         {"[push button] Add\n", "[push button] Edit\n", "[push button] Scan now\n", "[push button] Resume\n",
          "[text] Filter: host, address, description, group\n", "[check box] Only problems\n"}) {
        EXPECT_NE(tree.find(line), std::string::npos) << line << "not in\n" << tree;
    }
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
    // The first copy checks its database once more after its window is shown and logs the
    // outcome; only what it writes after that would be the second copy's.
    const auto checked = std::chrono::steady_clock::now() + 20s;
    while (test::readFile(logFile()).find("Database check of ") == std::string::npos &&
           std::chrono::steady_clock::now() < checked) {
        std::this_thread::sleep_for(20ms);
    }
    ASSERT_NE(test::readFile(logFile()).find("Database check of "), std::string::npos)
        << "the first copy never logged its database check";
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

// With no language in the settings the locale's is used where a language file exists; the
// second copy's warning shows which one the program took.
TEST_F(ProgramTest, WithoutALanguageSetTheLocalesIsTakenWhereAFileExists) {
    struct Case {
        const char* lang;
        const char* lcMessages;
        const char* setting; // the settings file's language; none when empty
        const char* caption;
    };
    const Case cases[] = {
        {"de_DE.UTF-8", "", "", "Warnung"},
        {"de_DE.UTF-8", "fr_FR.UTF-8", "", "Avertissement"},
        {"pt_BR.UTF-8", "", "", "Warning"},
        {"de_DE.UTF-8", "", "es", "Advertencia"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.lang) + " " + c.lcMessages + " " + c.setting);
        fs::create_directories(dir.path() / "config");
        test::writeFile(dir.path() / "config" / "vornelstead.conf",
                        *c.setting ? std::string("[General]\nLanguage=") + c.setting + "\n" : std::string());
        auto env = environment();
        env["LANG"] = c.lang;
        env["LC_MESSAGES"] = c.lcMessages;
        env["LC_ALL"] = "";
        env["LANGUAGE"] = "";
        auto first = start(env);
        ASSERT_NE(desktop.waitForWindow(kTitle, first->pid(), 20s), 0u);
        auto second = start(env);
        const unsigned long warning = desktop.waitForWindow(c.caption, second->pid(), 20s);
        EXPECT_NE(warning, 0u) << "no warning titled " << c.caption;
        second->kill(SIGKILL);
        second->waitForExit(5s);
        first->stop();
    }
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

// The command line, read before the toolkit starts: run without any display.
class CommandLineTest : public ::testing::Test {
protected:
    struct Run {
        int status = -1; // -1: did not end by itself
        std::string out;
        std::string err;
    };

    Run run(const std::vector<std::string>& arguments) {
        const fs::path out = dir.path() / "out.txt";
        const fs::path err = dir.path() / "err.txt";
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::unsetenv("DISPLAY");
            ::unsetenv("WAYLAND_DISPLAY");
            ::setenv("HOME", dir.path().c_str(), 1);
            if (!std::freopen(out.c_str(), "w", stdout) || !std::freopen(err.c_str(), "w", stderr)) {
                ::_exit(126);
            }
            std::vector<char*> argv{const_cast<char*>(VORNELSTEAD_PROGRAM)};
            for (const std::string& argument : arguments) {
                argv.push_back(const_cast<char*>(argument.c_str()));
            }
            argv.push_back(nullptr);
            ::execv(VORNELSTEAD_PROGRAM, argv.data());
            ::_exit(127);
        }
        Run result;
        int status = 0;
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (::waitpid(pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() >= deadline) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, &status, 0);
                return result;
            }
            std::this_thread::sleep_for(10ms);
        }
        if (WIFEXITED(status)) {
            result.status = WEXITSTATUS(status);
        }
        result.out = test::readFile(out);
        result.err = test::readFile(err);
        return result;
    }

    test::TempDir dir;
};

TEST_F(CommandLineTest, HelpDescribesTheProgramAndItsOptionsWithoutADisplay) {
    for (const char* option : {"--help", "-h"}) {
        SCOPED_TRACE(option);
        const Run help = run({option});
        EXPECT_EQ(help.status, 0) << help.err;
        EXPECT_NE(help.out.find("Usage: vornelstead"), std::string::npos) << help.out;
        EXPECT_NE(help.out.find("--version"), std::string::npos) << help.out;
        EXPECT_NE(help.out.find("vornelstead-monitor"), std::string::npos) << help.out;
        EXPECT_EQ(help.err, "");
    }
    // Nothing was started: no settings, no data folder.
    EXPECT_FALSE(fs::exists(dir.path() / ".config"));
    EXPECT_FALSE(fs::exists(dir.path() / ".local"));
}

TEST_F(CommandLineTest, VersionPrintsTheBuildsVersion) {
    const Run version = run({"--version"});
    EXPECT_EQ(version.status, 0) << version.err;
    EXPECT_EQ(version.out, std::string("vornelstead ") + VORNELSTEAD_VERSION + "\n");
}

TEST_F(CommandLineTest, AnUnknownOptionOrArgumentIsNamedWithStatusTwo) {
    for (const char* argument : {"--frobnicate", "hosts.json", "-x"}) {
        SCOPED_TRACE(argument);
        const Run wrong = run({argument});
        EXPECT_EQ(wrong.status, 2);
        EXPECT_NE(wrong.err.find(argument), std::string::npos) << wrong.err;
        EXPECT_EQ(wrong.out, "");
    }
}

} // namespace
