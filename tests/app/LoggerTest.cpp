/*
 * Exercises the logging path from logMessage, which formats, escapes, cuts and filters a message,
 * through the shared Logger to the sinks registered with it. Small test sinks record or time those
 * calls, while the console and file sinks are also driven directly. Further tests cover where the
 * log file lives, the permissions of its folder, and rotation. The Logger and the environment
 * belong to the whole process, so tests register sinks through a scope guard, put the minimum
 * level back and change variables through ScopedEnv.
 */
#include "app/Logger.h"
#include "app/ConsoleLogger.h"
#include "app/FileLogger.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <pwd.h>
#include <regex>
#include <sstream>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Collects what the logger hands to its sinks.
class CapturingSink : public ILoggerSink {
public:
    // Level and line are stored under one lock, so the same index in both vectors belongs to the
    // same call.
    void write(LogLevel level, const std::string& line) override {
        std::lock_guard lock(mutex);
        levels.push_back(level);
        lines.push_back(line);
    }
    std::mutex mutex;
    std::vector<LogLevel> levels;
    std::vector<std::string> lines;
};

// Counts calls of `write` that overlap another call of it.
class OverlapSink : public ILoggerSink {
public:
    void write(LogLevel, const std::string&) override {
        // fetch_add returns the count before the addition: 0 means this thread is alone in here,
        // while 1 means another call has entered and not yet left.
        if (inside.fetch_add(1) != 0) {
            ++overlaps;
        }
        std::this_thread::yield(); // widen the window another writer would need
        inside.fetch_sub(1);
    }
    std::atomic<int> inside{0};
    std::atomic<int> overlaps{0};
};

// Registers a sink for the lifetime of a test.
class ScopedSink {
public:
    // The member is handed to addSink because the parameter has been moved from. Keeping the
    // pointer lets the destructor remove exactly the sink that was added.
    explicit ScopedSink(std::shared_ptr<ILoggerSink> sink) : sink_(std::move(sink)) { addSink(sink_); }
    ~ScopedSink() { Logger::instance().removeSink(sink_); }

private:
    std::shared_ptr<ILoggerSink> sink_;
};

// A line end closes a line and does not open an empty one after it: "a\nb\n" gives two entries, so
// the size of the result is the number of lines written.
std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// Used with regex_match, so the whole line must fit. The final .* does not match a line break,
// which means a message with a raw one in it fails the pattern.
const std::regex
    kLinePattern(R"(\[\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{3}\] \[(DEBUG|INFO|WARN|ERROR|LOG)\] .*)");

} // namespace

TEST(LogLine, StampLevelTagAndMessage) {
    // Levels are plain numbers here so that the table can hold 4 and 7, which lie beyond ERROR (3)
    // and must get the neutral [LOG] tag.
    const struct {
        unsigned level;
        const char* tag;
    } cases[] = {{0, "[DEBUG]"}, {1, "[INFO]"}, {2, "[WARN]"}, {3, "[ERROR]"}, {4, "[LOG]"}, {7, "[LOG]"}};
    // The stamp is expected in UTC whatever the machine's zone is. tzset makes the C library take
    // up the changed TZ before the first line is formatted.
    test::ScopedEnv tz("TZ", "UTC");
    tzset();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tag);
        // 2026-03-05 14:07:09 UTC plus 5 milliseconds.
        const std::string line =
            formatLogLine(static_cast<LogLevel>(c.level), "Database closed", 1772719629005);
        EXPECT_EQ(line, std::string("[2026-03-05 14:07:09.005] ") + c.tag + " Database closed");
    }
}

