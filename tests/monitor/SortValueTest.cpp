// How the host list orders a column's texts: addresses by value (IPv4 before IPv6), then names,
// without regard to case and with runs of digits compared as numbers.
#include "monitor/SortValue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <compare>
#include <random>
#include <string>
#include <vector>

namespace {

// Checks the order that sort keys give to a column's texts, and the natural comparison on its own.
// A text goes through SortValue::of, which settles its kind, and the keys are then compared with
// each other. The helper sorts whole lists that way; because its sort is stable, texts with equal
// keys would keep their input order.
std::vector<std::string> sorted(std::vector<std::string> texts) {
    std::stable_sort(texts.begin(), texts.end(), [](const std::string& a, const std::string& b) {
        return SortValue::of(a) < SortValue::of(b);
    });
    return texts;
}

TEST(SortValue, AMixedColumnSortsAddressesByValueThenNames) {
    // No two entries may have equal keys, or their shuffled order would survive the sort. web01a
    // comes before web1b because 01 and 1 are equal in value, so the letters a and b decide.
    const std::vector<std::string> expected{
        "9.9.9.9",     "10.0.0.2",     "127.0.1.21",      "127.0.1.201", "192.168.0.10", "::1",
        "2001:db8::2", "2001:db8::10", "2001:db8:0:1::1", "fe80::1",     "db-primary",   "host",
        "host2",       "Host10",       "printer-3",       "printer-20",  "web01a",       "web1b",
        "zz",
    };
    std::vector<std::string> shuffled = expected;
    std::mt19937 random(38);
    for (int round = 0; round < 5; ++round) {
        std::shuffle(shuffled.begin(), shuffled.end(), random);
        EXPECT_EQ(sorted(shuffled), expected) << "round " << round;
    }
}

TEST(SortValue, TellsAddressesFromNamesThatLookLikeThem) {
    struct Case {
        const char* text;
        SortValue::Kind kind;
    };
    // Only a complete address counts as one: three or five parts, a part of 256 or a trailing
    // space make it text. An IPv6 address with a dotted tail stays IPv6.
    const Case cases[] = {
        {"127.0.0.1", SortValue::Kind::Ipv4},
        {"::1", SortValue::Kind::Ipv6},
        {"::ffff:10.0.0.1", SortValue::Kind::Ipv6},
        {"2001:DB8::A", SortValue::Kind::Ipv6},
        {"127.0.0", SortValue::Kind::Text},
        {"256.1.1.1", SortValue::Kind::Text},
        {"10.0.0.1 ", SortValue::Kind::Text},
        {"cafe", SortValue::Kind::Text},
        {"", SortValue::Kind::Text},
        {"1.2.3.4.5", SortValue::Kind::Text},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SortValue::of(c.text).kind(), c.kind) << c.text;
    }
}

TEST(SortValue, EqualAddressesInAnotherSpellingAreEqual) {
    EXPECT_EQ(SortValue::of("2001:db8::1"), SortValue::of("2001:DB8:0:0:0:0:0:1"));
    EXPECT_EQ(SortValue::of("Web1"), SortValue::of("web1"));
    // The highest IPv4 address still sorts before the lowest IPv6 one, so the kind decides before
    // the value.
    EXPECT_LT(SortValue::of("255.255.255.255"), SortValue::of("::"));
}

TEST(CompareNatural, DigitRunsCountByValueAndLeadingZerosBreakTies) {
    struct Case {
        const char* a;
        const char* b;
        int order; // -1: a first, 0: equal, 1: b first
    };
    // Leading zeros matter only when all else is equal: a1 precedes a01, but a01b precedes a1c
    // because b comes before c. The 20- and 21-digit runs exceed 64 bits, so converting a run to a
    // built-in integer would break that case.
    const Case cases[] = {
        {"a9", "a10", -1},
        {"a10", "a9", 1},
        {"a1", "a01", -1},
        {"a01", "a1", 1},
        {"a01b", "a1c", -1},
        {"a0", "a00", -1},
        {"a", "a0", -1},
        {"a2", "a2", 0},
        {"x100y", "x99z", 1},
        {"", "", 0},
        {"", "0", -1},
        {"b", "a100", 1},
        {"99999999999999999999", "100000000000000000000", -1},
        {"r1.2", "r1.10", -1},
        {"ä2", "ä10", -1},
    };
    for (const Case& c : cases) {
        const auto order = compareNatural(c.a, c.b);
        // Folds the ordering into the table's -1, 0 or 1.
        const int got = std::is_lt(order) ? -1 : (std::is_gt(order) ? 1 : 0);
        EXPECT_EQ(got, c.order) << c.a << " vs " << c.b;
    }
}

} // namespace
