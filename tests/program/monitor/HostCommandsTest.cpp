// --add run as a script runs it: the real program on a database of its own,
// judged by exit status, output and what the database then holds.
#include "program/monitor/MonitorFixture.h"
#include "store/DatabaseManager.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "support/TempDir.h"

namespace {

using test::MonitorRun;

// Drives the monitor program through --add, --import, --export, --list and --discover. Runs within
// a test share one database, so later steps build on earlier ones, such as a second --add that
// counts hosts already listed. After a run, stored() opens that database afresh and find() picks a
// host out of the result by name. The refusal tests share a pattern: add one good host, try bad
// input, then expect exit status 3, a message naming the problem and that one host still alone in
// the list. The sweep test starts the program through a shell instead, to give it its own network.
class HostCommandsTest : public test::MonitorFixture {
protected:
    std::vector<Target> stored() const {
        // A new connection on each call, so the result is what the finished run left on disk. A
        // failed open is only an EXPECT, because ASSERT macros cannot be used in a function that
        // returns a value.
        DatabaseManager store;
        EXPECT_TRUE(store.open(database().string()));
        return store.loadTargets();
    }
};

// Gives a pointer into the caller's vector, or null when no hostname matches exactly. It is valid
// only as long as that vector: keep the vector in a variable before holding on to the result.
const Target* find(const std::vector<Target>& targets, const std::string& hostname) {
    const auto it =
        std::find_if(targets.begin(), targets.end(), [&](const Target& t) { return t.hostname == hostname; });
    return it == targets.end() ? nullptr : &*it;
}

TEST_F(HostCommandsTest, AddsEverySpecFormWithOneGroupServicesAndPeriod) {
    const MonitorRun added =
        run({"--add", "web.example", "192.0.2.1-3", "192.0.2.2", "2001:db8::/127", "--group", "Lab",
             "--service", "SSH", "--service", "icmp ping", "--period", "120"});
    ASSERT_EQ(added.exitCode, 0) << added.err;
    EXPECT_NE(added.out.find("Added 6 host(s); 0 already listed, 1 given twice."), std::string::npos)
        << added.out;

    const std::vector<Target> targets = stored();
    ASSERT_EQ(targets.size(), 6u);
    for (const char* host :
         {"web.example", "192.0.2.1", "192.0.2.2", "192.0.2.3", "2001:db8::", "2001:db8::1"}) {
        SCOPED_TRACE(host);
        const Target* t = find(targets, host);
        // ASSERT leaves the test when a host is missing, which is why the lookups after the loop
        // can be dereferenced without a check of their own.
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->group, "Lab");
        EXPECT_EQ(t->scanPeriod, 120);
        ASSERT_EQ(t->services.size(), 2u);
        EXPECT_EQ(t->services[0].name, "SSH");
        // The service was given as "icmp ping" in lower case, so this is matched by protocol
        // rather than by the spelling of the name. The order of the --service options is kept.
        EXPECT_EQ(t->services[1].protocol, Protocol::ICMP);
    }
    // An address is the address shown; a name is resolved when it is probed.
    EXPECT_EQ(find(targets, "192.0.2.2")->ipAddress, "192.0.2.2");
    EXPECT_EQ(find(targets, "web.example")->ipAddress, "");
}

TEST_F(HostCommandsTest, SkipsAndCountsHostsAlreadyListedAndDefaultsToTheEcho) {
    ASSERT_EQ(run({"--add", "192.0.2.1-2"}).exitCode, 0);
    // The range 1-4 overlaps the stored 1-2: two hosts are new and two are skipped. Meeting hosts
    // already listed is no failure, so the exit status stays 0.
    const MonitorRun again = run({"--add", "192.0.2.1-4"});
    ASSERT_EQ(again.exitCode, 0) << again.err;
    EXPECT_NE(again.out.find("Added 2 host(s); 2 already listed, 0 given twice."), std::string::npos)
        << again.out;
    const std::vector<Target> targets = stored();
    ASSERT_EQ(targets.size(), 4u);
    for (const Target& t : targets) {
        ASSERT_EQ(t.services.size(), 1u);
        EXPECT_EQ(t.services[0].protocol, Protocol::ICMP);
        // Without --period the stored value is 0, although 0 is refused when given as an option.
        // The option's range starts at 1.
        EXPECT_EQ(t.scanPeriod, 0);
    }
}

