/*
 * Tests name lookup, and the probes that rest on it, against a scripted name server in a private
 * network namespace. The fixture writes the resolver's configuration and gives the sensor a clock
 * that can be shifted; each test then starts the name server with the mode and records it needs. A
 * socket belongs to the namespace of the thread that creates it, so servers are made and probes
 * are run inside ns.run. Results are checked together with the number of questions the name server
 * received, which tells a cached answer from a fresh one.
 */
#include "NetworkNamespace.h"
#include "ProbeTestSupport.h"
#include "TestNameServer.h"
#include "probe/SensorLinux.h"
#include "support/LoopbackServers.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <optional>

namespace {

using namespace std::chrono_literals;
using test::TestNameServer;
using test::timed;

// Probes of names, inside a namespace of the test's own whose name server
// (127.0.0.1:53 there) is a test server, named by a resolv.conf of the
// test's own. The resolver's clock can be moved on, so expiry is tested
// without waiting.
class ResolverTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Skipping here leaves sensor and nameServer empty and keeps the test body from running.
        // TearDown still runs, and resetting an empty optional does nothing.
        if (!ns.ready()) {
            GTEST_SKIP() << ns.why();
        }
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before the sensor is given its path.
        std::ofstream(dir.file("resolv.conf")) << "nameserver 127.0.0.1\n";
        Resolver::Options options;
        options.resolvConf = dir.file("resolv.conf").string();
        // The offset is read at each call, so a later moveClockOn also affects a sensor that
        // already exists. It is atomic because lookups run on other threads than the one moving
        // the clock.
        options.clock = [this] { return Resolver::Clock::now() + std::chrono::seconds(clockOffset.load()); };
        sensor.emplace(options);
    }

    void TearDown() override {
        // Servers made in the namespace end on this thread; their sockets
        // stay in the namespace.
        nameServer.reset();
    }

    void startNameServer(TestNameServer::Mode mode,
                         std::map<std::string, TestNameServer::Record> records = {}) {
        // The server is constructed on the namespace's thread, so that its port 53 is the one
        // inside. Without records it has no name to answer for.
        ns.run([&] { nameServer.emplace(mode, std::move(records)); });
    }

    // Moves add up: 59 s followed by 2 s puts the clock 61 s ahead of real time.
    void moveClockOn(std::chrono::seconds by) { clockOffset += by.count(); }

    // Members are destroyed in reverse order, so the sensor goes before the clockOffset its clock
    // reads, and the namespace goes last.
    test::NetworkNamespace ns;
    test::TempDir dir;
    std::atomic<long long> clockOffset{0};
    std::optional<SensorLinux> sensor;
    std::optional<TestNameServer> nameServer;
};

// No address ever arrives here, so the whole limit is spent on the lookup and each kind of probe
// has to report the same result.
TEST_F(ResolverTest, SilentNameServerEndsEveryProbeKindAsTimeoutWithinItsLimit) {
    startNameServer(TestNameServer::Mode::Silent);
    constexpr std::int32_t kLimitMs = 1000;
    const std::string name = "silent.vornelstead.test";
    const struct {
        const char* name;
        std::function<ProbeResult()> probe;
    } kinds[] = {
        {"ICMP", [&] { return sensor->probeIcmp(name, kLimitMs); }},
        {"TCP", [&] { return sensor->probeTcp(name, 80, kLimitMs); }},
        {"UDP", [&] { return sensor->probeUdp(name, 53, kLimitMs); }},
        {"HTTP", [&] { return sensor->probeHttp(name, 80, 200, kLimitMs); }},
        {"HTTPS", [&] { return sensor->probeHttps(name, 443, 200, kLimitMs); }},
    };
    for (const auto& kind : kinds) {
        ns.run([&] {
            SCOPED_TRACE(kind.name); // on the thread that runs the checks
            auto [r, elapsed] = timed(kind.probe);
            // A probe without a measured time carries the latency -1, and the limit of 1000 ms
            // appears in the text as 1 s.
            EXPECT_EQ(r, (ProbeResult{ProbeStatus::Timeout, -1, "no answer within 1 s"}));
            // Together with the next check this accepts 950 to 1200 ms: the probe must neither
            // give up early nor run far past its limit.
            EXPECT_GE(elapsed, std::chrono::milliseconds(kLimitMs - 50));
            EXPECT_LT(elapsed, std::chrono::milliseconds(kLimitMs * 12 / 10));
        });
    }
    // Shows that the timeouts came from an unanswered question, not from a lookup that never
    // reached the server. The count may be higher, as five probes ask for the name.
    EXPECT_GE(nameServer->questions(name, TestNameServer::kTypeA), 1);
}

