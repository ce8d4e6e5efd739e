/*
 * Tests ICMP probes, the warning given when ICMP sockets are not permitted, and how the sensor
 * classifies hosts that are silent, unreachable or without a route. The first tests use the
 * machine's loopback; the warning tests drop CAP_NET_RAW on a thread or in a process of its own,
 * so the rest of the run keeps it. The others run their probes through ns.run() inside a network
 * namespace, whose addresses supply the silent and unreachable hosts, and are skipped where it is
 * not ready. Where a probe has to wait out its limit, the time is checked from both sides.
 */
#include "NetworkNamespace.h"
#include "ProbeTestSupport.h"
#include "TlsTestServer.h"
#include "app/Logger.h"
#include "probe/IcmpEcho.h"
#include "probe/SensorLinux.h"

#include <gtest/gtest.h>

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace {

using namespace std::chrono_literals;
using test::timed;

void skipUnlessIcmpPermitted() {
    if (!icmpSocketsPermitted()) {
        GTEST_SKIP() << "this process may not open ICMP sockets (needs net.ipv4.ping_group_range to include "
                        "its group, or CAP_NET_RAW)";
    }
}

// Probes every host at once, one thread each, with the same time limit.
std::vector<ProbeResult> probeIcmpAtOnce(Sensor& sensor, const std::vector<std::string>& hosts,
                                         std::int32_t limitMs) {
    // Sized before the threads start, so each writes to its own element without a lock and the
    // results keep the order of hosts.
    std::vector<ProbeResult> results(hosts.size());
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < hosts.size(); ++i) {
        // i is copied because the loop changes it; what is held by reference stays valid because
        // every thread is joined before the return.
        threads.emplace_back([&, i] { results[i] = sensor.probeIcmp(hosts[i], limitMs); });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    return results;
}

TEST(SensorLinuxIcmpTest, LoopbackAnswers) {
    skipUnlessIcmpPermitted();
    SensorLinux sensor;
    ProbeResult r = sensor.probeIcmp("127.0.0.1", 1000);
    EXPECT_EQ(r.status, ProbeStatus::Available);
    EXPECT_GE(r.latencyUs, 0);
    EXPECT_LT(r.latencyUs, 1'000'000);
    EXPECT_EQ(r.details, "");
    EXPECT_EQ(sensor.probeIcmp("localhost", 1000).status, ProbeStatus::Available);
}

TEST(SensorLinuxIcmpTest, SixteenProbesAtOnceEachGetTheirReply) {
    skipUnlessIcmpPermitted();
    SensorLinux sensor;
    std::vector<std::string> hosts;
    for (int i = 1; i <= 16; ++i) {
        hosts.push_back("127.0.0." + std::to_string(i));
    }
    for (int round = 0; round < 5; ++round) {
        std::vector<ProbeResult> results = probeIcmpAtOnce(sensor, hosts, 1000);
        for (std::size_t i = 0; i < hosts.size(); ++i) {
            SCOPED_TRACE(hosts[i]);
            EXPECT_EQ(results[i].status, ProbeStatus::Available);
            EXPECT_GE(results[i].latencyUs, 0);
        }
    }
}

// write() may be called from whichever thread logs, so the lines are guarded, and the tests take
// the same mutex to read them.
struct CapturingSink : ILoggerSink {
    void write(LogLevel level, const std::string& line) override {
        std::lock_guard lock(mutex);
        lines.emplace_back(level, line);
    }
    std::mutex mutex;
    std::vector<std::pair<LogLevel, std::string>> lines;
};

// Drops CAP_NET_RAW from the calling thread only (capabilities are per
// thread), so a root test can see what an unprivileged user sees.
bool dropRawSocketCapability() {
    // Process id 0 means the calling thread. Version 3 of the interface splits the capabilities
    // over two 32-bit words, hence two elements.
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    if (::syscall(SYS_capget, &header, data) != 0) {
        return false;
    }
    // CAP_NET_RAW is number 13, so this clears bit 13 of word 0. Only the effective set changes;
    // the rest is written back as capget gave it.
    data[CAP_NET_RAW / 32].effective &= ~(1u << (CAP_NET_RAW % 32));
    return ::syscall(SYS_capset, &header, data) == 0;
}

TEST(SensorLinuxIcmpTest, WithoutIcmpSocketsTheSensorStillWorksAndWarnsOnce) {
    auto sink = std::make_shared<CapturingSink>();
    Logger::instance().addSink(sink);
    // Starts as true so that a thread that could not drop the capability, and returns early, leads
    // to the skip below.
    bool permitted = true;
    ProbeResult icmp;
    ProbeResult tcp;
    bool firstWarn = true;
    bool secondWarn = true;
    test::TcpListener listener;
    std::thread unprivileged([&] {
        if (!dropRawSocketCapability()) {
            return;
        }
        permitted = icmpSocketsPermitted();
        std::unique_ptr<Sensor> sensor = createSensor();
        icmp = sensor->probeIcmp("127.0.0.1", 500);
        tcp = sensor->probeTcp("127.0.0.1", listener.port(), 500);
        // Making the sensor has already given the one warning, so both calls return false; the
        // flags start as true to fail if they are never set.
        firstWarn = warnOnceIfIcmpNotPermitted();
        secondWarn = warnOnceIfIcmpNotPermitted();
    });
    // The results are plain variables written by the thread, so they are read only after the join.
    unprivileged.join();
    Logger::instance().removeSink(sink);
    if (permitted) {
        GTEST_SKIP() << "ICMP sockets stay permitted without CAP_NET_RAW here (ping_group_range includes the "
                        "group, or the capability could not be dropped)";
    }
    EXPECT_EQ(icmp, (ProbeResult{ProbeStatus::Error, -1,
                                 "no ICMP socket (needs CAP_NET_RAW or ping_group_range)"}));
    EXPECT_EQ(tcp.status, ProbeStatus::Available);
    EXPECT_FALSE(firstWarn);
    EXPECT_FALSE(secondWarn);
    std::lock_guard lock(sink->mutex);
    ASSERT_EQ(sink->lines.size(), 1u);
    EXPECT_EQ(sink->lines[0].first, LogLevel::WARN);
    EXPECT_NE(
        sink->lines[0].second.find("[WARN] Probe sensor: ICMP probes need the net.ipv4.ping_group_range "
                                   "setting to include the user's group, or the CAP_NET_RAW capability"),
        std::string::npos)
        << sink->lines[0].second;
}

// Makes two sensors without CAP_NET_RAW on the calling thread; true when
// exactly one WARN line told what ICMP probes need and ICMP ends in Error.
bool makingSensorsWarnsOnce() {
    auto sink = std::make_shared<CapturingSink>();
    Logger::instance().addSink(sink);
    // The drop is not undone, so this must run in a process that ends afterwards.
    if (!dropRawSocketCapability()) {
        std::fprintf(stderr, "could not drop CAP_NET_RAW\n");
        return false;
    }
    const std::unique_ptr<Sensor> first = createSensor();
    const std::unique_ptr<Sensor> second = createSensor();
    const bool icmpError =
        first->probeIcmp("127.0.0.1", 500) ==
        ProbeResult{ProbeStatus::Error, -1, "no ICMP socket (needs CAP_NET_RAW or ping_group_range)"};
    Logger::instance().removeSink(sink);
    std::lock_guard lock(sink->mutex);
    // The parent process learns the exit code and what is written to stderr, so the findings are
    // printed for a failed run.
    std::fprintf(stderr, "ICMP error: %d, lines logged: %zu\n", icmpError, sink->lines.size());
    return icmpError && sink->lines.size() == 1 && sink->lines[0].first == LogLevel::WARN &&
           sink->lines[0].second.find("net.ipv4.ping_group_range") != std::string::npos &&
           sink->lines[0].second.find("CAP_NET_RAW") != std::string::npos;
}

// The program never asks for the warning itself: making its sensor must log
// it. The warning is once per process, so the check runs in a process of its
// own (the "threadsafe" style starts this test afresh in a new process).
TEST(SensorLinuxIcmpDeathTest, MakingTheSensorWarnsOnceWithoutIcmpSockets) {
    bool permitted = true;
    // Tried on a thread that ends at once, so the main thread keeps the capability. If the drop
    // fails, || stops there and permitted is true, which skips the test.
    std::thread([&] { permitted = !dropRawSocketCapability() || icmpSocketsPermitted(); }).join();
    if (permitted) {
        GTEST_SKIP() << "ICMP sockets stay permitted without CAP_NET_RAW here";
    }
    // Must be set before EXPECT_EXIT, which reads the style when it starts the child. The child
    // runs this test from the top again up to that statement, trial thread included.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(makingSensorsWarnsOnce() ? 0 : 1), ::testing::ExitedWithCode(0), "");
}

// Silent and unreachable peers live in a network namespace made for the test.
class NamespaceTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!ns.ready()) {
            GTEST_SKIP() << ns.why();
        }
    }
    test::NetworkNamespace ns;
};

