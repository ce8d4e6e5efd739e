// The built program run as a user runs it: a separate process with its own
// home and XDG folders, found on the X display by its window title.
#include "ProgramProcess.h"

#include "app/Logger.h"
#include "store/DatabaseManager.h"
#include "support/LoopbackServers.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <netinet/in.h>
#include <sstream>
#include <sys/socket.h>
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

    // The environment of a user with a screen reader: the toolkit's bridge to AT-SPI loaded.
    std::map<std::string, std::string> screenReaderEnvironment() const {
        auto env = environment();
        env["NO_AT_BRIDGE"] = "0";
        env["GTK_MODULES"] = "gail:atk-bridge";
        return env;
    }

    // What tests/program/atspi_dump.py prints for the running program with these arguments.
    static std::string atspi(const std::string& arguments) {
        const std::string command = std::string("/usr/bin/python3 ") + VORNELSTEAD_SOURCE_DIR +
                                    "/tests/program/atspi_dump.py vornelstead " + arguments + " 2>&1";
        std::string out;
        if (FILE* dump = ::popen(command.c_str(), "r")) {
            char buffer[4096];
            for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, dump)) > 0;) {
                out.append(buffer, n);
            }
            ::pclose(dump);
        }
        return out;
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
    auto program = start(screenReaderEnvironment());
    ASSERT_NE(desktop.waitForWindow(kTitle, program->pid(), 20s), 0u);
    const std::string tree = atspi("");
    program->stop();
    ASSERT_NE(tree.find("[frame] Vornelstead"), std::string::npos) << tree;
    for (const char* line :
         {"[push button] Add\n", "[push button] Edit\n", "[push button] Scan now\n", "[push button] Resume\n",
          "[text] Filter: host, address, description, group\n", "[check box] Only problems\n"}) {
        EXPECT_NE(tree.find(line), std::string::npos) << line << "not in\n" << tree;
    }
}

// A TCP port on loopback that accepts connections while the object lives, or one that refuses.
class LoopbackPort {
public:
    explicit LoopbackPort(bool listening) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            return;
        }
        port_ = ntohs(address.sin_port);
        if (listening) {
            ::listen(fd_, 16);
        } else {
            ::close(fd_); // nothing listens there any more: connections are refused
            fd_ = -1;
        }
    }
    ~LoopbackPort() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    LoopbackPort(const LoopbackPort&) = delete;
    LoopbackPort& operator=(const LoopbackPort&) = delete;
    std::uint16_t port() const { return port_; }

private:
    int fd_ = -1;
    std::uint16_t port_ = 0;
};

// The cells of the first table in an AT-SPI dump, by (row, column), its column headers and the
// rows of its selected cells.
struct DumpedTable {
    std::vector<std::string> headers;
    std::map<std::pair<int, int>, std::string> cells;
    std::map<int, int> selectedInRow; // row: how many of its cells are selected

    explicit DumpedTable(const std::string& dump) {
        std::istringstream lines(dump);
        for (std::string line; std::getline(lines, line);) {
            const auto header = line.find("[column header] ");
            if (header != std::string::npos) {
                headers.push_back(line.substr(header + 16));
            }
            int row = -1;
            int col = -1;
            int used = 0;
            const auto cell = line.find("[table cell] (");
            if (cell != std::string::npos &&
                std::sscanf(line.c_str() + cell, "[table cell] (%d,%d) %n", &row, &col, &used) == 2) {
                std::string text = used > 0 ? line.substr(cell + used) : std::string();
                const auto states = text.rfind(" {");
                if (states != std::string::npos && text.back() == '}') {
                    if (text.find("selected", states) != std::string::npos) {
                        ++selectedInRow[row];
                    }
                    text.erase(states);
                }
                cells[{row, col}] = text;
            }
        }
    }
    int column(const std::string& title) const {
        for (std::size_t i = 0; i < headers.size(); ++i) {
            if (headers[i] == title) {
                return static_cast<int>(i);
            }
        }
        return -1;
    }
    int row(const std::string& host) const {
        for (const auto& [place, text] : cells) {
            if (place.second == 0 && text == host) {
                return place.first;
            }
        }
        return -1;
    }
    std::string at(int row, int col) const {
        const auto found = cells.find({row, col});
        return found != cells.end() ? found->second : std::string("(no cell)");
    }
};

