// The dialog of a mute until a chosen time, with real windows.
#include "ui/windows/WindowTestSupport.h"

#include "ui/UiTestHelpers.h"
#include "ui/controls/wxGradientButton.h"
#include "ui/windows/MuteUntilWindow.h"

#include <gtest/gtest.h>

#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include <ctime>
#include <memory>

using namespace uitest;

namespace {

// Unix seconds of a local date and time, as the C library reads them.
std::int64_t local(int year, int month, int day, int hour, int minute) {
    std::tm tm{};
    // tm holds years since 1900 and months from 0, so December 2030 becomes 130 and 11.
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    // Leaves the choice between standard and daylight saving time to mktime, as it depends on the
    // date and the zone.
    tm.tm_isdst = -1;
    return static_cast<std::int64_t>(std::mktime(&tm));
}

// Each test passes its own fixed time to dialog(), so presets and refusals do not depend on the
// real clock.
class MuteUntilWindowTest : public ::testing::Test {
protected:
    void SetUp() override { useEnglish(); }
    void TearDown() override { pumpEvents(); }

    std::unique_ptr<MuteUntilWindow> dialog(std::int64_t now) {
        return std::make_unique<MuteUntilWindow>(nullptr, "Mute web until:", now, themesWith(1));
    }
};

TEST_F(MuteUntilWindowTest, ReadsALocalDateAndTimeOrNothing) {
    struct Case {
        const char* date;
        const char* time;
        // -1 marks a text that cannot be read. The rows show that outer spaces are allowed, but
        // trailing letters, days missing from the month and hours past 23 are not.
        std::int64_t expected;
    } cases[] = {
        {"2031-03-04", "18:30", local(2031, 3, 4, 18, 30)},
        {" 2031-12-31 ", " 23:59 ", local(2031, 12, 31, 23, 59)},
        {"2031-02-29", "10:00", -1}, // not a leap year
        {"2031-04-31", "10:00", -1},
        {"2031-13-01", "10:00", -1},
        {"2031-03-04", "24:00", -1},
        {"2031-03-04", "18:60", -1},
        {"4 March", "18:30", -1},
        {"2031-03-04", "6 pm", -1},
        {"2031-03-04x", "18:30", -1},
        {"", "", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.date) + " " + c.time);
        // ParseLocal is static, so the parsing is tested without opening a dialog.
        EXPECT_EQ(MuteUntilWindow::ParseLocal(c.date, c.time), c.expected);
    }
}

TEST_F(MuteUntilWindowTest, OpensAtTheNextWholeHourAndAcceptsATimeToCome) {
    const std::int64_t now = local(2031, 3, 4, 9, 10);
    auto window = dialog(now);
    EXPECT_EQ(window->GetDateCtrl()->GetValue(), "2031-03-04");
    EXPECT_EQ(window->GetTimeCtrl()->GetValue(), "10:00");
    // Only the time is replaced; the preset date stays, so the result must fall on 4 March at
    // 17:45.
    type(window->GetTimeCtrl(), "17:45");
    MessageBoxRecorder boxes;
    click(window->GetOkButton());
    EXPECT_TRUE(boxes.shown().empty());
    EXPECT_EQ(window->GetReturnCode(), wxID_OK);
    EXPECT_EQ(window->GetUntil(), local(2031, 3, 4, 17, 45));
}

// The first two rows fail in reading and the last two in the comparison with now. The row at 09:10
// equals now exactly, which shows that the present minute counts as passed.
TEST_F(MuteUntilWindowTest, RefusesATextThatIsNoTimeAndATimePassed) {
    const std::int64_t now = local(2031, 3, 4, 9, 10);
    struct Case {
        const char* date;
        const char* time;
        const char* message;
    } cases[] = {
        {"2031-03-04", "quarter past", "YYYY-MM-DD"},
        {"04.03.2031", "10:00", "YYYY-MM-DD"},
        {"2031-03-04", "09:10", "passed already"},
        {"2030-12-24", "18:00", "passed already"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        auto window = dialog(now);
        type(window->GetDateCtrl(), c.date);
        type(window->GetTimeCtrl(), c.time);
        MessageBoxRecorder boxes;
        click(window->GetOkButton());
        ASSERT_EQ(boxes.shown().size(), 1u);
        EXPECT_EQ(boxes.shown()[0].caption, "Error");
        EXPECT_NE(boxes.shown()[0].message.Find(c.message), wxNOT_FOUND) << boxes.shown()[0].message;
        // A refused entry leaves the result at 0, so a caller cannot mistake it for a chosen time.
        EXPECT_EQ(window->GetUntil(), 0) << "nothing chosen";
    }
}

TEST_F(MuteUntilWindowTest, EnterAcceptsFromAFieldAndEscapeCancels) {
    const std::int64_t now = local(2031, 3, 4, 9, 10);
    struct Case {
        const char* name;
        int key;
        bool onCancel;
        int code;
    } cases[] = {{"Enter in the time", WXK_RETURN, false, wxID_OK},
                 {"Enter on Cancel", WXK_RETURN, true, wxID_CANCEL},
                 {"Escape", WXK_ESCAPE, false, wxID_CANCEL}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto window = dialog(now);
        // Enter is tried from the text field and from Cancel, since a focused Cancel button must
        // win over the default of accepting.
        wxWindow* focus =
            c.onCancel ? static_cast<wxWindow*>(window->GetCancelButton()) : window->GetTimeCtrl();
        bool focused = false;
        const int code = runModal(window.get(), [&] {
            pumpUntil([&] { return window->IsShownOnScreen(); });
            focus->SetFocus();
            focused = pumpUntil([&] { return wxWindow::FindFocus() == focus; });
            wxUIActionSimulator().Char(c.key);
            // A dialog still modal after 3 seconds is ended with a code that no row expects, so
            // the test fails rather than waits forever.
            if (!pumpUntil([&] { return !window->IsModal(); }, std::chrono::milliseconds(3000))) {
                window->EndModal(wxID_ABORT);
            }
        });
        EXPECT_TRUE(focused);
        EXPECT_EQ(code, c.code);
        // Nothing is typed, so Enter accepts the preset: 09:10 rounded up to 10:00. Both ways of
        // cancelling leave 0.
        EXPECT_EQ(window->GetUntil(), c.code == wxID_OK ? local(2031, 3, 4, 10, 0) : 0);
    }
}

} // namespace
