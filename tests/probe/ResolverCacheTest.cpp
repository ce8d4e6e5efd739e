/*
 * Checks how ResolverCache keeps, expires, replaces and evicts lookup results, with no network and
 * no waiting. Both store and find take the time as an argument, so a test moves through minutes by
 * adding to the fixed start t0. The tests build results by hand, store them, then look just before
 * and at the moment they should be gone. The last one shares a cache between threads instead, and
 * checks only what holds for whatever order they run in.
 */
#include "probe/ResolverCache.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = ResolverCache::Clock;
using Outcome = Resolution::Outcome;

// The literal must parse, because the result is dereferenced without a check.
Resolution answer(const char* address) {
    return Resolution{Outcome::Resolved, {*SocketAddress::fromLiteral(address)}};
}

const Clock::time_point t0 = Clock::time_point{} + 1000h;

// How long an answer is kept: its TTL, held between 30 s and 300 s.
TEST(ResolverCacheTest, AnswersAreKeptForTheirTtlWithinTheBounds) {
    const struct {
        const char* name;
        std::chrono::seconds ttl;
        std::chrono::seconds kept;
    } cases[] = {
        {"zero (hosts file)", 0s, 30s}, {"below the shortest period", 5s, 30s}, {"within", 120s, 120s},
        {"at the cap", 300s, 300s},     {"above the cap", 86400s, 300s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ResolverCache cache;
        cache.store("h.test", answer("192.0.2.1"), c.ttl, t0);
        // The end is exclusive: a TTL of 5 s is raised to 30 s, so the entry is found at 29 s and
        // gone at 30 s.
        ASSERT_TRUE(cache.find("h.test", t0 + c.kept - 1s));
        EXPECT_EQ(cache.find("h.test", t0 + c.kept - 1s)->addresses[0].text(), "192.0.2.1");
        EXPECT_FALSE(cache.find("h.test", t0 + c.kept)) << "expired";
    }
}

TEST(ResolverCacheTest, FailuresAreKeptThirtySecondsAndTimeOutsNotAtAll) {
    ResolverCache cache;
    cache.store("gone.test", Resolution{Outcome::Failed, {}}, 3600s, t0);
    // The hour-long TTL has no effect on either entry: a failure gets 30 s, and a time-out takes
    // no slot, hence the size of 1 below.
    cache.store("slow.test", Resolution{Outcome::TimedOut, {}}, 3600s, t0);
    ASSERT_TRUE(cache.find("gone.test", t0 + 29s));
    EXPECT_EQ(cache.find("gone.test", t0 + 29s)->outcome, Outcome::Failed);
    EXPECT_FALSE(cache.find("gone.test", t0 + 30s));
    EXPECT_FALSE(cache.find("slow.test", t0));
    EXPECT_EQ(cache.size(), 1u);
}

TEST(ResolverCacheTest, NewAnswerReplacesTheOld) {
    ResolverCache cache;
    cache.store("h.test", answer("192.0.2.1"), 60s, t0);
    cache.store("h.test", answer("2001:db8::1"), 60s, t0 + 61s);
    ASSERT_TRUE(cache.find("h.test", t0 + 100s));
    EXPECT_EQ(cache.find("h.test", t0 + 100s)->addresses[0].text(), "2001:db8::1");
    EXPECT_EQ(cache.size(), 1u);
}

// Full: expired names go first, then the one that would expire soonest.
TEST(ResolverCacheTest, StaysWithinItsCapacity) {
    ResolverCache cache(3);
    cache.store("a", answer("192.0.2.1"), 40s, t0);
    cache.store("b", answer("192.0.2.2"), 200s, t0);
    cache.store("c", answer("192.0.2.3"), 100s, t0);
    cache.store("d", answer("192.0.2.4"), 60s, t0 + 50s); // "a" has expired
    EXPECT_EQ(cache.size(), 3u);
    EXPECT_FALSE(cache.find("a", t0 + 50s));
    // At this point "b" ends at t0 + 200 s, "c" at t0 + 100 s and "d" at t0 + 110 s.
    cache.store("e", answer("192.0.2.5"), 60s, t0 + 50s); // none expired: "c" (t0 + 100 s) goes
    EXPECT_EQ(cache.size(), 3u);
    EXPECT_FALSE(cache.find("c", t0 + 50s));
    EXPECT_TRUE(cache.find("b", t0 + 50s));
    EXPECT_TRUE(cache.find("d", t0 + 50s));
    EXPECT_TRUE(cache.find("e", t0 + 50s));
}

// Every worker uses the one cache; ThreadSanitizer runs this test.
TEST(ResolverCacheTest, ManyThreadsAtOnce) {
    ResolverCache cache(64);
    std::atomic<int> found{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 2000; ++i) {
                // A hundred names compete for 64 places, and the time runs from t0 to t0 + 199 s
                // against entries of 30 s, so both eviction and expiry happen while other threads
                // look up the same names.
                const std::string name = "h" + std::to_string((i + t) % 100);
                const Clock::time_point now = t0 + std::chrono::seconds(i / 10);
                if (cache.find(name, now)) {
                    ++found;
                } else {
                    cache.store(name, answer("192.0.2.1"), 30s, now);
                }
            }
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    EXPECT_LE(cache.size(), 64u);
    EXPECT_GT(found.load(), 0);
}

} // namespace
