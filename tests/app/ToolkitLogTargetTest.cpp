#include "app/ToolkitLogTarget.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>
#include <wx/init.h>
#include <wx/log.h>

namespace {

// Installs the target for one test and puts the earlier one back.
class ToolkitLogTargetTest : public ::testing::Test {
protected:
    void SetUp() override { previous_ = wxLog::SetActiveTarget(&target_); }
    void TearDown() override { wxLog::SetActiveTarget(previous_); }

    // The toolkit logs only once it is initialised (its main thread known).
    wxInitializer toolkit_;
    ToolkitLogTarget target_;
    wxLog* previous_ = nullptr;
};

TEST_F(ToolkitLogTargetTest, ToolkitMessagesReachTheProgramLogAtTheirLevel) {
    test::LogCapture capture;
    wxLogError("Failed to open URL \"%s\"", "file:///nowhere.html");
    wxLogWarning("Invalid lock file");
    wxLogMessage("Deleted stale lock file");
    wxLog::FlushActive();
    EXPECT_EQ(capture.count(LogLevel::ERROR, "wxWidgets: Failed to open URL \"file:///nowhere.html\""), 1);
    EXPECT_EQ(capture.count(LogLevel::WARN, "wxWidgets: Invalid lock file"), 1);
    EXPECT_EQ(capture.count(LogLevel::INFO, "wxWidgets: Deleted stale lock file"), 1);
}

} // namespace