// Both sinks must receive the same two lines, which shows that one message goes to every
// registered sink and not just to the first or the last.
TEST(LogMessage, FormatsAndCutsLongMessagesForEverySink) {
    auto first = std::make_shared<CapturingSink>();
    auto second = std::make_shared<CapturingSink>();
    ScopedSink a(first);
    ScopedSink b(second);
    logMessage(LogLevel::WARN, "Scan scheduler: %d workers for %s", 4, "h1");
    const std::string longText(3000, 'x');
    logMessage(LogLevel::INFO, "%s", longText.c_str());

    for (const auto* sink : {first.get(), second.get()}) {
        // This has to be an ASSERT: the lines below index both entries and would read past the end
        // of the vector if one were missing.
        ASSERT_EQ(sink->lines.size(), 2u);
        EXPECT_TRUE(std::regex_match(sink->lines[0], kLinePattern)) << sink->lines[0];
        EXPECT_NE(sink->lines[0].find("] [WARN] Scan scheduler: 4 workers for h1"), std::string::npos);
        const std::string& cut = sink->lines[1];
        // 7 is the length of "[INFO] ", so start is where the message begins. Of the 3000
        // characters, 2047 remain; the stamp and the tag do not count towards that limit.
        const std::size_t start = cut.find("[INFO] ") + 7;
        EXPECT_EQ(cut.size() - start, 2047u);
        EXPECT_EQ(sink->levels[1], LogLevel::INFO);
    }
}

TEST(LogMessage, LevelsBelowTheMinimumAreNotWritten) {
    auto sink = std::make_shared<CapturingSink>();
    ScopedSink scoped(sink);
    // Relies on the default level, and on other tests in this process having put it back.
    EXPECT_EQ(Logger::instance().minimumLevel(), LogLevel::INFO);
    logMessage(LogLevel::DEBUG, "hidden by default");
    logMessage(LogLevel::INFO, "shown");
    Logger::instance().setMinimumLevel(LogLevel::DEBUG);
    logMessage(LogLevel::DEBUG, "shown when asked");
    Logger::instance().setMinimumLevel(LogLevel::ERROR);
    logMessage(LogLevel::WARN, "hidden");
    // Filtering compares numbers: 7 is above ERROR (3), so this line passes the strictest minimum
    // used here and is written with the [LOG] tag.
    logMessage(static_cast<LogLevel>(7), "beyond every level");
    // The level belongs to the shared Logger and would otherwise stay at ERROR for the tests that
    // follow, hiding their INFO lines.
    Logger::instance().setMinimumLevel(LogLevel::INFO);
    // Five messages were logged and two were held back: the first DEBUG one under the INFO
    // minimum, and the WARN one under the ERROR minimum.
    ASSERT_EQ(sink->lines.size(), 3u);
    EXPECT_NE(sink->lines[0].find("[INFO] shown"), std::string::npos);
    EXPECT_NE(sink->lines[1].find("[DEBUG] shown when asked"), std::string::npos);
    EXPECT_NE(sink->lines[2].find("[LOG] beyond every level"), std::string::npos);
}