// The host list reads as a table: a row per host, a column per service, each cell's text as its
// name, so a screen reader says which host's service is up and which one refuses.
TEST_F(ProgramTest, ScreenReadersReadTheHostListAsATableOfHostsAndServiceStates) {
    const LoopbackPort open(true);
    const LoopbackPort closed(false);
    ASSERT_NE(open.port(), 0);
    ASSERT_NE(closed.port(), 0);
    fs::create_directories(dataFolder());
    {
        DatabaseManager store;
        ASSERT_TRUE(store.open((dataFolder() / "vornelstead.db").string()));
        ASSERT_TRUE(store.initializeSchema());
        ASSERT_TRUE(store.migrate());
        ASSERT_TRUE(store.seedDefaultServices());
        const Service web("Web", Protocol::TCP, open.port());
        const Service mail("Mail", Protocol::TCP, closed.port());
        ASSERT_TRUE(store.addService(web));
        ASSERT_TRUE(store.addService(mail));
        for (const auto& [name, service] : {std::pair("127.0.0.1", web), std::pair("127.0.0.2", mail)}) {
            Target target;
            target.hostname = name;
            target.ipAddress = name;
            target.scanPeriod = 1;
            target.services = {service};
            ASSERT_TRUE(store.saveTarget(target));
        }
        store.close();
    }
    auto program = start(screenReaderEnvironment());
    ASSERT_NE(desktop.waitForWindow(kTitle, program->pid(), 20s), 0u);
    // The first results come within a period or two.
    std::string tree;
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    for (;;) {
        tree = atspi("");
        const DumpedTable table(tree);
        const int webRow = table.row("127.0.0.1");
        const int mailRow = table.row("127.0.0.2");
        if ((webRow >= 0 && table.at(webRow, table.column("Web")).rfind("OK", 0) == 0 && mailRow >= 0 &&
             table.at(mailRow, table.column("Mail")).rfind("Refused", 0) == 0) ||
            std::chrono::steady_clock::now() > deadline) {
            break;
        }
        std::this_thread::sleep_for(300ms);
    }
    program->stop();
    ASSERT_NE(tree.find("[table] Hosts"), std::string::npos) << tree;
    const DumpedTable table(tree);
    for (const char* title : {"Host", "Web", "Mail"}) {
        EXPECT_GE(table.column(title), 0) << title << " is no column header in\n" << tree;
    }
    const int webRow = table.row("127.0.0.1");
    const int mailRow = table.row("127.0.0.2");
    ASSERT_GE(webRow, 0) << tree;
    ASSERT_GE(mailRow, 0) << tree;
    EXPECT_EQ(table.at(webRow, table.column("Web")).rfind("OK (", 0), 0u) << tree;
    EXPECT_EQ(table.at(mailRow, table.column("Mail")).rfind("Refused [connection refused]", 0), 0u) << tree;
    // A service the host has not is said as such, not left out.
    EXPECT_EQ(table.at(webRow, table.column("Mail")), "—") << tree;
    // Every row has a cell in every column.
    for (int col = 0; col < static_cast<int>(table.headers.size()); ++col) {
        EXPECT_NE(table.at(mailRow, col), "(no cell)") << col;
    }
    // The list selects whole rows, and one of them is selected.
    ASSERT_EQ(table.selectedInRow.size(), 1u) << tree;
    EXPECT_EQ(table.selectedInRow.begin()->second, static_cast<int>(table.headers.size())) << tree;
}

