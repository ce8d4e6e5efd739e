/*
 * Checks the message dialog in two ways: built on the stack and inspected or painted without a
 * modal loop, and run for real through wxMessageBoxEx to see which answer comes back. The modal
 * tests go through runModal(), where a timer acts on the dialog from inside the loop that blocks
 * the caller. Answers are wxWidgets style values: 2 for Yes, 4 for OK, 8 for No and 16 for Cancel.
 * The paint tests run once per theme, and the last test covers the colours used when no theme is
 * current.
 */
#include "UiTestHelpers.h"
#include "app/Translator.h"
#include "resources/MessageIcons.h"
#include "ui/controls/wxMessageDialogEx.h"
#include "ui/themes/ThemeManager.h"

#include <gtest/gtest.h>
#include <wx/dcmemory.h>
#include <wx/display.h>
#include <wx/stattext.h>
#include <wx/timer.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using uitest::colourDistance;
using uitest::pixelAt;

namespace {

// Holds no dialog of its own: a test builds one locally or lets wxMessageBoxEx build it. The
// helpers are static because they need nothing from the fixture.
class MessageDialogTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        Translator::instance().scanLanguages(VORNELSTEAD_SOURCE_DIR "/lang");
        Translator::instance().selectLanguage("en");
    }
    // Handles events still waiting after a dialog has closed, so they don't reach the next test.
    // findDialog() takes the first message dialog it meets, and a leftover one would mislead it.
    void TearDown() override { uitest::pumpEvents(); }

    // Runs `action` on the dialog once its modal loop is running, then shows
    // it through wxMessageBoxEx and returns the answer.
    static int runModal(long style, std::function<void(wxMessageDialogEx*)> action,
                        const wxString& message = "Remove the host \"gateway\"?") {
        // wxMessageBoxEx() does not return until the dialog is answered, so the action has to come
        // from a timer event handled inside the modal loop. The lambda may refer to local
        // variables because this function stays on the stack all that time. The action must close
        // the dialog, or the call never returns.
        auto timer = std::make_unique<wxTimer>();
        int attempts = 0;
        timer->Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            auto* dialog = findDialog();
            // Give GTK a few rounds to show the dialog and settle its focus.
            if (!dialog || !dialog->IsModal() || ++attempts < 4) {
                return;
            }
            // Stopped before the action, so that a tick arriving while the action handles events
            // cannot start it a second time.
            timer->Stop();
            action(dialog);
        });
        timer->Start(25);
        const int answer = wxMessageBoxEx(message, tr("dialog.confirm"), style);
        // Covers a dialog that closed before the action had run; stopping a stopped timer does
        // nothing.
        timer->Stop();
        return answer;
    }
    static wxMessageDialogEx* findDialog() {
        for (wxWindow* w : wxTopLevelWindows) {
            if (auto* d = dynamic_cast<wxMessageDialogEx*>(w)) {
                return d;
            }
        }
        return nullptr;
    }
    // A press and a release at the same spot, both near the corner but inside the button. They are
    // handled before the call returns, and the release is what completes the click.
    static void click(wxGradientButton* button) {
        for (wxEventType type : {wxEVT_LEFT_DOWN, wxEVT_LEFT_UP}) {
            wxMouseEvent e(type);
            e.SetPosition(wxPoint(5, 5));
            e.SetEventObject(button);
            button->GetEventHandler()->ProcessEvent(e);
        }
    }
};

// What one style should produce in the three button slots: slot 0 for OK or Yes, slot 1 for No,
// slot 2 for Cancel.
struct ButtonSetCase {
    const char* name;
    long style;
    int mode;
    // A null pointer means that the slot has no button; an empty string means a button that exists
    // but has no text.
    std::vector<const char*> labels; // "" for no button, per slot
    std::vector<int> answers;        // per existing slot, 0 when absent
};