// Apart from letter case the match is exact: " info" with its leading blank is refused, not
// trimmed, and "4" is refused because the numbers end at 3. "WARNING" is accepted as a second
// spelling of WARN.
TEST(LogLevelNames, NamesAndNumbersInAnyCase) {
    const struct {
        const char* text;
        std::optional<LogLevel> level;
    } cases[] = {
        {"DEBUG", LogLevel::DEBUG}, {"debug", LogLevel::DEBUG},  {"Info", LogLevel::INFO},
        {"warn", LogLevel::WARN},   {"WARNING", LogLevel::WARN}, {"error", LogLevel::ERROR},
        {"0", LogLevel::DEBUG},     {"3", LogLevel::ERROR},      {"4", std::nullopt},
        {"", std::nullopt},         {"verbose", std::nullopt},   {" info", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(logLevelNamed(c.text), c.level);
        if (c.level) {
            // Whatever name logLevelName gives must be readable again as the same level, so the
            // two functions have to be changed together.
            EXPECT_EQ(logLevelNamed(logLevelName(*c.level)), c.level);
        }
    }
}

TEST(ConsoleLoggerTest, ColoursByLevelOnlyWhenAsked) {
    const struct {
        bool colour;
        // Level 7 has no colour of its own, so its line stays bare even with colour on: neither a
        // prefix nor a reset sequence is written.
        unsigned level;
        const char* expected;
    } cases[] = {
        {true, 0, "\x1b[36mline\x1b[0m\n"},
        {true, 1, "\x1b[32mline\x1b[0m\n"},
        {true, 2, "\x1b[33mline\x1b[0m\n"},
        {true, 3, "\x1b[31mline\x1b[0m\n"},
        {true, 7, "line\n"},
        {false, 3, "line\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        char* buffer = nullptr;
        std::size_t size = 0;
        // The stream writes into memory that it allocates itself. buffer and size are reliable
        // only after a flush or a close, hence the fclose before they are read; the memory then
        // belongs to the test, which frees it.
        std::FILE* out = open_memstream(&buffer, &size);
        ASSERT_NE(out, nullptr);
        ConsoleLogger console(c.colour, out);
        console.write(static_cast<LogLevel>(c.level), "line");
        std::fclose(out);
        EXPECT_EQ(std::string(buffer, size), c.expected);
        std::free(buffer);
    }
}

TEST(FileLoggerTest, AppendsAndComesBackWithin1000LinesAfterDeletion) {
    test::TempDir dir;
    const auto path = dir.file("vornelstead.log");
    test::writeFile(path, "earlier\n");
    FileLogger file(path.string());
    file.write(LogLevel::INFO, "first");
    EXPECT_EQ(test::readFile(path), "earlier\nfirst\n");

    // The logger still holds the deleted file open, so writes keep succeeding without a file at
    // the path. It has to notice the loss by itself, and may take up to 1000 lines to do so.
    std::filesystem::remove(path);
    int written = 0;
    while (!std::filesystem::exists(path) && written < 1000) {
        // The counter is raised before it is printed, so after the loop it is both the number of
        // lines written and the number in the last line.
        file.write(LogLevel::INFO, "line " + std::to_string(++written));
    }
    ASSERT_TRUE(std::filesystem::exists(path)) << "not recreated after " << written << " lines";
    EXPECT_LE(written, 1000);
    const auto lines = splitLines(test::readFile(path));
    ASSERT_EQ(lines.size(), 1u);
    // The new file holds just the line whose write brought it back. The check therefore comes
    // before the write, and that line is not lost; the earlier ones went to the deleted file.
    EXPECT_EQ(lines[0], "line " + std::to_string(written));
}

TEST(FileLoggerTest, DoesNotFollowASymbolicLink) {
    test::TempDir dir;
    const auto victim = dir.file("victim");
    test::writeFile(victim, "keep\n");
    const auto path = dir.file("vornelstead.log");
    std::filesystem::create_symlink(victim, path);

    // Capturing starts before the logger is constructed, because the constructor already tries to
    // open the file and reports the failure.
    testing::internal::CaptureStderr();
    {
        FileLogger file(path.string());
        file.write(LogLevel::ERROR, "must not land in the victim");
    }
    const std::string err = testing::internal::GetCapturedStderr();
    // A search, not a comparison, since the message can occur more than once: the constructor and
    // the later write each try to open the file.
    EXPECT_NE(err.find("Failed to open log file: " + path.string()), std::string::npos);
    EXPECT_EQ(test::readFile(victim), "keep\n");
}

TEST(FileLoggerTest, UnopenablePathCostsOnlyAMessage) {
    test::TempDir dir;
    // The parent folder does not exist and FileLogger does not create it. Making folders is the
    // work of logFilePath, tested further down.
    const auto path = dir.file("missing-folder") / "vornelstead.log";
    testing::internal::CaptureStderr();
    FileLogger file(path.string());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Failed to open log file: " + path.string() + "\n");
    // A failed sink retries the open at every line; the line itself is lost.
    testing::internal::CaptureStderr();
    file.write(LogLevel::INFO, "lost");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Failed to open log file: " + path.string() + "\n");
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(LoggerThreads, LinesFromEightThreadsNeverInterleave) {
    test::TempDir dir;
    const auto path = dir.file("threads.log");
    // Three sinks see the same messages: the file gives the reference order, the console shows
    // whether that order and the lines hold elsewhere, and the third counts overlapping calls.
    ScopedSink file(std::make_shared<FileLogger>(path.string()));
    // The console sink writes prefix, line, suffix and line end in separate
    // calls, so only the logger's mutex keeps its lines whole and in the same
    // order as the file's.
    char* consoleBuffer = nullptr;
    std::size_t consoleSize = 0;
    std::FILE* consoleOut = open_memstream(&consoleBuffer, &consoleSize);
    ASSERT_NE(consoleOut, nullptr);
    // Held by pointer so that this sink can be removed before the others, at the moment the test
    // chooses.
    auto console = std::make_unique<ScopedSink>(std::make_shared<ConsoleLogger>(true, consoleOut));
    const auto overlap = std::make_shared<OverlapSink>();
    ScopedSink overlapSink(overlap);
    constexpr int kThreads = 8;
    constexpr int kLines = 400;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < kLines; ++i) {
                // Each thread fills its lines with its own letter, 'a' for thread 0 up to 'h' for
                // thread 7, so a piece of another thread's line would show.
                logMessage(LogLevel::INFO, "thread %d line %d %s", t, i, std::string(100, 'a' + t).c_str());
            }
        });
    }
    for (auto& th : threads) {
        th.join();
    }
    // The sink has to leave the logger before its stream is closed; a later message would
    // otherwise be written to a closed FILE.
    console.reset();
    std::fclose(consoleOut);
    const std::string consoleText(consoleBuffer, consoleSize);
    std::free(consoleBuffer);
    const auto lines = splitLines(test::readFile(path));
    std::string expectedConsole;
    for (const auto& line : lines) {
        // The expected console text is built from the file's lines, in the file's order, with the
        // green of INFO around each. Equality thus proves whole lines and the same order in both
        // sinks.
        expectedConsole += "\x1b[32m" + line + "\x1b[0m\n";
    }
    EXPECT_TRUE(consoleText == expectedConsole) << "console lines interleaved or ordered unlike the file's";
    EXPECT_EQ(overlap->overlaps.load(), 0) << "sinks were called from two threads at once";
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(kThreads * kLines));
    // Holds, for each thread, the line number expected next. Threads may mix in any order, but the
    // lines of one thread must count up from 0 without a gap.
    std::vector<int> next(kThreads, 0);
    // The captured letter followed by 99 repeats of itself makes the 100 filler characters, so one
    // foreign character breaks the match.
    const std::regex body(R"(.*\[INFO\] thread (\d) line (\d+) ([a-h])\3{99})");
    for (const auto& line : lines) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(line, m, body)) << line;
        const int t = std::stoi(m[1]);
        EXPECT_EQ(std::stoi(m[2]), next[t]++) << "lines of one thread out of order";
        EXPECT_EQ(m[3].str()[0], 'a' + t);
    }
}