// A user without a mouse opens the host dialog from the menu the way a screen reader does, and
// every control in it says what it is and what it is for.
TEST_F(ProgramTest, ScreenReadersOpenTheHostDialogAndReadEveryControlNamed) {
    auto program = start(screenReaderEnvironment());
    ASSERT_NE(desktop.waitForWindow(kTitle, program->pid(), 20s), 0u);
    const std::string activated = atspi("--activate Edit 'Add host…'");
    ASSERT_EQ(activated, "");
    std::string tree;
    for (int attempt = 0; attempt < 40 && tree.find("[dialog] Add host") != 0; ++attempt) {
        std::this_thread::sleep_for(250ms);
        tree = atspi("--window 'Add host'");
    }
    program->stop();
    ASSERT_EQ(tree.find("[dialog] Add host"), 0u) << tree;
    for (const char* line :
         {"[text] Host name", "[text] Description", "[combo box] Group",
          "[combo box] Add service from the catalogue", "[push button] Add", "[table] Services",
          "[column header] Service", "[column header] Port", "[column header] Protocol",
          "[push button] Remove", "[check box] Monitoring enabled", "[radio button] Use global setting",
          "[radio button] Custom period (seconds):", "[spin button] Custom period (seconds)",
          "[combo box] Alarm", "[combo box] Alarm on", "[check box] No actions for this host",
          "[push button] OK", "[push button] Cancel"}) {
        // A line ends with the name, or with the states after it ("{focused}").
        EXPECT_TRUE(tree.find(std::string(line) + "\n") != std::string::npos ||
                    tree.find(std::string(line) + " {") != std::string::npos)
            << line << " not in\n"
            << tree;
    }
    // No control without a name: only containers, labels' own texts and the scroll bars may be.
    std::istringstream lines(tree);
    for (std::string line; std::getline(lines, line);) {
        for (const char* role : {"[push button]", "[text]", "[combo box]", "[spin button]", "[check box]",
                                 "[radio button]", "[table]", "[column header]"}) {
            const auto at = line.find(role);
            if (at == std::string::npos) {
                continue;
            }
            const std::string name = line.substr(at + std::string(role).size());
            EXPECT_NE(name.find_first_not_of(' '), std::string::npos) << "unnamed: " << line << "\n" << tree;
        }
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

// Damage met by the monitoring itself, after start and after the full check passed: the same
// dialog as at start, and quitting closes the program.
TEST_F(ProgramTest, ADatabaseDamagedWhileMonitoringIsNamedInTheSameDialog) {
    test::TcpListener web("127.0.0.1");
    fs::create_directories(dataFolder());
    fs::create_directories(dir.path() / "config");
    test::writeFile(dir.path() / "config" / "vornelstead.conf", "[General]\nScanPeriod=30\n");
    const fs::path database = dataFolder() / "vornelstead.db";
    {
        DatabaseManager store;
        ASSERT_TRUE(store.open(database.string()));
        ASSERT_TRUE(store.migrate());
        Target host;
        host.hostname = "127.0.0.1";
        host.services.emplace_back("Web", Protocol::TCP, web.port());
        ASSERT_TRUE(store.saveTarget(host));
        // A table of the test's own, so that its write below touches nothing of the program's.
        ASSERT_TRUE(store.exec("CREATE TABLE scratch(x); INSERT INTO scratch VALUES (1);"));
    }
    const auto exec = [&database](const std::string& sql) {
        sqlite3* raw = nullptr;
        sqlite3_open_v2(database.c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr);
        sqlite3_busy_timeout(raw, 5000);
        const int code = sqlite3_exec(raw, sql.c_str(), nullptr, nullptr, nullptr);
        sqlite3_close_v2(raw);
        return code;
    };
    const auto logged = [this](const std::string& text) {
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (test::readFile(logFile()).find(text) == std::string::npos) {
            if (std::chrono::steady_clock::now() >= deadline) {
                return false;
            }
            std::this_thread::sleep_for(50ms);
        }
        return true;
    };
    auto program = start(environment());
    ASSERT_NE(desktop.waitForWindow(kTitle, program->pid(), 20s), 0u);
    ASSERT_TRUE(logged("Database check of '" + database.string() + "': ok")) << test::readFile(logFile());
    ASSERT_TRUE(logged("Scan scheduler: scan pass complete")) << test::readFile(logFile());
    const auto recorded = [&database] {
        sqlite3* raw = nullptr;
        sqlite3_open_v2(database.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt* statement = nullptr;
        int rows = 0;
        if (sqlite3_prepare_v2(raw, "SELECT COUNT(*) FROM latest_scan_results;", -1, &statement, nullptr) ==
                SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW) {
            rows = sqlite3_column_int(statement, 0);
        }
        sqlite3_finalize(statement);
        sqlite3_close_v2(raw);
        return rows;
    };
    const auto until = std::chrono::steady_clock::now() + 20s;
    while (recorded() == 0 && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(50ms);
    }
    ASSERT_EQ(recorded(), 1) << "the first pass is recorded";

    // Another program moves the log's pages into the file and writes, which makes the monitoring
    // read the file afresh; then every page but the header is overwritten. The next pass (30 s)
    // meets the damage.
    ASSERT_EQ(exec("PRAGMA wal_checkpoint(TRUNCATE); UPDATE scratch SET x = 2;"), SQLITE_OK);
    {
        constexpr std::streamoff kPage = 4096;
        const auto size = static_cast<std::streamoff>(fs::file_size(database));
        std::fstream out(database, std::ios::in | std::ios::out | std::ios::binary);
        out.seekp(kPage);
        out << std::string(static_cast<std::size_t>(size - kPage), '\x5a');
    }
    const unsigned long error = desktop.waitForWindow("Error", program->pid(), 60s);
    ASSERT_NE(error, 0u) << "the damaged file is named in a dialog\n" << test::readFile(logFile());
    EXPECT_NE(test::readFile(logFile()).find("Database found damaged: "), std::string::npos);
    desktop.requestClose(error); // closing the dialog answers "Quit"
    ASSERT_TRUE(program->waitForExit(20s).has_value()) << "the program did not quit";
    EXPECT_TRUE(desktop.windows(kTitle, program->pid()).empty());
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