// ICMP in the namespace, once through the raw socket and once through the
// unprivileged datagram socket (ping_group_range is per namespace).
class IcmpInNamespaceTest : public NamespaceTest, public ::testing::WithParamInterface<IcmpEcho::SocketKind> {
protected:
    void SetUp() override {
        NamespaceTest::SetUp();
        // GTEST_SKIP only returns from the base SetUp(), so without this check the setup would go
        // on with a namespace that is not ready.
        if (IsSkipped()) {
            return;
        }
        const bool datagram = GetParam() == IcmpEcho::SocketKind::Datagram;
        // The range 0 to 2147483647 lets every group open datagram ICMP sockets; 1 to 0 is empty
        // and lets none, which leaves the raw socket.
        ASSERT_TRUE(ns.sysctl("net.ipv4.ping_group_range", datagram ? "0 2147483647" : "1 0"));
        for (int family : {AF_INET, AF_INET6}) {
            IcmpEcho::SocketKind kind{};
            bool opened = false;
            // Only the opening runs inside the namespace. The assertions stay outside, since a
            // failed ASSERT in the lambda would leave the lambda and not SetUp().
            ns.run([&] { opened = IcmpEcho::openSocket(family, kind).valid(); });
            ASSERT_TRUE(opened);
            ASSERT_EQ(kind, GetParam());
        }
    }
    SensorLinux sensor;
};

