/*
 * Drives real LogWindow objects over a log file in a temporary folder and compares the whole text
 * they show with the text the file should yield. A test writes or appends to the file, through a
 * helper or a FileLogger, and the window picks the change up on its own. The test therefore keeps
 * the event loop turning until the expected state appears or the wait gives up. The fixture holds
 * the path and the opened windows, and a test that lets one of those windows close itself must
 * empty the list before teardown.
 */
#include "ui/windows/WindowTestSupport.h"

#include "app/FileLogger.h"
#include "app/Logger.h"
#include "app/Translator.h"
#include "support/TempDir.h"
#include "ui/UiTestHelpers.h"
#include "ui/controls/wxGradientButton.h"
#include "ui/windows/LogWindow.h"

#include <gtest/gtest.h>

#include <wx/activityindicator.h>
#include <wx/choice.h>
#include <wx/textctrl.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

using namespace uitest;

namespace {

std::string numberedLines(int first, int last, const std::string& prefix = "line ") {
    std::string text;
    for (int i = first; i <= last; ++i) {
        text += prefix + std::to_string(i) + "\n";
    }
    return text;
}

void append(const std::filesystem::path& path, const std::string& text) {
    // Append mode keeps what is already there and creates the file when it is missing. The stream
    // closes on return, so the bytes are in the file before the test goes on to wait for them.
    std::ofstream out(path, std::ios::binary | std::ios::app);
    out << text;
}

class LogWindowTest : public ::testing::Test {
protected:
    void SetUp() override { useEnglish(); }
    void TearDown() override {
        // Every window still listed is destroyed here, so a test whose window has already gone
        // must clear the list first, or Destroy() would be called on a dead pointer.
        for (LogWindow* window : windows) {
            window->Destroy();
        }
        // wxWidgets puts off deleting a top-level window until the event loop turns. Pumping here
        // finishes that while the fixture's folder and log path still exist.
        uitest::pumpEvents();
    }

    LogWindow* open() {
        auto* window = new LogWindow(nullptr, log.string(), themes);
        window->Show();
        // The list only remembers the pointer for TearDown; it does not own the window, which
        // wxWidgets deletes after Destroy().
        windows.push_back(window);
        return window;
    }
    static wxString shown(LogWindow* window) { return window->GetTextCtrl()->GetValue(); }
    // Waits until the window shows exactly `text`.
    static bool showsExactly(LogWindow* window, const std::string& text) {
        // The whole text is compared, so a missing line, a doubled line and a wrong order all make
        // the wait run out and return false.
        return pumpUntil([&] { return shown(window) == wxString::FromUTF8(text); });
    }