// The mode is a sum: 1 for OK, 2 for Yes/No, and 4 more for Cancel, so OK with Cancel is 5 and
// Yes/No with Cancel is 6. OK takes precedence over Yes, and either of Yes and No brings both.
// Without OK, Yes or No the first button is still made, with an empty label and the answer of OK.
TEST_F(MessageDialogTest, ButtonSetsAndAnswersFollowTheStyle) {
    const ButtonSetCase cases[] = {
        {"OK", wxOK, 1, {"dlg.btn_ok", nullptr, nullptr}, {4, 0, 0}},
        {"OK and Cancel", wxOK | wxCANCEL, 5, {"dlg.btn_ok", nullptr, "dlg.btn_cancel"}, {4, 0, 16}},
        {"Yes/No", wxYES_NO, 2, {"dlg.btn_yes", "dlg.btn_no", nullptr}, {2, 8, 0}},
        {"Yes/No and Cancel",
         wxYES_NO | wxCANCEL,
         6,
         {"dlg.btn_yes", "dlg.btn_no", "dlg.btn_cancel"},
         {2, 8, 16}},
        {"OK wins over Yes", wxOK | wxYES, 1, {"dlg.btn_ok", nullptr, nullptr}, {4, 0, 0}},
        {"No alone means Yes/No", wxNO, 2, {"dlg.btn_yes", "dlg.btn_no", nullptr}, {2, 8, 0}},
        {"neither: empty first button", wxICON_ERROR, 0, {"", nullptr, nullptr}, {4, 0, 0}},
        {"Cancel alone", wxCANCEL, 4, {"", nullptr, "dlg.btn_cancel"}, {4, 0, 16}},
    };
    // Identifiers belong to slots, not to the order of the buttons present: the Cancel of
    // OK/Cancel keeps 36 although slot 1 is empty.
    const int ids[] = {34, 35, 36};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        wxMessageDialogEx dialog("message", "caption", c.style);
        EXPECT_EQ(dialog.GetButtonMode(), c.mode);
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(i);
            wxGradientButton* b = dialog.GetButton(i);
            if (!c.labels[i]) {
                EXPECT_EQ(b, nullptr);
                continue;
            }
            ASSERT_NE(b, nullptr);
            EXPECT_EQ(b->GetId(), ids[i]);
            // An empty label is compared with an empty text directly, so no translation is looked
            // up for an empty key.
            EXPECT_EQ(b->GetLabel(), std::string(c.labels[i]).empty() ? wxString() : tr(c.labels[i]));
            EXPECT_EQ(dialog.GetAnswer(i), c.answers[i]);
        }
    }
}

// The button table above compares with tr(), which would also agree if both sides returned the
// bare key. Literal English words show that the texts were really loaded.
TEST_F(MessageDialogTest, LabelsAreTheTranslatedTexts) {
    wxMessageDialogEx dialog("message", "caption", wxYES_NO | wxCANCEL);
    EXPECT_EQ(dialog.GetButton(0)->GetLabel(), "Yes");
    EXPECT_EQ(dialog.GetButton(1)->GetLabel(), "No");
    EXPECT_EQ(dialog.GetButton(2)->GetLabel(), "Cancel");
}

// The dialog has a caption but no close box and no resizable border, so it is answered by its
// buttons or the keyboard. The names "dialog" and "staticText" are the wxWidgets defaults for
// these windows.
TEST_F(MessageDialogTest, WindowShape) {
    wxMessageDialogEx dialog("Host list saved.", "Information", wxOK | wxICON_INFORMATION);
    EXPECT_STREQ(dialog.GetClassInfo()->GetClassName(), L"wxMessageDialogEx");
    EXPECT_EQ(dialog.GetName(), "dialog");
    EXPECT_EQ(dialog.GetTitle(), "Information");
    EXPECT_EQ(dialog.GetMessageText()->GetName(), "staticText");
    EXPECT_EQ(dialog.GetMessageText()->GetLabel(), "Host list saved.");
    EXPECT_TRUE(dialog.HasFlag(wxCAPTION));
    EXPECT_FALSE(dialog.HasFlag(wxCLOSE_BOX));
    EXPECT_FALSE(dialog.HasFlag(wxRESIZE_BORDER));
}

