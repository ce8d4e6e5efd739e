// The monitor running as a service: started as a separate process on a
// temporary user's folders, watched through its metrics, its files and its
// exit status, stopped and reloaded by signals.
#include "program/monitor/MonitorFixture.h"
#include "support/HttpClient.h"
#include "support/LoopbackServers.h"

#include <csignal>
#include <sqlite3.h>

#include <cstdlib>
#include <fstream>
#include <memory>

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using test::MonitorProcess;
using test::MonitorRun;

// The value of the sample whose line starts with `series` (name and labels).
std::optional<std::string> sample(const std::string& exposition, const std::string& series) {
    // The newline ties the match to the start of a line, so callers put one before the text to
    // reach its first line too. The space after the series keeps a longer name with the same
    // beginning from matching.
    const std::size_t at = exposition.find("\n" + series + " ");
    if (at == std::string::npos) {
        return std::nullopt;
    }
    // Skips the newline, the series and the space. In "\nup 1\n" the series "up" is found at 0,
    // the value starts at 0 + 2 + 2 = 4 and ends before the newline at 5, giving "1".
    const std::size_t start = at + series.size() + 2;
    return exposition.substr(start, exposition.find('\n', start) - start);
}

std::string successSeries(const std::string& host, const std::string& group, const std::string& service,
                          const std::string& protocol, std::uint16_t port) {
    // The series is looked up as plain text, so the labels have to stand in the order in which the
    // monitor writes them.
    return "vornelstead_probe_success{host=\"" + host + "\",group=\"" + group + "\",service=\"" + service +
           "\",protocol=\"" + protocol + "\",port=\"" + std::to_string(port) + "\"}";
}

// The tests see the monitor only from outside: waitForSample tells when it has got somewhere, and
// scalar reads what it stored. Waiting on a sample before signalling or reading files replaces
// fixed sleeps, since the child starts at its own pace.
class MonitorServiceTest : public test::MonitorFixture {
protected:
    std::unique_ptr<MonitorProcess> startMonitor(std::uint16_t metricsPort) {
        return start({"--metrics-listen", "127.0.0.1:" + std::to_string(metricsPort)});
    }

    // Waits until the series reads `value` on the monitor's /metrics.
    bool waitForSample(std::uint16_t metricsPort, const std::string& series, const std::string& value,
                       std::chrono::milliseconds limit = 15s) {
        return test::waitUntil(
            [&] {
                // Until the monitor listens there is no body, and until the first probe ends the
                // series may be absent or differ. Both count as "not yet" and are polled again.
                const auto body = test::httpGet(metricsPort, "/metrics");
                return body && sample("\n" + *body, series) == value;
            },
            limit);
    }

