// A history database that cannot be written: the window pauses monitoring and says why in its
// banner, Resume does not pretend to record, and the log has one line for it, not one per result.
#include "MainWindowFixture.h"

#include "app/Logger.h"
#include "app/Translator.h"
#include "store/StoreError.h"
#include "ui/UiTestHelpers.h"
#include "ui/controls/wxGradientButton.h"
#include "ui/controls/wxMessageDialogEx.h"
#include "ui/windows/PausedBanner.h"
#include "ui/windows/WindowTestSupport.h"

#include <wx/stattext.h>

#include <sqlite3.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace uitest {
namespace {

// Keeps the log lines written while it lives.
class LogLines : public ILoggerSink {
public:
    void write(LogLevel level, const std::string& line) override {
        std::lock_guard lock(mutex_);
        lines_.emplace_back(level, line);
    }
    std::size_t count(LogLevel level, const std::string& part) {
        std::lock_guard lock(mutex_);
        std::size_t n = 0;
        for (const auto& [l, line] : lines_) {
            n += l == level && line.find(part) != std::string::npos ? 1 : 0;
        }
        return n;
    }

private:
    std::mutex mutex_;
    std::vector<std::pair<LogLevel, std::string>> lines_;
};

class MainWindowStoreTest : public MainWindowFixture {
protected:
    wxString readOnlyBanner() const {
        return wxString::FromUTF8(
            describeStoreError(StoreError{SQLITE_READONLY, {}}, "main.store_paused_banner"));
    }
};

TEST_F(MainWindowStoreTest, ADatabaseOpenedForReadingOnlyStartsPausedAndResumeIsRefused) {
    addHost("gateway");
    const std::string path = dir.file("vornelstead.db").string();
    database->close();
    ASSERT_TRUE(database->openReadOnly(path));
    ASSERT_TRUE(database->isReadOnly());
    openWindow();
    EXPECT_TRUE(window->isPaused()) << "nothing would be kept";
    EXPECT_TRUE(window->pausedBanner()->IsShown());
    EXPECT_EQ(window->pausedBanner()->message(), readOnlyBanner());
    // The long reason wraps beside the button, whole.
    pumpEvents();
    const wxStaticText* text = window->pausedBanner()->text();
    EXPECT_LT(text->GetRect().GetRight(), window->pausedBanner()->button()->GetRect().GetLeft());
    EXPECT_GE(text->GetSize().y, text->GetBestSize().y) << "no line cut off";
    EXPECT_LE(text->GetRect().GetBottom(), window->pausedBanner()->GetClientSize().y);
    wxString unwrapped = text->GetLabel();
    unwrapped.Replace("\n", " ");
    EXPECT_EQ(unwrapped, readOnlyBanner());

    MessageBoxRecorder messages;
    for (const bool banner : {false, true}) {
        messages.clear();
        if (banner) {
            click(window->pausedBanner()->button()); // the banner's Resume
            pumpEvents();
        } else {
            command(MainWindow::ID_START_STOP); // the tool bar's
        }
        ASSERT_EQ(messages.shown().size(), 1u) << (banner ? "banner" : "tool bar");
        EXPECT_EQ(messages.shown()[0].caption, tr("dialog.error"));
        EXPECT_EQ(messages.shown()[0].message,
                  wxString::FromUTF8(
                      describeStoreError(StoreError{SQLITE_READONLY, {}}, "main.store_cannot_resume")));
        EXPECT_TRUE(window->isPaused()) << "Resume does not pretend to record";
    }
    pumpUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_EQ(sensor->probes(), 0) << "nothing was probed";
}

TEST_F(MainWindowStoreTest, SavesThatFailWhileMonitoringPauseItWithOneLogLine) {
    for (int i = 0; i < 20; ++i) {
        addHost("host" + std::to_string(i));
    }
    const auto log = std::make_shared<LogLines>();
    Logger::instance().addSink(log);
    openWindow();
    ASSERT_TRUE(pumpUntil([&] { return window->lastScanTime().IsValid(); })) << "the first pass";
    ASSERT_FALSE(window->isPaused());
    // The file turns read-only under the running window (as after a remount): the store's
    // connection is opened again for reading only, and every save from now on fails.
    const std::string path = dir.file("vornelstead.db").string();
    database->close();
    ASSERT_TRUE(database->openReadOnly(path));
    window->session().scanNow();
    ASSERT_TRUE(pumpUntil([&] { return window->isPaused(); }, std::chrono::seconds(10)))
        << "monitoring goes on without keeping anything";
    EXPECT_EQ(window->storeTrouble().code & 0xff, SQLITE_READONLY);
    EXPECT_TRUE(window->pausedBanner()->IsShown());
    EXPECT_EQ(window->pausedBanner()->message(), readOnlyBanner());
    pumpUntil([] { return false; }, std::chrono::milliseconds(500));
    EXPECT_EQ(log->count(LogLevel::ERROR, "Monitoring paused: the history database cannot be written"), 1u);
    EXPECT_LE(log->count(LogLevel::ERROR, "Save scan result"), 1u) << "not one line per result";
    Logger::instance().removeSink(log);
}

} // namespace
} // namespace uitest
