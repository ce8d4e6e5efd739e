#include "actions/ProgramRun.h"

#include "actions/ActionPayload.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

using namespace std::chrono_literals;

std::string writeScript(const std::filesystem::path& dir, const std::string& name, const std::string& body) {
    const auto path = dir / name;
    std::ofstream(path) << "#!/bin/sh\n" << body;
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    return path.string();
}

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(ProgramRun, OutsideTextReachesTheProgramVerbatimAndRunsNothing) {
    test::TempDir dir;
    const auto marker = dir.path() / "pwned";
    const auto out = dir.path() / "env.txt";
    // The script prints each variable between markers; nothing in it evaluates the values.
    const std::string script =
        writeScript(dir.path(), "record.sh",
                    "printf '%s|%s|%s' \"$VORNELSTEAD_HOST\" \"$VORNELSTEAD_DESCRIPTION\" "
                    "\"$VORNELSTEAD_EVENT\" > '" +
                        out.string() + "'\n");
    ActionEvent event;
    event.kind = ActionEventKind::Outage;
    const std::string host = "$(touch " + marker.string() + ")";
    const std::string description = "a; b `touch " + marker.string() + "` 'quoted' \"double\"\nsecond line";
    event.hosts = {{host, "192.0.2.1", "", description}};
    const auto outcome = ProgramRun::run({script}, ActionPayload::environment(event), 5s);
    ASSERT_TRUE(outcome.started) << outcome.error;
    EXPECT_EQ(outcome.exitStatus, 0);
    EXPECT_EQ(readFile(out), host + "|" + description + "|outage");
    EXPECT_FALSE(std::filesystem::exists(marker));
}

TEST(ProgramRun, ArgumentsArePassedAsGivenWithoutAShell) {
    test::TempDir dir;
    const auto outcome = ProgramRun::run({"/bin/echo", "a b", "$HOME", "*", ";", "ls"}, {}, 5s);
    ASSERT_TRUE(outcome.started);
    EXPECT_EQ(outcome.output, "a b $HOME * ; ls\n");
}

TEST(ProgramRun, StandardInputIsEmptyAndOutputIsCapturedToItsLimit) {
    test::TempDir dir;
    const std::string script = writeScript(dir.path(), "talk.sh",
                                           "read line; echo \"in:[$line]\"; echo oops >&2; "
                                           "head -c 10000 /dev/zero | tr '\\0' x; exit 7\n");
    const auto outcome = ProgramRun::run({script}, {}, 5s);
    ASSERT_TRUE(outcome.started);
    EXPECT_EQ(outcome.exitStatus, 7);
    EXPECT_EQ(outcome.output.size(), ProgramRun::kOutputLimit);
    EXPECT_EQ(outcome.output.rfind("in:[]\noops\n", 0), 0u);
    EXPECT_EQ(ProgramRun::describe(outcome, 5s), "exited with status 7");
}

TEST(ProgramRun, AProgramThatNeverEndsIsEndedAtItsLimitWithWhatItStarted) {
    test::TempDir dir;
    const auto pidFile = dir.path() / "child.pid";
    // The program starts a child of its own that ignores SIGTERM; both must go.
    const std::string script =
        writeScript(dir.path(), "hang.sh",
                    "sh -c 'trap \"\" TERM; while :; do sleep 1; done' &\necho $! > '" + pidFile.string() +
                        "'\nwhile :; do sleep 1; done\n");
    const auto start = std::chrono::steady_clock::now();
    const auto outcome = ProgramRun::run({script}, {}, 1s);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_TRUE(outcome.timedOut);
    EXPECT_GE(took, 1s);
    EXPECT_LT(took, 3s);
    EXPECT_EQ(ProgramRun::describe(outcome, 1s), "was ended after 1 s");
    const int child = std::stoi(readFile(pidFile));
    // Reaped by init once killed; give it a moment.
    bool gone = false;
    for (int i = 0; i < 100 && !gone; ++i) {
        gone = ::kill(child, 0) != 0;
        if (!gone) {
            std::this_thread::sleep_for(20ms);
        }
    }
    EXPECT_TRUE(gone);
}

TEST(ProgramRun, AMissingProgramIsReported) {
    const auto outcome = ProgramRun::run({"/nonexistent/page"}, {}, 1s);
    EXPECT_FALSE(outcome.started);
    EXPECT_NE(ProgramRun::describe(outcome, 1s).find("could not be started"), std::string::npos);
}

TEST(ProgramRun, StoppingEndsItEarly) {
    std::atomic<bool> stop{false};
    std::thread stopper([&] {
        std::this_thread::sleep_for(200ms);
        stop = true;
    });
    const auto start = std::chrono::steady_clock::now();
    const auto outcome = ProgramRun::run({"/bin/sleep", "30"}, {}, 10s, [&] { return stop.load(); });
    stopper.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    EXPECT_TRUE(outcome.timedOut);
}

} // namespace
