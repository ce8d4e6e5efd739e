/*
 * Checks that the preferences dialog shows the stored settings, writes them on OK and leaves the
 * file alone when it is cancelled or refuses a value. Every test works on a configuration file in
 * its own temporary directory, shared with the dialog through one AppConfig. What was stored is
 * mostly judged by loading the same path into a second AppConfig, so a change held just in memory
 * would not pass. Values set on the shared object must come before the dialog is built, because
 * its controls are checked against them as it opens.
 */
#include "ui/windows/WindowTestSupport.h"

#include "app/AppConfig.h"
#include "app/Translator.h"
#include "support/TempDir.h"
#include "ui/UiTestHelpers.h"
#include "ui/controls/wxGradientButton.h"
#include "ui/themes/ThemeManager.h"
#include "ui/windows/FieldCheck.h"
#include "ui/windows/PreferencesWindow.h"

#include <gtest/gtest.h>

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/radiobut.h>
#include <wx/spinctrl.h>

#include <memory>

using namespace uitest;

namespace {

class PreferencesWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        useEnglish();
        // The tests rely on this reaching the file: refusals are proved by reading 120 back, and
        // the cancel test needs a file with content.
        config->setScanPeriod(120);
    }
    void TearDown() override { uitest::pumpEvents(); }

    std::unique_ptr<PreferencesWindow> dialog() {
        return std::make_unique<PreferencesWindow>(nullptr, config, themesWith(2));
    }
    // Changes every control away from what the file holds.
    static void changeEverything(PreferencesWindow& window) {
        // Walks the boxes by their enum values, so a box added before CHECK_COUNT is flipped as
        // well.
        for (int i = 0; i < PreferencesWindow::CHECK_COUNT; ++i) {
            wxCheckBox* box = window.GetCheckBox(static_cast<PreferencesWindow::CheckBox>(i));
            box->SetValue(!box->GetValue());
        }
        window.GetUptimeChoice()->SetSelection(3);
        type(window.GetScanPeriodCtrl(), "500");
        window.GetAlarmButton(0)->SetValue(true);
        // Swaps entries 0 and 1. It works from those two alone: from entry 2 it would give -1,
        // which is no selection.
        window.GetAlarmOnChoice()->SetSelection(1 - window.GetAlarmOnChoice()->GetSelection());
    }

    // Must be declared before config, which takes its path from it; members are destroyed in
    // reverse, so config goes before the directory.
    test::TempDir dir;
    std::shared_ptr<AppConfig> config = std::make_shared<AppConfig>(dir.file("vornelstead.conf").string());
};

TEST_F(PreferencesWindowTest, ATypedScanPeriodOutsideTheRangeIsRefusedNamingIt) {
    struct Case {
        const char* typed;
        int stored; // 0: refused, the file keeps 120
    };
    // Builds the message from the same translation keys and then compares it with the plain
    // English text, so a wrong key or a changed range shows up here and not in each case below.
    const wxString refusal =
        trFormat("field.out_of_range", FieldCheck::fieldName("preferences.scan_period"), 30, 600);
    EXPECT_EQ(refusal, "The field \"Scan period (seconds)\" must be a whole number from 30 to 600.");
    // The refused values come first because config is shared by all rounds: once 30 is stored, a
    // refusal would no longer read back 120. 30 and 600 show that both ends of the range are
    // allowed.
    for (const Case& c :
         {Case{"10", 0}, Case{"0", 0}, Case{"900", 0}, Case{"30", 30}, Case{"45", 45}, Case{"600", 600}}) {
        SCOPED_TRACE(c.typed);
        MessageBoxRecorder messages;
        auto window = dialog();
        window->Show();
        // The dialog has to be shown first, as the text is entered through the display and not set
        // by code.
        ASSERT_TRUE(typeThroughDisplay(window->GetScanPeriodCtrl(), c.typed));
        // Typed, not committed: the field still shows the typed text.
        EXPECT_EQ(window->GetScanPeriodCtrl()->GetTextValue(), c.typed);
        // 0 serves as a mark: if it is still there after the click, the dialog did not end.
        window->SetReturnCode(0);
        click(window->GetOkButton());
        AppConfig reread(config->path());
        reread.load();
        if (c.stored == 0) {
            ASSERT_EQ(messages.shown().size(), 1u);
            EXPECT_EQ(messages.shown()[0].message, refusal);
            EXPECT_EQ(window->GetReturnCode(), 0) << "the dialog stays open";
            EXPECT_EQ(reread.scanPeriod(), 120) << "nothing stored";
            continue;
        }
        EXPECT_TRUE(messages.shown().empty());
        EXPECT_EQ(window->GetReturnCode(), wxID_OK);
        EXPECT_EQ(config->scanPeriod(), c.stored);
        EXPECT_EQ(reread.scanPeriod(), c.stored);
        EXPECT_EQ(window->GetScanPeriodCtrl()->GetValue(), c.stored) << "the field shows what was stored";
    }
}

