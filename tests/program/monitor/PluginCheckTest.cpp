// --check as a monitoring server runs it: the real program against real servers on loopback,
// judged by its one line of output (status word, text, performance data) and its exit status.
#include "probe/NetworkNamespace.h"
#include "probe/TlsTestServer.h"
#include "program/monitor/MonitorFixture.h"
#include "support/LoopbackServers.h"

#include <sys/socket.h>

#include <csignal>
#include <ctime>
#include <regex>
#include <sstream>

namespace {

using namespace std::chrono_literals;
using test::MonitorRun;

// check runs the program and has its line verified by expectPluginOutput, so the tests themselves
// only look at what is special to their case. perf then picks single figures out of that line.
// Runs that are not in the plugin form, such as --once or --table, use the fixture's run instead.
class PluginCheckTest : public test::MonitorFixture {
protected:
    // Runs --check with these arguments and checks what every run must give: one line on
    // standard output in the plugins' form, with the status word matching the exit status.
    MonitorRun check(const std::vector<std::string>& arguments,
                     const std::map<std::string, std::string>& extraEnvironment = {}) const {
        std::vector<std::string> all = {"--check"};
        all.insert(all.end(), arguments.begin(), arguments.end());
        std::map<std::string, std::string> env = environment();
        // insert keeps a key that is already there, so these variables can add to the fixture's
        // environment but not replace parts of it.
        env.insert(extraEnvironment.begin(), extraEnvironment.end());
        MonitorRun run = test::runMonitor(all, env, dir.path() / "out", std::chrono::seconds(60));
        // EXPECT and not ASSERT, since gtest's ASSERT returns without a value and this function
        // has to return the run. Without a status there is nothing to compare the output with, so
        // the form is then left unchecked.
        EXPECT_TRUE(run.exitCode.has_value()) << "did not end";
        if (run.exitCode) {
            expectPluginOutput(run.out, *run.exitCode);
        }
        return run;
    }

    // Returns nothing so that it can use ASSERT: a failed one leaves this function early, before
    // later steps index into text that is not there, while the calling test goes on.
    static void expectPluginOutput(const std::string& out, int exitCode) {
        ASSERT_FALSE(out.empty());
        ASSERT_EQ(out.back(), '\n') << out;
        // The first newline is also the last character, so there is exactly one line.
        ASSERT_EQ(out.find('\n'), out.size() - 1) << "more than one line:\n" << out;
        // Indexed by the exit status, 0 to 3; the two range checks below have to come before the
        // lookup.
        static const char* const kWords[] = {"OK", "WARNING", "CRITICAL", "UNKNOWN"};
        ASSERT_GE(exitCode, 0);
        ASSERT_LE(exitCode, 3);
        const std::string prefix = std::string("VORNELSTEAD ") + kWords[exitCode] + " - ";
        EXPECT_EQ(out.compare(0, prefix.size(), prefix), 0) << out;
        if (exitCode == 3) {
            return; // a usage error has no performance data
        }
        const std::size_t bar = out.find(" | ");
        ASSERT_NE(bar, std::string::npos) << "no performance data: " << out;
        // Only one bar may separate the text from the data; a second would start another section
        // for a monitoring server.
        EXPECT_EQ(out.find('|', bar + 3), std::string::npos) << out;
        // 'label'=value[UOM];[warn];[crit];[min];[max], space-separated.
        static const std::regex kItem(
            R"(('[^'=]+'|[^ '=]+)=(U|-?[0-9]+(\.[0-9]+)?(us|ms|s|%|B|KB|MB|TB|c)?)(;(-?[0-9]+(\.[0-9]+)?)?){0,4})");
        // Takes what follows the " | " without the final newline. In "X | a=1\n", 8 characters
        // with the bar's space at 1, that is 8 - 1 - 4 = 3 characters from position 4: "a=1".
        std::istringstream items(out.substr(bar + 3, out.size() - bar - 4));
        std::string item;
        int count = 0;
        while (items >> item) {
            ++count;
            EXPECT_TRUE(std::regex_match(item, kItem)) << "not performance data: " << item << " in " << out;
        }
        // An empty list would pass the loop without a single check.
        EXPECT_GT(count, 0) << out;
    }

