/*
 * Tests the reader that feeds new log lines to its caller. One call loads the newest lines of the
 * file, and later polls return what has been added since, holding back a line until its line feed
 * arrives. The cases then change the file underneath the reader: it appears late, is emptied, is
 * replaced, or is rotated by the real logger. Each test starts with a new temporary folder, and
 * most call readTail once before polling, since that sets the starting position.
 */
#include "app/LogFileReader.h"
#include "app/FileLogger.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// File content for a range of lines, both ends included; numbered() gives the same range as the
// reader should return it, without line feeds.
std::string numberedLines(int first, int last) {
    std::string text;
    for (int i = first; i <= last; ++i) {
        text += "line " + std::to_string(i) + "\n";
    }
    return text;
}

std::vector<std::string> numbered(int first, int last) {
    std::vector<std::string> lines;
    for (int i = first; i <= last; ++i) {
        lines.push_back("line " + std::to_string(i));
    }
    return lines;
}

// The stream closes on return, so the text is in the file before the next poll. Binary mode keeps
// the bytes as given.
void append(const std::filesystem::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::app);
    out << text;
}

class LogFileReaderTest : public ::testing::Test {
protected:
    // Must stay above log, whose initializer uses it: members are initialized in the order of
    // their declaration.
    test::TempDir dir;
    std::filesystem::path log = dir.file("vornelstead.log");
};

struct TailCase {
    const char* name;
    std::string content;
    std::vector<std::string> lines;
    bool truncated;
};

// The limit is passed as 200. With 201 lines the first is dropped and truncated becomes true; with
// 100000 the kept ones are 99801 to 100000. Truncated speaks only of older lines left out, so an
// unfinished last line does not set it.
TEST_F(LogFileReaderTest, TailKeepsTheNewest200CompleteLines) {
    const std::string longLine(200000, 'x'); // longer than one backwards read
    const TailCase cases[] = {
        {"empty file", "", {}, false},
        {"exactly 200 lines", numberedLines(1, 200), numbered(1, 200), false},
        {"201 lines", numberedLines(1, 201), numbered(2, 201), true},
        {"100000 lines", numberedLines(1, 100000), numbered(99801, 100000), true},
        {"a last line without its line feed is held back", numberedLines(1, 3) + "line 4", numbered(1, 3),
         false},
        {"a long line before the kept ones", longLine + "\n" + numberedLines(1, 200), numbered(1, 200), true},
        {"a long line among the kept ones", numberedLines(1, 5) + longLine + "\n",
         [&] {
             // An expected list with one extra entry takes several statements, so a lambda called
             // on the spot builds it inside the table.
             auto lines = numbered(1, 5);
             lines.push_back(longLine);
             return lines;
         }(),
         false},
    };
    for (const TailCase& c : cases) {
        SCOPED_TRACE(c.name);
        test::writeFile(log, c.content);
        LogFileReader reader(log.string(), 200);
        const LogFileReader::Tail tail = reader.readTail();
        EXPECT_EQ(tail.lines, c.lines);
        EXPECT_EQ(tail.truncated, c.truncated);
        // The position is the full file size even when the last line is unfinished: its bytes have
        // been read and are only held back.
        EXPECT_EQ(reader.position(), c.content.size());
    }
}

TEST_F(LogFileReaderTest, PollReturnsAppendedLinesOnceTheyAreComplete) {
    test::writeFile(log, numberedLines(1, 2));
    LogFileReader reader(log.string());
    reader.readTail();
    EXPECT_TRUE(reader.poll().empty());

    append(log, "line 3\nline 4 first half");
    EXPECT_EQ(reader.poll(), numbered(3, 3));
    append(log, ", second half\n");
    EXPECT_EQ(reader.poll(), std::vector<std::string>{"line 4 first half, second half"});
}

TEST_F(LogFileReaderTest, AFileThatAppearsLaterIsReadFromItsStart) {
    // No file exists yet. That is an ordinary state, in which both calls return nothing, and not
    // an error.
    LogFileReader reader(log.string());
    const LogFileReader::Tail tail = reader.readTail();
    EXPECT_TRUE(tail.lines.empty());
    EXPECT_FALSE(reader.isOpen());
    EXPECT_TRUE(reader.poll().empty());

    test::writeFile(log, numberedLines(1, 300));
    EXPECT_EQ(reader.poll(), numbered(1, 300)); // lines after the first load are never cut
}

