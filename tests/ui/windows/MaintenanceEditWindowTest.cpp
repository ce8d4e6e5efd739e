// The dialog of one maintenance window, with real windows: what it reads from its fields, what it
// refuses, and its keys.
#include "ui/windows/WindowTestSupport.h"

#include "ui/UiTestHelpers.h"
#include "ui/controls/wxGradientButton.h"
#include "ui/windows/MaintenanceEditWindow.h"

#include <gtest/gtest.h>

#include <wx/checkbox.h>
#include <wx/checklst.h>
#include <wx/choice.h>
#include <wx/spinctrl.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include <ctime>
#include <memory>
#include <string>
#include <vector>

using namespace uitest;

namespace {

// Turns a local calendar time into Unix seconds through the C library, so the expected values
// follow the time zone of the machine that runs the tests.
std::int64_t local(int year, int month, int day, int hour, int minute) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    // tm counts years from 1900 and months from 0, so March 2031 goes in as 131 and 2, while the
    // day of the month is taken as it is.
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    // A negative value lets mktime work out whether daylight saving applies on that date. A 0
    // would claim standard time and move summer dates by an hour where the clocks change.
    tm.tm_isdst = -1;
    return static_cast<std::int64_t>(std::mktime(&tm));
}

// Tests build the dialog through dialog(), whose save callback writes to saved and answers
// according to refusal. The callback holds this, so a dialog must not outlive the fixture; the
// tests keep it in a local pointer that is gone before TearDown.
class MaintenanceEditWindowTest : public ::testing::Test {
protected:
    void SetUp() override { useEnglish(); }
    void TearDown() override { pumpEvents(); }

    // The dialog at 2031-03-04 09:10, whose save keeps what it was given (and refuses with
    // `refusal` when set).
    std::unique_ptr<MaintenanceEditWindow> dialog(MaintenanceWindow window = {}) {
        // The dialog gets no parent, which leaves the returned pointer as its sole owner; a
        // wxWidgets parent would delete its children itself.
        return std::make_unique<MaintenanceEditWindow>(nullptr, themesWith(1), std::move(window),
                                                       std::vector<std::string>{"office", "store"},
                                                       std::vector<std::string>{"web1", "db1", "nas"}, now,
                                                       [this](MaintenanceWindow& w, std::string& error) {
                                                           // The copy is taken before the refusal check and
                                                           // before the id is set, so saved also records
                                                           // refused attempts and shows the id as the dialog
                                                           // passed it.
                                                           saved.push_back(w);
                                                           if (!refusal.empty()) {
                                                               error = refusal;
                                                               return false;
                                                           }
                                                           // The id is written through the reference, and the
                                                           // tests then expect to find 7 in the dialog's own
                                                           // window.
                                                           w.id = 7;
                                                           return true;
                                                       });
    }
    static void tick(wxCheckListBox* list, const wxString& name) {
        const int at = list->FindString(name);
        // wxNOT_FOUND is negative and would become a huge index in the cast below. A failed ASSERT
        // leaves just this helper, so the calling test runs on.
        ASSERT_NE(at, wxNOT_FOUND) << name;
        list->Check(static_cast<unsigned>(at), true);
    }

    // A fixed clock keeps the preset start and the check for windows already over independent of
    // the day the tests run.
    const std::int64_t now = local(2031, 3, 4, 9, 10);
    std::vector<MaintenanceWindow> saved;
    // While this is empty the save succeeds; otherwise it fails with this text as its reason.
    std::string refusal;
};