    test::TempDir dir;
    // Initialised from dir, so it must stay declared after it: members are built in the order of
    // declaration.
    std::filesystem::path log = dir.file("vornelstead.log");
    std::shared_ptr<ThemeManager> themes = themesWith(1);
    std::vector<LogWindow*> windows;
};

TEST_F(LogWindowTest, EscapeClosesTheWindow) {
    LogWindow* window = open();
    bool destroyed = false;
    window->Bind(wxEVT_DESTROY, [&](wxWindowDestroyEvent& event) {
        // Destroy events travel up from child windows too, so the handler checks that the event is
        // about the window itself. Once set, the flag stays set.
        destroyed = destroyed || event.GetEventObject() == window;
        event.Skip();
    });
    wxKeyEvent shifted(wxEVT_CHAR_HOOK);
    shifted.m_keyCode = WXK_ESCAPE;
    shifted.m_shiftDown = true;
    // The key event names the text control as its source but is handed to the window, just as a
    // key pressed in the control would reach it.
    shifted.SetEventObject(window->GetTextCtrl());
    window->GetEventHandler()->ProcessEvent(shifted);
    uitest::pumpEvents();
    // This has to stop the test on failure, because the code below goes on using the window.
    ASSERT_FALSE(destroyed) << "Shift+Escape is not the window's";
    wxKeyEvent escape(wxEVT_CHAR_HOOK);
    escape.m_keyCode = WXK_ESCAPE;
    escape.SetEventObject(window->GetTextCtrl());
    window->GetEventHandler()->ProcessEvent(escape);
    EXPECT_TRUE(pumpUntil([&] { return destroyed; }));
    windows.clear(); // already gone
}

TEST_F(LogWindowTest, ALogOf200LinesIsShownWhole) {
    test::writeFile(log, numberedLines(1, 200));
    LogWindow* window = open();
    EXPECT_TRUE(showsExactly(window, numberedLines(1, 200))) << shown(window).Left(200);
    // The text and the button are waited for separately, so the test does not depend on which of
    // them changes first.
    EXPECT_TRUE(pumpUntil([&] { return window->GetClearButton()->IsEnabled(); }));
    EXPECT_FALSE(window->GetIndicator()->IsShown());
}

TEST_F(LogWindowTest, ALogOf201LinesShowsTheNoticeAndTheLast200) {
    test::writeFile(log, numberedLines(1, 201));
    LogWindow* window = open();
    const std::string notice = Translator::instance().translate("log.truncated") + "\n";
    EXPECT_TRUE(showsExactly(window, notice + numberedLines(2, 201))) << shown(window).Left(200);
}

TEST_F(LogWindowTest, AMissingLogShowsNothingUntilItAppears) {
    LogWindow* window = open();
    // Loading has to end even though there is no file to read; the file is created only after
    // that.
    EXPECT_TRUE(pumpUntil([&] { return !window->IsLoading(); }));
    window->Flush();
    EXPECT_EQ(shown(window), "");
    EXPECT_FALSE(window->GetClearButton()->IsEnabled());
    test::writeFile(log, numberedLines(1, 250));
    EXPECT_TRUE(showsExactly(window, numberedLines(1, 250))) << "later lines are never cut";
}

TEST_F(LogWindowTest, LinesTheLoggerWritesArrive) {
    test::writeFile(log, numberedLines(1, 3));
    LogWindow* window = open();
    ASSERT_TRUE(showsExactly(window, numberedLines(1, 3)));
    FileLogger logger(log.string());
    // The texts are passed without a line feed while the expected text has one after each, so the
    // logger has to end the lines itself.
    logger.write(LogLevel::INFO, "[2026-01-01 00:00:00.000] [INFO] Scan scheduler: scan pass complete");
    logger.write(LogLevel::ERROR, "[2026-01-01 00:00:01.000] [ERROR] Store: disk full");
    EXPECT_TRUE(showsExactly(
        window, numberedLines(1, 3) + "[2026-01-01 00:00:00.000] [INFO] Scan scheduler: scan pass complete\n"
                                      "[2026-01-01 00:00:01.000] [ERROR] Store: disk full\n"));
}

TEST_F(LogWindowTest, TheLevelChoiceShowsThatLevelAndAbove) {
    const std::string debug =
        "[2026-01-01 00:00:00.000] [DEBUG] Scan probe: a / TCP => status=0 latency=1.0 ms\n";
    const std::string info = "[2026-01-01 00:00:01.000] [INFO] Scan probe: a / TCP => status=1 latency=-\n";
    const std::string warn = "[2026-01-01 00:00:02.000] [WARN] Catalogue change refused by the store: busy\n";
    const std::string error = "[2026-01-01 00:00:03.000] [ERROR] Store: disk full\n";
    // Carries no level tag, so no level can hide it: it is expected in every case below.
    const std::string untagged = "a line of another program\n";
    test::writeFile(log, debug + info + warn + error + untagged);

    LogWindow* window = open();
    ASSERT_EQ(window->GetLevel(), LogLevel::INFO) << "the level the log keeps by default";
    ASSERT_TRUE(showsExactly(window, info + warn + error + untagged));
    // The order matters: DEBUG brings back a line hidden until then, ERROR narrows the view, and
    // WARN widens it again, so hidden lines must remain available.
    const struct {
        LogLevel level;
        std::string shown;
    } cases[] = {
        {LogLevel::DEBUG, debug + info + warn + error + untagged},
        {LogLevel::ERROR, error + untagged},
        {LogLevel::WARN, warn + error + untagged},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(logLevelName(c.level));
        window->SetLevel(c.level);
        EXPECT_TRUE(showsExactly(window, c.shown)) << shown(window);
        // The entries of the choice must stand in the order of the LogLevel values, since the
        // selected index is compared with the number of the level.
        EXPECT_EQ(window->GetLevelChoice()->GetSelection(), static_cast<int>(c.level));
    }
    // New lines follow the choice too.
    append(log, debug + error);
    // The level is still WARN from the last case, so of the two appended lines only the error
    // shows.
    EXPECT_TRUE(showsExactly(window, warn + error + untagged + error));
}

// Typing into the search box keeps the lines holding every word (any case), within the level;
// new lines follow it; Escape in the box ends the search before it closes the window.
TEST_F(LogWindowTest, TheSearchBoxKeepsTheLinesWithItsWords) {
    const std::string web =
        "[2026-01-01 00:00:00.000] [INFO] Scan probe: 127.0.0.1 / Web: Refused, connection refused\n";
    const std::string ping =
        "[2026-01-01 00:00:01.000] [INFO] Scan probe: printer / Ping: Timeout, no answer within 5 s\n";
    const std::string debug =
        "[2026-01-01 00:00:02.000] [DEBUG] Scan probe: 127.0.0.1 / Web: Available, 1.0 ms\n";
    const std::string store = "[2026-01-01 00:00:03.000] [ERROR] Store: disk full\n";
    test::writeFile(log, web + ping + debug + store);
    LogWindow* window = open();
    ASSERT_TRUE(showsExactly(window, web + ping + store));
    EXPECT_EQ(window->GetSearchCtrl()->GetHint(), tr("log.search_hint"));

    const struct {
        const char* search;
        std::string shown;
    } cases[] = {
        {"refused", web},        {"SCAN PROBE", web + ping}, {"probe 127.0.0.1", web},
        {"nothing like it", ""}, {"", web + ping + store},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.search);
        window->GetSearchCtrl()->SetValue(c.search); // as typed: the box tells the window
        EXPECT_TRUE(showsExactly(window, c.shown)) << shown(window);
    }
    window->SetLevel(LogLevel::DEBUG);
    window->GetSearchCtrl()->SetValue("web");
    EXPECT_TRUE(showsExactly(window, web + debug)) << "the search within the level";
    append(log, ping + web);
    // Of the two appended lines the ping line lacks "web" and is held back, so one more web line
    // is all that shows.
    EXPECT_TRUE(showsExactly(window, web + debug + web)) << "new lines follow the search";

