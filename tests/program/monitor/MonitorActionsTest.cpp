// The headless monitor telling someone: hosts go silent in a network namespace of the test's own,
// and the monitor, left alone, runs the user's program and sends the webhook on the outage and on
// the recovery, as the desktop program does.
#include "app/AppConfig.h"
#include "probe/NetworkNamespace.h"
#include "program/monitor/MonitorFixture.h"
#include "support/HttpClient.h"
#include "support/LoopbackServers.h"
#include "support/WebhookReceiver.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <memory>

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Two files under the fixture's temporary folder tie this test to the monitor process: the
// settings file, which hands the actions over, and the calls file, through which the action
// program reports back. The monitor is a separate process, so nothing is shared in memory.
class MonitorActionsTest : public test::MonitorFixture {
protected:
    fs::path settingsFile() const { return dir.path() / "config" / "vornelstead.conf"; }

    // A program that appends what its environment says to `calls`, one line a call.
    fs::path recordingProgram() const {
        const fs::path script = dir.path() / "page.sh";
        std::ofstream(script) << "#!/bin/sh\n"
                                 "printf '%s|%s|%s|%s\\n' \"$VORNELSTEAD_EVENT\" \"$VORNELSTEAD_HOSTS\" "
                                 "\"$VORNELSTEAD_DESCRIPTION\" \"$VORNELSTEAD_STARTED\" | tr '\\n' '#' >> '"
                              << calls().string() << "'\necho >> '" << calls().string() << "'\n";
        // The kernel runs the script through its "#!" line only if the execute bit is set, which a
        // newly written file lacks.
        fs::permissions(script, fs::perms::owner_all);
        return script;
    }
    fs::path calls() const { return dir.path() / "calls.txt"; }
    std::vector<std::string> callLines() const {
        std::vector<std::string> lines;
        // Before the first call the file does not exist; the stream then fails to open and the
        // result is empty, which lets the waits below poll from the start.
        std::ifstream in(calls());
        for (std::string line; std::getline(in, line);) {
            lines.push_back(line);
        }
        return lines;
    }
};