TEST_F(ResolverTest, ProbesOfOneNameShareOneLookupUntilItsTtlRunsOut) {
    const std::string name = "web.vornelstead.test";
    // A record holds the IPv4 addresses, the IPv6 addresses and the TTL in seconds, here one, none
    // and 60.
    startNameServer(TestNameServer::Mode::Answer, {{name, {{"127.0.0.1"}, {}, 60}}});
    std::optional<test::TcpListener> listener;
    ns.run([&] { listener.emplace("127.0.0.1"); });
    // Each call probes on a new thread, so a single question for several calls means the cache
    // belongs to the sensor and not to a thread.
    auto probe = [&] {
        ProbeResult r;
        ns.run([&] { r = sensor->probeTcp(name, listener->port(), 1000); });
        return r.status;
    };
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(probe(), ProbeStatus::Available);
    }
    // Both types are asked for once, although the name has only an IPv4 address; the lack of an
    // IPv6 one must not cause a new question for each probe.
    EXPECT_EQ(nameServer->questions(name, TestNameServer::kTypeA), 1);
    EXPECT_EQ(nameServer->questions(name, TestNameServer::kTypeAaaa), 1);

    // Real time since the lookup counts as well, so stopping at 59 s leaves about a second for the
    // probes themselves before the 60 s are over.
    moveClockOn(59s);
    EXPECT_EQ(probe(), ProbeStatus::Available);
    EXPECT_EQ(nameServer->questions(name, TestNameServer::kTypeA), 1) << "still within the TTL";

    // The clock is now 61 s ahead, past the TTL of 60 s, and the next probe has to ask again.
    moveClockOn(2s);
    EXPECT_EQ(probe(), ProbeStatus::Available);
    EXPECT_EQ(nameServer->questions(name, TestNameServer::kTypeA), 2) << "asked again after the TTL";
    listener.reset();
}

TEST_F(ResolverTest, NameThatDoesNotExistIsAnErrorKeptForThirtySeconds) {
    // Started without records, so the name asked for below is unknown to it.
    startNameServer(TestNameServer::Mode::Answer);
    const std::string name = "missing.vornelstead.test";
    auto probe = [&] {
        ProbeResult r;
        ns.run([&] { r = sensor->probeTcp(name, 80, 1000); });
        return r;
    };
    EXPECT_EQ(probe(), (ProbeResult{ProbeStatus::Error, -1, "name does not resolve"}));
    EXPECT_EQ(probe(), (ProbeResult{ProbeStatus::Error, -1, "name does not resolve"}));
    // Two failed probes but one question: the failure itself is cached, not only addresses.
    EXPECT_EQ(nameServer->questions(name, TestNameServer::kTypeA), 1);
    // One second past the thirty for which a failure is kept, so the count below rises from 1 to
    // 2.
    moveClockOn(31s);
    EXPECT_EQ(probe().status, ProbeStatus::Error);
    EXPECT_EQ(nameServer->questions(name, TestNameServer::kTypeA), 2);
}