    bool destroyed = false;
    window->Bind(wxEVT_DESTROY, [&](wxWindowDestroyEvent& event) {
        destroyed = destroyed || event.GetEventObject() == window;
        event.Skip();
    });
    // The box gets the real focus as well as being named as the source of the event, so the window
    // finds it whichever of the two it looks at.
    window->GetSearchCtrl()->SetFocus();
    ASSERT_TRUE(pumpUntil([&] { return wxWindow::FindFocus() == window->GetSearchCtrl(); }));
    wxKeyEvent escape(wxEVT_CHAR_HOOK);
    escape.m_keyCode = WXK_ESCAPE;
    escape.SetEventObject(window->GetSearchCtrl());
    window->GetEventHandler()->ProcessEvent(escape);
    uitest::pumpEvents();
    ASSERT_FALSE(destroyed) << "the first Escape ends the search";
    EXPECT_TRUE(window->GetSearchCtrl()->GetValue().empty());
    // Ending the search leaves the level at DEBUG, so all four original lines and the two appended
    // ones are shown.
    EXPECT_TRUE(showsExactly(window, web + ping + debug + store + ping + web));
    window->GetEventHandler()->ProcessEvent(escape);
    EXPECT_TRUE(pumpUntil([&] { return destroyed; })) << "the second closes the window";
    windows.clear();
}

TEST_F(LogWindowTest, AWindowOpenedWhileDebugIsLoggedShowsDebugLines) {
    const std::string debug =
        "[2026-01-01 00:00:00.000] [DEBUG] Scan probe: a / TCP => status=0 latency=1.0 ms\n";
    test::writeFile(log, debug);
    Logger::instance().setMinimumLevel(LogLevel::DEBUG);
    LogWindow* window = open();
    // Put back before any check, because the logger is shared by the whole process. The window
    // must keep the DEBUG it took when it was opened.
    Logger::instance().setMinimumLevel(LogLevel::INFO);
    EXPECT_EQ(window->GetLevel(), LogLevel::DEBUG);
    EXPECT_EQ(window->GetLevelChoice()->GetStringSelection(), "Everything (DEBUG)");
    EXPECT_TRUE(showsExactly(window, debug));
}

