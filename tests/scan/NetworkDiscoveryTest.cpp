// Sweeps of a network the test makes in a namespace of its own: 192.0.2.0/24
// with 20 hosts on the loopback answering ICMP and a TCP port, named by a
// test name server, and the other 234 silent behind a veth whose far end
// drops every frame.
#include "../probe/NetworkNamespace.h"
#include "../probe/TestNameServer.h"

#include "model/HostPatternParser.h"
#include "probe/Resolver.h"
#include "scan/NetworkDiscovery.h"
#include "support/LoopbackServers.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

namespace {

using namespace std::chrono_literals;
// Hosts 1 to 20 answer. The network, the PTR records and the expected results all use this number,
// so they change together.
constexpr int kAnswering = 20;

// Run inside the namespace: the 20 answering addresses on the loopback, the
// rest of the /24 routed to the veth with neighbours that never answer.
bool buildNetwork(const test::TempDir& dir) {
    std::string batch;
    for (int n = 1; n <= 254; ++n) {
        const std::string address = "192.0.2." + std::to_string(n);
        // The permanent neighbour entry spares the kernel address resolution. Without it,
        // resolution would fail and the probes could end early with "host unreachable"; with it,
        // frames are sent and lost, and a probe has to wait out its time limit.
        batch += n <= kAnswering
                     ? "addr add " + address + "/32 dev lo\n"
                     : "neigh replace " + address + " lladdr 02:00:00:00:00:09 dev va nud permanent\n";
    }
    // The 20 loopback addresses fall inside this /24 as well, but the kernel looks up local
    // addresses first, so they never leave through the veth.
    batch += "route add 192.0.2.0/24 dev va\n";
    test::writeFile(dir.file("network.batch"), batch);
    return std::system(("ip -batch " + dir.file("network.batch").string() + " >/dev/null 2>&1").c_str()) == 0;
}

void addPointers(test::TestNameServer& names) {
    for (int n = 1; n <= kAnswering; ++n) {
        names.addPointer(std::to_string(n) + ".2.0.192.in-addr.arpa", "host-" + std::to_string(n) + ".test");
    }
}

class NetworkDiscoveryTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Where the namespace can't be set up, the tests are skipped with the reason and do not
        // fail.
        if (!network.ready()) {
            GTEST_SKIP() << network.why();
        }
        // Points the resolver at the test's own name server, which listens on the loopback of the
        // namespace. One attempt of one second keeps a lookup without an answer short.
        test::writeFile(dir.file("resolv.conf"), "nameserver 127.0.0.1\noptions timeout:1 attempts:1\n");
    }
    std::shared_ptr<Resolver> resolver() const {
        Resolver::Options options;
        options.resolvConf = dir.file("resolv.conf").string();
        return std::make_shared<Resolver>(options);
    }

    test::NetworkNamespace network;
    test::TempDir dir;
};

TEST_F(NetworkDiscoveryTest, FindsExactlyTheHostsThatAnswerWithTheirPortsAndNames) {
    std::vector<DiscoveredHost> found;
    std::chrono::milliseconds took{};
    std::uint16_t port = 0;
    // An ASSERT inside the lambda leaves only the lambda, not the test. The results are copied to
    // variables outside it because the sweep and its servers end with it, and the size check
    // afterwards stops the test if they were never filled.
    network.run([&] {
        ASSERT_TRUE(buildNetwork(dir));
        test::TestNameServer names(test::TestNameServer::Mode::Answer);
        addPointers(names);
        test::TcpListener web("0.0.0.0"); // every address of the loopback
        port = web.port();
        const std::vector<Service> probes = {Service("ICMP Ping", Protocol::ICMP, 0, true),
                                             Service("Web", Protocol::TCP, port),
                                             Service("SSH", Protocol::TCP, 22, true)};
        NetworkDiscovery::Options options;
        options.timeoutMs = 1000;
        NetworkDiscovery sweep(HostPatternParser::parseText("192.0.2.0/24").hosts, probes, resolver(),
                               options);
        const auto start = std::chrono::steady_clock::now();
        sweep.start();
        // The limit also requires parallel probes: 234 silent addresses with three probes of up to
        // one second each would take about 702 seconds one after another.
        ASSERT_TRUE(sweep.waitFor(30s));
        took =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        EXPECT_EQ(sweep.probesDone(), sweep.probesTotal());
        // The /24 gives 254 hosts, without .0 and .255, so three probes each make 762.
        EXPECT_EQ(sweep.probesTotal(), 254u * 3);
        found = sweep.found();
    });
    ASSERT_EQ(found.size(), static_cast<std::size_t>(kAnswering));
    for (int n = 1; n <= kAnswering; ++n) {
        const DiscoveredHost& host = found[static_cast<std::size_t>(n - 1)];
        SCOPED_TRACE(host.address);
        EXPECT_EQ(host.address, "192.0.2." + std::to_string(n));
        EXPECT_EQ(host.name, "host-" + std::to_string(n) + ".test");
        ASSERT_EQ(host.services.size(), 2u) << "the echo and the listening port; 22 is closed";
        EXPECT_EQ(host.services[0].service.protocol, Protocol::ICMP);
        EXPECT_EQ(host.services[1].service.port, port);
        EXPECT_GE(host.services[1].latencyUs, 0);
    }
    std::printf("sweep of 254 addresses (234 silent): %lld ms\n", static_cast<long long>(took.count()));
}