// The system's order (RFC 6724) puts the global IPv6 address before IPv4;
// it is unreachable, so the IPv4 address, tried next, answers within the
// limit.
TEST_F(ResolverTest, UnreachableIpv6FirstThenWorkingIpv4IsAvailable) {
    const std::string name = "dual.vornelstead.test";
    // The IPv6 address lies in the subnet of va but outside ::2 to ::9, so it has no neighbour
    // entry and fails as unreachable instead of staying silent.
    startNameServer(TestNameServer::Mode::Answer, {{name, {{"127.0.0.1"}, {"2001:db8:213::100"}, 60}}});
    std::optional<test::TcpListener> listener;
    std::optional<test::UdpResponder> responder;
    ns.run([&] {
        listener.emplace("127.0.0.1");
        responder.emplace(test::UdpResponder::Mode::Answer);
    });
    // Checks the order first, because the probes below would also succeed if IPv4 came first and
    // the IPv6 failure were never met. The ASSERT leaves only this lambda, which is enough to keep
    // the indexing off a shorter list.
    ns.run([&] {
        const Resolution r = sensor->resolver().resolve(name, Deadline(1000));
        ASSERT_EQ(r.addresses.size(), 2u);
        EXPECT_EQ(r.addresses[0].text(), "2001:db8:213::100");
        EXPECT_EQ(r.addresses[1].text(), "127.0.0.1");
    });
    // Long enough for address resolution of the IPv6 address to fail, one solicitation with a 200
    // ms timer, and for the IPv4 attempt to follow.
    constexpr std::int32_t kLimitMs = 3000;
    const struct {
        const char* name;
        std::function<ProbeResult()> probe;
    } kinds[] = {
        {"ICMP", [&] { return sensor->probeIcmp(name, kLimitMs); }},
        {"TCP", [&] { return sensor->probeTcp(name, listener->port(), kLimitMs); }},
        {"UDP", [&] { return sensor->probeUdp(name, responder->port(), kLimitMs); }},
    };
    for (const auto& kind : kinds) {
        ns.run([&] {
            SCOPED_TRACE(kind.name); // on the thread that runs the checks
            auto [r, elapsed] = timed(kind.probe);
            EXPECT_EQ(r.status, ProbeStatus::Available);
            // Failed probes carry -1 here, so zero or more means that a time was really measured.
            EXPECT_GE(r.latencyUs, 0);
            EXPECT_LT(elapsed, std::chrono::milliseconds(kLimitMs));
        });
    }
    listener.reset();
    responder.reset();
}

TEST_F(ResolverTest, NameWithOnlyAnIpv6AddressIsProbedOverIpv6) {
    const std::string name = "six.vornelstead.test";
    // The empty first list leaves the name without an IPv4 address, so ::1 is the only one to try.
    startNameServer(TestNameServer::Mode::Answer, {{name, {{}, {"::1"}, 60}}});
    std::optional<test::RawHttpServer> server;
    ns.run([&] {
        server.emplace("HTTP/1.1 204 No Content\r\n\r\n", test::RawHttpServer::Mode::Respond, 1000ms, 2,
                       "::1");
    });
    ns.run([&] {
        // The call passes 200 while the server replies 204; the probe must still be Available and
        // show the server's own status in its details.
        ProbeResult r = sensor->probeHttp(name, server->port(), 200, 1000);
        EXPECT_EQ(r.status, ProbeStatus::Available);
        EXPECT_EQ(r.details, "HTTP 204 No Content");
    });
    // A name keeps its Host header, whatever family carried the request.
    EXPECT_EQ(server->lastRequest(), "GET / HTTP/1.1\r\nHost: " + name + "\r\nConnection: close\r\n\r\n");
    server.reset();
}

// Happy Eyeballs: a dual-stack name is judged by the address that answers,
// within the one limit, whichever family is silent; with both silent the
// probe is Timeout at its limit.
TEST_F(ResolverTest, DualStackNameIsJudgedByTheAddressThatAnswers) {
    // The two listeners have ports of their own, so a TCP probe must be given the port that
    // belongs to the family expected to answer.
    std::optional<test::TcpListener> listener4;
    std::optional<test::TcpListener> listener6;
    ns.run([&] {
        listener4.emplace("127.0.0.1");
        listener6.emplace("::1");
    });
    // The silent addresses are ones with permanent neighbour entries. Packets to them leave
    // without an error, so only waiting shows that nobody answers.
    startNameServer(TestNameServer::Mode::Answer,
                    {
                        {"silent6.vornelstead.test", {{"127.0.0.1"}, {"2001:db8:213::2"}, 60}},
                        {"silent4.vornelstead.test", {{"10.213.0.2"}, {"::1"}, 60}},
                        {"silent.vornelstead.test", {{"10.213.0.3"}, {"2001:db8:213::3"}, 60}},
                    });
    constexpr std::int32_t kLimitMs = 2000;
    const struct {
        const char* name;
        std::function<ProbeResult(const std::string&)> probe;
    } kinds[] = {
        {"ICMP", [&](const std::string& n) { return sensor->probeIcmp(n, kLimitMs); }},
        {"TCP",
         [&](const std::string& n) {
             // For silent4 the live address is ::1, hence the port of listener6. The name with
             // both families silent gets the other port, which makes no difference to it.
             const bool six = n.starts_with("silent4");
             return sensor->probeTcp(n, six ? listener6->port() : listener4->port(), kLimitMs);
         }},
    };
    const struct {
        const char* name;
        ProbeStatus status;
    } cases[] = {
        {"silent6.vornelstead.test", ProbeStatus::Available},
        {"silent4.vornelstead.test", ProbeStatus::Available},
        {"silent.vornelstead.test", ProbeStatus::Timeout},
    };
    for (const auto& kind : kinds) {
        for (const auto& c : cases) {
            ns.run([&] {
                SCOPED_TRACE(std::string(kind.name) + " " + c.name);
                auto [r, elapsed] = timed([&] { return kind.probe(c.name); });
                EXPECT_EQ(r.status, c.status);
                if (c.status == ProbeStatus::Available) {
                    EXPECT_GE(r.latencyUs, 0);
                    // Half the limit is 1000 ms. A probe that waited out the silent address before
                    // trying the other would take longer, so this shows that the second attempt
                    // starts while the first is still pending.
                    EXPECT_LT(elapsed, std::chrono::milliseconds(kLimitMs / 2));
                } else {
                    // With no address answering, the probe has to last 950 to 2200 ms, which means
                    // the second address does not get a fresh limit of its own.
                    EXPECT_GE(elapsed, std::chrono::milliseconds(kLimitMs - 50));
                    EXPECT_LT(elapsed, std::chrono::milliseconds(kLimitMs * 11 / 10));
                }
            });
        }
    }
    ns.run([&] {
        listener4.reset();
        listener6.reset();
    });
}

} // namespace