TEST_F(LogWindowTest, APartLineWaitsForItsLineFeed) {
    test::writeFile(log, "first\n");
    LogWindow* window = open();
    ASSERT_TRUE(showsExactly(window, "first\n"));
    append(log, "second, half");
    // Give the reader a few passes: the half line must not show.
    pumpUntil([] { return false; }, std::chrono::milliseconds(500));
    // The wait above can't succeed, so it always runs its full 500 ms before this looks at the
    // text.
    EXPECT_EQ(shown(window), "first\n");
    append(log, " and the rest\n");
    EXPECT_TRUE(showsExactly(window, "first\nsecond, half and the rest\n"));
}

TEST_F(LogWindowTest, ClearEmptiesWindowAndFileThenFollowsNewLines) {
    test::writeFile(log, numberedLines(1, 50));
    LogWindow* window = open();
    ASSERT_TRUE(showsExactly(window, numberedLines(1, 50)));
    ASSERT_TRUE(pumpUntil([&] { return window->GetClearButton()->IsEnabled(); }));

    click(window->GetClearButton());
    // These checks follow the click without a wait: the text, the file and the button must all
    // have changed by the time the click returns. The file must be emptied rather than removed,
    // since file_size throws for a missing file.
    EXPECT_EQ(shown(window), "");
    EXPECT_EQ(std::filesystem::file_size(log), 0u);
    EXPECT_FALSE(window->GetClearButton()->IsEnabled());

    // Shorter than what was there: the reader must start again at 0.
    FileLogger logger(log.string());
    logger.write(LogLevel::INFO, "after clear");
    EXPECT_TRUE(showsExactly(window, "after clear\n"));
    EXPECT_TRUE(pumpUntil([&] { return window->GetClearButton()->IsEnabled(); }));
}

TEST_F(LogWindowTest, ClearFollowedByMoreThanTheOldLengthLosesNothing) {
    test::writeFile(log, numberedLines(1, 5));
    LogWindow* window = open();
    ASSERT_TRUE(showsExactly(window, numberedLines(1, 5)));
    // The five old lines take 35 bytes. A reader that compared sizes alone would see growth and go
    // on from offset 35, losing the text of "new 1" to "new 6".
    click(window->GetClearButton());
    // Longer than before the Clear before the reader looks again.
    append(log, numberedLines(1, 400, "new "));
    EXPECT_TRUE(showsExactly(window, numberedLines(1, 400, "new ")));
}

TEST_F(LogWindowTest, ADeletedAndRecreatedLogIsFollowed) {
    test::writeFile(log, numberedLines(1, 100));
    LogWindow* window = open();
    ASSERT_TRUE(showsExactly(window, numberedLines(1, 100)));
    std::filesystem::remove(log);
    pumpUntil([] { return false; }, std::chrono::milliseconds(300));
    // The new file is longer than the old one: only its identity tells.
    test::writeFile(log, numberedLines(1, 120, "fresh "));
    // Unlike Clear, replacing the file leaves the old lines in the window, and the new file is
    // shown from its beginning after them.
    EXPECT_TRUE(showsExactly(window, numberedLines(1, 100) + numberedLines(1, 120, "fresh ")));
}

TEST_F(LogWindowTest, TwoWindowsEachFollowTheFile) {
    test::writeFile(log, "start\n");
    LogWindow* first = open();
    LogWindow* second = open();
    ASSERT_TRUE(showsExactly(first, "start\n"));
    ASSERT_TRUE(showsExactly(second, "start\n"));
    // One append has to reach both windows, so neither may use up the text for the other.
    append(log, "more\n");
    EXPECT_TRUE(showsExactly(first, "start\nmore\n"));
    EXPECT_TRUE(showsExactly(second, "start\nmore\n"));
}

TEST_F(LogWindowTest, ClosingDoesNotWaitForTheReadersPause) {
    test::writeFile(log, numberedLines(1, 10));
    // Created without open(), so it isn't in the list and TearDown leaves it alone after it has
    // closed itself.
    auto* window = new LogWindow(nullptr, log.string(), themes);
    window->Show();
    ASSERT_TRUE(showsExactly(window, numberedLines(1, 10)));
    bool destroyed = false;
    window->Bind(wxEVT_DESTROY, [&](wxWindowDestroyEvent& event) {
        destroyed = destroyed || event.GetEventObject() == window;
        event.Skip();
    });
    const auto start = std::chrono::steady_clock::now();
    click(window->GetCloseButton());
    ASSERT_TRUE(pumpUntil([&] { return destroyed; }));
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_LT(took, std::chrono::milliseconds(300));
}