// Each case for ICMP and ICMPv6.
TEST_P(IcmpInNamespaceTest, LoopbackAnswers) {
    for (const char* host : {"127.0.0.1", "::1"}) {
        ns.run([&] {
            SCOPED_TRACE(host);
            ProbeResult r = sensor.probeIcmp(host, 1000);
            EXPECT_EQ(r.status, ProbeStatus::Available);
            EXPECT_GE(r.latencyUs, 0);
        });
    }
}

TEST_P(IcmpInNamespaceTest, SilentHostTimesOutAtTheLimit) {
    for (const char* host : {"10.213.0.2", "2001:db8:213::2"}) {
        ns.run([&] {
            SCOPED_TRACE(host);
            auto [r, elapsed] = timed([&] { return sensor.probeIcmp(host, 500); });
            ProbeResult silent{ProbeStatus::Timeout, -1, "no answer within 500 ms"};
            silent.lossPercent = 100; // its one echo lost
            EXPECT_EQ(r, silent);
            EXPECT_GE(elapsed, 500ms);
            EXPECT_LT(elapsed, 1500ms);
        });
    }
}

TEST_P(IcmpInNamespaceTest, UnreachableHostIsTimeoutAsSoonAsItIsKnown) {
    for (const char* host : {"10.213.0.100", "2001:db8:213::100"}) {
        ns.run([&] {
            SCOPED_TRACE(host);
            // Address resolution gives up after one 200 ms attempt, long before the limit.
            auto [r, elapsed] = timed([&] { return sensor.probeIcmp(host, 5000); });
            // An unreachable host counts as Timeout like a silent one, but ends early and with its
            // own words; no loss is set in the expected result.
            EXPECT_EQ(r, (ProbeResult{ProbeStatus::Timeout, -1, "host unreachable"}));
            EXPECT_LT(elapsed, 3000ms);
        });
    }
}

TEST_P(IcmpInNamespaceTest, NetworkWithoutRouteIsAnError) {
    for (const char* host : {"10.214.0.1", "2001:db8:214::1"}) {
        ns.run([&] {
            SCOPED_TRACE(host);
            auto [r, elapsed] = timed([&] { return sensor.probeIcmp(host, 2000); });
            // Without a route the echo cannot leave at all, so this is an Error at once and not a
            // Timeout.
            EXPECT_EQ(r, (ProbeResult{ProbeStatus::Error, -1, "network unreachable"}));
            EXPECT_LT(elapsed, 1000ms);
        });
    }
}

TEST_P(IcmpInNamespaceTest, RepliesGoOnlyToTheirOwnProbe) {
    // Eight hosts answer and eight never do; probed all at once, a probe that
    // took another's reply would turn a silent host Available.
    std::vector<std::string> hosts;
    for (int i = 0; i < 8; ++i) {
        hosts.push_back("127.0.0." + std::to_string(i + 1));
        hosts.push_back("10.213.0." + std::to_string(i + 2));
    }
    ns.run([&] {
        // The threads started here inherit the namespace of the thread that starts them, so all
        // sixteen probes run in it.
        std::vector<ProbeResult> results = probeIcmpAtOnce(sensor, hosts, 800);
        for (std::size_t i = 0; i < hosts.size(); ++i) {
            SCOPED_TRACE(hosts[i]);
            EXPECT_EQ(results[i].status, i % 2 == 0 ? ProbeStatus::Available : ProbeStatus::Timeout);
        }
    });
}