TEST_F(PreferencesWindowTest, OkStoresEveryControl) {
    auto window = dialog();
    changeEverything(*window);
    click(window->GetOkButton());
    AppConfig reread(config->path());
    reread.load();
    // The expected values are the opposites of a fresh configuration, in which the first three
    // settings are off and the next three on.
    EXPECT_TRUE(reread.hideToTray());
    EXPECT_TRUE(reread.largeText());
    EXPECT_TRUE(reread.themeColorsOnly());
    EXPECT_FALSE(reread.osNotifications());
    EXPECT_FALSE(reread.recoveryNotifications());
    EXPECT_FALSE(reread.showGroups());
    EXPECT_EQ(reread.uptimeMode(), 3);
    EXPECT_EQ(reread.scanPeriod(), 500);
    EXPECT_EQ(reread.alarmMode(), AlarmMode::EveryFailure);
    // Entry 0 of the choice was swapped for entry 1, which stands for AnyFailure.
    EXPECT_EQ(reread.alarmOn(), AlarmOn::AnyFailure);
}

TEST_F(PreferencesWindowTest, TheAlarmOnChoiceOpensWithTheStoredValue) {
    for (const AlarmOn on : {AlarmOn::TimeoutsOnly, AlarmOn::AnyFailure, AlarmOn::FailuresAndWarnings}) {
        SCOPED_TRACE(static_cast<int>(on));
        config->setAlarmOn(on);
        auto window = dialog();
        // The list position is the enum's number, so the order of the entries must match the enum.
        // The texts of entries 0 and 2 pin both ends of that order.
        EXPECT_EQ(window->GetAlarmOnChoice()->GetSelection(), static_cast<int>(on));
        EXPECT_EQ(window->GetAlarmOnChoice()->GetString(0), tr("preferences.alarm_on_timeouts"));
        EXPECT_EQ(window->GetAlarmOnChoice()->GetString(2), tr("preferences.alarm_on_warnings"));
        EXPECT_TRUE(window->GetCheckBox(PreferencesWindow::RECOVERY_NOTIFICATIONS)->GetValue());
    }
}

TEST_F(PreferencesWindowTest, CancelAndEscapeLeaveTheFileByteForByte) {
    const std::string before = test::readFile(config->path());
    // With an empty file the comparisons below would hold even if nothing had ever been written.
    ASSERT_FALSE(before.empty());
    for (const char* way : {"Cancel", "Escape", "close box"}) {
        SCOPED_TRACE(way);
        auto window = dialog();
        const int code = runModal(window.get(), [&] {
            // Everything is changed before leaving, so a write on any of the three ways out would
            // alter the file.
            changeEverything(*window);
            if (std::string(way) == "Cancel") {
                click(window->GetCancelButton());
            } else if (std::string(way) == "Escape") {
                // The key event is handed straight to the dialog's handler, so this case needs no
                // keyboard focus; the scan period field is named as its source.
                wxKeyEvent escape(wxEVT_CHAR_HOOK);
                escape.m_keyCode = WXK_ESCAPE;
                escape.SetEventObject(window->GetScanPeriodCtrl());
                window->GetEventHandler()->ProcessEvent(escape);
            } else {
                window->Close();
            }
        });
        EXPECT_EQ(code, wxID_CANCEL);
        EXPECT_EQ(test::readFile(config->path()), before);
        // The shared object must be untouched too, not just the file.
        EXPECT_EQ(config->scanPeriod(), 120);
    }
}