TEST_F(HostCommandsTest, RefusesABadSpecServiceOrPeriodAndChangesNothing) {
    ASSERT_EQ(run({"--add", "keep.example"}).exitCode, 0);
    // The numeric limits are tried one step past their end: /15 for /16, 86401 for 86400 seconds,
    // 1025 for 1024 bytes and 254 for 253. Where the bad spec comes second, the message says "Host
    // 2", so specs are counted from 1. The valid host beside it must not be stored either: one bad
    // part refuses the whole command.
    const struct {
        const char* name;
        std::vector<std::string> arguments;
        // A fragment is enough, as it is searched for anywhere in the output. The bytes E2 80 AE
        // in one of the groups are the UTF-8 form of U+202E, which is how the message names them.
        std::string message; // in standard error
    } cases[] = {
        {"a block wider than /16",
         {"--add", "web", "10.0.0.0/15"},
         "Host 2: \"10.0.0.0/15\" is wider than /16"},
        {"a malformed spec", {"--add", "10.0.0.1", "bad!name"}, "Host 2: \"bad!name\" is neither"},
        {"an empty spec", {"--add", "web", ""}, "Host 2 is empty."},
        {"an unknown service", {"--add", "web", "--service", "Nope"}, "no service named \"Nope\""},
        {"a period of 0", {"--add", "web", "--period", "0"}, "--period"},
        {"--group without --add", {"--group", "Lab"}, "--group"},
        {"a period beyond a day",
         {"--add", "web", "--period", "86401"},
         "--period: period 86401 is outside 1 to 86400"},
        {"a period beyond 64 bits",
         {"--add", "web", "--period", "99999999999999999999"},
         "--period: period 99999999999999999999 is outside 1 to 86400"},
        {"a period that is no number",
         {"--add", "web", "--period", "1h"},
         "--period: \"1h\" is not a whole number from 1 to 86400"},
        {"a terminal escape in the group",
         {"--add", "web", "--group", "Lab\x1b]0;owned\x07"},
         "--group: the group holds a control character (U+001B)"},
        {"a text-direction override in the group",
         {"--add", "web", "--group", "Lab\xE2\x80\xAE"},
         "--group: the group holds a control character (U+202E)"},
        {"a group beyond 1 KB",
         {"--add", "web", "--group", std::string(1025, 'g')},
         "--group: the group is 1025 bytes long; at most 1024 are allowed"},
        {"a service name with a line break",
         {"--add", "web", "--service", "SSH\nx"},
         "--service: the service name holds a control character (U+000A)"},
        {"a host name beyond 253 bytes", {"--add", std::string(254, 'h')}, "Host 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const MonitorRun refused = run(c.arguments);
        EXPECT_EQ(refused.exitCode, 3);
        EXPECT_NE(refused.err.find(c.message), std::string::npos) << refused.err;
        // Read again after each case, so that a host slipping in is reported under the case that
        // caused it and not at the end.
        const std::vector<Target> targets = stored();
        ASSERT_EQ(targets.size(), 1u);
        EXPECT_EQ(targets[0].hostname, "keep.example");
    }
}

TEST_F(HostCommandsTest, ImportRecognisesCsvHostsFilesAndNmapReportsAndAddsTheirHosts) {
    // Seeds the one host that the CSV case repeats, which gives that case its "1 already listed".
    ASSERT_EQ(run({"--add", "nas.example"}).exitCode, 0);
    // The cases run in order against one database. The localhost line of the hosts file is neither
    // imported nor counted as listed, and the alias lp does not become a second host. The nmap
    // report gives no hostname, so its host is listed by address. Its TCP port 9100 counts as 1
    // new service.
    const struct {
        const char* name;
        const char* file;
        const char* text;
        const char* report;
        std::vector<std::string> added;
    } cases[] = {
        {"CSV",
         "hosts.csv",
         "hostname,address,description,group,services,period\n"
         "web1,192.0.2.10,\"Front, left\",Web,SSH,120\nnas.example,,,,,\n",
         "Imported 1 host(s) and 0 new service(s) from the CSV host list; 1 already listed.",
         {"web1"}},
        {"hosts file",
         "hosts",
         "127.0.0.1 localhost\n192.0.2.20 printer lp\n",
         "Imported 1 host(s) and 0 new service(s) from the hosts file; 0 already listed.",
         {"printer"}},
        {"nmap report",
         "scan.xml",
         "<?xml version=\"1.0\"?>\n<nmaprun><host><status state=\"up\"/>"
         "<address addr=\"192.0.2.30\" addrtype=\"ipv4\"/><ports><port protocol=\"tcp\" portid=\"9100\">"
         "<state state=\"open\"/><service name=\"jetdirect\"/></port></ports></host></nmaprun>\n",
         "Imported 1 host(s) and 1 new service(s) from the nmap report; 0 already listed.",
         {"192.0.2.30"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::writeFile(dir.file(c.file), c.text);
        const MonitorRun imported = run({"--import", dir.file(c.file).string()});
        ASSERT_EQ(imported.exitCode, 0) << imported.err;
        EXPECT_NE(imported.out.find(c.report), std::string::npos) << imported.out;
        for (const std::string& host : c.added) {
            // The vector returned by stored() is a temporary that lives until the end of this
            // statement, so the pointer may be compared here but not kept.
            EXPECT_NE(find(stored(), host), nullptr) << host;
        }
    }
    const std::vector<Target> targets = stored();
    // nas.example from the seed plus one host from each of the three files makes 4.
    EXPECT_EQ(targets.size(), 4u) << "the hosts were added to those listed";
    // The comma sits inside a quoted CSV field, so it must arrive as part of the text and not
    // split the description from the group.
    EXPECT_EQ(find(targets, "web1")->description, "Front, left");
    // This is the host from the nmap report, not the one called "printer" in the hosts file. The
    // open port follows another service, hence index 1, and its name is built from the reported
    // name, protocol and port.
    const Target* printer = find(targets, "192.0.2.30");
    ASSERT_EQ(printer->services.size(), 2u);
    EXPECT_EQ(printer->services[1].name, "jetdirect (TCP 9100)");
    DatabaseManager store;
    ASSERT_TRUE(store.open(database().string()));
    const std::vector<Service> services = store.loadServices();
    EXPECT_TRUE(std::any_of(services.begin(), services.end(), [](const Service& s) {
        return s.protocol == Protocol::TCP && s.port == 9100;
    })) << "the new service joined the catalogue";
}

TEST_F(HostCommandsTest, AMalformedHostListIsRefusedWithItsLineAndChangesNothing) {
    ASSERT_EQ(run({"--add", "keep.example"}).exitCode, 0);
    const struct {
        const char* file;
        const char* text;
        const char* message;
    } cases[] = {
        {"open-quote.csv", "hostname,address,description,group,services,period\nweb,,\"open,,,\n",
         "The CSV host list was not imported: Line 2: a quoted field is not closed. Nothing was changed."},
        {"columns.csv", "hostname,address,description,group,services,period\nweb,,,,,\nshort,1\n",
         "Line 3: 2 fields where the header has 6."},
        {"hosts", "192.0.2.1 ok\nbad line here\n", "Line 2: \"bad\" is not an IPv4 or IPv6 address."},
        {"bomb.xml", "<?xml version=\"1.0\"?>\n<!DOCTYPE x [<!ENTITY a \"aaaa\">]>\n<nmaprun>&a;</nmaprun>",
         "Line 2: a document type with declarations is refused"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        test::writeFile(dir.file(c.file), c.text);
        const MonitorRun refused = run({"--import", dir.file(c.file).string()});
        EXPECT_EQ(refused.exitCode, 3);
        EXPECT_NE(refused.err.find(c.message), std::string::npos) << refused.err;
        const std::vector<Target> targets = stored();
        ASSERT_EQ(targets.size(), 1u);
        EXPECT_EQ(targets[0].hostname, "keep.example");
    }
}

TEST_F(HostCommandsTest, ExportWritesCsvThatImportsIntoAnotherDatabase) {
    // The comma in the group makes the exporter quote that field. Without quoting, the import
    // below would read the row with one field too many.
    ASSERT_EQ(run({"--add", "192.0.2.1-2", "web.example", "--group", "Lab, east", "--service", "SSH",
                   "--period", "90"})
                  .exitCode,
              0);
    const std::string csv = dir.file("hosts.csv").string();
    const MonitorRun exported = run({"--export", csv});
    ASSERT_EQ(exported.exitCode, 0) << exported.err;
    // The six column names and five commas take 50 characters, and the carriage return and line
    // feed make 52. Comparing the whole prefix pins both the column order and the line ending.
    EXPECT_EQ(test::readFile(csv).substr(0, 52), "hostname,address,description,group,services,period\r\n");
    const std::string other = (dir.path() / "other").string();
    const MonitorRun imported = run({"--data-dir", other, "--import", csv});
    ASSERT_EQ(imported.exitCode, 0) << imported.err;
    DatabaseManager copy;
    ASSERT_TRUE(copy.open(other + "/vornelstead.db"));
    // Compares whole hosts and their order, not just names, so a field lost on the way through CSV
    // fails here.
    EXPECT_EQ(copy.loadTargets(), stored());
}

// --discover in a network namespace of its own, where every address of
// 127.0.0.0/8 answers the echo and nothing else is reachable.
TEST_F(HostCommandsTest, DiscoverPrintsWhatAnsweredAndExitsByTheOutcome) {
    // Being root is not enough where namespaces are forbidden, for instance in a container, so
    // unshare is also tried on a command that does nothing.
    if (::geteuid() != 0 || std::system("unshare -n true >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "needs root for a network namespace";
    }
    // Runs the program through a shell and returns its exit status, with standard output in out
    // and standard error in the file "err". That file is overwritten by each call, so it must be
    // read before the next one.
    const auto discover = [&](const std::string& arguments, std::string& out) {
        // A new namespace starts with its loopback interface down, so it is brought up first. The
        // exec replaces the inner shell with the program, whose exit status is then the one passed
        // on. The redirection stands outside the quotes and so also catches errors from unshare
        // itself.
        const std::string command = "unshare -n sh -c 'ip link set lo up && exec " +
                                    std::string(VORNELSTEAD_MONITOR_PROGRAM) + " --no-log-file --data-dir " +
                                    dir.file("data").string() + " " + arguments + "' 2>" +
                                    dir.file("err").string();
        FILE* pipe = ::popen(command.c_str(), "r");
        char buffer[4096];
        std::size_t n = 0;
        out.clear();
        // Reads until end of file before closing the pipe; closing it early could end the program
        // with a broken pipe and falsify the status.
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
            out.append(buffer, n);
        }
        // pclose waits for the child and returns a wait status, not the exit code: an exit with 3
        // arrives as 768, and WEXITSTATUS turns it back into 3.
        return WEXITSTATUS(::pclose(pipe));
    };
    std::string out;
    ASSERT_EQ(discover("--discover 127.0.0.1-3 --json", out), 0) << test::readFile(dir.file("err"));
    const nlohmann::json answered = nlohmann::json::parse(out);
    ASSERT_EQ(answered.size(), 3u) << out;
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(answered[i]["address"], "127.0.0." + std::to_string(i + 1));
        ASSERT_EQ(answered[i]["services"].size(), 1u) << "only the echo answers there";
        EXPECT_EQ(answered[i]["services"][0]["protocol"], "ICMP");
        EXPECT_EQ(answered[i]["services"][0]["port"], 0);
        EXPECT_GE(answered[i]["services"][0]["latencyUs"], 0);
        EXPECT_TRUE(answered[i]["name"].is_string());
    }
    // Status 2 means that the sweep ran but found nothing, apart from 3 for a spec that is
    // refused. The JSON is still a valid, empty array, so a script can parse it in both outcomes.
    EXPECT_EQ(discover("--discover 192.0.2.0/30 --json", out), 2) << "nothing answers without a route";
    EXPECT_EQ(nlohmann::json::parse(out), nlohmann::json::array());
    EXPECT_EQ(discover("--discover 127.0.0.1", out), 0);
    EXPECT_NE(out.find("1 host(s) answered."), std::string::npos) << out;
    EXPECT_EQ(discover("--discover 10.0.0.0/15", out), 3);
    EXPECT_NE(test::readFile(dir.file("err")).find("wider than /16"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(dir.file("data") / "vornelstead.db")) << "a sweep makes no database";
}

// A settings file no version of the program wrote: the toolkit's reader
// asserted on a line without a name and printed a call stack on the
// terminal; now the file's defaults apply and the command does its work.
TEST_F(HostCommandsTest, AGarbageSettingsFileNeverReachesTheTerminalAsAnAssertion) {
    const std::filesystem::path settings = dir.path() / "config" / "vornelstead.conf";
    std::filesystem::create_directories(settings.parent_path());
    // The third text holds zero bytes, so its length of 7 is given; built from the literal alone,
    // the string would end after the first two bytes.
    for (const std::string& text :
         {std::string("[General\n=\n[[[\n/General/Theme=5\n"),
          std::string("[General]\n=x\nScanPeriod=1e400\n"), std::string("\xff\xfe\0[\0G\0", 7),
          std::string("[General]\nTheme=\x1b[2J\nLogLevel=\xff\n")}) {
        SCOPED_TRACE(text);
        test::writeFile(settings, text);
        // The database is kept between the texts, so from the second one on web.example is already
        // listed. That must also exit with 0.
        const MonitorRun added = run({"--add", "web.example"});
        EXPECT_EQ(added.exitCode, 0) << added.err;
        EXPECT_EQ(added.err.find("assert"), std::string::npos) << added.err;
        EXPECT_EQ(added.err.find("Call stack"), std::string::npos) << added.err;
        const MonitorRun listed = run({"--list", "--config", settings.string()});
        EXPECT_EQ(listed.exitCode, 0) << listed.err;
        EXPECT_EQ(listed.err.find("assert"), std::string::npos) << listed.err;
        EXPECT_NE(listed.out.find("web.example"), std::string::npos) << listed.out;
    }
}

// A host stored before control characters were refused (an older version,
// a hand-edited database) is listed with them written out: a terminal
// escape in its description or group never reaches the terminal.
TEST_F(HostCommandsTest, ListWritesOutTheControlCharactersOfAStoredHost) {
    ASSERT_EQ(run({"--add", "keep.example"}).exitCode, 0);
    {
        DatabaseManager store;
        ASSERT_TRUE(store.open(database().string()));
        // A stored host is loaded and altered, then saved directly, because --add would refuse
        // these characters in a group.
        Target old = store.loadTargets().at(0);
        old.hostname = "old\x1b]0;owned\x07";
        old.group = "Lab\xE2\x80\xAE";
        ASSERT_TRUE(store.saveTarget(old));
    }
    const MonitorRun listed = run({"--list"});
    ASSERT_EQ(listed.exitCode, 0) << listed.err;
    EXPECT_EQ(listed.out.find('\x1b'), std::string::npos) << listed.out;
    EXPECT_EQ(listed.out.find('\x07'), std::string::npos) << listed.out;
    EXPECT_EQ(listed.out.find("\xE2\x80\xAE"), std::string::npos) << listed.out;
    // The raw bytes must be gone, yet the name must stay recognisable: each control byte appears
    // as a backslash, an x and two hex digits.
    EXPECT_NE(listed.out.find("old\\x1b]0;owned\\x07"), std::string::npos) << listed.out;
}

} // namespace