// logFilePath does more than build a string: it also creates the folder, which is why permissions
// can be checked right after the call.
TEST(LogFilePathTest, InTheUsersStateFolderWithAndWithoutXdgStateHome) {
    namespace fs = std::filesystem;
    struct Case {
        const char* name;
        std::string stateHome; // the value of XDG_STATE_HOME; empty: an empty variable
        fs::path folder;       // relative to the temporary folder
    };
    test::TempDir dir;
    const Case cases[] = {
        {"XDG_STATE_HOME set", (dir.path() / "state").string(), "state/vornelstead"},
        {"with a slash at its end", (dir.path() / "state2").string() + "/", "state2/vornelstead"},
        {"empty: the default under HOME", "", "home/.local/state/vornelstead"},
        {"relative: ignored as unset", "relative/state", "home/.local/state/vornelstead"},
    };
    // The runtime folder (RAM, emptied at logout) is no longer the log's place.
    test::ScopedEnv runtime("XDG_RUNTIME_DIR", (dir.path() / "runtime").string());
    test::ScopedEnv home("HOME", (dir.path() / "home").string());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::ScopedEnv state("XDG_STATE_HOME", c.stateHome);
        EXPECT_EQ(logFilePath(), (dir.path() / c.folder / "vornelstead.log").string());
        // The mask keeps the nine permission bits and drops special ones such as set-group-ID.
        // What is left must be 0700.
        EXPECT_EQ(fs::status(dir.path() / c.folder).permissions() & fs::perms::all, fs::perms::owner_all);
    }
    // The folders made above the log's are the user's alone too.
    for (const char* made : {"home", "home/.local", "home/.local/state"}) {
        SCOPED_TRACE(made);
        EXPECT_EQ(fs::status(dir.path() / made).permissions() & fs::perms::all, fs::perms::owner_all);
    }
    // The path returned is not enough to show that the runtime folder is unused; it must not have
    // been created on the way either.
    EXPECT_FALSE(fs::exists(dir.path() / "runtime"));
}

