// Maintenance windows from the monitor's command line and from an import, end to end: the
// window goes into the user's database, a running monitor takes it on SIGHUP, its hosts show in
// the vornelstead_maintenance gauge, raise no alarm while a host outside does, and their
// timeouts stay out of the uptime; bad input is named and changes nothing.
#include "app/AppConfig.h"
#include "program/monitor/MonitorFixture.h"
#include "support/HttpClient.h"
#include "support/LoopbackServers.h"

#include <csignal>
#include <sqlite3.h>

#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using test::MonitorProcess;
using test::MonitorRun;

// Checks planned maintenance by watching a real monitor from outside: its metrics page, its
// standard error, its database and a script that it calls. Separate runs of the program change the
// windows in the database, and the running monitor picks up the change on SIGHUP. Two web servers
// that accept but stay silent give one host inside the window and one outside, so quiet on one
// side is judged against an alarm on the other. waitForSample() polls the page and uses sample()
// to cut out one figure, while scalar() reads the database.
std::optional<std::string> sample(const std::string& exposition, const std::string& series) {
    // The newline before and the space after force a match on a whole series at the start of a
    // line, not on a longer name that contains it. The text must therefore begin with a newline if
    // its first line is to be found.
    const std::size_t at = exposition.find("\n" + series + " ");
    if (at == std::string::npos) {
        return std::nullopt;
    }
    // The 2 skips that newline and space. In "\nup 1\n" the series "up" is found at 0, so the
    // value starts at 4 and is "1". Without a final newline, substr simply runs to the end of the
    // text.
    const std::size_t start = at + series.size() + 2;
    return exposition.substr(start, exposition.find('\n', start) - start);
}

// The labels are compared as text, so they must stand in the order in which the monitor prints
// them. Host and group are inserted unescaped, so this suits only names without quotes or
// backslashes.
std::string maintenanceSeries(const std::string& host, const std::string& group) {
    return "vornelstead_maintenance{host=\"" + host + "\",group=\"" + group + "\"}";
}

// Each test gets a fresh instance, and with it two servers of its own. As members they outlive the
// monitor process, which is a local variable of the test body.
class MaintenanceCommandsTest : public test::MonitorFixture {
protected:
    bool waitForSample(std::uint16_t port, const std::string& series, const std::string& value,
                       std::chrono::milliseconds limit = 20s) {
        return test::waitUntil(
            [&] {
                const auto body = test::httpGet(port, "/metrics");
                // A failed request, as while the monitor is still starting, and a series not yet
                // printed both count as "not yet" and are tried again until the limit.
                return body && sample("\n" + *body, series) == value;
            },
            limit);
    }