TEST_F(MonitorActionsTest, SilentHostsRunTheProgramAndTheWebhookOnceOnTheOutageAndOnceOnTheRecovery) {
    test::NetworkNamespace ns;
    if (!ns.ready()) {
        GTEST_SKIP() << ns.why();
    }
    std::unique_ptr<test::WebhookReceiver> receiver;
    // A socket stays in the network namespace it was created in. The receiver has to be built
    // inside, where the monitor can reach it, and can still be asked from outside afterwards.
    ns.run([&] { receiver = std::make_unique<test::WebhookReceiver>(std::vector<int>{200}); });

    AppConfig config(settingsFile().string());
    AppConfig::Actions actions;
    // The program is stored as a JSON array with one element, the path, and no further arguments.
    actions.program = "[\"" + recordingProgram().string() + "\"]";
    actions.webhook = receiver->url("/hook");
    actions.header = "Authorization: Bearer m0nitor-t0ken";
    config.setActions(actions);

    const fs::path marker = dir.path() / "pwned";
    // Both forms of command substitution and both kinds of quote: if a shell evaluated the text
    // anywhere on its way to the program, the marker file would appear, and a quoting mistake
    // would change the text compared below.
    const std::string description =
        "$(touch " + marker.string() + "); 'single' \"double\" `touch " + marker.string() + "`";
    Target printer = target("10.213.0.2", {Service("Ping", Protocol::ICMP, 0)}, "Lab");
    printer.description = description;
    printer.scanPeriod = 2;
    Target scanner = target("10.213.0.3", {Service("Ping", Protocol::ICMP, 0)}, "Lab");
    scanner.scanPeriod = 2;
    importTargets({printer, scanner});

    std::uint16_t metricsPort = 0;
    // Chosen inside the namespace, because a port that is free outside says nothing about the
    // ports in there.
    ns.run([&] { metricsPort = test::closedTcpPort(); });
    test::MonitorProcess monitor({"--metrics-listen", "127.0.0.1:" + std::to_string(metricsPort)},
                                 environment(), dir.path() / "out",
                                 {"/usr/sbin/ip", "netns", "exec", ns.name()});
    // Both time out in the same pass: one call of each action, listing both.
    ASSERT_TRUE(test::waitUntil([&] { return callLines().size() >= 1; }, 40s)) << monitor.err();
    ASSERT_TRUE(test::waitUntil([&] { return receiver->received().size() >= 1; }, 10s)) << monitor.err();
    std::vector<std::string> lines = callLines();
    // The wait only asks for at least one line; this is what rules out a call for each host.
    ASSERT_EQ(lines.size(), 1u) << monitor.err();
    // rfind with position 0 tests for a prefix. The comparison stops at the last bar because the
    // start time after it differs from run to run.
    EXPECT_EQ(lines[0].rfind("outage|10.213.0.2#10.213.0.3|" + description + "|", 0), 0u) << lines[0];
    const auto outage = nlohmann::json::parse(receiver->received()[0].body);
    EXPECT_EQ(outage["event"], "outage");
    EXPECT_EQ(outage["hosts"].size(), 2u);
    EXPECT_EQ(outage["description"], description);
    EXPECT_EQ(outage["services"][0]["status"], "Timeout");

    // They answer again: one recovery call.
    for (const char* address : {"10.213.0.2", "10.213.0.3"}) {
        // Deleting the neighbour entry drops a failed lookup the kernel may remember. It may find
        // none, so its error is discarded and ';' ignores its status; system() reports the last
        // command. With the address on the namespace's loopback device, the kernel there answers
        // the pings itself.
        const std::string answer = "ip -n " + ns.name() + " neigh del " + address +
                                   " dev va 2>/dev/null; ip -n " + ns.name() + " addr add " + address +
                                   "/32 dev lo";
        ASSERT_EQ(std::system(answer.c_str()), 0) << answer;
    }
    ASSERT_TRUE(test::waitUntil([&] { return callLines().size() >= 2; }, 40s)) << monitor.err();
    ASSERT_TRUE(test::waitUntil([&] { return receiver->received().size() >= 2; }, 10s)) << monitor.err();
    lines = callLines();
    EXPECT_EQ(lines.size(), 2u);
    // The hosts answer in either order, and the recovery lists them as their results came.
    EXPECT_TRUE(lines[1].rfind("recovery|10.213.0.2#10.213.0.3|", 0) == 0 ||
                lines[1].rfind("recovery|10.213.0.3#10.213.0.2|", 0) == 0)
        << lines[1];
    const auto received = receiver->received();
    EXPECT_EQ(nlohmann::json::parse(received[1].body)["event"], "recovery");
    for (const auto& request : received) {
        // The "\r\n" in the pattern makes sure the header ends right after the token. Both
        // requests are checked, outage and recovery.
        EXPECT_NE(request.head.find("Authorization: Bearer m0nitor-t0ken\r\n"), std::string::npos);
    }
    EXPECT_FALSE(fs::exists(marker)) << "a description ran as a command";
    std::string metrics;
    ns.run([&] { metrics = test::httpGet(metricsPort, "/metrics").value_or(""); });
    EXPECT_NE(metrics.find("vornelstead_probe_success"), std::string::npos) << metrics;
    EXPECT_EQ(metrics.find("m0nitor-t0ken"), std::string::npos);

    // Stopping first means the log searched below is complete.
    monitor.signal(SIGTERM);
    ASSERT_EQ(monitor.waitForExit(5s), 0) << monitor.err();
    // The token is nowhere the monitor writes: its log, its export.
    EXPECT_EQ(monitor.err().find("m0nitor-t0ken"), std::string::npos);
    EXPECT_NE(monitor.err().find("delivered (HTTP 200)"), std::string::npos) << monitor.err();
    const test::MonitorRun exported = run({"--export", "-"});
    EXPECT_EQ(exported.out.find("m0nitor-t0ken"), std::string::npos);
    // The webhook's address is kept out of the export like the token.
    EXPECT_EQ(exported.out.find(receiver->url("/hook")), std::string::npos);
}

} // namespace