TEST_F(LogFileReaderTest, AnEmptiedFileIsReadAgainFromItsStart) {
    test::writeFile(log, numberedLines(1, 50));
    LogFileReader reader(log.string());
    reader.readTail();
    // Cleared, then a few (shorter) lines written before the next look.
    test::writeFile(log, "after 1\nafter 2\n");
    // The reader stood at byte 391 and the file now has 16 bytes. A file shorter than the position
    // must have been emptied, so reading starts again at 0.
    EXPECT_EQ(reader.poll(), (std::vector<std::string>{"after 1", "after 2"}));
    append(log, "after 3\n");
    EXPECT_EQ(reader.poll(), std::vector<std::string>{"after 3"});
}

TEST_F(LogFileReaderTest, AReplacedFileIsFollowedAfterTheOldOnesLastLines) {
    test::writeFile(log, numberedLines(1, 10));
    LogFileReader reader(log.string());
    reader.readTail();
    append(log, "last of the old file\n");
    // The name is gone, but a removed file stays readable through a descriptor that is still open,
    // which is how the line appended just before can still be returned.
    std::filesystem::remove(log);
    EXPECT_TRUE(reader.poll() == std::vector<std::string>{"last of the old file"});
    // Deleted, not made again yet: nothing, and no error.
    EXPECT_TRUE(reader.poll().empty());
    // The new file is longer than the old position: only the inode tells.
    test::writeFile(log, numberedLines(1, 40));
    // The old position was 92 and the new file has 311 bytes, so a check of the size alone would
    // go on from the middle of the new file.
    EXPECT_EQ(reader.poll(), numbered(1, 40));
}

TEST_F(LogFileReaderTest, RewindReadsTheFileAgain) {
    test::writeFile(log, numberedLines(1, 3));
    LogFileReader reader(log.string());
    reader.readTail();
    // After this the next poll returns lines that readTail has already handed out.
    reader.rewind();
    EXPECT_EQ(reader.poll(), numbered(1, 3));
}

TEST_F(LogFileReaderTest, ASymbolicLinkAtTheNameIsNotFollowed) {
    const auto target = dir.file("elsewhere.txt");
    // The target holds a complete line, so an empty result cannot come from a line that is merely
    // held back.
    test::writeFile(target, "secret\n");
    std::filesystem::create_symlink(target, log);
    LogFileReader reader(log.string());
    EXPECT_TRUE(reader.readTail().lines.empty());
    EXPECT_TRUE(reader.poll().empty());
}

} // namespace

// The logger rotates the file under the reader three times: every line is
// read once, in order.
TEST_F(LogFileReaderTest, FollowsTheLogAcrossRotations) {
    // 2000 bytes hold 100 of the 20-byte lines, so 400 lines fill four files: the log itself and
    // three rotated ones.
    FileLogger logger(log.string(), 2000, 3);
    LogFileReader reader(log.string());
    reader.readTail();
    std::vector<std::string> seen;
    constexpr int kLines = 400; // 20 bytes each: four files' worth
    for (int i = 0; i < kLines; ++i) {
        char line[32];
        std::snprintf(line, sizeof line, "line %014d", i);
        logger.write(LogLevel::INFO, line);
        // 37 lines are fewer than the 100 of one file, so at most one rotation falls between two
        // polls, and the looks land at varying places in a file.
        if (i % 37 == 0) {
            for (std::string& read : reader.poll()) {
                seen.push_back(std::move(read));
            }
        }
    }
    for (std::string& read : reader.poll()) {
        seen.push_back(std::move(read));
    }
    ASSERT_TRUE(std::filesystem::exists(log.string() + ".3")) << "three rotations happened";
    // Must stop the test on a wrong count, since the loop below indexes seen up to kLines.
    ASSERT_EQ(seen.size(), static_cast<std::size_t>(kLines));
    for (int i = 0; i < kLines; ++i) {
        char expected[32];
        std::snprintf(expected, sizeof expected, "line %014d", i);
        ASSERT_EQ(seen[static_cast<std::size_t>(i)], expected);
    }
}