namespace {

// The blocking calls (the add-host dialog's lookup, the webhook's, the discovery's PTR names)
// run the probes' own lookup on a loop of the calling thread: the answer, the cache, a PTR name,
// and a silent name server ended at the caller's deadline.
TEST_F(ResolverTest, BlockingCallsRunTheProbesLookupUntilTheirDeadline) {
    const std::string name = "blocking.vornelstead.test";
    startNameServer(TestNameServer::Mode::Answer, {{name, {{"127.0.0.7"}, {}, 60}}});
    nameServer->addPointer("7.0.0.127.in-addr.arpa", name);
    ns.run([&] {
        Resolver& resolver = sensor->resolver();
        const Resolution first = resolver.resolve(name, Deadline(1000));
        ASSERT_TRUE(first.resolved());
        ASSERT_EQ(first.addresses.size(), 1u);
        EXPECT_EQ(first.addresses[0].text(), "127.0.0.7");
        // The same question within the TTL of 60 s; the count of 1 below proves that it did not
        // reach the server.
        const Resolution again = resolver.resolve(name, Deadline(1000));
        ASSERT_TRUE(again.resolved());
        EXPECT_EQ(nameServer->questions(name, TestNameServer::kTypeA), 1) << "the second from the cache";
        EXPECT_EQ(resolver.reverseName("127.0.0.7", Deadline(1000)), name);
        EXPECT_EQ(resolver.reverseName("127.0.0.8", Deadline(1000)), "") << "no PTR record";
        // A name the server does not know ends as Failed, distinct from the TimedOut that a silent
        // server brings.
        EXPECT_EQ(resolver.resolve("missing.vornelstead.test", Deadline(1000)).outcome,
                  Resolution::Outcome::Failed);
    });
}

TEST_F(ResolverTest, BlockingCallsToASilentNameServerEndAtTheirDeadline) {
    startNameServer(TestNameServer::Mode::Silent);
    ns.run([&] {
        Resolver& resolver = sensor->resolver();
        const auto start = std::chrono::steady_clock::now();
        // Each call gets a new Deadline of 300 ms, so the time the first one uses up does not
        // shorten the second.
        const Resolution found = resolver.resolve("quiet.vornelstead.test", Deadline(300));
        // This instant ends the first measurement and starts the second, so each call is checked
        // by itself against 300 to 1000 ms.
        const auto resolved = std::chrono::steady_clock::now();
        const std::string reverse = resolver.reverseName("127.0.0.9", Deadline(300));
        const auto reversed = std::chrono::steady_clock::now();
        EXPECT_EQ(found.outcome, Resolution::Outcome::TimedOut);
        EXPECT_GE(resolved - start, 300ms);
        EXPECT_LT(resolved - start, 1000ms);
        // reverseName returns only text, so a timeout looks the same as a missing record; the
        // elapsed time checked next tells them apart.
        EXPECT_EQ(reverse, "");
        EXPECT_GE(reversed - resolved, 300ms);
        EXPECT_LT(reversed - resolved, 1000ms);
    });
}

} // namespace