    std::string scalar(const std::string& sql) const {
        sqlite3* raw = nullptr;
        sqlite3_open_v2(database().c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
        // SQLite can hand back a handle even when opening fails, and that handle has to be closed
        // too.
        const std::unique_ptr<sqlite3, decltype(&sqlite3_close)> db(raw, sqlite3_close);
        sqlite3_stmt* statement = nullptr;
        std::string value = "<none>";
        if (sqlite3_prepare_v2(db.get(), sql.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW) {
            // The text belongs to the statement, so it is copied into the string before the
            // statement is finalized.
            value = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        }
        // Must come before the connection closes, since sqlite3_close refuses while a statement is
        // open. On a statement that was never prepared it does nothing.
        sqlite3_finalize(statement);
        return value;
    }

    // Two silent web servers, one in the group Rack and one outside it.
    void importSilentHosts() {
        importTargets({target("127.0.0.2", {Service("Site", Protocol::HTTP, rack.port())}, "Rack"),
                       target("127.0.0.3", {Service("Site", Protocol::HTTP, edge.port())}, "Edge")});
    }

    test::RawHttpServer rack{"", test::RawHttpServer::Mode::Silent, 1000ms, 4, "127.0.0.2"};
    test::RawHttpServer edge{"", test::RawHttpServer::Mode::Silent, 1000ms, 4, "127.0.0.3"};
};

TEST_F(MaintenanceCommandsTest, AWindowFromTheCommandLineQuietsItsHostsAndShowsInTheFigures) {
    importSilentHosts();
    const MonitorRun started = run({"--maintenance", "@Rack", "--for", "30m", "--comment", "new disks"});
    ASSERT_EQ(started.exitCode, 0) << started.err;
    // Only the start of the generated name is checked. The full name is taken from the JSON
    // listing when the window is ended further down.
    EXPECT_NE(started.out.find("Maintenance window \"@Rack "), std::string::npos) << started.out;

    const MonitorRun listed = run({"--list-maintenance", "--json"});
    ASSERT_EQ(listed.exitCode, 0) << listed.err;
    const nlohmann::json windows = nlohmann::json::parse(listed.out).at("maintenance");
    ASSERT_EQ(windows.size(), 1U) << listed.out;
    EXPECT_EQ(windows[0].at("groups"), nlohmann::json::array({"Rack"}));
    EXPECT_EQ(windows[0].at("comment"), "new disks");
    EXPECT_EQ(windows[0].at("active"), true);
    // 30 minutes are 1800 seconds; the stored window may be somewhat longer but not shorter.
    EXPECT_GE(windows[0].at("durationSeconds").get<std::int64_t>(), 1800);

    // A silent web server is an error, not a timeout: alarm on any failure. A program of the
    // user's records each call of the actions.
    const fs::path calls = dir.path() / "calls.txt";
    const fs::path script = dir.path() / "page.sh";
    // Each call becomes one line in calls.txt: tr turns line breaks within the values into spaces,
    // and the separate echo ends the line.
    std::ofstream(script)
        << "#!/bin/sh\nprintf '%s %s\\n' \"$VORNELSTEAD_EVENT\" \"$VORNELSTEAD_HOSTS\" | tr '\\n' ' ' >> '"
        << calls.string() << "'\necho >> '" << calls.string() << "'\n";
    fs::permissions(script, fs::perms::owner_all);
    AppConfig config((dir.path() / "config" / "vornelstead.conf").string());
    config.setAlarmOn(AlarmOn::AnyFailure);
    AppConfig::Actions actions;
    // The program setting is a JSON array in text form, here with the script's path as its only
    // element.
    actions.program = "[\"" + script.string() + "\"]";
    config.setActions(actions);
    const std::uint16_t port = test::closedTcpPort();
    auto monitor = start({"--metrics-listen", "127.0.0.1:" + std::to_string(port)});
    // The figure of 1 proves that the monitor knows the window. Without that wait, an alarm raised
    // before loading it could not be told from a window that fails to work.
    ASSERT_TRUE(waitForSample(port, maintenanceSeries("127.0.0.2", "Rack"), "1")) << monitor->err();
    EXPECT_TRUE(waitForSample(port, maintenanceSeries("127.0.0.3", "Edge"), "0")) << monitor->err();

    // Both are silent: the one outside the window alarms, the one inside does not.
    ASSERT_TRUE(test::waitUntil(
        [&] { return monitor->err().find("Alarm: 127.0.0.3 does not answer") != std::string::npos; }, 20s))
        << monitor->err();
    ASSERT_TRUE(test::waitUntil(
        [&] { return scalar("SELECT COUNT(*) FROM scan_results WHERE hostname = '127.0.0.2';") != "0"; },
        10s));
    EXPECT_EQ(monitor->err().find("Alarm: 127.0.0.2"), std::string::npos) << monitor->err();
    // The actions hear of the outage outside the window only (outages are gathered for 10 s).
    ASSERT_TRUE(test::waitUntil([&] { return fs::exists(calls) && !test::readFile(calls).empty(); }, 20s))
        << monitor->err();
    const std::string called = test::readFile(calls);
    EXPECT_NE(called.find("outage 127.0.0.3"), std::string::npos) << called;
    EXPECT_EQ(called.find("127.0.0.2"), std::string::npos) << called;
    // Its timeouts are kept, marked, and left out of its uptime; the other's count.
    EXPECT_EQ(scalar("SELECT MIN(maintenance) FROM scan_results WHERE hostname = '127.0.0.2';"), "1");
    EXPECT_EQ(scalar("SELECT MAX(maintenance) FROM scan_results WHERE hostname = '127.0.0.3';"), "0");
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM scan_daily WHERE hostname = '127.0.0.2';"), "0");

    const MonitorRun ended = run({"--end-maintenance", windows[0].at("name").get<std::string>()});
    ASSERT_EQ(ended.exitCode, 0) << ended.err;
    // Ending the window only changes the database; the signal makes the running monitor read it
    // again.
    monitor->signal(SIGHUP);
    EXPECT_TRUE(waitForSample(port, maintenanceSeries("127.0.0.2", "Rack"), "0")) << monitor->err();
    monitor->signal(SIGTERM);
    EXPECT_EQ(monitor->waitForExit(3s), 0);
}

TEST_F(MaintenanceCommandsTest, SighupTakesAWindowFromAnImport) {
    importSilentHosts();
    const std::uint16_t port = test::closedTcpPort();
    auto monitor = start({"--metrics-listen", "127.0.0.1:" + std::to_string(port)});
    // Ensures that the monitor is up and sees no window for this host, so the later change to 1
    // can only come from the import and the signal.
    ASSERT_TRUE(waitForSample(port, maintenanceSeries("127.0.0.3", "Edge"), "0")) << monitor->err();

    Configuration configuration;
    // The hosts are repeated from importSilentHosts() because a window may only name hosts listed
    // in the same file.
    configuration.targets = {target("127.0.0.2", {Service("Site", Protocol::HTTP, rack.port())}, "Rack"),
                             target("127.0.0.3", {Service("Site", Protocol::HTTP, edge.port())}, "Edge")};
    MaintenanceWindow window;
    window.name = "Edge upgrade";
    window.hosts = {"127.0.0.3"};
    window.start = "2020-01-01 00:00";
    window.durationSeconds = 3600;
    window.repeat = MaintenanceRepeat::Daily; // every day, all day long: under way now
    // 86400 seconds are 24 hours, so each day's window ends as the next begins and the test passes
    // at any time of day. One hour a day would make it depend on the clock.
    window.durationSeconds = 86400;
    const fs::path file = dir.path() / "with-window.json";
    saveConfiguration(file.string(), {}, configuration.targets, {window});
    const MonitorRun imported = run({"--import", file.string()});
    ASSERT_EQ(imported.exitCode, 0) << imported.err;
    EXPECT_NE(imported.out.find("1 maintenance window(s)"), std::string::npos) << imported.out;

    monitor->signal(SIGHUP);
    EXPECT_TRUE(waitForSample(port, maintenanceSeries("127.0.0.3", "Edge"), "1")) << monitor->err();
    EXPECT_NE(monitor->err().find("1 maintenance window(s)"), std::string::npos) << monitor->err();
    const MonitorRun listed = run({"--list", "--json"});
    ASSERT_EQ(listed.exitCode, 0) << listed.err;
    EXPECT_EQ(nlohmann::json::parse(listed.out).at("maintenance").at(0).at("name"), "Edge upgrade");
    monitor->signal(SIGTERM);
    EXPECT_EQ(monitor->waitForExit(3s), 0);
}

TEST_F(MaintenanceCommandsTest, BadInputIsNamedAndChangesNothing) {
    // The host and group exist, so the length and comment cases fail for the reason under test and
    // not for an unknown host.
    importSilentHosts();
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        const char* message;
    };
    // 400 days are 9600 hours, beyond the limit of 366 × 24 = 8784. In the double length each part
    // still fits a signed 64-bit number, but the sum of 10^19 does not, so it is reported as
    // unreadable and not as too long.
    const std::vector<Case> cases = {
        {"zero length",
         {"--maintenance", "127.0.0.2", "--for", "0"},
         "needs a length of more than zero, not \"0\""},
        {"negative length", {"--maintenance", "127.0.0.2", "--for", "-5m"}, "more than zero, not \"-5m\""},
        {"unreadable length",
         {"--maintenance", "127.0.0.2", "--for", "soon"},
         "The length \"soon\" cannot be read"},
        {"length beyond the longest window",
         {"--maintenance", "127.0.0.2", "--for", "400d"},
         "is too long: it lasts at most 8784 hours (366 days). Nothing was changed."},
        {"length beyond reading",
         {"--maintenance", "127.0.0.2", "--for", "5000000000000000000s5000000000000000000s"},
         "cannot be read"},
        {"comment with a line break",
         {"--maintenance", "127.0.0.2", "--for", "1h", "--comment", "new\ndisks"},
         "the comment holds a control character (U+000A)"},
        {"unknown host", {"--maintenance", "ghost", "--for", "1h"}, "No host named \"ghost\""},
        {"unknown group", {"--maintenance", "@Attic", "--for", "1h"}, "No host is in the group \"Attic\""},
        {"no length", {"--maintenance", "127.0.0.2"}, "--for"},
        {"unknown window", {"--end-maintenance", "Nothing"}, "No maintenance window is named \"Nothing\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const MonitorRun bad = run(c.arguments, 20s);
        EXPECT_EQ(bad.exitCode, 3);
        EXPECT_NE(bad.err.find(c.message), std::string::npos) << bad.err;
    }
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM maintenance_windows;"), "0");

    // An import whose window names a host it lacks, or cannot be used, changes nothing either.
    const std::vector<Target> targets = {target("127.0.0.9", {Service("Ping", Protocol::ICMP, 0)}, "Other")};
    struct Import {
        const char* name;
        std::string window;
        const char* message;
    };
    const std::vector<Import> imports = {
        {"unknown host",
         R"({"name": "W", "hosts": ["127.0.0.2"], "start": "2026-01-01 10:00", "durationSeconds": 60})",
         "Maintenance window 1: The maintenance window \"W\" names the host \"127.0.0.2\", which is not in "
         "the list of hosts."},
        {"unknown group",
         R"({"name": "W", "groups": ["Rack"], "start": "2026-01-01 10:00", "durationSeconds": 60})",
         "names the group \"Rack\", which no host is in."},
        {"zero length",
         R"({"name": "W", "hosts": ["127.0.0.9"], "start": "2026-01-01 10:00", "durationSeconds": 0})",
         "has no length"},
        {"bad start", R"({"name": "W", "hosts": ["127.0.0.9"], "start": "tomorrow", "durationSeconds": 60})",
         "has a start that cannot be read: \"tomorrow\""},
        {"huge length",
         R"({"name": "W", "hosts": ["127.0.0.9"], "start": "2026-01-01 10:00", "durationSeconds": )"
         R"(9223372036854775807})",
         "The maintenance window \"W\" is too long: it lasts at most 8784 hours (366 days)."},
        {"name too long",
         R"({"name": ")" + std::string(2000, 'n') +
             R"(", "hosts": ["127.0.0.9"], "start": "2026-01-01 10:00", "durationSeconds": 60})",
         "the name is 2000 bytes long; at most 1024 are allowed."},
        {"comment with an escape",
         R"({"name": "W", "hosts": ["127.0.0.9"], "start": "2026-01-01 10:00", "durationSeconds": 60, )"
         R"("comment": "x\u001b[2J"})",
         "The maintenance window \"W\" cannot be kept: the comment holds a control character (U+001B)."},
        {"host too long",
         R"({"name": "W", "hosts": [")" + std::string(300, 'h') +
             R"("], "start": "2026-01-01 10:00", "durationSeconds": 60})",
         "the hostname is 300 bytes long; at most 253 are allowed."},
        {"group with a line break",
         R"({"name": "W", "groups": ["Other\nRack"], "start": "2026-01-01 10:00", "durationSeconds": 60})",
         "the group holds a control character (U+000A)."},
    };
    for (const Import& i : imports) {
        SCOPED_TRACE(i.name);
        const fs::path file = dir.path() / "bad.json";
        std::string text = serializeConfiguration({}, targets);
        // The last brace closes the outermost object, so the window list goes in as its final
        // member. Splicing in text lets each window reach the program exactly as written, with its
        // bad values.
        text.insert(text.rfind('}'), ", \"maintenance\": [" + i.window + "]");
        test::writeFile(file, text);
        const MonitorRun bad = run({"--import", file.string()}, 20s);
        EXPECT_EQ(bad.exitCode, 3);
        EXPECT_NE(bad.err.find(i.message), std::string::npos) << bad.err;
        EXPECT_EQ(scalar("SELECT COUNT(*) FROM targets WHERE hostname = '127.0.0.2';"), "1") << "hosts kept";
        EXPECT_EQ(scalar("SELECT COUNT(*) FROM maintenance_windows;"), "0");
    }
}

} // namespace