TEST_F(PreferencesWindowTest, ControlsOpenWithTheStoredValues) {
    struct Case {
        AlarmMode mode;
        int button;
    };
    for (const Case& c :
         {Case{AlarmMode::EveryFailure, 0}, Case{AlarmMode::Once, 1}, Case{AlarmMode::AfterRetries, 2}}) {
        SCOPED_TRACE(c.button);
        config->setAlarmMode(c.mode);
        config->setUptimeMode(2);
        config->setLargeText(true);
        auto window = dialog();
        for (int i = 0; i < 3; ++i) {
            // Exactly the button of the stored mode may be on; the other two must be off.
            EXPECT_EQ(window->GetAlarmButton(i)->GetValue(), i == c.button);
        }
        EXPECT_EQ(window->GetUptimeChoice()->GetSelection(), 2);
        EXPECT_EQ(window->GetUptimeChoice()->GetString(2), tr("stats.time_range_7d"));
        EXPECT_EQ(window->GetScanPeriodCtrl()->GetValue(), 120);
        EXPECT_TRUE(window->GetCheckBox(PreferencesWindow::LARGE_TEXT)->GetValue());
        EXPECT_FALSE(window->GetCheckBox(PreferencesWindow::HIDE_TO_TRAY)->GetValue());
    }
}

TEST_F(PreferencesWindowTest, AcceptingWithoutChangesStillWritesTheFile) {
    // With the file gone, its presence after the click can come from OK alone, even though no
    // control was touched.
    std::filesystem::remove(config->path());
    auto window = dialog();
    click(window->GetOkButton());
    EXPECT_TRUE(std::filesystem::exists(config->path()));
}

TEST_F(PreferencesWindowTest, FlappingThresholdsOpenStoredAreStoredAndRefusedOutsideTheirRange) {
    // Both values differ from the ones typed below, so the test tells opening with stored values
    // apart from storing new ones.
    config->setFlapChanges(8);
    config->setFlapMinutes(45);
    {
        auto window = dialog();
        EXPECT_EQ(window->GetFlapChangesCtrl()->GetValue(), 8);
        EXPECT_EQ(window->GetFlapMinutesCtrl()->GetValue(), 45);
        type(window->GetFlapChangesCtrl(), "3");
        type(window->GetFlapMinutesCtrl(), "10");
        click(window->GetOkButton());
        AppConfig reread(config->path());
        reread.load();
        EXPECT_EQ(reread.flapChanges(), 3);
        EXPECT_EQ(reread.flapMinutes(), 10);
    }
    // Each row sets one threshold to 0 and gives the other the value stored above, so the message
    // has to name the field at fault.
    struct Case {
        const char* changes;
        const char* minutes;
        const char* message;
    } cases[] = {{"0", "10", "Flapping changes"}, {"3", "0", "Flapping minutes"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        auto window = dialog();
        type(window->GetFlapChangesCtrl(), c.changes);
        type(window->GetFlapMinutesCtrl(), c.minutes);
        MessageBoxRecorder boxes;
        click(window->GetOkButton());
        ASSERT_EQ(boxes.shown().size(), 1u);
        EXPECT_NE(boxes.shown()[0].message.Find(c.message), wxNOT_FOUND)
            << boxes.shown()[0].message.utf8_string();
        AppConfig reread(config->path());
        reread.load();
        // The 3 comes from the first dialog; the refused 0 must not have replaced it in the file.
        EXPECT_EQ(reread.flapChanges(), 3) << "nothing stored";
    }
}

} // namespace
