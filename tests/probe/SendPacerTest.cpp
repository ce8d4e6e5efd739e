/*
 * Drives a SendPacer on a made-up clock: the tests queue probes at t0, then move their own now
 * forward and pass it in, so the timings are exact and nothing sleeps. The timing loops rest on
 * three calls: release(now) hands over what may leave, nextRelease(now) tells when to come back,
 * and held() reaching zero ends the loop. What they check is the overall rate, the burst, and the
 * gap between probes with the same key, which by default follows the host and can be replaced by a
 * function. The engine's own key function is checked without a pacer.
 */
#include "probe/SendPacer.h"

#include "probe/ProbeEngine.h"
#include "probe/Resolver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = SendPacer::Clock;

// The callback does nothing because no probe is sent here; the tests look only at which request is
// released and when.
SendPacer::Item probeOf(const std::string& host) {
    ProbeRequest request;
    request.host = host;
    return {request, [](ProbeResult) {}};
}

// 5,000 probes to 5,000 hosts at once: they leave at 10,000 a second, never
// more than the burst in one millisecond, and all within about half a second.
TEST(SendPacer, ABurstLeavesAtTheRate) {
    SendPacer pacer;
    const Clock::time_point t0{};
    for (int i = 0; i < 5000; ++i) {
        pacer.add(probeOf("10.0." + std::to_string(i / 250) + "." + std::to_string(i % 250)), t0);
    }
    std::size_t released = 0;
    std::size_t mostInOneStep = 0;
    Clock::time_point now = t0;
    while (pacer.held() > 0) {
        const auto next = pacer.nextRelease(now);
        ASSERT_TRUE(next);
        ASSERT_GE(*next, now);
        // Moving on by at least 1 ms makes one release() stand for one millisecond in
        // mostInOneStep, and keeps the loop going when nextRelease() returns now itself.
        now = std::max(*next, now + 1ms);
        const std::size_t out = pacer.release(now).size();
        released += out;
        mostInOneStep = std::max(mostInOneStep, out);
        ASSERT_LT(now - t0, 1s) << released << " released";
    }
    EXPECT_EQ(released, 5000U);
    EXPECT_LE(mostInOneStep, static_cast<std::size_t>(SendPacer::kDefaultBurst));
    // 5,000 probes at 10,000 a second take 500 ms; what may leave at once at the start shortens
    // that, and whole steps can lengthen it, hence 20 ms either way.
    EXPECT_GE(now - t0, 480ms) << "not faster than 10,000 a second";
    EXPECT_LE(now - t0, 520ms);
    EXPECT_FALSE(pacer.nextRelease(now));
}

// The five services of one host leave a millisecond apart; the probes of
// other hosts queued behind them pass them meanwhile.
TEST(SendPacer, OneProbeAMillisecondToOneHost) {
    SendPacer pacer;
    const Clock::time_point t0{};
    for (int i = 0; i < 5; ++i) {
        pacer.add(probeOf("busy"), t0);
    }
    pacer.add(probeOf("other-1"), t0);
    pacer.add(probeOf("other-2"), t0);
    std::map<std::string, std::vector<Clock::duration>> sent;
    Clock::time_point now = t0;
    // The step limit ends the loop if a probe is never released, and the size check below then
    // fails.
    for (int step = 0; step < 100 && pacer.held() > 0; ++step) {
        for (const auto& [request, done] : pacer.release(now)) {
            sent[request.host].push_back(now - t0);
        }
        // nextRelease() is empty once nothing is held, so value_or() falls back to now and the
        // step is 100 us.
        now = std::max(now + 100us, pacer.nextRelease(now).value_or(now));
    }
    ASSERT_EQ(sent["busy"].size(), 5U);
    for (std::size_t i = 1; i < sent["busy"].size(); ++i) {
        EXPECT_GE(sent["busy"][i] - sent["busy"][i - 1], 1ms) << i;
    }
    EXPECT_EQ(sent["other-1"], std::vector<Clock::duration>{0ms}) << "not held behind the busy host";
    EXPECT_EQ(sent["other-2"], std::vector<Clock::duration>{0ms});
}

