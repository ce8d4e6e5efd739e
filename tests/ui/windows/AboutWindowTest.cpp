/*
 * Builds the About dialog without a parent and reads its controls to check the texts, the link,
 * the ways of closing and the width. Expected texts come from the same translation calls the
 * dialog is compared with, so literal checks for the version, the year and the https prefix stand
 * beside them. Only the closing test runs the dialog modally; the others read it unshown.
 */
#include "ui/windows/WindowTestSupport.h"

#include "app/Translator.h"
#include "ui/UiTestHelpers.h"
#include "ui/controls/wxGradientButton.h"
#include "ui/windows/AboutWindow.h"

#include <gtest/gtest.h>

#include <wx/hyperlink.h>
#include <wx/stattext.h>

#include <ctime>
#include <memory>
#include <string>

using namespace uitest;

namespace {

class AboutWindowTest : public ::testing::Test {
protected:
    void SetUp() override { useEnglish(); }
    void TearDown() override { uitest::pumpEvents(); }
};

TEST_F(AboutWindowTest, VersionLineCarriesTheProjectVersion) {
    // The version is pinned as a literal, so a new project version has to be entered here too.
    EXPECT_STREQ(programVersion(), "1.8.0");
    AboutWindow about(nullptr, themesWith(1));
    EXPECT_EQ(about.GetVersionText()->GetLabel(), trFormat("about.version", std::string("1.8.0")));
    // If the translated line lost its placeholder, both sides of the comparison above would lose
    // the number alike; this search would still fail.
    EXPECT_NE(about.GetVersionText()->GetLabel().Find("1.8.0"), wxNOT_FOUND);
}

TEST_F(AboutWindowTest, CopyrightLineCarriesTheCurrentYear) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // tm_year counts from 1900, so 126 stands for 2026.
    const int year = local.tm_year + 1900;
    AboutWindow about(nullptr, themesWith(1));
    EXPECT_EQ(about.GetCopyrightText()->GetLabel(), trFormat("about.copyright", year));
    EXPECT_NE(about.GetCopyrightText()->GetLabel().Find(wxString::Format("%d", year)), wxNOT_FOUND);
}

TEST_F(AboutWindowTest, TheLinkOpensTheBuildsHomepage) {
    AboutWindow about(nullptr, themesWith(1));
    EXPECT_EQ(about.GetLink()->GetURL(), wxString::FromUTF8(programHomepage()));
    // A web address, not the local help page (which has a menu entry of its own).
    EXPECT_TRUE(about.GetLink()->GetURL().StartsWith("https://")) << about.GetLink()->GetURL();
    EXPECT_EQ(about.GetLink()->GetLabel(), tr("about.visit_website"));
}

TEST_F(AboutWindowTest, CloseButtonAndEscapeEndWithOk) {
    for (const char* way : {"Close button", "Escape"}) {
        SCOPED_TRACE(way);
        AboutWindow about(nullptr, themesWith(1));
        EXPECT_EQ(about.GetCloseButton()->GetId(), wxID_OK);
        EXPECT_EQ(about.GetCloseButton()->GetLabel(), tr("common.close"));
        const int code = runModal(&about, [&] {
            if (std::string(way) == "Escape") {
                wxKeyEvent escape(wxEVT_CHAR_HOOK);
                escape.m_keyCode = WXK_ESCAPE;
                escape.SetEventObject(&about);
                about.GetEventHandler()->ProcessEvent(escape);
            } else {
                click(about.GetCloseButton());
            }
        });
        EXPECT_EQ(code, wxID_OK);
    }
}

TEST_F(AboutWindowTest, TheDialogIsAtLeast400PixelsWide) {
    AboutWindow about(nullptr, themesWith(1));
    // FromDIP scales the 400 to the display's resolution, so the limit also holds on a scaled
    // screen.
    EXPECT_GE(about.GetClientSize().x, about.FromDIP(400));
}

} // namespace