    // The value of a performance data item (its text up to the first ';').
    static std::string perf(const std::string& out, const std::string& label) {
        // The search starts at the bar, so that the same word in the text before it is not taken.
        // The space in front keeps a label from matching the end of a longer one; the first item
        // has the bar's own space. An absent label, or no data at all, gives an empty string.
        const std::size_t at = out.find(" " + label + "=", out.find(" | "));
        if (at == std::string::npos) {
            return {};
        }
        // The item is taken up to the next space or newline, thresholds included: from
        // "rta=0.040ms;;;0; pl=0%;20;;0;" the label "pl" gives "0%;20;;0;".
        const std::size_t start = at + label.size() + 2;
        return out.substr(start, out.find_first_of(" \n", start) - start);
    }
};

// An HTTP server that answers every request with 200 after `delay`.
class SlowHttpServer {
public:
    // The request is read before the wait begins, so the delay falls into the time the client
    // measures for the answer, not into the connecting. MSG_NOSIGNAL turns sending to a client
    // that has already gone into an error instead of a signal that would end the test.
    explicit SlowHttpServer(std::chrono::milliseconds delay)
        : server_([delay](int fd, const std::atomic<bool>&) {
              test::readRequestHead(fd, 2s);
              std::this_thread::sleep_for(delay);
              const std::string answer =
                  "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok";
              ::send(fd, answer.data(), answer.size(), MSG_NOSIGNAL);
          }) {}
    std::uint16_t port() const { return server_.port(); }

private:
    test::StreamServer server_;
};

TEST_F(PluginCheckTest, EachKindAnswersInThePluginForm) {
    test::TcpListener tcp("127.0.0.1");
    test::UdpResponder udp(test::UdpResponder::Mode::Answer);
    test::RawHttpServer web("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        const char* text; // after "VORNELSTEAD OK - "
        const char* perfLabel;
    };
    // The HTTP case gives its protocol in small letters and expects capitals in the answer, so it
    // also covers that case does not matter.
    const std::vector<Case> cases = {
        {"TCP",
         {"127.0.0.1", "--protocol", "TCP", "--port", std::to_string(tcp.port())},
         "127.0.0.1 TCP port ",
         "time"},
        {"UDP",
         {"127.0.0.1", "--protocol", "UDP", "--port", std::to_string(udp.port())},
         "127.0.0.1 UDP port ",
         "time"},
        {"HTTP",
         {"127.0.0.1", "--protocol", "http", "--port", std::to_string(web.port())},
         "127.0.0.1 HTTP port ",
         "time"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const MonitorRun run = check(c.arguments);
        ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
        EXPECT_NE(run.out.find(std::string("VORNELSTEAD OK - ") + c.text), std::string::npos) << run.out;
        // Seconds, no thresholds asked for, 0 at least and the time limit at most.
        const std::string time = perf(run.out, c.perfLabel);
        // The fields after the value are warning, critical, minimum and maximum. The first two
        // stay empty, and the maximum is the default time limit of 5 seconds.
        EXPECT_TRUE(std::regex_match(time, std::regex(R"([0-9]+\.[0-9]{6}s;;;0;5\.000000)"))) << run.out;
    }
    const MonitorRun http = check({"127.0.0.1", "--protocol", "HTTP", "--port", std::to_string(web.port())});
    // The reason phrase follows the code, directly before the performance data.
    EXPECT_NE(http.out.find(", HTTP 200 OK |"), std::string::npos) << http.out;
}

TEST_F(PluginCheckTest, IcmpGivesRoundTripAndLossWithTheirThresholds) {
    const MonitorRun plain = check({"127.0.0.1", "--protocol", "ICMP"});
    ASSERT_EQ(plain.exitCode, 0) << plain.out << plain.err;
    EXPECT_TRUE(std::regex_search(
        plain.out, std::regex(R"(^VORNELSTEAD OK - 127\.0\.0\.1 ICMP [0-9.]+ ms, loss 0% \| )")))
        << plain.out;
    // Without thresholds only the loss warning of 20 % is set.
    EXPECT_TRUE(std::regex_match(perf(plain.out, "rta"), std::regex(R"([0-9]+\.[0-9]{3}ms;;;0;)")))
        << plain.out;
    // 20 is the loss warning and the empty field after it the critical limit, which has no
    // default.
    EXPECT_EQ(perf(plain.out, "pl"), "0%;20;;0;") << plain.out;

    // Each option takes a pair, round trip in milliseconds and loss in percent. The pairs are
    // split over the two items: 200 and 500 go to "rta", 20 and 60 to "pl".
    const MonitorRun limits = check({"127.0.0.1", "--protocol", "ICMP", "-w", "200,20", "-c", "500,60"});
    ASSERT_EQ(limits.exitCode, 0) << limits.out << limits.err;
    EXPECT_TRUE(
        std::regex_match(perf(limits.out, "rta"), std::regex(R"([0-9]+\.[0-9]{3}ms;200\.000;500\.000;0;)")))
        << limits.out;
    EXPECT_EQ(perf(limits.out, "pl"), "0%;20;60;0;") << limits.out;
}

// One server with a fixed delay of 300 ms serves all cases; only the thresholds move around it.
TEST_F(PluginCheckTest, ASlowAnswerWarnsOrIsCriticalByTheThresholds) {
    SlowHttpServer slow(300ms);
    const std::string port = std::to_string(slow.port());
    struct Case {
        const char* name;
        // limits holds the options added to the common arguments. A null reason marks a case in
        // which no threshold is crossed.
        std::vector<std::string> limits;
        int exitCode;
        const char* reason;
    };
    // 300 ms is over 200 but under 1000, a warning; with 100 and 200 it is over both, and critical
    // wins. The threshold named is 200 in both cases, once as the warning and once as the critical
    // limit, so a single pattern serves both.
    const std::vector<Case> cases = {
        {"between warning and critical", {"-w", "200", "-c", "1000"}, 1, " - slow: "},
        {"beyond critical", {"-w", "100", "-c", "200"}, 2, " - slow: "},
        {"within both", {"-w", "1000", "-c", "2000"}, 0, nullptr},
        {"no thresholds", {}, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> arguments = {"127.0.0.1", "--protocol", "HTTP", "--port", port};
        arguments.insert(arguments.end(), c.limits.begin(), c.limits.end());
        const MonitorRun run = check(arguments);
        ASSERT_EQ(run.exitCode, c.exitCode) << run.out << run.err;
        if (c.reason != nullptr) {
            EXPECT_NE(run.out.find(c.reason), std::string::npos) << run.out;
            // "slow: 301 ms > 200 ms": the figure seen and the threshold crossed.
            EXPECT_NE(run.out.find(" ms > 200 ms |"), std::string::npos) << run.out;
        }
        const std::string time = perf(run.out, "time");
        ASSERT_FALSE(time.empty()) << run.out;
        // stod reads the number and stops at the "s", so the thresholds behind it do no harm. The
        // answer cannot come sooner than the server's delay.
        EXPECT_GE(std::stod(time), 0.3) << run.out;
    }
    const MonitorRun warn =
        check({"127.0.0.1", "--protocol", "HTTP", "--port", port, "-w", "200", "-c", "1000"});
    // Thresholds are given in milliseconds and reported in seconds, the item's own unit: 200
    // becomes 0.200000. The time may lie anywhere from 0.3 to just under 1 second, which leaves
    // room for a busy machine.
    EXPECT_TRUE(std::regex_search(
        warn.out, std::regex(R"( time=0\.[3-9][0-9]{5}s;0\.200000;1\.000000;0;5\.000000\n$)")))
        << warn.out;
}

TEST_F(PluginCheckTest, EveryFailureIsCriticalWithItsReason) {
    const std::uint16_t closed = test::closedTcpPort();
    test::UdpResponder silent(test::UdpResponder::Mode::Silent);
    test::RawHttpServer unavailable("HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\n\r\n");
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        const char* reason;
    };
    // UDP has no refusal to report when the server merely keeps silent, so that case runs into its
    // limit, cut to 1 second to keep the test short. The host name has empty labels and is
    // therefore invalid, so the result does not depend on the network's name server.
    const std::vector<Case> cases = {
        {"refused",
         {"127.0.0.1", "--protocol", "TCP", "--port", std::to_string(closed)},
         "connection refused"},
        {"no answer",
         {"127.0.0.1", "--protocol", "UDP", "--port", std::to_string(silent.port()), "-t", "1"},
         "no answer within 1 s"},
        {"unexpected status",
         {"127.0.0.1", "--protocol", "HTTP", "--port", std::to_string(unavailable.port())},
         "HTTP 503 Service Unavailable"},
        {"name that does not resolve",
         {"no..such..host", "--protocol", "TCP", "--port", "80"},
         "name does not resolve"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const MonitorRun run = check(c.arguments);
        ASSERT_EQ(run.exitCode, 2) << run.out << run.err;
        // The reason is the last thing before the data, so " | " has to follow it directly.
        EXPECT_NE(run.out.find(std::string(" - ") + c.reason + " | "), std::string::npos) << run.out;
        // "U" is the plugins' value for a figure that could not be determined; a failed check
        // reports that and not a time of 0, which would look very fast.
        EXPECT_EQ(perf(run.out, "time").substr(0, 2), "U;") << run.out;
    }
    // The time limit bounds the performance data.
    const MonitorRun limited =
        check({"127.0.0.1", "--protocol", "UDP", "--port", std::to_string(silent.port()), "-t", "0.5"});
    // Half a second is accepted, shown as 0.500000 in the data and as 500 ms in the text.
    EXPECT_EQ(perf(limited.out, "time"), "U;;;0;0.500000") << limited.out;
    EXPECT_NE(limited.out.find("no answer within 500 ms"), std::string::npos) << limited.out;
}

// "20270105120000Z": the UTC time `seconds` from now, as a certificate's validity is written.
std::string certificateTime(std::int64_t fromNow) {
    // A negative offset gives a time in the past. Certificates state their validity in UTC, hence
    // gmtime_r and the "Z"; the result always has the same layout, and 32 bytes are ample for it.
    const std::time_t at = std::time(nullptr) + fromNow;
    std::tm utc{};
    gmtime_r(&at, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d%H%M%SZ", &utc);
    return text;
}

// The days a server's certificate has left, by the defaults and by --certificate-days, over
// HTTPS and over TCP with --tls.
TEST_F(PluginCheckTest, CertificatesWarnOrAreCriticalByTheirDaysLeft) {
    // The TLS server writes to a client that may already have closed: an error there, not a signal.
    std::signal(SIGPIPE, SIG_IGN);
    test::TestCertificateAuthority ca("Vornelstead Test CA");
    // The monitor is another process, so it learns of the test's authority through a file.
    ca.writePem(dir.path() / "ca.pem");
    std::filesystem::create_directories(dir.path() / "certs");
    // OpenSSL reads both variables. The file makes the test's authority trusted, and the empty
    // folder stands in for the system's, so certificates installed on the machine play no part.
    const std::map<std::string, std::string> trust = {{"SSL_CERT_FILE", (dir.path() / "ca.pem").string()},
                                                      {"SSL_CERT_DIR", (dir.path() / "certs").string()}};
    const std::string ok = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n";
    const std::int64_t now = std::time(nullptr);
    constexpr std::int64_t kDay = 86400;
    // Ten minutes short of five days, 5 * 86400 - 600 = 431400 seconds, is still reported as 5: a
    // day that has begun counts in full. The ten minutes also keep the seconds the test takes from
    // changing the count.
    test::TlsTestServer soon(ca.issueUntil("127.0.0.1", now + 5 * kDay - 600), ok);
    test::TlsTestServer later(ca.issueUntil("127.0.0.1", now + 30 * kDay - 600), ok);
    struct Case {
        const char* name;
        const test::TlsTestServer* server;
        std::vector<std::string> extra;
        int exitCode;
        const char* text;
        const char* perf;
    };
    // The pair is warning days, then critical days. Without the option the warning is 14 and
    // critical is unset, so "5;14;" ends in an empty field. With 10,7 the 5 days are within both
    // and critical wins; with 45,7 the 30 days are within the warning only. A single 0 turns the
    // warning off, and the days are then merely stated.
    const std::vector<Case> cases = {
        {"five days, the default warning", &soon, {}, 1, " - certificate expires in 5 days | ", "5;14;"},
        {"thirty days", &later, {}, 0, ", certificate 30 days left | ", "30;14;"},
        {"five days within the critical days",
         &soon,
         {"--certificate-days", "10,7"},
         2,
         " - certificate expires in 5 days | ",
         "5;10;7"},
        {"thirty days within the warning days",
         &later,
         {"--certificate-days", "45,7"},
         1,
         " - certificate expires in 30 days | ",
         "30;45;7"},
        {"no warning asked for",
         &soon,
         {"--certificate-days", "0"},
         0,
         ", certificate 5 days left | ",
         "5;0;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> arguments = {"127.0.0.1", "--protocol", "HTTPS", "--port",
                                              std::to_string(c.server->port())};
        arguments.insert(arguments.end(), c.extra.begin(), c.extra.end());
        // The trust settings travel in the environment of this run only.
        const MonitorRun run = check(arguments, trust);
        ASSERT_EQ(run.exitCode, c.exitCode) << run.out << run.err;
        EXPECT_NE(run.out.find(c.text), std::string::npos) << run.out;
        EXPECT_EQ(perf(run.out, "cert_days"), c.perf) << run.out;
    }
    // A TCP service behind TLS (IMAPS, LDAPS) has its certificate judged the same way.
    const MonitorRun tcp =
        check({"127.0.0.1", "--protocol", "TCP", "--port", std::to_string(soon.port()), "--tls"}, trust);
    // No thresholds are given, so this also shows that the default of 14 days holds outside HTTPS.
    ASSERT_EQ(tcp.exitCode, 1) << tcp.out << tcp.err;
    EXPECT_NE(tcp.out.find("VORNELSTEAD WARNING - 127.0.0.1 TCP port "), std::string::npos) << tcp.out;
    EXPECT_EQ(perf(tcp.out, "cert_days"), "5;14;") << tcp.out;
}

// Every second echo reply dropped by nftables in a namespace of the test: exactly half lost.
TEST_F(PluginCheckTest, LostEchoesWarnOrAreCriticalByTheirShare) {
    test::NetworkNamespace ns;
    // Setting up a namespace is not possible on every machine; the test is then skipped with the
    // reason, not failed.
    if (!ns.ready()) {
        GTEST_SKIP() << ns.why();
    }
    // Packets on the loopback device pass the input hook too. The generator counts 0, 1, 0, 1 over
    // the matching replies and those at 0 are dropped, so 5 of 10 are lost. The counter runs on
    // between the runs below, but ten is even, so each of them loses exactly half again. Requests
    // do not match and are not counted.
    ASSERT_TRUE(ns.exec("nft add table inet t"));
    ASSERT_TRUE(ns.exec("nft add chain inet t in '{ type filter hook input priority 0; }'"));
    ASSERT_TRUE(
        ns.exec("nft add rule inet t in ip saddr 127.0.0.9 icmp type echo-reply numgen inc mod 2 == 0 drop"));
    // check cannot start its run through a wrapper, so this does the same steps by hand, the
    // inspection of the output included.
    const auto inNamespace = [&](const std::vector<std::string>& extra) {
        std::vector<std::string> arguments = {"--check", "127.0.0.9", "--protocol", "ICMP", "--count", "10"};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        test::MonitorProcess monitor(arguments, environment(), dir.path() / "out",
                                     {"/usr/sbin/ip", "netns", "exec", ns.name()});
        const std::optional<int> code = monitor.waitForExit(std::chrono::seconds(30));
        // Read while the process object exists, after it has ended or run out of time; the
        // object's end would kill one that still runs.
        const MonitorRun run{code, monitor.out(), monitor.err()};
        if (code) {
            expectPluginOutput(run.out, *code);
        }
        return run;
    };
    // The part before the comma is empty, so the round trip gets no limit, as the "rta" item below
    // confirms. The loss of 50 % is over 20 but not over 60: a warning.
    const MonitorRun warned = inNamespace({"-w", ",20", "-c", ",60"});
    ASSERT_EQ(warned.exitCode, 1) << warned.out << warned.err;
    EXPECT_NE(warned.out.find("127.0.0.9 ICMP "), std::string::npos) << warned.out;
    // The loss appears twice, first as the measured figure and then as the reason for the status.
    EXPECT_NE(warned.out.find(", loss 50% - loss 50 % | "), std::string::npos) << warned.out;
    EXPECT_EQ(perf(warned.out, "pl"), "50%;20;60;0;") << warned.out;
    EXPECT_TRUE(std::regex_match(perf(warned.out, "rta"), std::regex(R"([0-9]+\.[0-9]{3}ms;;;0;)")))
        << warned.out;
    // 50 is over 40, so critical. The round trip limit of 1000 ms is not what is crossed, and the
    // default loss warning of 20 stays in the data beside the critical limit given.
    const MonitorRun critical = inNamespace({"-c", "1000,40"});
    ASSERT_EQ(critical.exitCode, 2) << critical.out << critical.err;
    EXPECT_EQ(perf(critical.out, "pl"), "50%;20;40;0;") << critical.out;
    // No critical limit is given either, so even half of the echoes lost leaves the status at OK.
    const MonitorRun quiet = inNamespace({"-w", ",0"});
    EXPECT_EQ(quiet.exitCode, 0) << "a loss warning of 0 is off: " << quiet.out;
}

TEST_F(PluginCheckTest, AnExpiredCertificateIsCriticalWithTheDaysSince) {
    // As in the test before: a TLS server of this process may write to a client that has closed,
    // and that must not end the test.
    std::signal(SIGPIPE, SIG_IGN);
    test::TestCertificateAuthority ca("Vornelstead Test CA");
    ca.writePem(dir.path() / "ca.pem");
    std::filesystem::create_directories(dir.path() / "certs");
    const std::map<std::string, std::string> trust = {{"SSL_CERT_FILE", (dir.path() / "ca.pem").string()},
                                                      {"SSL_CERT_DIR", (dir.path() / "certs").string()}};
    const std::string ok = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n";
    // The braces make the product 64 bits wide: -3 * 86400 = -259200 seconds. When the check runs,
    // slightly more than three days have passed and 3 are reported, so here only full days count.
    const std::string expiredOn = certificateTime(std::int64_t{-3} * 86400);
    test::TlsTestServer expired(ca.issue("127.0.0.1", expiredOn.c_str()), ok);
    // With the authority trusted, the date is the only thing wrong, so the reason has to speak of
    // the expiry and not of an unknown issuer.
    const MonitorRun run =
        check({"127.0.0.1", "--protocol", "HTTPS", "--port", std::to_string(expired.port())}, trust);
    ASSERT_EQ(run.exitCode, 2) << run.out << run.err;
    EXPECT_NE(run.out.find(" - certificate expired 3 days ago | "), std::string::npos) << run.out;
}

// --once as a plugin: a degraded answer with nothing failing is a warning.
TEST_F(PluginCheckTest, OnceExitsOneWhenSomethingIsDegradedAndNothingFailed) {
    SlowHttpServer slow(300ms);
    test::TcpListener tcp("127.0.0.2");
    Service site("Site", Protocol::HTTP, slow.port());
    // The limit is part of the service and travels through the import, unlike the -w of --check.
    // The server's 300 ms are over it.
    site.warnLatencyMs = 200;
    importTargets(
        {target("127.0.0.1", {site}), target("127.0.0.2", {Service("Port", Protocol::TCP, tcp.port())})});
    const MonitorRun degraded = run({"--once"});
    ASSERT_EQ(degraded.exitCode, 1) << degraded.out << degraded.err;
    // Accepts 300 to 399 ms, as no answer can come before the server's delay has passed.
    EXPECT_TRUE(std::regex_search(
        degraded.out, std::regex(R"(127\.0\.0\.1  Site .*Degraded .*slow: 3[0-9]{2} ms > 200 ms)")))
        << degraded.out;
    // A degraded service still counts as available: both are in the 2, and the one in brackets is
    // part of it.
    EXPECT_NE(degraded.out.find("2 service(s) on 2 host(s): 2 available (1 degraded), 0 failed"),
              std::string::npos)
        << degraded.out;

    // A failure beside it: critical.
    importTargets({target("127.0.0.1", {site}),
                   target("127.0.0.2", {Service("Port", Protocol::TCP, test::closedTcpPort("127.0.0.2"))})});
    // The slow site is as degraded as before; the refused port beside it raises the status from 1
    // to 2.
    const MonitorRun failed = run({"--once"});
    EXPECT_EQ(failed.exitCode, 2) << failed.out << failed.err;
}

// A /health page answered 200: OK with the text, WARNING without it; the path is what is asked.
TEST_F(PluginCheckTest, APathAndItsExpectedText) {
    // The body is 17 characters long, 11 + 1 + 5, as its header says. The same page serves both
    // checks; only the text looked for differs.
    test::RawHttpServer maintenance("HTTP/1.1 200 OK\r\nContent-Length: 17\r\n\r\nmaintenance today");
    const std::string port = std::to_string(maintenance.port());
    const MonitorRun found = check({"127.0.0.1", "--protocol", "HTTP", "--port", port, "--path",
                                    "/health?full=1", "--expect-text", "maintenance"});
    ASSERT_EQ(found.exitCode, 0) << found.out << found.err;
    // Compares the start of the request, so the path and its query have to arrive unchanged. This
    // has to happen before the next check, which replaces the last request.
    EXPECT_EQ(maintenance.lastRequest().rfind("GET /health?full=1 HTTP/1.1\r\n", 0), 0u)
        << maintenance.lastRequest();
    const MonitorRun missing = check(
        {"127.0.0.1", "--protocol", "HTTP", "--port", port, "--path", "/health", "--expect-text", "healthy"});
    // The server did answer with 200, so a text that is not there is a warning and not critical.
    ASSERT_EQ(missing.exitCode, 1) << missing.out << missing.err;
    EXPECT_NE(missing.out.find(" - expected text not found | "), std::string::npos) << missing.out;
}

TEST_F(PluginCheckTest, BadArgumentsAreUnknown) {
    // Some are values no option can take: a loss over 100 %, a port of 0, over 65535 or too large
    // for 64 bits, or "nan" and "inf", which number parsers accept. Others are options given to a
    // protocol they do not fit, such as --count with TCP or --tls with HTTPS. The host names are
    // one with a terminal escape sequence, which must not reach the output as a name, and one of
    // 254 characters, one more than a DNS name can have.
    const std::vector<std::vector<std::string>> cases = {
        {"127.0.0.1", "--protocol", "TCP", "--port", "80", "-w", "fast"},
        {"127.0.0.1", "--protocol", "TCP", "--port", "80", "-w", "-5"},
        {"127.0.0.1", "--protocol", "ICMP", "-c", "200,101"},
        {"127.0.0.1", "--protocol", "ICMP", "-c", "200,"},
        {"127.0.0.1", "--protocol", "ICMP", "-w", ","},
        {"127.0.0.1", "--protocol", "HTTPS", "--certificate-days", "soon"},
        {"127.0.0.1", "--protocol", "HTTPS", "--certificate-days", "14,x"},
        {"127.0.0.1", "--protocol", "HTTPS", "--certificate-days", "-1"},
        {"127.0.0.1", "--protocol", "TCP", "--port", "80", "--count", "3"},
        {"127.0.0.1", "--protocol", "ICMP", "--count", "21"},
        {"127.0.0.1", "--protocol", "HTTPS", "--tls"},
        {"127.0.0.1", "--protocol", "HTTP", "--path", "/a b"},
        {"127.0.0.1", "--protocol", "HTTP", "--path", "health"},
        {"127.0.0.1", "--protocol", "TCP", "--port", "80", "--expect-text", "ok"},
        {"127.0.0.1", "--protocol", "TCP", "--port", "80", "-t", "0"},
        {"127.0.0.1", "--protocol", "TCP", "--port", "80", "-t", "later"},
        {"127.0.0.1", "--protocol", "TCP", "--port", "80", "-t", "nan"},
        {"127.0.0.1", "--protocol", "TCP", "--port", "80", "-t", "inf"},
        {"127.0.0.1", "--protocol", "TCP", "--port", "80", "-t", "3601"},
        {"127.0.0.1", "--protocol", "TCP", "--port", "70000"},
        {"127.0.0.1", "--protocol", "TCP", "--port", "0"},
        {"127.0.0.1", "--protocol", "TCP", "--port", "99999999999999999999"},
        {"a\x1b[2Jb", "--protocol", "ICMP"},
        {std::string(254, 'h'), "--protocol", "ICMP"},
        {"127.0.0.1", "--protocol", "SMTP", "--port", "25"},
        {"127.0.0.1", "--protocol", "TCP"},
        {"127.0.0.1", "--protocol", "TCP", "--port", "80", "--frobnicate"},
    };
    for (const std::vector<std::string>& arguments : cases) {
        // Names the failing case by its whole command line, since these cases have no names.
        std::string joined;
        for (const std::string& a : arguments) {
            joined += a + " ";
        }
        SCOPED_TRACE(joined);
        // check also confirms the single UNKNOWN line on standard output, because a monitoring
        // server shows that line; the error output comes on top of it.
        const MonitorRun run = check(arguments);
        EXPECT_EQ(run.exitCode, 3) << run.out << run.err;
        EXPECT_FALSE(run.err.empty());
    }
    // The plugin options belong to --check.
    const MonitorRun alone = run({"-w", "200"});
    // Without --check the status is the same, but no plugin line is printed.
    EXPECT_EQ(alone.exitCode, 3) << alone.out << alone.err;
    EXPECT_EQ(alone.out.find("VORNELSTEAD"), std::string::npos) << alone.out;
}

TEST_F(PluginCheckTest, TheTableStaysBehindAnOption) {
    test::TcpListener tcp("127.0.0.1");
    // The new variable hides the fixture's method of the same name already in its own initialiser,
    // so the call needs "this->".
    const MonitorRun run = this->run(
        {"--check", "127.0.0.1", "--protocol", "TCP", "--port", std::to_string(tcp.port()), "--table"});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    // The table's heading is the very first thing printed, with nothing in the plugin form before
    // or after it.
    EXPECT_EQ(run.out.rfind("HOST  ", 0), 0u) << run.out;
    EXPECT_NE(run.out.find("Available"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("VORNELSTEAD"), std::string::npos) << run.out;
}

} // namespace
