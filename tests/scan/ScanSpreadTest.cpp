#include "scan/ScanSpread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace {

constexpr std::int64_t kT0 = 1'700'000'007; // not on a multiple of the period

Target host(const std::string& name, std::int32_t period = 0) {
    Target t;
    t.hostname = name;
    t.services = {Service("Ping", Protocol::ICMP, 0), Service("SSH", Protocol::TCP, 22)};
    t.scanPeriod = period;
    return t;
}

// 10,000 hosts at 60 s, stepped second by second: after the first pass, which
// starts every host at once, every second of a period starts between 100 and
// 250 of them, and each host starts once a period.
TEST(ScanSpread, TenThousandHostsStartAboutOneSixtiethEachSecond) {
    constexpr std::int64_t kPeriod = 60;
    std::vector<Target> hosts;
    for (int i = 0; i < 10'000; ++i) {
        hosts.push_back(host("host-" + std::to_string(i) + ".example.org"));
    }
    ScanSpread spread;
    std::vector<int> startsOf(hosts.size(), 0);
    std::vector<int> perSecond;
    for (std::int64_t now = kT0; now < kT0 + 5 * kPeriod; ++now) {
        int starts = 0;
        for (std::size_t i = 0; i < hosts.size(); ++i) {
            if (spread.due(hosts[i], kPeriod, now)) {
                spread.started(hosts[i], now);
                ++starts;
                if (now >= kT0 + kPeriod) {
                    ++startsOf[i];
                }
            }
        }
        perSecond.push_back(starts);
    }
    EXPECT_EQ(perSecond.front(), 10'000) << "the first pass after the start takes every host";
    // From the second period on, the starts are spread.
    const auto spreadFrom = perSecond.begin() + kPeriod;
    EXPECT_GE(*std::min_element(spreadFrom, perSecond.end()), 100);
    EXPECT_LE(*std::max_element(spreadFrom, perSecond.end()), 250);
    for (std::size_t i = 0; i < hosts.size(); ++i) {
        ASSERT_EQ(startsOf[i], 4) << hosts[i].hostname << ": once in each of the four later periods";
    }
}

TEST(ScanSpread, OffsetIsStableAndInsideThePeriod) {
    for (const std::int64_t period : {2, 30, 60, 600}) {
        SCOPED_TRACE(period);
        for (const char* name : {"a", "web-01", "web-02", "192.0.2.7", ""}) {
            const std::int64_t offset = ScanSpread::offsetOf(name, period);
            EXPECT_GE(offset, 0);
            EXPECT_LT(offset, period);
            EXPECT_EQ(offset, ScanSpread::offsetOf(name, period));
        }
    }
    EXPECT_NE(ScanSpread::offsetOf("web-01", 600), ScanSpread::offsetOf("web-02", 600));
    EXPECT_EQ(ScanSpread::offsetOf("web-01", 1), 0);
}

// A start on its slot is followed by the next slot, one period later; a start
// off it comes back to the slots between half a period and 1.5 periods later.
TEST(ScanSpread, NextStartKeepsToTheSlots) {
    const std::int64_t period = 60;
    const std::int64_t offset = ScanSpread::offsetOf("db", period);
    const std::int64_t slot = (kT0 / period + 2) * period + offset;
    EXPECT_EQ(ScanSpread::nextStart("db", period, slot), slot + period);
    for (std::int64_t late = 1; late < period; ++late) {
        SCOPED_TRACE(late);
        const std::int64_t next = ScanSpread::nextStart("db", period, slot + late);
        EXPECT_EQ(((next - offset) % period + period) % period, 0) << "on a slot";
        EXPECT_GE(next - (slot + late), period / 2);
        EXPECT_LT(next - (slot + late), period * 3 / 2);
    }
    EXPECT_EQ(ScanSpread::nextStart("db", 1, slot), slot + 1) << "a period of a second: every second";
}

// An edited host, and every host after clear(), starts at the next pass.
TEST(ScanSpread, AnEditOrAClearMakesAHostDueAtOnce) {
    ScanSpread spread;
    Target t = host("edited");
    ASSERT_TRUE(spread.due(t, 60, kT0));
    spread.started(t, kT0);
    EXPECT_FALSE(spread.due(t, 60, kT0 + 1));

    const struct {
        const char* name;
        void (*edit)(Target&);
    } edits[] = {
        {"a service added", [](Target& x) { x.services.emplace_back("Web", Protocol::HTTP, 80); }},
        {"a port changed", [](Target& x) { x.services[1].port = 2222; }},
        {"an address given", [](Target& x) { x.ipAddress = "192.0.2.9"; }},
        {"its own period", [](Target& x) { x.scanPeriod = 30; }},
        {"an expected status", [](Target& x) { x.httpProbeOverrides["SSH"] = 301; }},
    };
    for (const auto& e : edits) {
        SCOPED_TRACE(e.name);
        Target changed = t;
        e.edit(changed);
        EXPECT_TRUE(spread.due(changed, 60, kT0 + 1));
    }
    Target described = t;
    described.description = "a new description";
    EXPECT_FALSE(spread.due(described, 60, kT0 + 1)) << "what the probes do not use changes nothing";

    spread.clear();
    EXPECT_TRUE(spread.due(t, 60, kT0 + 1));
}

} // namespace
