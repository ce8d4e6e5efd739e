// Several echoes per ICMP check: the figures of a check, and real checks over
// the loopback of a namespace whose echo replies nftables drops in part or
// in whole.
#include "NetworkNamespace.h"
#include "ProbeTestSupport.h"
#include "model/DegradationRule.h"
#include "probe/IcmpAttempt.h"
#include "probe/SensorLinux.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using test::timed;

// Jitter is the mean distance from the average, in whole microseconds: 100, 200 and 300 average
// 200, the distances 100, 0 and 100 add up to 200, and a third of that is cut to 66. Loss is
// rounded to the nearest percent, so one of three gives 33 and two of three give 67.
TEST(IcmpEchoFigures, LossAndSpreadOfTheEchoesThatCameBack) {
    const struct {
        const char* name;
        std::vector<std::int64_t> latencies;
        std::int32_t echoes;
        std::int64_t average, least, most, jitter;
        std::int32_t loss;
    } cases[] = {
        {"one of one", {420}, 1, 420, 420, 420, 0, 0},
        {"three alike", {1000, 1000, 1000}, 3, 1000, 1000, 1000, 0, 0},
        {"three spread", {100, 200, 300}, 3, 200, 100, 300, 66, 0},
        {"one of three lost", {100, 300}, 3, 200, 100, 300, 100, 33},
        {"two of three lost", {500}, 3, 500, 500, 500, 0, 67},
        {"four of ten lost", {10, 20, 30, 40, 50, 60}, 10, 35, 10, 60, 15, 40},
        {"one of twenty lost", std::vector<std::int64_t>(19, 7), 20, 7, 7, 7, 0, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The list holds the echoes that came back and the second argument is how many were sent;
        // the loss is the difference.
        const ProbeResult r = IcmpAttempt::summarize(c.latencies, c.echoes);
        EXPECT_EQ(r.status, ProbeStatus::Available);
        EXPECT_EQ(r.latencyUs, c.average);
        EXPECT_EQ(r.latencyMinUs, c.least);
        EXPECT_EQ(r.latencyMaxUs, c.most);
        EXPECT_EQ(r.jitterUs, c.jitter);
        EXPECT_EQ(r.lossPercent, c.loss);
    }
}

// The gaps share half of the limit, with 100 ms as the most: 20 echoes in 1000 ms have 19 gaps in
// 500 ms, cut to 26 ms, and 3 echoes in 100 ms have 2 gaps in 50 ms. For 3 echoes in 5000 ms the
// share would be 1250 ms, so the cap applies. A single echo has no gap to divide by and gets the
// cap too.
TEST(IcmpEchoFigures, EchoesAreSpacedToLeaveTimeForTheLastReply) {
    EXPECT_EQ(IcmpAttempt::spacingWithin(1, 5000ms), 100ms);
    EXPECT_EQ(IcmpAttempt::spacingWithin(3, 5000ms), 100ms);
    EXPECT_EQ(IcmpAttempt::spacingWithin(20, 5000ms), 100ms);
    // 20 echoes in one second: the last leaves at half of it.
    EXPECT_EQ(IcmpAttempt::spacingWithin(20, 1000ms), 26ms);
    EXPECT_EQ(IcmpAttempt::spacingWithin(3, 100ms), 25ms);
}

// The lossy host is 127.0.0.9 on the namespace's loopback; nftables drops
// its echo replies as each test says.
class IcmpLossTest : public ::testing::Test {
protected:
    static constexpr const char* kHost = "127.0.0.9";

    void SetUp() override {
        if (!ns.ready()) {
            GTEST_SKIP() << ns.why();
        }
        // Lets every group open the kernel's unprivileged ICMP sockets inside the namespace.
        ASSERT_TRUE(ns.sysctl("net.ipv4.ping_group_range", "0 2147483647"));
        ASSERT_TRUE(ns.exec("ip addr add 127.0.0.9/32 dev lo"));
        // A machine without nftables skips these tests instead of failing them. The chain hooks
        // input, so a reply is dropped on its way in, after the echo request has gone out.
        if (!ns.exec("nft add table inet t") ||
            !ns.exec("nft add chain inet t in '{ type filter hook input priority 0; }'")) {
            GTEST_SKIP()
                << "nft cannot make a table in the namespace (scripts/install-deps installs nftables)";
        }
    }

    // Drops echo replies from the host: `share` tenths of them, or all (10).
    void dropReplies(int share) {
        // numgen gives 0 to 9 at random, so "< 4" drops four tenths on average. The quotes around
        // < keep the shell from taking it as a redirection. Each call adds one more rule to the
        // chain, so shares do not replace each other.
        const std::string match = "nft add rule inet t in ip saddr 127.0.0.9 icmp type echo-reply ";
        ASSERT_TRUE(
            ns.exec(match + (share >= 10 ? std::string("drop")
                                         : "numgen random mod 10 '<' " + std::to_string(share) + " drop")));
    }

    // `checks` checks of `echoes` echoes each, all at once, with `limitMs`.
    std::vector<ProbeResult> check(int checks, std::int32_t echoes, std::int32_t limitMs) {
        // Sized before the threads start and not resized after, so each thread can write its own
        // slot without a lock.
        std::vector<ProbeResult> results(static_cast<std::size_t>(checks));
        // A new thread inherits the network namespace of the thread that starts it, so the threads
        // have to be started from inside run.
        ns.run([&] {
            std::vector<std::thread> threads;
            for (ProbeResult& slot : results) {
                threads.emplace_back([&, target = &slot] {
                    ProbeRequest request;
                    request.protocol = Protocol::ICMP;
                    request.host = kHost;
                    request.echoCount = echoes;
                    request.timeoutMs = limitMs;
                    *target = sensor.probe(request);
                });
            }
            // Joined before run returns, so the results are complete when they are handed back and
            // the references captured by the threads stay valid.
            for (std::thread& t : threads) {
                t.join();
            }
        });
        return results;
    }

    test::NetworkNamespace ns;
    SensorLinux sensor;
};

TEST_F(IcmpLossTest, WithNoReplyDroppedEveryEchoComesBackAndTheCheckEndsAtOnce) {
    ns.run([&] {
        ProbeRequest request;
        request.protocol = Protocol::ICMP;
        request.host = kHost;
        request.echoCount = 10;
        request.timeoutMs = 4000;
        const auto [r, elapsed] = timed([&] { return sensor.probe(request); });
        EXPECT_EQ(r.status, ProbeStatus::Available) << r.details;
        EXPECT_EQ(r.lossPercent, 0);
        EXPECT_GE(r.latencyMinUs, 0);
        EXPECT_LE(r.latencyMinUs, r.latencyUs);
        EXPECT_LE(r.latencyUs, r.latencyMaxUs);
        EXPECT_GE(r.jitterUs, 0);
        // A mean distance from the average cannot exceed the span between the fastest and the
        // slowest echo.
        EXPECT_LE(r.jitterUs, r.latencyMaxUs - r.latencyMinUs);
        EXPECT_EQ(r.degradation, Degradation::None);
        // Nine gaps of 100 ms, then the last reply: well before the limit.
        EXPECT_GE(elapsed, 880ms);
        EXPECT_LT(elapsed, 2500ms);
    });
}

TEST_F(IcmpLossTest, FortyPercentOfTheRepliesDroppedIsLossAndDegraded) {
    dropReplies(4);
    const std::vector<ProbeResult> results = check(20, 10, 2000);
    const DegradationRule rule(Service("Ping", Protocol::ICMP, 0)); // warns at 20 % loss
    int lostEchoes = 0;
    int degraded = 0;
    for (const ProbeResult& r : results) {
        SCOPED_TRACE(r.details);
        ASSERT_GE(r.lossPercent, 0);
        EXPECT_EQ(r.lossPercent % 10, 0) << "ten echoes each";
        // With ten echoes each lost one is 10 percent, so dividing by 10 gives back the number
        // lost: 40 percent is 4 echoes.
        lostEchoes += r.lossPercent / 10;
        // A check that lost everything still counts towards the lost echoes, but it has no verdict
        // to look at: it is down, not degraded.
        if (r.lossPercent == 100) {
            EXPECT_EQ(r.status, ProbeStatus::Timeout) << "only when every echo is lost";
            continue;
        }
        EXPECT_EQ(r.status, ProbeStatus::Available);
        const DegradationRule::Verdict verdict = rule.judge(r, 0);
        if (r.lossPercent >= 20) {
            EXPECT_EQ(verdict.degradation, Degradation::Loss);
            EXPECT_EQ(verdict.reason, "loss " + std::to_string(r.lossPercent) + " %");
            ++degraded;
        } else {
            EXPECT_EQ(verdict.degradation, Degradation::None);
        }
    }
    // 200 echoes with 40 % dropped: far from both ends.
    EXPECT_GE(lostEchoes, 20);
    // About 80 lost echoes are expected, so both bounds lie 60 away and chance will hardly reach
    // them.
    EXPECT_LE(lostEchoes, 140);
    // A check of ten stays under 20 % loss only about once in twenty.
    EXPECT_GE(degraded, 14);
    RecordProperty("lost_echoes_of_200", lostEchoes);
    RecordProperty("degraded_checks_of_20", degraded);
}

TEST_F(IcmpLossTest, EveryReplyDroppedIsTimeoutAtTheLimit) {
    dropReplies(10);
    // The lambda runs at once and returns the results together with the time the whole batch took.
    const auto [results, elapsed] = [&] {
        const auto start = std::chrono::steady_clock::now();
        std::vector<ProbeResult> r = check(3, 5, 1000);
        return std::pair{r, std::chrono::steady_clock::now() - start};
    }();
    for (const ProbeResult& r : results) {
        EXPECT_EQ(r.status, ProbeStatus::Timeout);
        EXPECT_EQ(r.lossPercent, 100);
        // -1 stands for no latency measured; 0 would read as a very fast reply.
        EXPECT_EQ(r.latencyUs, -1);
        EXPECT_EQ(r.details, "no answer within 1 s");
    }
    EXPECT_GE(elapsed, 1000ms);
    // The three checks run side by side, so together they take about one limit of 1 s and not
    // three.
    EXPECT_LT(elapsed, 2500ms);
}

TEST_F(IcmpLossTest, OneEchoPerCheckBehavesAsBefore) {
    ns.run([&] {
        // With a single reply the average, the least and the most are the same number, and its
        // distance from the average is 0.
        const ProbeResult r = sensor.probeIcmp(kHost, 1000);
        EXPECT_EQ(r.status, ProbeStatus::Available);
        EXPECT_EQ(r.lossPercent, 0);
        EXPECT_EQ(r.latencyMinUs, r.latencyUs);
        EXPECT_EQ(r.latencyMaxUs, r.latencyUs);
        EXPECT_EQ(r.jitterUs, 0);
    });
}

} // namespace