// A name server is not ours to trust: a PTR name that is no host name
// (control characters, a terminal escape, 250 bytes of labels with spaces)
// names nothing, and the host is listed by its address.
TEST_F(NetworkDiscoveryTest, APointerThatIsNoHostNameNamesNothing) {
    std::vector<DiscoveredHost> found;
    network.run([&] {
        ASSERT_TRUE(buildNetwork(dir));
        test::TestNameServer names(test::TestNameServer::Mode::Answer);
        names.addPointer("1.2.0.192.in-addr.arpa", "evil\x1b]0;owned\x07.test");
        names.addPointer("2.2.0.192.in-addr.arpa", "two words.test");
        // The valid name is the control: it shows that lookups work in this setup, so the two
        // empty names come from the check of the name and not from a failed query.
        names.addPointer("3.2.0.192.in-addr.arpa", "fine-3.test");
        NetworkDiscovery::Options options;
        options.timeoutMs = 1000;
        NetworkDiscovery sweep(HostPatternParser::parseText("192.0.2.1-3").hosts,
                               {Service("ICMP Ping", Protocol::ICMP, 0, true)}, resolver(), options);
        sweep.start();
        ASSERT_TRUE(sweep.waitFor(30s));
        found = sweep.found();
    });
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[0].name, "");
    EXPECT_EQ(found[1].name, "");
    EXPECT_EQ(found[2].name, "fine-3.test");
}

TEST_F(NetworkDiscoveryTest, CancelStopsASweepAtOnce) {
    std::chrono::microseconds stopped{};
    std::size_t done = 0;
    std::size_t total = 0;
    network.run([&] {
        // 10.215.0.0/16 is silent: every probe would wait its whole time limit.
        NetworkDiscovery::Options options;
        // Far longer than the 300 ms before the cancel and the one second allowed after it. The
        // sweep can't end in time by letting its probes run out; the cancel has to break off those
        // that are waiting.
        options.timeoutMs = 5000;
        NetworkDiscovery sweep(
            HostPatternParser::parseText("10.215.0.0/16").hosts,
            {Service("ICMP Ping", Protocol::ICMP, 0, true), Service("SSH", Protocol::TCP, 22)}, resolver(),
            options);
        sweep.start();
        // Gives the sweep time to have probes in flight, so that the cancel is tested against
        // waiting probes and not against a sweep that has barely begun.
        std::this_thread::sleep_for(300ms);
        const auto start = std::chrono::steady_clock::now();
        sweep.cancel();
        ASSERT_TRUE(sweep.waitFor(1s));
        stopped =
            std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
        EXPECT_TRUE(sweep.cancelled());
        EXPECT_TRUE(sweep.found().empty());
        done = sweep.probesDone();
        total = sweep.probesTotal();
    });
    EXPECT_LT(stopped, 100ms) << stopped.count() << " µs";
    // Broken-off or unstarted probes must leave the count short of the total; equal numbers would
    // mean that the sweep had run to its end.
    EXPECT_LT(done, total);
}

TEST(NetworkDiscoveryProbes, TakeTheEchoEachTcpPortOnceAndTheWellKnownUdpServices) {
    const std::vector<Service> catalogue = {
        {"HTTP", Protocol::TCP, 80, true}, {"HTTP Probe", Protocol::HTTP, 80},
        {"Web too", Protocol::TCP, 80},    {"ICMP Ping", Protocol::ICMP, 0, true},
        {"DNS", Protocol::UDP, 53, true},  {"Odd", Protocol::UDP, 4000},
        {"SSH", Protocol::TCP, 22, true},
    };
    // Of the seven entries four remain. "HTTP Probe" is dropped for its protocol, "Web too"
    // because TCP port 80 is already taken by "HTTP", and "Odd" because UDP port 4000 is not among
    // the well-known ones.
    const std::vector<Service> probes = NetworkDiscovery::probesFrom(catalogue);
    std::vector<std::string> names;
    for (const Service& s : probes) {
        names.push_back(s.name);
    }
    // The order is part of the result: the echo first, then TCP, then UDP. "SSH" therefore
    // precedes "DNS" although the catalogue lists it last.
    EXPECT_EQ(names, (std::vector<std::string>{"ICMP Ping", "HTTP", "SSH", "DNS"}));
}

} // namespace