// The gap is kept per address the probes go to: the engine's key gives a name the resolver knows
// its cached first address, a literal its own, and an unknown name its text.
TEST(SendPacer, TheEnginesKeyIsTheAddressWhereItIsKnown) {
    Resolver resolver;
    resolver.keep("web.vornelstead.test",
                  Resolution{Resolution::Outcome::Resolved,
                             {*SocketAddress::fromLiteral("127.0.0.5"), *SocketAddress::fromLiteral("::1")}},
                  std::chrono::seconds(60));
    resolver.keep("gone.vornelstead.test", Resolution{Resolution::Outcome::Failed, {}},
                  std::chrono::seconds(60));
    // Read after both keep() calls, so that only the key calls can change the count.
    const std::uint64_t lookups = resolver.lookups();
    const auto key = [&resolver](const std::string& host) {
        ProbeRequest request;
        request.host = host;
        return ProbeEngine::paceKey(&resolver, request);
    };
    EXPECT_EQ(key("web.vornelstead.test"), "127.0.0.5");
    EXPECT_EQ(key("127.0.0.5"), "127.0.0.5");
    EXPECT_EQ(key("0:0:0:0:0:0:0:1"), "::1") << "an address in any of its spellings";
    EXPECT_EQ(key("new.vornelstead.test"), "new.vornelstead.test") << "not looked up yet";
    EXPECT_EQ(key("gone.vornelstead.test"), "gone.vornelstead.test");
    EXPECT_EQ(key("no..such..host"), "no..such..host");
    EXPECT_EQ(resolver.lookups(), lookups) << "the key asks no name server and counts no lookup";
    ProbeRequest request;
    request.host = "web.vornelstead.test";
    EXPECT_EQ(ProbeEngine::paceKey(nullptr, request), "web.vornelstead.test") << "no resolver";
}

// Two names of one address and the address itself share the address's gap; another address
// goes at once.
TEST(SendPacer, NamesOfOneAddressShareItsGap) {
    const std::map<std::string, std::string> addressOf{{"a.test", "192.0.2.1"},
                                                       {"b.test", "192.0.2.1"},
                                                       {"192.0.2.1", "192.0.2.1"},
                                                       {"c.test", "192.0.2.3"}};
    // The function holds addressOf by reference, so the map is declared first and outlives the
    // pacer.
    SendPacer pacer(SendPacer::kDefaultRate, SendPacer::kDefaultBurst, SendPacer::kDefaultPerHostGap,
                    [&addressOf](const ProbeRequest& request) { return addressOf.at(request.host); });
    const Clock::time_point t0{};
    for (const char* host : {"a.test", "b.test", "192.0.2.1", "c.test"}) {
        pacer.add(probeOf(host), t0);
    }
    std::map<std::string, Clock::duration> sent;
    Clock::time_point now = t0;
    for (int step = 0; step < 100 && pacer.held() > 0; ++step) {
        for (const auto& [request, done] : pacer.release(now)) {
            sent[request.host] = now - t0;
        }
        now = std::max(now + 100us, pacer.nextRelease(now).value_or(now));
    }
    ASSERT_EQ(sent.size(), 4U);
    EXPECT_EQ(sent["a.test"], 0ms);
    EXPECT_EQ(sent["c.test"], 0ms) << "another address is not held";
    EXPECT_GE(sent["b.test"], 1ms) << "the second name of the address waits its gap";
    EXPECT_GE(sent["192.0.2.1"], 2ms) << "and the address itself the next one";
}

TEST(SendPacer, ClearDropsWhatIsHeld) {
    // One probe uses up the burst of 1 at t0 and the next waits 1/10 s; the hosts differ, so their
    // gap plays no part.
    SendPacer pacer(10.0, 1.0);
    const Clock::time_point t0{};
    pacer.add(probeOf("a"), t0);
    pacer.add(probeOf("b"), t0);
    EXPECT_EQ(pacer.release(t0).size(), 1U);
    EXPECT_EQ(pacer.held(), 1U);
    EXPECT_EQ(*pacer.nextRelease(t0), t0 + 100ms) << "a tenth of a second at 10 a second";
    pacer.clear();
    EXPECT_EQ(pacer.held(), 0U);
    EXPECT_FALSE(pacer.nextRelease(t0));
}

} // namespace
