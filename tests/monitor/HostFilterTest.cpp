// What the host list's filter lets through: words against host, address, description and group,
// without case, and the "only problems" choice against the newest results.
#include "monitor/HostFilter.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

namespace {

Target target(const std::string& host, const std::string& address, const std::string& description,
              const std::string& group, bool enabled = true) {
    Target t;
    t.hostname = host;
    t.ipAddress = address;
    t.description = description;
    t.group = group;
    t.enabled = enabled;
    // Every target has the same two services, so the results stored below must name "Web" or "DNS"
    // to belong to one of them.
    t.services.emplace_back("Web", Protocol::TCP, 80);
    t.services.emplace_back("DNS", Protocol::UDP, 53);
    return t;
}

// Only the status is set; a test that needs loss or another degradation adds it to the returned
// value.
ScanResult result(const std::string& host, const std::string& service, ProbeStatus status) {
    ScanResult r;
    r.hostname = host;
    r.serviceName = service;
    r.status = status;
    return r;
}

class HostFilterTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The order matters: the tests name hosts by their index in this vector, 0 for web1 up to
        // 3 for the disabled old-nas.
        targets = {target("web1.example.org", "10.0.0.1", "Front door", "Office"),
                   target("DB-Primary", "10.0.0.20", "Datenbank Größe", "Data centre"),
                   target("printer", "192.168.5.7", "", ""),
                   target("old-nas", "10.0.9.9", "retired", "Office", false)};
        board.store(result("web1.example.org", "Web", ProbeStatus::Available));
        board.store(result("DB-Primary", "DNS", ProbeStatus::Timeout));
        board.store(result("printer", "Web", ProbeStatus::Refused));
        board.store(result("old-nas", "Web", ProbeStatus::Timeout));
        // The board is given the targets after the results. Results stored later by a test are
        // expected to count without another recount.
        board.recount(targets);
    }
    std::vector<Target> targets;
    ResultBoard board;
};

TEST_F(HostFilterTest, WordsMatchAnyFieldWithoutCaseAndEveryWordMustMatch) {
    // The shown rows are indexes into targets in ascending order, compared with apply() as a
    // whole. "office" keeps row 3 because a disabled host is only left out by the problem choice.
    // "10.0" matches the addresses of rows 0, 1 and 3; with only problems, row 0 has no failing
    // result and row 3 is disabled, which leaves row 1.
    const struct {
        const char* query;
        bool onlyProblems;
        std::vector<int> shown;
    } cases[] = {
        {"", false, {0, 1, 2, 3}},
        {"   ", false, {0, 1, 2, 3}},
        {"WEB1", false, {0}},            // hostname, case ignored
        {"10.0.0.", false, {0, 1}},      // address
        {"front", false, {0}},           // description
        {"office", false, {0, 3}},       // group
        {"größe", false, {1}},           // non-ASCII letters
        {"GRÖSSE", false, {}},           // folding is by letter, not by spelling
        {"DATENBANK GRÖßE", false, {1}}, // upper-case non-ASCII letters
        {"office front", false, {0}},    // both words, different fields
        {"office nowhere", false, {}},   // one word missing
        {"", true, {1, 2}},              // failing and enabled: the disabled host's timeout does not count
        {"10.0", true, {1}},             // both at once
        {"printer", true, {2}},
        {"web1", true, {}}, // answers everywhere
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.query + "\" only problems " + (c.onlyProblems ? "on" : "off"));
        const HostFilter filter(c.query, c.onlyProblems);
        EXPECT_EQ(filter.apply(targets, board), c.shown);
        // matches() judges one host at a time and has to agree with apply() on every row,
        // including those that must stay hidden.
        for (std::size_t i = 0; i < targets.size(); ++i) {
            const bool shown =
                std::find(c.shown.begin(), c.shown.end(), static_cast<int>(i)) != c.shown.end();
            EXPECT_EQ(filter.matches(targets[i], board), shown) << targets[i].hostname;
        }
    }
}

TEST_F(HostFilterTest, OnlyProblemsShowsDegradedHostsToo) {
    // The status stays Available, so only the degradation can make web1 a problem; row 0 then
    // joins the failing rows 1 and 2.
    ScanResult lossy = result("web1.example.org", "DNS", ProbeStatus::Available);
    lossy.degradation = Degradation::Loss;
    lossy.lossPercent = 40;
    board.store(lossy);
    EXPECT_EQ(HostFilter("", true).apply(targets, board), (std::vector<int>{0, 1, 2}));
    EXPECT_TRUE(hasProblem(targets[0], board));
    // A newer result for the same host and service takes the place of the lossy one. With Web
    // still available from SetUp, the host has no problem left.
    board.store(result("web1.example.org", "DNS", ProbeStatus::Available));
    EXPECT_FALSE(hasProblem(targets[0], board));
}

// A query made only of spaces holds no words and passes everything, just like an empty one. Either
// a word or the problem choice alone is enough to end that.
TEST_F(HostFilterTest, PassesAllOnlyWithoutWordsAndProblems) {
    EXPECT_TRUE(HostFilter().passesAll());
    EXPECT_TRUE(HostFilter(" ", false).passesAll());
    EXPECT_FALSE(HostFilter("a", false).passesAll());
    EXPECT_FALSE(HostFilter("", true).passesAll());
}

// Letters such as Ä and É take two bytes in UTF-8, so lowering single ASCII bytes would leave them
// as they are. Digits, dots, hyphens and spaces come through unchanged.
TEST(FoldCase, LowersAsciiAndOtherLetters) {
    EXPECT_EQ(foldCase("Web-01.Example.ORG"), "web-01.example.org");
    EXPECT_EQ(foldCase("ÄÖÜ Émile"), "äöü émile");
    EXPECT_EQ(foldCase(""), "");
}

} // namespace