TEST(LogFilePathTest, WithoutXdgStateHomeTheVariableUnsetGivesTheDefaultToo) {
    test::TempDir dir;
    test::ScopedEnv home("HOME", dir.path().string());
    // The guard goes first so that it remembers the value from outside the test; the variable is
    // then removed underneath it.
    test::ScopedEnv state("XDG_STATE_HOME", "");
    ::unsetenv("XDG_STATE_HOME"); // restored by `state`
    EXPECT_EQ(logFilePath(), (dir.path() / ".local" / "state" / "vornelstead" / "vornelstead.log").string());
}

TEST(LogFilePathTest, AFolderLeftOpenToOthersIsMadePrivateAndTheLogFileToo) {
    namespace fs = std::filesystem;
    test::TempDir dir;
    const fs::path folder = dir.path() / "vornelstead";
    fs::create_directories(folder);
    // This is mode 0755, and the file below gets 0644: both readable by other accounts, as an
    // existing installation might have them.
    fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);
    test::writeFile(folder / "vornelstead.log", "older lines\n");
    fs::permissions(folder / "vornelstead.log", fs::perms::owner_read | fs::perms::owner_write |
                                                    fs::perms::group_read | fs::perms::others_read);
    test::ScopedEnv state("XDG_STATE_HOME", dir.path().string());
    const std::string path = logFilePath();
    // The folder is already private here, before any FileLogger exists, so logFilePath tightens an
    // existing folder as well as a new one.
    EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
    {
        FileLogger file(path);
        file.write(LogLevel::INFO, "newer line");
    }
    // The file goes from 0644 to 0600 once a FileLogger has opened it and written to it, and its
    // older content stays.
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(test::readFile(path), "older lines\nnewer line\n") << "rotation and appending as before";
}

TEST(LogFilePathTest, WithoutHomeVariableUsesTheAccountsHomeNotTheSharedTemporaryFolder) {
    // The expected place comes from the account database, as HOME is emptied below. The test
    // therefore works in the real home folder of the account that runs it.
    const passwd* pw = getpwuid(getuid());
    ASSERT_NE(pw, nullptr);
    namespace fs = std::filesystem;
    const fs::path local = fs::path(pw->pw_dir) / ".local";
    const fs::path folder = local / "state" / "vornelstead";
    // Must be recorded before logFilePath is called, because that call creates whichever of these
    // folders are absent.
    const bool hadLocal = fs::exists(local);
    const bool hadState = fs::exists(local / "state");
    const bool hadFolder = fs::exists(folder);
    std::string path;
    {
        // Empty values count as unset for both variables. The block ends before the checks, so
        // they run with the real environment again.
        test::ScopedEnv state("XDG_STATE_HOME", "");
        test::ScopedEnv home("HOME", "");
        path = logFilePath();
    }
    EXPECT_EQ(path, (folder / "vornelstead.log").string());
    // Leave the account's home as it was (remove only empty folders made here).
    std::error_code ec;
    // Goes from the innermost folder outwards, since remove refuses a folder that still has
    // something in it. With the error code passed in, such a refusal does not throw.
    if (!hadFolder) {
        fs::remove(folder, ec);
    }
    if (!hadState) {
        fs::remove(local / "state", ec);
    }
    if (!hadLocal) {
        fs::remove(local, ec);
    }
}

