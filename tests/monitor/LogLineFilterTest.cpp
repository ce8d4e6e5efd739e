// Which log lines the log window shows: by level, and by the words of its search box.
#include "monitor/LogLineFilter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The expected rows below are indexes into this list, so a new line belongs at the end. Row 4 has
// neither time stamp nor level tag, and row 5 has a letter beyond ASCII.
const std::vector<std::string> kLines{
    "[2027-01-02 10:00:00.000] [DEBUG] Scan probe: 127.0.0.1 / Web: Available, 1.2 ms",
    "[2027-01-02 10:00:01.000] [INFO] Scan scheduler: scan pass complete",
    "[2027-01-02 10:00:02.000] [WARN] Scan probe: printer / Print: Refused, connection refused",
    "[2027-01-02 10:00:03.000] [ERROR] Store: the database file is read-only",
    "(older lines left out)",
    "[2027-01-02 10:00:04.000] [INFO] Köln-Gateway / Ping: Timeout, no answer within 5 s",
};

// Asks the filter about each line on its own and returns the indexes of those it shows, in file
// order.
std::vector<int> shown(const LogLineFilter& filter) {
    std::vector<int> rows;
    for (std::size_t i = 0; i < kLines.size(); ++i) {
        if (filter.shows(kLines[i])) {
            rows.push_back(static_cast<int>(i));
        }
    }
    return rows;
}

TEST(LogLineFilter, LevelAndSearchWordsTogether) {
    struct Case {
        const char* name;
        // The lowest level that still passes; higher ones pass too.
        LogLevel least;
        const char* search;
        std::vector<int> rows;
    };
    // A line without a level passes every level, which is why row 4 appears under ERROR and WARN,
    // but it must still match the search words. "scan probe" is in rows 0 and 2; at INFO the DEBUG
    // row 0 drops out and row 2 remains. Row 1 has "scan" twice but no "probe", so it is not
    // found.
    const Case cases[] = {
        {"everything", LogLevel::DEBUG, "", {0, 1, 2, 3, 4, 5}},
        {"INFO and above", LogLevel::INFO, "", {1, 2, 3, 4, 5}},
        {"ERROR only, and untagged lines", LogLevel::ERROR, "", {3, 4}},
        {"one word, any case", LogLevel::DEBUG, "REFUSED", {2}},
        {"every word must be there", LogLevel::DEBUG, "scan  probe", {0, 2}},
        {"words in any order", LogLevel::DEBUG, "refused printer", {2}},
        {"search within the level", LogLevel::INFO, "scan probe", {2}},
        {"letters beyond ASCII without case", LogLevel::DEBUG, "KÖLN", {5}},
        {"an address", LogLevel::DEBUG, "127.0.0.1", {0}},
        {"nothing matches", LogLevel::DEBUG, "nowhere", {}},
        {"spaces only search for nothing", LogLevel::WARN, "   ", {2, 3, 4}},
    };
    for (const Case& c : cases) {
        const LogLineFilter filter(c.least, c.search);
        EXPECT_EQ(shown(filter), c.rows) << c.name;
    }
}

// A level counts only as a known name in brackets after the stamp: NOTICE is in the right place
// but no known level, and WARN at the start of a line without a stamp is plain text. Both give no
// level rather than a default one.
TEST(LogLineFilter, ReadsTheLevelTagAfterTheTimeStamp) {
    EXPECT_EQ(logLineLevel(kLines[0]), LogLevel::DEBUG);
    EXPECT_EQ(logLineLevel(kLines[3]), LogLevel::ERROR);
    EXPECT_EQ(logLineLevel("[2027-01-02] [NOTICE] x"), std::nullopt);
    EXPECT_EQ(logLineLevel("WARN without a stamp"), std::nullopt);
    EXPECT_EQ(logLineLevel(""), std::nullopt);
}

} // namespace