INSTANTIATE_TEST_SUITE_P(SocketKinds, IcmpInNamespaceTest,
                         ::testing::Values(IcmpEcho::SocketKind::Raw, IcmpEcho::SocketKind::Datagram),
                         [](const auto& info) {
                             return info.param == IcmpEcho::SocketKind::Raw ? "Raw" : "Datagram";
                         });

TEST_F(NamespaceTest, SilentHostTimesOutForEveryConnectionProbe) {
    SensorLinux sensor;
    constexpr std::int32_t kLimitMs = 500;
    for (const std::string host : {"10.213.0.2", "2001:db8:213::2"}) {
        // Built anew for each host because the functions refer to the loop's host.
        const struct {
            const char* name;
            std::function<ProbeResult()> probe;
        } cases[] = {
            {"TCP", [&] { return sensor.probeTcp(host, 80, kLimitMs); }},
            {"UDP", [&] { return sensor.probeUdp(host, 53, kLimitMs); }},
            {"HTTP", [&] { return sensor.probeHttp(host, 80, 200, kLimitMs); }},
            {"HTTPS", [&] { return sensor.probeHttps(host, 443, 200, kLimitMs); }},
        };
        // Four probes for each of two hosts, each waiting out its 500 ms, so this test takes about
        // 4 s.
        for (const auto& c : cases) {
            ns.run([&] {
                SCOPED_TRACE(host + " " + c.name); // on the thread that runs the checks
                auto [r, elapsed] = timed(c.probe);
                // HTTP and HTTPS get no further than connecting here, so they report the same
                // plain timeout as TCP.
                EXPECT_EQ(r, (ProbeResult{ProbeStatus::Timeout, -1, "no answer within 500 ms"}));
                EXPECT_GE(elapsed, 500ms);
                EXPECT_LT(elapsed, 1500ms);
            });
        }
    }
}

// How a failed connection is classified: a refusal is Refused; a host that
// is silent or unreachable, or a network without a route, never is, so a host
// that drops off the network raises alarms.
TEST_F(NamespaceTest, ConnectOutcomesFollowWhatTheNetworkSays) {
    SensorLinux sensor;
    constexpr std::int32_t kLimitMs = 1500;
    const struct {
        const char* name;
        const char* address;
        std::uint16_t port;
        // Lists more than one outcome where either is right: a route to nowhere may give Timeout
        // or Error, but not Refused.
        std::vector<ProbeStatus> allowed;
    } cases[] = {
        {"closed port", "10.213.0.1", 1, {ProbeStatus::Refused}},
        {"silent host", "10.213.0.2", 80, {ProbeStatus::Timeout}},
        {"unreachable address on the subnet", "10.213.0.100", 80, {ProbeStatus::Timeout}},
        {"route to nowhere", "10.214.0.1", 80, {ProbeStatus::Timeout, ProbeStatus::Error}},
        {"IPv6 closed port", "2001:db8:213::1", 1, {ProbeStatus::Refused}},
        {"IPv6 silent host", "2001:db8:213::2", 80, {ProbeStatus::Timeout}},
        {"IPv6 unreachable address on the subnet", "2001:db8:213::100", 80, {ProbeStatus::Timeout}},
        {"IPv6 route to nowhere", "2001:db8:214::1", 80, {ProbeStatus::Timeout, ProbeStatus::Error}},
    };
    const struct {
        const char* name;
        // Taking the address and port as arguments lets each of the three kinds run through all
        // eight cases, 24 probes in all.
        std::function<ProbeResult(const std::string&, std::uint16_t)> probe;
    } kinds[] = {
        {"TCP", [&](const std::string& a, std::uint16_t p) { return sensor.probeTcp(a, p, kLimitMs); }},
        {"HTTP",
         [&](const std::string& a, std::uint16_t p) { return sensor.probeHttp(a, p, 200, kLimitMs); }},
        {"HTTPS",
         [&](const std::string& a, std::uint16_t p) { return sensor.probeHttps(a, p, 200, kLimitMs); }},
    };
    for (const auto& kind : kinds) {
        for (const auto& c : cases) {
            ns.run([&] {
                SCOPED_TRACE(std::string(kind.name) + ", " + c.name);
                auto [r, elapsed] = timed([&] { return kind.probe(c.address, c.port); });
                EXPECT_NE(std::find(c.allowed.begin(), c.allowed.end(), r.status), c.allowed.end())
                    << probeStatusName(r.status);
                EXPECT_EQ(r.latencyUs, -1);
                // 1,500 * 12 / 10 is 1,800 ms. The multiplication comes first because 12 / 10
                // alone is 1 in integers.
                EXPECT_LT(elapsed, std::chrono::milliseconds(kLimitMs * 12 / 10));
            });
        }
    }
}

} // namespace