TEST_F(MaintenanceEditWindowTest, ANewWindowStartsAtTheNextHourAndIsSavedAsTyped) {
    auto window = dialog();
    EXPECT_EQ(window->GetDateCtrl()->GetValue(), "2031-03-04");
    // 09:10 is rounded up to the next whole hour, not to the nearest one, which would be 09:00.
    EXPECT_EQ(window->GetTimeCtrl()->GetValue(), "10:00");
    EXPECT_EQ(window->GetHoursCtrl()->GetValue(), 1);
    EXPECT_EQ(window->GetRepeatChoice()->GetSelection(), 0);
    EXPECT_FALSE(window->GetWeekdayBox(1)->IsEnabled()) << "weekdays only for a weekly window";
    EXPECT_FALSE(window->GetMonthDayCtrl()->IsEnabled());
    // The lists are sorted.
    EXPECT_EQ(window->GetHostsList()->GetString(0), "db1");
    EXPECT_EQ(window->GetHostsList()->GetString(2), "web1");

    // The spaces around the name are there to be trimmed: the saved name is compared without them.
    type(window->GetNameCtrl(), "  nightly backup ");
    tick(window->GetGroupsList(), "store");
    tick(window->GetHostsList(), "web1");
    type(window->GetDateCtrl(), "2031-03-05");
    type(window->GetTimeCtrl(), "01:30");
    type(window->GetHoursCtrl(), "2");
    type(window->GetMinutesCtrl(), "15");
    window->GetRepeatChoice()->SetSelection(2);
    // Setting a selection from code sends no event in wxWidgets, so the test has to ask for the
    // update that enables the weekday boxes.
    window->UpdateRepeatFields();
    EXPECT_TRUE(window->GetWeekdayBox(1)->IsEnabled());
    window->GetWeekdayBox(0)->SetValue(true); // Sunday
    window->GetWeekdayBox(6)->SetValue(true); // Saturday
    type(window->GetCommentCtrl(), "NAS snapshots");
    MessageBoxRecorder boxes;
    click(window->GetOkButton());
    EXPECT_TRUE(boxes.shown().empty());
    EXPECT_EQ(window->GetReturnCode(), wxID_OK);
    ASSERT_EQ(saved.size(), 1u);
    const MaintenanceWindow& w = window->GetWindow();
    EXPECT_EQ(w.id, 7) << "as the store numbered it";
    EXPECT_EQ(w.name, "nightly backup");
    EXPECT_EQ(w.groups, std::vector<std::string>{"store"});
    EXPECT_EQ(w.hosts, std::vector<std::string>{"web1"});
    EXPECT_EQ(w.start, "2031-03-05 01:30");
    // 2 hours and 15 minutes make 7200 + 900 = 8100 seconds.
    EXPECT_EQ(w.durationSeconds, 2 * 3600 + 15 * 60);
    EXPECT_EQ(w.repeat, MaintenanceRepeat::Weekly);
    // Bit n stands for weekday box n, counted from Sunday as 0: Sunday gives 1 and Saturday 64,
    // together 65.
    EXPECT_EQ(w.weekdays, 0b1000001);
    EXPECT_EQ(w.comment, "NAS snapshots");
}

TEST_F(MaintenanceEditWindowTest, AWindowOpensWithItsValuesAndComesBackUnchanged) {
    MaintenanceWindow planned;
    planned.id = 3;
    planned.name = "patch day";
    planned.groups = {"office"};
    planned.hosts = {"nas"};
    planned.start = "2031-03-10 22:00";
    // 90 minutes are 5400 seconds, which the dialog has to split into 1 hour and 30 minutes.
    planned.durationSeconds = std::int64_t{90} * 60;
    planned.repeat = MaintenanceRepeat::Monthly;
    planned.monthDay = 10;
    planned.comment = "updates";
    auto window = dialog(planned);
    EXPECT_EQ(window->GetNameCtrl()->GetValue(), "patch day");
    EXPECT_EQ(window->GetHoursCtrl()->GetValue(), 1);
    EXPECT_EQ(window->GetMinutesCtrl()->GetValue(), 30);
    EXPECT_TRUE(window->GetMonthDayCtrl()->IsEnabled());
    click(window->GetOkButton());
    ASSERT_EQ(saved.size(), 1u);
    // The save callback numbers the window 7 in place of 3. With the same id in the expected
    // value, the comparison demands that every other compared field came back as it went in.
    planned.id = 7;
    EXPECT_EQ(window->GetWindow(), planned);
}

