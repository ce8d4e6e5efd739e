// The monitor's one-shot commands run as a script runs them: a separate
// process against real servers on loopback, judged by exit status and output.
#include "program/monitor/MonitorFixture.h"
#include "store/DatabaseManager.h"
#include "support/LoopbackServers.h"

#include <nlohmann/json.hpp>

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using test::MonitorRun;

// Drives the monitor's command line end to end and checks exit status, both output streams and the
// files left behind. Tests that need a database fill it with importTargets, start one command
// through run, and read the returned MonitorRun; some then look at the result from this process
// through DatabaseManager, the configuration functions or the log file. Throughout, exit 0 means
// success, 2 that a probed service failed, and 3 that the command itself could not be carried out.
// Rows of a table share one test's folder, so a row starts from what the row before left there.
// Listeners get their ports at run time and must outlive the runs that probe them.
class CommandsTest : public test::MonitorFixture {};

TEST_F(CommandsTest, OnceExitsWithZeroWhenAllAnswerAndTwoWhenOneFails) {
    test::TcpListener web("127.0.0.2");
    // Content-Length: 0 completes the reply at the end of its headers, so a client has no body to
    // wait for.
    test::RawHttpServer http("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n",
                             test::RawHttpServer::Mode::Respond, 1000ms, 2, "127.0.0.3");
    const std::uint16_t closed = test::closedTcpPort("127.0.0.4");
    struct Case {
        const char* name;
        std::vector<Target> targets;
        int exitCode;
        std::vector<std::string> lines; // each found in the output
    };
    // Exit status and summary line are checked together: in the second row one of two services is
    // refused, which gives "1 available, 1 failed" and exit 2.
    const std::vector<Case> cases = {
        {"all available",
         {target("127.0.0.2", {Service("Web", Protocol::TCP, web.port())}),
          target("127.0.0.3", {Service("Site", Protocol::HTTP, http.port())})},
         0,
         {"127.0.0.2  Web ", "127.0.0.3  Site", "HTTP 200 OK",
          "2 service(s) on 2 host(s): 2 available, 0 failed"}},
        {"one refused",
         {target("127.0.0.2", {Service("Web", Protocol::TCP, web.port())}),
          target("127.0.0.4", {Service("Print", Protocol::TCP, closed)})},
         2,
         {"Refused", "2 service(s) on 2 host(s): 1 available, 1 failed"}},
        {"a disabled host is not probed",
         {target("127.0.0.2", {Service("Web", Protocol::TCP, web.port())}),
          [&] {
              // The port is the closed one on purpose. Were the disabled host probed, the run
              // would end with 2 and count two hosts; the row expects 0 and one host.
              Target off = target("127.0.0.4", {Service("Print", Protocol::TCP, closed)});
              off.enabled = false;
              return off;
          }()},
         0,
         {"1 service(s) on 1 host(s): 1 available, 0 failed"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        importTargets(c.targets);
        const MonitorRun once = run({"--once"});
        // A wrong exit status ends the whole test, later rows included, because the text checks
        // below would only repeat the same failure.
        ASSERT_EQ(once.exitCode, c.exitCode) << once.out << once.err;
        for (const std::string& line : c.lines) {
            EXPECT_NE(once.out.find(line), std::string::npos) << line << "\n" << once.out;
        }
        // Compares two truths, so it works in both directions: the Print row must be in the output
        // when exit 2 is expected and absent when 0 is. In the third row this shows that the
        // disabled host is left out of the table as well as the summary.
        EXPECT_EQ(once.out.find("127.0.0.4  Print") != std::string::npos, c.exitCode == 2) << once.out;
    }
    // The passes went into the history, as any pass does.
    DatabaseManager store;
    ASSERT_TRUE(store.open(database().string()));
    EXPECT_TRUE(store.loadServiceStats("127.0.0.2", "Web", 0).hasData);
}

// A pass of one answering and one refused service: the answering one's
// result is a DEBUG line, logged only when asked for on the command line or
// in the settings; the refused one starts an outage, an INFO line always.
TEST_F(CommandsTest, UnchangedResultsAreLoggedOnlyAtDebugLevel) {
    test::TcpListener web("127.0.0.2");
    const std::uint16_t closed = test::closedTcpPort("127.0.0.4");
    importTargets({target("127.0.0.2", {Service("Web", Protocol::TCP, web.port())}),
                   target("127.0.0.4", {Service("Print", Protocol::TCP, closed)})});
    // The log is looked for beneath a home folder inside the test's own directory, so the child
    // must take its home from the fixture and not from the user running the tests.
    const fs::path log = dir.path() / "home" / ".local" / "state" / "vornelstead" / "vornelstead.log";
    const fs::path settings = dir.path() / "config" / "vornelstead.conf";
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        const char* settings; // the file's text; none when empty
        bool debug;
    };
    // The last two rows share the same settings text and differ only in the option, so the changed
    // expectation, true to false, shows that the command line wins.
    const std::vector<Case> cases = {
        {"by default", {"--once"}, "", false},
        {"asked on the command line", {"--once", "--log-level", "debug"}, "", true},
        {"asked in the settings", {"--once"}, "[General]\nLogLevel=DEBUG\n", true},
        {"the command line over the settings",
         {"--once", "--log-level", "INFO"},
         "[General]\nLogLevel=DEBUG\n",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row must read only its own run's log: a DEBUG line left by the second row would
        // otherwise still be found in the fourth, which expects none. Removing a file that does
        // not exist is no error, so the first row passes here too.
        fs::remove(log);
        fs::remove(settings);
        if (*c.settings != '\0') {
            fs::create_directories(settings.parent_path());
            test::writeFile(settings, c.settings);
        }
        const MonitorRun once = run(c.arguments);
        // The refused service decides the status, so it stays 2 whatever the log level.
        ASSERT_EQ(once.exitCode, 2) << once.out << once.err;
        const std::string text = test::readFile(log);
        // Expected in every row, although the rows share one database and the same refusal is met
        // again from the second row on.
        EXPECT_NE(text.find("[INFO] Scan probe: 127.0.0.4 / Print: Refused, connection refused"),
                  std::string::npos)
            << text;
        EXPECT_EQ(text.find("[DEBUG] Scan probe: 127.0.0.2 / Web: Available") != std::string::npos, c.debug)
            << text;
        // The text stops before the result, so any INFO line about the answering service fails,
        // not just one saying Available.
        EXPECT_EQ(text.find("[INFO] Scan probe: 127.0.0.2 / Web"), std::string::npos) << text;
    }
}

// Nothing is imported here, and nothing may be: the last check relies on the data folder never
// having been made by the test itself.
TEST_F(CommandsTest, CheckProbesOneServiceWithoutTouchingTheDatabase) {
    test::TcpListener listener("127.0.0.1");
    const std::uint16_t closed = test::closedTcpPort();
    const std::string open = std::to_string(listener.port());
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        int exitCode;
        std::string output; // in standard output, or for exit 3 in standard error
    };
    // The expected text is a part of the output, not the whole. Rows with exit 3 are refused for
    // their arguments: 70000 is above 65535, the highest TCP port, and ICMP has no ports at all.
    // With --table the closed port still gives 2; only the wording changes.
    const std::vector<Case> cases = {
        {"listening port",
         {"--check", "127.0.0.1", "--protocol", "TCP", "--port", open},
         0,
         "VORNELSTEAD OK - 127.0.0.1 TCP port"},
        {"protocol in lower case",
         {"--check", "127.0.0.1", "--protocol", "tcp", "--port", open},
         0,
         "VORNELSTEAD OK"},
        {"closed port",
         {"--check", "127.0.0.1", "--protocol", "TCP", "--port", std::to_string(closed)},
         2,
         "VORNELSTEAD CRITICAL - 127.0.0.1 TCP port " + std::to_string(closed) + " - connection refused"},
        {"closed port, as a table",
         {"--check", "127.0.0.1", "--protocol", "TCP", "--port", std::to_string(closed), "--table"},
         2,
         "Refused"},
        {"no port for TCP", {"--check", "127.0.0.1", "--protocol", "TCP"}, 3, "--port is needed for TCP"},
        {"a port for ICMP",
         {"--check", "127.0.0.1", "--protocol", "ICMP", "--port", "80"},
         3,
         "does not apply"},
        {"unknown protocol", {"--check", "127.0.0.1", "--protocol", "SMTP", "--port", "25"}, 3, "SMTP"},
        {"port out of range", {"--check", "127.0.0.1", "--protocol", "TCP", "--port", "70000"}, 3, "--port"},
        {"no protocol", {"--check", "127.0.0.1"}, 3, "--protocol"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const MonitorRun check = run(c.arguments);
        ASSERT_EQ(check.exitCode, c.exitCode) << check.out << check.err;
        // Both branches are strings inside check, so the reference binds without a copy and stays
        // valid to the end of the loop body.
        const std::string& text = c.exitCode == 3 ? check.err : check.out;
        EXPECT_NE(text.find(c.output), std::string::npos) << text;
    }
    EXPECT_FALSE(fs::exists(dir.path() / "data")) << "--check made a data folder";
}

TEST_F(CommandsTest, UsageErrorsHelpAndVersion) {
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        int exitCode;
        const char* output;
        bool onStdout;
    };
    // Since all errors exit with 3, the text is what tells one refusal from another. The rows with
    // an empty --data-dir or --config also name a command that would have work to do, with no
    // catalogue or database prepared for it; the message must still be about the empty value, so
    // that check has to come first. VORNELSTEAD_VERSION is joined to the literal before it and
    // must therefore be a string literal itself.
    const std::vector<Case> cases = {
        {"help", {"--help"}, 0, "--metrics-listen", true},
        {"version", {"--version"}, 0, "vornelstead-monitor " VORNELSTEAD_VERSION, true},
        {"unknown option", {"--frobnicate"}, 3, "frobnicate", false},
        {"two commands", {"--once", "--list"}, 3, "excludes", false},
        {"json without list", {"--json"}, 3, "--list", false},
        {"listen address without a port", {"--metrics-listen", "127.0.0.1"}, 3, "no port", false},
        {"listen address that is a name",
         {"--metrics-listen", "localhost:9000"},
         3,
         "not an IPv4 address",
         false},
        {"listen port too large", {"--metrics-listen", "127.0.0.1:70000"}, 3, "port", false},
        {"unknown log level", {"--log-level", "chatty"}, 3, "not a level", false},
        {"no-record without once", {"--no-record"}, 3, "--once", false},
        // An empty value (a script's unset variable) never means the default.
        {"empty check", {"--check", ""}, 3, "--check: an empty value is not allowed", false},
        {"empty check, with a protocol",
         {"--check", "", "--protocol", "TCP"},
         3,
         "--check: an empty value",
         false},
        {"empty import", {"--import", ""}, 3, "--import: an empty value is not allowed", false},
        {"empty export", {"--export", ""}, 3, "--export: an empty value is not allowed", false},
        {"empty data folder",
         {"--data-dir", "", "--import", "x.json"},
         3,
         "--data-dir: an empty value",
         false},
        {"empty settings file", {"--config", "", "--once"}, 3, "--config: an empty value", false},
        {"empty listen address", {"--metrics-listen", ""}, 3, "--metrics-listen: an empty value", false},
        {"empty web configuration", {"--web-config", ""}, 3, "--web-config: an empty value", false},
        {"empty protocol", {"--check", "h", "--protocol", ""}, 3, "--protocol: an empty value", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const MonitorRun usage = run(c.arguments);
        ASSERT_EQ(usage.exitCode, c.exitCode) << usage.out << usage.err;
        const std::string& text = c.onStdout ? usage.out : usage.err;
        EXPECT_NE(text.find(c.output), std::string::npos) << text;
    }
    // Checked once after the loop, which covers all rows, including those that combine a bad
    // option with --once or --import.
    EXPECT_FALSE(fs::exists(dir.path() / "data")) << "a usage error made a data folder";
}

TEST_F(CommandsTest, ListShowsTheCatalogueWithLatestResultsAsTableAndJson) {
    test::TcpListener web("127.0.0.2");
    Target office = target("127.0.0.2", {Service("Web", Protocol::TCP, web.port())}, "Office");
    office.description = "front desk";
    importTargets({office, target("127.0.0.5", {Service("Ping", Protocol::ICMP, 0)})});
    ASSERT_EQ(
        run({"--check", "127.0.0.2", "--protocol", "TCP", "--port", std::to_string(web.port())}).exitCode, 0);

    // Before any pass: no status yet.
    const MonitorRun before = run({"--list", "--json"});
    ASSERT_EQ(before.exitCode, 0) << before.err;
    const auto beforeJson = nlohmann::json::parse(before.out);
    EXPECT_TRUE(beforeJson["hosts"][0]["services"][0]["status"].is_null()) << before.out;

    importTargets({office});
    ASSERT_EQ(run({"--once"}).exitCode, 0);
    const MonitorRun table = run({"--list"});
    ASSERT_EQ(table.exitCode, 0) << table.err;
    // With a start position of 0, rfind can match only at the very beginning, so this asks whether
    // the table starts with its header.
    EXPECT_EQ(table.out.rfind("HOST", 0), 0u) << table.out;
    // The runs of spaces count: the text pins the column padding as well as the values.
    EXPECT_NE(table.out.find("127.0.0.2  Office  yes      Web"), std::string::npos) << table.out;
    EXPECT_NE(table.out.find("Available"), std::string::npos) << table.out;

    const MonitorRun json = run({"--list", "--json"});
    ASSERT_EQ(json.exitCode, 0) << json.err;
    // Taken by value because the parsed document is a temporary that ends with this statement; a
    // reference into it would dangle. The size is asserted before indexing, as a constant JSON
    // array cannot grow to supply a missing element.
    const auto hosts = nlohmann::json::parse(json.out).at("hosts");
    ASSERT_EQ(hosts.size(), 1u);
    EXPECT_EQ(hosts[0]["hostname"], "127.0.0.2");
    EXPECT_EQ(hosts[0]["group"], "Office");
    EXPECT_EQ(hosts[0]["description"], "front desk");
    const auto& service = hosts[0]["services"][0];
    EXPECT_EQ(service["name"], "Web");
    EXPECT_EQ(service["protocol"], "TCP");
    EXPECT_EQ(service["port"], web.port());
    EXPECT_EQ(service["status"], "Available");
    // Zero is allowed for the latency but not for the scan time. Reading either as a number throws
    // if the field is null, so a service without a result cannot pass.
    EXPECT_GE(service["latencyUs"].get<int>(), 0);
    EXPECT_GT(service["scannedAt"].get<std::int64_t>(), 0);
}

TEST_F(CommandsTest, ExportWritesWhatImportRead) {
    const std::vector<Service> services = {Service("Web", Protocol::HTTP, 8080),
                                           Service("DNS", Protocol::UDP, 53)};
    // In the store's order: by group, then hostname.
    const std::vector<Target> targets = {target("beta.test", {services[1]}),
                                         target("alpha.test", {services[0]}, "Lab")};
    const fs::path file = dir.path() / "catalogue.json";
    // This process writes the first file and reads the last one; the child does the import and the
    // export between them. A field lost in either command shows up as a difference.
    saveConfiguration(file.string(), services, targets);
    ASSERT_EQ(run({"--import", file.string()}).exitCode, 0);

    const fs::path exported = dir.path() / "exported.json";
    const MonitorRun exportRun = run({"--export", exported.string()});
    ASSERT_EQ(exportRun.exitCode, 0) << exportRun.err;
    const Configuration back = loadConfiguration(exported.string());
    // Vector equality depends on order. beta.test is built without a group and so precedes
    // alpha.test in Lab, although alpha.test comes first by name.
    EXPECT_EQ(back.targets, targets);
    // The file's catalogue replaced the built-in one.
    EXPECT_EQ(back.services, services);

    // The whole of standard output is parsed, so with "-" any message printed there beside the
    // JSON would break it.
    const MonitorRun toStdout = run({"--export", "-"});
    ASSERT_EQ(toStdout.exitCode, 0) << toStdout.err;
    EXPECT_EQ(parseConfiguration(toStdout.out).targets, targets);
}

TEST_F(CommandsTest, ReadingCommandsOnAMissingDatabaseFailWithoutMakingOne) {
    for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
             {"--once"}, {"--list"}, {"--export", (dir.path() / "x.json").string()}}) {
        SCOPED_TRACE(arguments.front());
        const MonitorRun missing = run(arguments);
        // Not an assertion that stops the test, so each of the commands is tried even when an
        // earlier one fails.
        EXPECT_EQ(missing.exitCode, 3);
        EXPECT_NE(missing.err.find("No database at " + database().string()), std::string::npos)
            << missing.err;
        // Looked at after every command, since a database made by one would change what the next
        // one meets.
        EXPECT_FALSE(fs::exists(database()));
    }
    EXPECT_FALSE(fs::exists(dir.path() / "x.json"));
}