// The value returned is that of the style flag and not a wxID_ code, so callers compare with wxYES
// or wxNO. The click goes through the button's own mouse handling, not through EndModal()
// directly.
TEST_F(MessageDialogTest, EachButtonEndsTheModalLoopWithItsAnswer) {
    struct Case {
        const char* name;
        long style;
        int button;
        int answer;
    } cases[] = {
        {"Yes", wxYES_NO | wxICON_QUESTION | wxCENTRE, 0, 2},
        {"No", wxYES_NO | wxICON_QUESTION | wxCENTRE, 1, 8},
        {"Cancel of Yes/No/Cancel", wxYES_NO | wxCANCEL, 2, 16},
        {"OK", wxOK, 0, 4},
        {"Cancel of OK/Cancel", wxOK | wxCANCEL, 2, 16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int answer = runModal(c.style, [&](wxMessageDialogEx* d) { click(d->GetButton(c.button)); });
        EXPECT_EQ(answer, c.answer);
    }
}

TEST_F(MessageDialogTest, KeyboardAnswersThroughTheFocusedButton) {
    // Space on the focused button: Yes normally, No with the no-default flag.
    const auto pressSpace = [](wxMessageDialogEx* d) {
        // Without a window manager the focus may not have arrived, and FindFocus() then returns
        // null. The button the dialog means to focus takes its place, so the test still checks
        // which one is the default.
        wxWindow* focus = wxWindow::FindFocus();
        wxWindow* target = focus ? focus : d->GetFocusButton();
        for (wxEventType type : {wxEVT_KEY_DOWN, wxEVT_KEY_UP}) {
            wxKeyEvent e(type);
            e.m_keyCode = WXK_SPACE;
            e.SetEventObject(target);
            target->GetEventHandler()->ProcessEvent(e);
        }
    };
    EXPECT_EQ(runModal(wxYES_NO | wxICON_QUESTION | wxCENTRE, pressSpace), 2);
    EXPECT_EQ(runModal(wxYES_NO | wxICON_QUESTION | wxCENTRE | wxNO_DEFAULT, pressSpace), 8);
}

// wxNO_DEFAULT moves the focus to slot 1 only where that slot is a No button; with OK and Cancel
// it has no effect.
TEST_F(MessageDialogTest, FocusGoesToYesOrToNoWithTheNoDefaultFlag) {
    struct Case {
        const char* name;
        long style;
        int focused;
    } cases[] = {
        {"Yes/No", wxYES_NO | wxICON_QUESTION | wxCENTRE, 0},
        {"Yes/No, no default", wxYES_NO | wxICON_QUESTION | wxCENTRE | wxNO_DEFAULT, 1},
        {"OK/Cancel ignores no default", wxOK | wxCANCEL | wxNO_DEFAULT, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        wxWindow* focused = nullptr;
        wxGradientButton* expected = nullptr;
        // Both pointers are taken while the dialog is open, since the focus is gone once it
        // closes. Afterwards they are only compared, never followed, because the windows may no
        // longer exist. The answer is of no interest here, so any code ends the loop.
        runModal(c.style, [&](wxMessageDialogEx* d) {
            focused = wxWindow::FindFocus();
            expected = d->GetButton(c.focused);
            d->EndModal(wxID_CANCEL);
        });
        EXPECT_EQ(focused, expected);
    }
}

// Escape picks the most cautious answer available: Cancel if there is one, otherwise No, otherwise
// OK. It is sent as a char hook event to the dialog itself, so it doesn't depend on which button
// has the focus.
TEST_F(MessageDialogTest, EscapeAnswersCancelOrNo) {
    const auto escape = [](wxMessageDialogEx* d) {
        wxKeyEvent e(wxEVT_CHAR_HOOK);
        e.m_keyCode = WXK_ESCAPE;
        e.SetEventObject(d);
        d->GetEventHandler()->ProcessEvent(e);
    };
    EXPECT_EQ(runModal(wxYES_NO | wxCANCEL, escape), 16);
    EXPECT_EQ(runModal(wxYES_NO, escape), 8);
    EXPECT_EQ(runModal(wxOK, escape), 4);
}

TEST_F(MessageDialogTest, SizeFollowsMessageIconAndButtons) {
    wxMessageDialogEx dialog("Short text.", "caption", wxYES_NO | wxCANCEL | wxICON_WARNING);
    // Margin, gap and the extra space beside the text, scaled to the display. At a scale of 1 the
    // icon panel is 64 + 2 * 6 = 76 wide and 64 + 10 = 74 high.
    const int m = dialog.FromDIP(10);
    const int g = dialog.FromDIP(6);
    const int s = dialog.FromDIP(20);
    const wxSize icon = dialog.GetIconPanel()->GetMinSize();
    EXPECT_EQ(icon, wxSize(dialog.FromDIP(64) + 2 * g, dialog.FromDIP(64) + m));
    const wxSize best = dialog.GetButton(0)->GetBestSize();
    const int textWidth = dialog.GetMessageText()->GetBestSize().x;
    // The wider of two rows wins: text, three margins, icon and extra space, or three buttons with
    // two gaps between two margins. At a scale of 1 that is the text width + 126 against three
    // button widths + 32. The height adds the taller of icon and text to the button row and four
    // margins.
    const int expectedWidth = std::max(textWidth + 3 * m + icon.x + s, 2 * m + 3 * best.x + 2 * g);
    const int expectedHeight = std::max(icon.y, dialog.GetMessageText()->GetBestSize().y) + best.y + 4 * m;
    EXPECT_EQ(dialog.GetClientSize(), wxSize(expectedWidth, expectedHeight));
}

TEST_F(MessageDialogTest, LongMessageWrapsAtThreeFifthsOfTheScreen) {
    const wxRect screen = wxDisplay(0u).GetGeometry();
    // The expected width is tied to this screen: 1920 * 3 / 5 = 1152. Asserting it first makes a
    // wrong display show up as such and not as a layout failure.
    ASSERT_EQ(screen.width, 1920) << "run under Xvfb with a 1920-pixel screen";
    const wxString line =
        "The configuration file could not be imported because the host list in it refers to "
        "services that the catalogue does not contain; add the missing services first, then "
        "import the file again, or export the current configuration to compare both files.";
    wxMessageDialogEx dialog(line, tr("dialog.error"), wxOK | wxICON_ERROR | wxCENTRE);
    EXPECT_EQ(dialog.GetClientSize().x, 1152);
    uitest::saveScreenshot(uitest::renderWindow(&dialog), "dialog-wrapped");
    wxStaticText* text = dialog.GetMessageText();
    const int lineHeight = text->GetTextExtent("Xg").y;
    EXPECT_GE(text->GetBestSize().y, 2 * lineHeight) << "the message is wrapped onto several lines";
    const int m = dialog.FromDIP(10);
    // What remains for the text after margins, icon panel and extra space; at a scale of 1 it is
    // 1152 - 30 - 76 - 20 = 1026 pixels.
    const int wrapWidth = 1152 - 3 * m - dialog.GetIconPanel()->GetMinSize().x - dialog.FromDIP(20);
    EXPECT_LE(text->GetBestSize().x, wrapWidth);
}

// When several icon flags are set the more serious one is shown, and with none the information
// icon is used. The expected picture is scaled here with the same size and quality as the
// dialog's, since another scaling method would change the pixels.
TEST_F(MessageDialogTest, IconFollowsTheStyleInErrorWarningQuestionOrder) {
    struct Case {
        const char* name;
        long style;
        MessageIcon icon;
    } cases[] = {
        {"error", wxOK | wxICON_ERROR, MessageIcon::Error},
        {"error before warning", wxOK | wxICON_ERROR | wxICON_WARNING, MessageIcon::Error},
        {"warning", wxOK | wxICON_WARNING, MessageIcon::Warning},
        {"question", wxYES_NO | wxICON_QUESTION, MessageIcon::Question},
        {"information", wxOK | wxICON_INFORMATION, MessageIcon::Information},
        {"no icon flag", wxOK, MessageIcon::Information},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        wxMessageDialogEx dialog("message", "caption", c.style);
        const int side = dialog.FromDIP(64);
        const wxImage shown = dialog.GetMessageBitmap().ConvertToImage();
        const wxImage expected = messageIconImage(c.icon).Scale(side, side, wxIMAGE_QUALITY_BICUBIC);
        ASSERT_EQ(shown.GetSize(), wxSize(side, side));
        // Every fourth pixel in both directions is compared, 16 x 16 = 256 samples at a side of
        // 64. Each comparison beyond a distance of 2 adds one.
        int differing = 0;
        for (int y = 0; y < side; y += 4) {
            for (int x = 0; x < side; x += 4) {
                differing += colourDistance(pixelAt(shown, x, y), pixelAt(expected, x, y)) > 2;
            }
        }
        EXPECT_EQ(differing, 0);
    }
}

TEST_F(MessageDialogTest, BuiltInImagesAreDistinctAndTransparentAtTheCorners) {
    const MessageIcon kinds[] = {MessageIcon::Error, MessageIcon::Warning, MessageIcon::Question,
                                 MessageIcon::Information};
    std::vector<wxImage> images;
    for (MessageIcon kind : kinds) {
        wxImage image = messageIconImage(kind);
        // Size and alpha channel are asserted first because GetAlpha() needs both. A clear corner
        // and a solid centre show that the picture was decoded with its transparency.
        ASSERT_EQ(image.GetSize(), wxSize(128, 128));
        ASSERT_TRUE(image.HasAlpha());
        EXPECT_EQ(image.GetAlpha(0, 0), 0);
        EXPECT_EQ(image.GetAlpha(64, 64), 255);
        uitest::saveScreenshot(wxBitmap(image), "icon-" + std::to_string(int(kind)));
        images.push_back(image);
    }
    for (size_t a = 0; a < images.size(); ++a) {
        for (size_t b = a + 1; b < images.size(); ++b) {
            // The distances at three places are added up, so two pictures may agree at one or two
            // of them, as long as they differ somewhere.
            EXPECT_GT(colourDistance(pixelAt(images[a], 64, 30), pixelAt(images[b], 64, 30)) +
                          colourDistance(pixelAt(images[a], 64, 100), pixelAt(images[b], 64, 100)) +
                          colourDistance(pixelAt(images[a], 40, 64), pixelAt(images[b], 40, 64)),
                      0)
                << a << " and " << b;
        }
    }
}

TEST_F(MessageDialogTest, IconPanelCompositesOverTheDialogColour) {
    wxMessageDialogEx dialog("message", "caption", wxOK | wxICON_ERROR);
    // The colour is changed after the dialog was built, so the panel has to ask for it when
    // painting and not keep the one it had at the start.
    dialog.SetBackgroundColour(wxColour(20, 200, 20));
    auto* panel = dialog.GetIconPanel();
    wxBitmap bitmap(panel->GetClientSize(), 24);
    {
        wxMemoryDC memory(bitmap);
        panel->Render(memory);
    }
    const wxImage image = bitmap.ConvertToImage();
    // The picture begins one gap from the left edge of the panel and at its very top. Pixel 0 is
    // therefore bare panel, pixel g is the picture's own corner, and both have to show the
    // dialog's green.
    const int g = dialog.FromDIP(6);
    EXPECT_EQ(pixelAt(image, 0, 0), wxColour(20, 200, 20));
    EXPECT_EQ(pixelAt(image, g, 0), wxColour(20, 200, 20)) << "transparent corner of the picture";
    const int centre = g + dialog.FromDIP(32);
    const wxColour red = pixelAt(image, centre, dialog.FromDIP(50));
    EXPECT_GT(red.Red(), 150);
    EXPECT_LT(red.Green(), 120);
}

// The same fixture, with the index of a theme as the parameter.
class MessageDialogPaintTest : public MessageDialogTest, public ::testing::WithParamInterface<int> {};

TEST_P(MessageDialogPaintTest, FooterBandUsesTheCurrentTheme) {
    // The dialog is not handed this manager; the selected theme reaches it through shared state.
    // The manager must therefore exist before the dialog and outlive it, which the order of these
    // local variables ensures.
    ThemeManager manager;
    manager.selectTheme(GetParam());
    const Theme& theme = *manager.current();
    const std::string name = std::string(themeLabelKey(GetParam())).substr(6);

    wxMessageDialogEx dialog("Stop monitoring and close Vornelstead?", tr("dialog.confirm"),
                             wxYES_NO | wxCANCEL | wxICON_QUESTION | wxCENTRE);
    dialog.Show();
    uitest::pumpEvents();
    const wxImage image = uitest::renderWindow(&dialog).ConvertToImage();
    uitest::saveScreenshot(wxBitmap(image), "dialog-" + name);

    const wxSize client = dialog.GetClientSize();
    const int band = dialog.GetFooterHeight();
    const int m = dialog.FromDIP(10);
    // Button height, a margin above and below, and 4 DIP more: 24 pixels over the button height at
    // a scale of 1. The sample rows below are counted from this height, so a mismatch ends the
    // test here.
    ASSERT_EQ(band, dialog.GetButton(0)->GetSize().y + 2 * m + dialog.FromDIP(4));
    const int bandTop = client.y - band;
    const wxColour face = theme.faceColour();
    const wxColour light = theme.lightColour();
    const wxColour shadow = theme.shadowColour();

    // Above the band: the dialog's own colour.
    EXPECT_EQ(pixelAt(image, 2, bandTop - 2), systemColour(wxSYS_COLOUR_BTNFACE));
    // The accent line runs from the shadow colour to 60 % toward the light one.
    EXPECT_LE(colourDistance(pixelAt(image, 0, bandTop + 1), shadow), 2);
    // The third argument is the share of the second colour: between 100 and 200, a share of 0.6
    // gives 160. The line changes from left to right, so its two ends are sampled.
    EXPECT_LE(colourDistance(pixelAt(image, client.x - 1, bandTop + 1), mix(shadow, light, 0.6)), 4);
    // The band itself runs downwards to the light colour, beside the buttons.
    EXPECT_LE(colourDistance(pixelAt(image, 2, bandTop + dialog.FromDIP(4)), mix(face, light, 0.15)), 4);
    EXPECT_LE(colourDistance(pixelAt(image, 2, client.y - 1), light), 3);
    // The buttons' corners show the band, not the dialog colour.
    const wxPoint corner = dialog.GetButton(0)->GetPosition();
    // The band changes colour from top to bottom, so the corner is compared with a pixel on the
    // same row, beside the buttons.
    const wxColour cornerPixel = pixelAt(image, corner.x, corner.y);
    const wxColour bandPixel = pixelAt(image, 2, corner.y);
    EXPECT_LE(colourDistance(cornerPixel, bandPixel), 3);
    // Buttons sit inside the band, centred.
    const wxRect first = dialog.GetButton(0)->GetRect();
    const wxRect third = dialog.GetButton(2)->GetRect();
    EXPECT_GE(first.y, bandTop);
    // Equal margins left and right mean that the row is centred. GetRight() is the last pixel
    // inside the button, hence the extra -1; two pixels are allowed for rounding.
    EXPECT_NEAR(first.x, client.x - third.GetRight() - 1, 2);
    dialog.Hide();
}

// The range excludes its upper end, so the indices are 0 to kThemeCount - 1. The name drops the
// first six characters of the theme's label key; what remains must be unique and made of letters,
// digits or underscores, as GoogleTest requires of test names.
INSTANTIATE_TEST_SUITE_P(AllThemes, MessageDialogPaintTest, ::testing::Range(0, ThemeManager::kThemeCount),
                         [](const auto& info) { return std::string(themeLabelKey(info.param)).substr(6); });

TEST_F(MessageDialogTest, WithoutPublishedThemeTheFooterUsesSystemColours) {
    // Depends on no theme being current, so the themes selected by the paint tests must not
    // outlive their managers. The system highlight then stands in for the light colour at the
    // bottom of the band, and the system shadow for the start of the accent line.
    ASSERT_EQ(currentTheme(), nullptr);
    wxMessageDialogEx dialog("Host list saved.", "Information", wxOK | wxICON_INFORMATION);
    const wxImage image = uitest::renderWindow(&dialog).ConvertToImage();
    const wxSize client = dialog.GetClientSize();
    EXPECT_LE(colourDistance(pixelAt(image, 2, client.y - 1), systemColour(wxSYS_COLOUR_BTNHIGHLIGHT)), 3);
    EXPECT_LE(colourDistance(pixelAt(image, 0, client.y - dialog.GetFooterHeight() + 1),
                             systemColour(wxSYS_COLOUR_BTNSHADOW)),
              2);
}

} // namespace