TEST(EscapeControlCharacters, WritesOutEveryControlAndKeepsOtherText) {
    struct Case {
        const char* name;
        // A std::string and not a char pointer, because one case has a NUL inside and needs its
        // length of 3 given explicitly. In the C1 case the literal is split before "b", which
        // would otherwise be read as another hex digit of the escape.
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {"plain text", "Scan scheduler: scan pass complete", "Scan scheduler: scan pass complete"},
        {"a forged second line", "host\n[2026-01-01 00:00:00.000] [ERROR] fake",
         "host\\n[2026-01-01 00:00:00.000] [ERROR] fake"},
        {"carriage return and tab", "a\rb\tc", "a\\rb\\tc"},
        {"terminal colour sequence", "\x1b[31mred\x1b[0m", "\\x1b[31mred\\x1b[0m"},
        {"bell, DEL and unit separator", std::string("\x07\x7f\x1f"), "\\x07\\x7f\\x1f"},
        {"a NUL inside", std::string("a\0b", 3), "a\\x00b"},
        {"C1 next line",
         "a\xc2\x85"
         "b",
         "a\\u0085b"},
        {"right-to-left override",
         "evil\xe2\x80\xae"
         "gnp.exe",
         "evil\\u202egnp.exe"},
        {"first strong isolate", "x\xe2\x81\xa8y", "x\\u2068y"},
        {"other UTF-8 stays", "Größe café ✓ 東京", "Größe café ✓ 東京"},
        {"a lone lead byte at the end", "end\xe2", "end\xe2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(escapeControlCharacters(c.in), c.out);
    }
}

TEST(LogMessage, AHostileTextStaysOneLineInTheFile) {
    test::TempDir dir;
    const auto path = dir.file("vornelstead.log");
    auto file = std::make_shared<FileLogger>(path.string());
    {
        // The text takes the full way through logMessage here, since escaping happens before the
        // sinks: the FileLogger tests above hand their lines straight to write.
        ScopedSink sink(file);
        logMessage(LogLevel::INFO, "Probe of %s done",
                   "evil\n[2026-01-01 00:00:00.000] [ERROR] forged\x1b[2J");
    }
    const auto lines = splitLines(test::readFile(path));
    // A raw line break in the argument would make two lines in the file, the second looking like a
    // genuine ERROR entry.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(std::regex_match(lines[0], kLinePattern)) << lines[0];
    EXPECT_NE(lines[0].find("evil\\n[2026-01-01 00:00:00.000] [ERROR] forged\\x1b[2J done"),
              std::string::npos)
        << lines[0];
}

// A small limit stands in for the 10 MB of the program.
TEST(FileLoggerTest, RotatesAtTheLimitAndKeepsThreeOlderFiles) {
    test::TempDir dir;
    const auto path = dir.file("vornelstead.log");
    constexpr std::uint64_t kLimit = 1000;
    FileLogger file(path.string(), kLimit, 3);
    // 20-byte lines: 50 fill a file, 400 make 8 files' worth.
    constexpr int kLines = 400;
    for (int i = 0; i < kLines; ++i) {
        char line[32];
        // "line " and 14 digits are 19 characters, and the line end added by the logger makes 20
        // bytes.
        std::snprintf(line, sizeof line, "line %014d", i);
        file.write(LogLevel::INFO, line);
    }
    EXPECT_FALSE(std::filesystem::exists(path.string() + ".4"));
    std::vector<std::string> kept;
    // From the oldest file to the current one, so that the lines collected are in the order they
    // were written.
    for (const std::string suffix : {".3", ".2", ".1", ""}) {
        const std::string name = path.string() + suffix;
        ASSERT_TRUE(std::filesystem::exists(name)) << name;
        // A file may reach the limit exactly: 50 lines are 1000 bytes, and the next line must go
        // to a new file.
        EXPECT_LE(std::filesystem::file_size(name), kLimit) << name;
        for (std::string& line : splitLines(test::readFile(name))) {
            kept.push_back(std::move(line));
        }
    }
    // The newest lines, in order, none lost or doubled across the four files.
    ASSERT_EQ(kept.size(), 200u);
    for (std::size_t i = 0; i < kept.size(); ++i) {
        char expected[32];
        std::snprintf(expected, sizeof expected, "line %014d", static_cast<int>(kLines - kept.size() + i));
        ASSERT_EQ(kept[i], expected);
    }
}

TEST(FileLoggerTest, AFileEmptiedBehindItsBackIsNotRotatedEarly) {
    test::TempDir dir;
    const auto path = dir.file("vornelstead.log");
    FileLogger file(path.string(), 100, 3);
    file.write(LogLevel::INFO, std::string(80, 'a'));
    std::filesystem::resize_file(path, 0); // the log window's Clear
    // Each line takes 81 bytes. A size merely counted up from the writes would be 162, over the
    // limit of 100, and would rotate; the file's real size after emptying leaves room.
    file.write(LogLevel::INFO, std::string(80, 'b'));
    EXPECT_FALSE(std::filesystem::exists(path.string() + ".1"));
    // The exact comparison also shows that writing goes on at the new end of the file. Continuing
    // at the old offset would leave 81 NUL bytes in front.
    EXPECT_EQ(test::readFile(path), std::string(80, 'b') + "\n");
}