TEST_F(CommandsTest, ImportOfABadFileChangesNothing) {
    importTargets({target("alpha.test", {Service("Web", Protocol::TCP, 80)})});
    const fs::path bad = dir.path() / "bad.json";
    // Well-formed JSON, so the parser accepts it and the refusal comes from the version check.
    test::writeFile(bad, R"({"version": 2})");
    const MonitorRun imported = run({"--import", bad.string()});
    EXPECT_EQ(imported.exitCode, 3);
    EXPECT_NE(imported.err.find("Unsupported or missing version field"), std::string::npos) << imported.err;
    const MonitorRun list = run({"--list"});
    EXPECT_NE(list.out.find("alpha.test"), std::string::npos) << list.out;
}

// The history names the hosts of a network: a data folder another program left
// open to others is closed again, and a link planted at the database's path
// is never followed to make a file elsewhere.
TEST_F(CommandsTest, TheDataFolderIsTightenedAndALinkAtTheDatabaseIsNotFollowed) {
    importTargets({target("127.0.0.2", {Service("Web", Protocol::TCP, 1)})});
    // Leaves mode 0755: all bits, 0777, less write for group and others, 0022. The folder is then
    // readable by others, and a mere --list must bring it to 0700.
    fs::permissions(dataDir(), fs::perms::all & ~fs::perms::others_write & ~fs::perms::group_write);
    const MonitorRun list = run({"--list"});
    EXPECT_EQ(list.exitCode, 0) << list.err;
    EXPECT_EQ(fs::status(dataDir()).permissions() & fs::perms::all, fs::perms::owner_all);

    // The path has to be free first, because create_symlink fails on a name that exists.
    fs::remove(database());
    const fs::path elsewhere = dir.path() / "elsewhere.db";
    // The link points to a file that does not exist. Opening it in the usual creating way would
    // make elsewhere.db, which is what the last check looks for.
    fs::create_symlink(elsewhere, database());
    const MonitorRun once = run({"--once"});
    EXPECT_EQ(once.exitCode, 3) << once.out << once.err;
    // A different message from the one for a missing database: the dangling link counts as
    // something present that is refused.
    EXPECT_NE(once.err.find("cannot be opened"), std::string::npos) << once.err;
    // Import is tried as well as --once because it is the command that normally makes the
    // database.
    const MonitorRun import = run({"--import", (dir.path() / "catalogue.json").string()});
    EXPECT_EQ(import.exitCode, 3) << import.out << import.err;
    EXPECT_FALSE(fs::exists(elsewhere));
}

} // namespace
