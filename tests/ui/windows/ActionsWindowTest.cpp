/*
 * Drives the actions dialog through its own controls and checks what reaches the configuration.
 * Each test opens the dialog on a config whose path lies in a temporary folder, types into the
 * fields and clicks OK or the test button. OK either stores a program with its arguments, a
 * webhook and its header, or shows one message and writes nothing. The test button runs a real
 * shell script in the background, so those tests pump events until the dialog reports the end, or
 * destroy it while the script still runs. Whether the config file exists is the sign that
 * something was saved.
 */
#include "ui/windows/WindowTestSupport.h"

#include "app/AppConfig.h"
#include "support/TempDir.h"
#include "ui/UiTestHelpers.h"
#include "ui/controls/wxGradientButton.h"
#include "ui/windows/ActionsWindow.h"
#include "ui/windows/PreferencesWindow.h"

#include <gtest/gtest.h>

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/textctrl.h>

#include <filesystem>
#include <fstream>
#include <memory>

using namespace uitest;

namespace {

class ActionsWindowTest : public ::testing::Test {
protected:
    void SetUp() override { useEnglish(); }
    void TearDown() override { uitest::pumpEvents(); }

    // Every dialog made here works on the same config object, so a second one opened in a test
    // shows what the first one stored.
    std::unique_ptr<ActionsWindow> dialog() {
        return std::make_unique<ActionsWindow>(nullptr, config, themesWith(2));
    }

    test::TempDir dir;
    // Declared after dir because its initialiser asks dir for the path. Several tests take the
    // absence of this file as proof that nothing was saved.
    std::shared_ptr<AppConfig> config = std::make_shared<AppConfig>(dir.file("vornelstead.conf").string());
};

TEST_F(ActionsWindowTest, OkStoresTheProgramAsAnArgumentListAndTheWebhook) {
    auto window = dialog();
    type(window->GetProgramCtrl(), "  /usr/local/bin/page ");
    // Lines separate the arguments, not spaces: "ops and more" stays one argument, the blank line
    // is dropped, and $HOST is stored as typed. Four lines therefore give three arguments after
    // the program.
    type(window->GetArgumentsCtrl(), "--team\nops and more\n\n$HOST");
    type(window->GetWebhookCtrl(), "https://push.example.org/hook?token=abc");
    type(window->GetHeaderCtrl(), "Authorization: Bearer xyz");
    window->GetFormatChoice()->SetSelection(1);
    window->GetWarningsCheckBox()->SetValue(true);
    click(window->GetOkButton());
    EXPECT_EQ(window->GetReturnCode(), wxID_OK);
    EXPECT_EQ(config->actions().program, R"(["/usr/local/bin/page","--team","ops and more","$HOST"])");
    EXPECT_EQ(config->actions().webhook, "https://push.example.org/hook?token=abc");
    EXPECT_EQ(config->actions().header, "Authorization: Bearer xyz");
    EXPECT_EQ(config->actions().webhookFormat, 1);
    EXPECT_TRUE(config->actions().onWarnings);

    // Opened again, it shows what it stored.
    auto again = dialog();
    EXPECT_EQ(again->GetProgramCtrl()->GetValue(), "/usr/local/bin/page");
    EXPECT_EQ(again->GetArgumentsCtrl()->GetValue(), "--team\nops and more\n$HOST");
    EXPECT_EQ(again->GetFormatChoice()->GetSelection(), 1);
}

TEST_F(ActionsWindowTest, AValueThatCannotBeUsedIsRefusedAndNothingIsStored) {
    struct Case {
        const char* program;
        const char* webhook;
        const char* header;
        const char* message;
    };
    // Each row breaks one rule and leaves the unrelated fields empty, so the single message can
    // only come from that rule. The last header has a valid first line; the line break that would
    // begin a second header is what gets it refused.
    const Case cases[] = {
        {"page", "", "", "full path"},
        {"", "ftp://example.org/", "", "http:// or https://"},
        {"", "https://example.org/a b", "", "http:// or https://"},
        {"", "https://example.org/", "no colon here", "Name: value"},
        {"", "https://example.org/", "X-A: b\nHost: evil", "Name: value"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        auto window = dialog();
        type(window->GetProgramCtrl(), c.program);
        type(window->GetWebhookCtrl(), c.webhook);
        type(window->GetHeaderCtrl(), c.header);
        // Has to exist before the click. Being local to the loop, it starts empty for each case,
        // so the count of one holds per case.
        MessageBoxRecorder boxes;
        click(window->GetOkButton());
        ASSERT_EQ(boxes.shown().size(), 1u);
        EXPECT_NE(boxes.shown()[0].message.Find(c.message), wxNOT_FOUND) << boxes.shown()[0].message;
        EXPECT_FALSE(std::filesystem::exists(dir.file("vornelstead.conf")));
    }
}

TEST_F(ActionsWindowTest, SendATestRunsTheProgramAndShowsWhatHappened) {
    const auto script = dir.file("page.sh");
    const auto seen = dir.file("seen");
    // The script leaves two traces: the event name and its first argument go to the file "seen",
    // and "done" goes to its standard output, which the dialog shows in the result field.
    std::ofstream(script) << "#!/bin/sh\necho \"$VORNELSTEAD_EVENT $1\" > '" << seen.string()
                          << "'\necho done\n";
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    auto window = dialog();
    window->Show();
    type(window->GetProgramCtrl(), wxString::FromUTF8(script.string()));
    type(window->GetArgumentsCtrl(), "first");
    click(window->GetTestButton());
    // The program runs while the event loop goes on, so the result field can only be read once
    // IsTesting() is false again.
    ASSERT_TRUE(pumpUntil([&] { return !window->IsTesting(); }));
    EXPECT_NE(window->GetResultCtrl()->GetValue().Find("exited with status 0; its output: done"), wxNOT_FOUND)
        << window->GetResultCtrl()->GetValue();
    std::ifstream in(seen);
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "test first");
    // A test stores nothing.
    EXPECT_FALSE(std::filesystem::exists(dir.file("vornelstead.conf")));
}

TEST_F(ActionsWindowTest, ClosingDuringATestEndsIt) {
    const auto script = dir.file("slow.sh");
    std::ofstream(script) << "#!/bin/sh\nsleep 30\n";
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    auto window = dialog();
    type(window->GetProgramCtrl(), wxString::FromUTF8(script.string()));
    click(window->GetTestButton());
    EXPECT_TRUE(window->IsTesting());
    const auto start = std::chrono::steady_clock::now();
    // Destroys the dialog while the script is still in its 30 second sleep. Finishing within 3
    // seconds shows that the destructor does not wait for the script to end by itself.
    window.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
}

TEST_F(ActionsWindowTest, SettingsOfferTheActions) {
    PreferencesWindow preferences(nullptr, config, themesWith(2));
    ASSERT_NE(preferences.GetActionsButton(), nullptr);
    EXPECT_EQ(preferences.GetActionsButton()->GetLabel(), wxString::FromUTF8("Actions…"));
}

} // namespace