// Each row breaks one rule and fills the other fields with usable values, so the message found can
// be tied to that rule.
TEST_F(MaintenanceEditWindowTest, RefusesWhatCannotBeUsedAndKeepsTheDialogOpen) {
    struct Case {
        const char* name;
        const char* date;
        const char* time;
        const char* hours;
        const char* minutes;
        int repeat;
        // False leaves both lists without a tick, so the window would cover nothing.
        bool cover;
        const char* message;
    } cases[] = {
        {"", "2031-03-05", "02:00", "1", "0", 0, true, "Give the window a name."},
        {"nothing covered", "2031-03-05", "02:00", "1", "0", 0, false, "at least one group or host"},
        {"zero", "2031-03-05", "02:00", "0", "0", 0, true, "has no length"},
        {"negative", "2031-03-05", "02:00", "-2", "-30", 0, true, "has no length"},
        {"unreadable start", "next Tuesday", "02:00", "1", "0", 0, true, "The start cannot be read"},
        {"no such day", "2031-02-30", "02:00", "1", "0", 0, true, "The start cannot be read"},
        {"no such time", "2031-03-05", "25:00", "1", "0", 0, true, "The start cannot be read"},
        {"weekly without a day", "2031-03-05", "02:00", "1", "0", 2, true, "at least one weekday"},
        {"over already", "2031-03-04", "07:00", "2", "0", 0, true, "would be over already"},
    };
    // The last row starts at 07:00 and lasts 2 hours, so it ends at 09:00, ten minutes before the
    // fixture's time of 09:10.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        auto window = dialog();
        type(window->GetNameCtrl(), c.name);
        if (c.cover) {
            tick(window->GetHostsList(), "db1");
        }
        type(window->GetDateCtrl(), c.date);
        type(window->GetTimeCtrl(), c.time);
        type(window->GetHoursCtrl(), c.hours);
        type(window->GetMinutesCtrl(), c.minutes);
        window->GetRepeatChoice()->SetSelection(c.repeat);
        window->UpdateRepeatFields();
        MessageBoxRecorder boxes;
        // Starts from a code that is not wxID_OK, so the check below depends on the click alone.
        window->SetReturnCode(0);
        click(window->GetOkButton());
        ASSERT_EQ(boxes.shown().size(), 1u);
        EXPECT_EQ(boxes.shown()[0].caption, "Error");
        EXPECT_NE(boxes.shown()[0].message.Find(c.message), wxNOT_FOUND)
            << boxes.shown()[0].message.utf8_string();
        EXPECT_NE(window->GetReturnCode(), wxID_OK) << "still open";
    }
    // The callback records refused attempts too, so an empty list proves that the dialog stopped
    // these inputs before calling it.
    EXPECT_TRUE(saved.empty()) << "nothing reached the store";

    // A window the store refuses is told with the store's reason; the dialog stays open.
    refusal = "The maintenance window \"x\" names a host that is not in the list: ghost.";
    auto window = dialog();
    type(window->GetNameCtrl(), "x");
    tick(window->GetHostsList(), "nas");
    MessageBoxRecorder boxes;
    window->SetReturnCode(0);
    click(window->GetOkButton());
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].message,
              wxString::FromUTF8("The maintenance window was not saved: " + refusal));
    EXPECT_NE(window->GetReturnCode(), wxID_OK);
}

TEST_F(MaintenanceEditWindowTest, EnterSavesFromAFieldAndEscapeCancels) {
    struct Case {
        const char* name;
        int key;
        bool onCancel;
        int code;
    } cases[] = {{"Enter in the name", WXK_RETURN, false, wxID_OK},
                 {"Enter on Cancel", WXK_RETURN, true, wxID_CANCEL},
                 {"Escape", WXK_ESCAPE, false, wxID_CANCEL}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        saved.clear();
        auto window = dialog();
        type(window->GetNameCtrl(), "reboot");
        tick(window->GetHostsList(), "db1");
        // The cast gives both branches of the conditional a common pointer type; the button and
        // the text field have different ones.
        wxWindow* focus =
            c.onCancel ? static_cast<wxWindow*>(window->GetCancelButton()) : window->GetNameCtrl();
        bool focused = false;
        const int code = runModal(window.get(), [&] {
            // The key goes to whatever has the focus, so the dialog must be on screen and the
            // focus confirmed before it is sent.
            pumpUntil([&] { return window->IsShownOnScreen(); });
            focus->SetFocus();
            focused = pumpUntil([&] { return wxWindow::FindFocus() == focus; });
            wxUIActionSimulator().Char(c.key);
            // If the key does not close the dialog within 3 seconds, it is ended with wxID_ABORT.
            // That matches no expected code, so the case fails instead of hanging in the modal
            // loop.
            if (!pumpUntil([&] { return !window->IsModal(); }, std::chrono::milliseconds(3000))) {
                window->EndModal(wxID_ABORT);
            }
        });
        EXPECT_TRUE(focused);
        EXPECT_EQ(code, c.code);
        // Saved was emptied at the start of the round, so Enter in the name must add one entry and
        // both ways of cancelling none.
        EXPECT_EQ(saved.size(), c.code == wxID_OK ? 1u : 0u);
    }
}

} // namespace