    std::string scalar(const std::string& sql) const {
        sqlite3* raw = nullptr;
        // SQLite usually hands out a handle even when opening fails, and that one needs closing
        // too; hence the owner is set up whatever the outcome. Read-only, so that looking cannot
        // change what is being judged.
        sqlite3_open_v2(database().c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
        const std::unique_ptr<sqlite3, decltype(&sqlite3_close)> db(raw, sqlite3_close);
        sqlite3_stmt* statement = nullptr;
        std::string value = "<none>";
        if (sqlite3_prepare_v2(db.get(), sql.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW) {
            // Copied into a string now, since the text belongs to the statement and goes with
            // sqlite3_finalize.
            value = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        }
        // Has to come before the handle's owner closes it: sqlite3_close refuses while a statement
        // is still open.
        sqlite3_finalize(statement);
        return value;
    }
};

TEST_F(MonitorServiceTest, ServesEachServicesStateAndPassesPromtool) {
    test::TcpListener web("127.0.0.2");
    const std::uint16_t closed = test::closedTcpPort("127.0.0.4");
    importTargets({target("127.0.0.2", {Service("Web", Protocol::TCP, web.port())}, "Office"),
                   target("127.0.0.4", {Service("Print", Protocol::TCP, closed)}, "Office")});
    const std::uint16_t port = test::closedTcpPort();
    auto monitor = startMonitor(port);

    ASSERT_TRUE(waitForSample(port, successSeries("127.0.0.2", "Office", "Web", "TCP", web.port()), "1"))
        << monitor->err();
    // Both first results must be in before the page is read once for all the checks below.
    ASSERT_TRUE(waitForSample(port, successSeries("127.0.0.4", "Office", "Print", "TCP", closed), "0"))
        << monitor->err();
    // The added newline lets sample find a series on the very first line.
    const std::string body = "\n" + test::httpGet(port, "/metrics").value_or("");
    // The closing brace is left off, so that a check can either add the outcome label or close the
    // set.
    const std::string printLabels =
        "{host=\"127.0.0.4\",group=\"Office\",service=\"Print\",protocol=\"TCP\",port=\"" +
        std::to_string(closed) + "\"";
    // Exactly one probe has been counted, and the outcome that did not occur is exported as 0
    // instead of being left out.
    EXPECT_EQ(sample(body, "vornelstead_probes_total" + printLabels + ",outcome=\"refused\"}"), "1") << body;
    EXPECT_EQ(sample(body, "vornelstead_probes_total" + printLabels + ",outcome=\"available\"}"), "0")
        << body;
    EXPECT_EQ(sample(body, "vornelstead_build_info{version=\"" VORNELSTEAD_VERSION "\"}"), "1") << body;
    EXPECT_TRUE(sample(body, "vornelstead_probe_timestamp_seconds" + printLabels + "}")) << body;
    EXPECT_TRUE(sample(body, "vornelstead_scan_probes_in_flight")) << body;
    // A refused connect measures no response time: without an earlier one the series is absent.
    EXPECT_FALSE(sample(body, "vornelstead_probe_duration_seconds" + printLabels + "}")) << body;
    EXPECT_EQ(body.find("NaN"), std::string::npos) << body;

    const fs::path exposition = dir.path() / "exposition.txt";
    // Without the newline added above, so promtool reads the page as it was served.
    test::writeFile(exposition, body.substr(1));
    // What promtool says goes to a file, both streams, and is shown only if the check fails. The
    // test needs promtool installed: without it the shell's status is not 0 either.
    const std::string promtool = "promtool check metrics < " + exposition.string() + " > " +
                                 (dir.path() / "promtool.txt").string() + " 2>&1";
    EXPECT_EQ(std::system(promtool.c_str()), 0) << test::readFile(dir.path() / "promtool.txt");
}

TEST_F(MonitorServiceTest, SigtermEndsWithinASecondWithTheDatabaseConsistent) {
    test::TcpListener web("127.0.0.2");
    // Answers nothing: its probe holds a worker for the whole time limit.
    test::RawHttpServer silent("", test::RawHttpServer::Mode::Silent, 1000ms, 4, "127.0.0.3");
    importTargets({target("127.0.0.2", {Service("Web", Protocol::TCP, web.port())}),
                   target("127.0.0.3", {Service("Site", Protocol::HTTP, silent.port())})});
    const std::uint16_t port = test::closedTcpPort();
    auto monitor = startMonitor(port);
    // The first host's result has to be in before the signal, since its row is counted below.
    ASSERT_TRUE(waitForSample(port, successSeries("127.0.0.2", "", "Web", "TCP", web.port()), "1"))
        << monitor->err();
    ASSERT_TRUE(test::waitUntil([&] { return silent.accepted() > 0; }, 5s));
    // With one host done, the one probe still in flight is the silent server's, so the signal
    // arrives while a worker is waiting.
    ASSERT_TRUE(waitForSample(port, "vornelstead_scan_probes_in_flight", "1"));

    const auto signalled = std::chrono::steady_clock::now();
    monitor->signal(SIGTERM);
    // Waits longer than the second allowed below, so that a slow stop is reported with its time
    // and not merely as a process that did not end.
    const std::optional<int> status = monitor->waitForExit(3s);
    const auto took = std::chrono::steady_clock::now() - signalled;
    // A monitor killed by the signal instead of ending by itself would give no status at all,
    // which does not equal 0 either.
    ASSERT_EQ(status, 0) << monitor->err();
    EXPECT_LT(took, 1s) << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
    EXPECT_NE(monitor->err().find("SIGTERM received, stopping"), std::string::npos) << monitor->err();

    // The database is read only after the process has gone, so nothing is still being written.
    EXPECT_EQ(scalar("PRAGMA integrity_check;"), "ok");
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM scan_results WHERE hostname = '127.0.0.2';"), "1");
    // Every newest result is one of the history's, and the day's roll-up
    // counts exactly the history's rows: no result was half-written.
    EXPECT_EQ(
        scalar("SELECT COUNT(*) FROM latest_scan_results l WHERE NOT EXISTS (SELECT 1 FROM scan_results s "
               "WHERE s.hostname = l.hostname AND s.svc_name = l.svc_name AND s.scanned_at = l.scanned_at);"),
        "0");
    // One row for each result on the left, the days' totals on the right; a result stored in one
    // table but not in the other would leave a difference other than 0.
    EXPECT_EQ(scalar("SELECT (SELECT COUNT(*) FROM scan_results) - (SELECT SUM(total) FROM scan_daily);"),
              "0");
    // An orderly end removes the lock file.
    EXPECT_FALSE(fs::exists(dataDir() / "vornelstead-monitor.lock"));
}

TEST_F(MonitorServiceTest, SighupTakesUpAnImportedCatalogue) {
    test::TcpListener web("127.0.0.2");
    test::TcpListener mail("127.0.0.3");
    // Kept in a variable because the second import names this host again, unchanged, beside the
    // new one.
    const Target first = target("127.0.0.2", {Service("Web", Protocol::TCP, web.port())});
    importTargets({first});
    const std::uint16_t port = test::closedTcpPort();
    auto monitor = startMonitor(port);
    ASSERT_TRUE(waitForSample(port, successSeries("127.0.0.2", "", "Web", "TCP", web.port()), "1"))
        << monitor->err();

    importTargets({first, target("127.0.0.3", {Service("Mail", Protocol::TCP, mail.port())}, "Back office")},
                  "second.json");
    // The import went into the database from another process while the monitor ran; the signal is
    // what tells the monitor to read it.
    monitor->signal(SIGHUP);
    EXPECT_TRUE(
        waitForSample(port, successSeries("127.0.0.3", "Back office", "Mail", "TCP", mail.port()), "1"))
        << monitor->err();
    // The sample alone could be a claim; this shows that the new host was really connected to.
    EXPECT_GT(mail.accepted(), 0);
    // The same process goes on: the catalogue was taken up without a restart.
    EXPECT_TRUE(monitor->running());
    EXPECT_NE(monitor->err().find("catalogue reloaded, 2 host(s)"), std::string::npos) << monitor->err();
    monitor->signal(SIGTERM);
    EXPECT_EQ(monitor->waitForExit(3s), 0);
}

// Damage found while the monitor runs ends it as damage found at start does: the reason on the
// error output and status 3. Here the catalogue's read at a reload meets it.
TEST_F(MonitorServiceTest, ADatabaseDamagedWhileRunningEndsTheMonitorWithItsReason) {
    test::TcpListener web("127.0.0.2");
    importTargets({target("127.0.0.2", {Service("Web", Protocol::TCP, web.port())})});
    // Runs SQL on a connection of its own and returns SQLite's result code. It writes while the
    // monitor may hold the database, so it waits up to 5000 ms for a lock instead of failing at
    // once.
    const auto exec = [this](const std::string& sql) {
        sqlite3* raw = nullptr;
        sqlite3_open_v2(database().c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr);
        const std::unique_ptr<sqlite3, decltype(&sqlite3_close_v2)> db(raw, sqlite3_close_v2);
        sqlite3_busy_timeout(db.get(), 5000);
        return sqlite3_exec(db.get(), sql.c_str(), nullptr, nullptr, nullptr);
    };
    // A table of the test's own, so that its write below touches nothing of the monitor's.
    ASSERT_EQ(exec("CREATE TABLE scratch(x); INSERT INTO scratch VALUES (1);"), SQLITE_OK);
    const std::uint16_t port = test::closedTcpPort();
    auto monitor = startMonitor(port);
    // A result on the metrics page proves that the start went through, so the damage below can
    // only be met later.
    ASSERT_TRUE(waitForSample(port, successSeries("127.0.0.2", "", "Web", "TCP", web.port()), "1"))
        << monitor->err();

    // Another program's write makes the monitor read the file afresh; then every page but the
    // header is overwritten.
    ASSERT_EQ(exec("UPDATE scratch SET x = 2;"), SQLITE_OK);
    {
        constexpr std::streamoff kPage = 4096;
        const auto size = static_cast<std::streamoff>(fs::file_size(database()));
        // Opened for reading and writing, because opening for writing alone would empty the file.
        // The length stays the same: of 40960 bytes, say, the first 4096 are kept and the other
        // 36864 replaced.
        std::fstream out(database(), std::ios::in | std::ios::out | std::ios::binary);
        out.seekp(kPage);
        out << std::string(static_cast<std::size_t>(size - kPage), '\x5a');
    }
    monitor->signal(SIGHUP);
    // No SIGTERM is sent: the monitor has to end by itself.
    EXPECT_EQ(monitor->waitForExit(10s), 3) << monitor->err();
    EXPECT_NE(monitor->err().find("The database " + database().string() +
                                  " cannot be used: it is not a database file, or it is damaged ("),
              std::string::npos)
        << monitor->err();
    EXPECT_NE(monitor->err().find("monitoring stops"), std::string::npos) << monitor->err();
}

TEST_F(MonitorServiceTest, ASecondMonitorOnTheSameDatabaseIsRefused) {
    // An import without hosts is enough to have a database and gives the monitor nothing to probe.
    importTargets({});
    const std::uint16_t port = test::closedTcpPort();
    auto first = startMonitor(port);
    // With no hosts there is no probe to wait for, but the build information shows that the
    // monitor is up and serving.
    ASSERT_TRUE(waitForSample(port, "vornelstead_build_info{version=\"" VORNELSTEAD_VERSION "\"}", "1"))
        << first->err();

    // Its own free port, so that the refusal can only come from the database and not from a port
    // in use.
    const MonitorRun second =
        run({"--metrics-listen", "127.0.0.1:" + std::to_string(test::closedTcpPort())}, 10s);
    EXPECT_EQ(second.exitCode, 3);
    EXPECT_NE(second.err.find("Another monitor is running on " + database().string()), std::string::npos)
        << second.err;
    // A one-shot pass would write into the running monitor's history.
    const MonitorRun once = run({"--once"}, 10s);
    EXPECT_EQ(once.exitCode, 3) << once.out << once.err;
    EXPECT_NE(once.err.find("Another monitor is running on " + database().string()), std::string::npos)
        << once.err;
    // Neither refused run has disturbed the one that holds the database.
    EXPECT_TRUE(first->running());
    first->signal(SIGTERM);
    // Waiting for the end matters: a new pass started before it would be refused like the two
    // above.
    EXPECT_EQ(first->waitForExit(3s), 0);
    // Once it has gone, the lock goes with it.
    EXPECT_EQ(run({"--once"}, 10s).exitCode, 0);
}

TEST_F(MonitorServiceTest, BadInputEndsWithAClearMessageAndWritesNothing) {
    // Held open for the whole test, so that the first case finds its port in use.
    test::TcpListener taken("127.0.0.1");
    // One bad start each: where to listen, what lies at the database's path, and a part of the
    // message expected.
    struct Case {
        const char* name;
        std::string listen;
        std::string databaseBytes; // empty: no database
        const char* message;
    };
    const std::vector<Case> cases = {
        {"taken port", "127.0.0.1:" + std::to_string(taken.port()), "", "Cannot serve metrics on 127.0.0.1:"},
        {"address of no interface here", "192.0.2.1:9947", "", "Cannot serve metrics on 192.0.2.1:9947"},
        {"listen address not a number", "127.0.0.1:http", "", "Bad listen address '127.0.0.1:http'"},
        {"database of random bytes", "127.0.0.1:" + std::to_string(test::closedTcpPort()),
         std::string(4096, '\x5a'), "cannot be used: it is not a database file, or it is damaged"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts without a data folder; otherwise one left by the case before would hide
        // or fake the result.
        fs::remove_all(dir.path() / "data");
        if (!c.databaseBytes.empty()) {
            fs::create_directories(dataDir());
            test::writeFile(database(), c.databaseBytes);
        }
        const MonitorRun bad = run({"--metrics-listen", c.listen}, 10s);
        EXPECT_EQ(bad.exitCode, 3);
        EXPECT_NE(bad.err.find(c.message), std::string::npos) << bad.err;
        if (c.databaseBytes.empty()) {
            // The refusal has to come before anything is created on disk.
            EXPECT_FALSE(fs::exists(dir.path() / "data")) << "a data folder was made";
        } else {
            // A file that is not a database may be something the user needs, so it has to stay as
            // it was, byte for byte, with no write-ahead log beside it.
            EXPECT_EQ(test::readFile(database()), c.databaseBytes);
            EXPECT_FALSE(fs::exists(database().string() + "-wal"));
        }
    }
}

} // namespace