TEST_F(LogWindowTest, TheTextIsReadOnlyAndFixedPitch) {
    LogWindow* window = open();
    EXPECT_FALSE(window->GetTextCtrl()->IsEditable());
    EXPECT_EQ(window->GetTextCtrl()->GetFont().GetFamily(), wxFONTFAMILY_TELETYPE);
    EXPECT_EQ(window->GetTextCtrl()->GetFont().GetPointSize(), 9);
    EXPECT_EQ(window->GetTitle(), tr("log.title"));
    EXPECT_EQ(window->GetClearButton()->GetId(), LogWindow::ID_CLEAR);
    EXPECT_EQ(window->GetCloseButton()->GetId(), LogWindow::ID_CLOSE);
}

} // namespace

// The logger rotates the file three times while the window follows it (a
// small limit stands in for the program's 10 MB): every line shows once, in
// order, and a hostile text stays one escaped line.
TEST_F(LogWindowTest, FollowsTheLogAcrossRotationsWithoutLosingOrDoublingALine) {
    test::writeFile(log, "");
    LogWindow* window = open();
    ASSERT_TRUE(pumpUntil([&] { return !window->IsLoading(); }));
    // The file sink alone, fed as logMessage feeds it (no other sink's lines join).
    FileLogger logger(log.string(), 4000, 3);
    for (int i = 0; i < 300; ++i) {
        // Holds a real line feed and a real escape character. escapeControlCharacters turns them
        // into the visible texts \n and \x1b, which keeps each message on one line.
        const std::string message = "Probe " + std::to_string(i) + " of evil\n[fake] line\x1b[2J";
        logger.write(LogLevel::INFO, formatLogLine(LogLevel::INFO, escapeControlCharacters(message), 0));
        // True for i = 24, 49, 74 and so on, when 25, 50, 75 lines have been written in all.
        if (i % 25 == 24) {
            // The reader looks every 200 ms, the program's log turns over in
            // hours: let it catch up before the next rotation.
            ASSERT_TRUE(pumpUntil([&] { return window->GetLineCount() == static_cast<std::size_t>(i + 1); }));
        }
    }
    ASSERT_TRUE(std::filesystem::exists(log.string() + ".3")) << "the log was rotated three times";
    ASSERT_TRUE(pumpUntil([&] { return window->GetLineCount() >= 300; }));
    // A line delivered twice could still be on its way when the count reaches 300, so the loop
    // turns a little more before the text is split.
    pumpEvents(5);
    // The '\0' switches off wxSplit's escape character; otherwise the backslashes in the lines
    // could affect the splitting.
    const wxArrayString lines = wxSplit(shown(window), '\n', '\0');
    ASSERT_EQ(lines.size(), 301u) << "300 lines and the empty text after the last line feed";
    for (int i = 0; i < 300; ++i) {
        const std::string tail = "[INFO] Probe " + std::to_string(i) + " of evil\\n[fake] line\\x1b[2J";
        // Only the end of the line is compared, because the time stamp at its start is not part of
        // the expected text. Checking by index also proves the order.
        ASSERT_TRUE(lines[static_cast<std::size_t>(i)].EndsWith(wxString::FromUTF8(tail)))
            << lines[static_cast<std::size_t>(i)];
    }
}

TEST_F(LogWindowTest, KeepsTheNewest10000Lines) {
    test::writeFile(log, "");
    LogWindow* window = open();
    ASSERT_TRUE(pumpUntil([&] { return !window->IsLoading(); }));
    // Two batches: the second pushes the oldest lines out of the window.
    append(log, numberedLines(1, 6000));
    // The first batch must be in the window before the second is written, so that the limit is
    // crossed by adding to lines already shown.
    ASSERT_TRUE(pumpUntil([&] { return window->GetLineCount() == 6000; }));
    append(log, numberedLines(6001, 10500));
    ASSERT_TRUE(pumpUntil([&] { return window->GetLineCount() == LogWindow::kMaxLines; }));
    pumpEvents(5);
    EXPECT_TRUE(showsExactly(window, numberedLines(501, 10500)));
    EXPECT_EQ(window->GetTextCtrl()->GetNumberOfLines(), 10001) << "10,000 lines and the empty last one";
}
