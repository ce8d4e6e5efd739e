// The alarm's sound, notification and tray icon against real desktop services: libcanberra
// playing into an ALSA file sink, a stand-in notification service on the test's private session
// bus, and trayer as the tray on the test display.
#include "app/Translator.h"
#include "support/TempDir.h"
#include "ui/windows/AlarmSoundPlayer.h"
#include "ui/windows/OutageNotifier.h"
#include "ui/windows/PausedBanner.h"
#include "ui/windows/StatusBadge.h"
#include "ui/windows/TrayIcon.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/stattext.h>
#include <wx/utils.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Delivers events until `done` holds or the time runs out.
bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 10s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        wxTheApp->ProcessPendingEvents();
        wxYield();
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

// A child process that the test started and ends itself.
class Child {
public:
    explicit Child(std::vector<std::string> argv) {
        pid_ = fork();
        if (pid_ == 0) {
            std::vector<char*> args;
            for (auto& a : argv) {
                args.push_back(a.data());
            }
            args.push_back(nullptr);
            execv(args[0], args.data());
            _exit(127);
        }
    }
    ~Child() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    bool running() const { return pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0; }

private:
    pid_t pid_ = -1;
};

void appendLe(std::string& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
    }
}

// A 16-bit mono WAV of a rising saw tone; returns its data chunk.
std::string writeWav(const std::filesystem::path& path) {
    std::string data;
    for (int i = 0; i < 8000; ++i) {
        appendLe(data, static_cast<std::uint16_t>((i * 97) % 20000 - 10000), 2);
    }
    std::string file = "RIFF";
    appendLe(file, static_cast<std::uint32_t>(36 + data.size()), 4);
    file += "WAVEfmt ";
    appendLe(file, 16, 4);
    appendLe(file, 1, 2);         // PCM
    appendLe(file, 1, 2);         // mono
    appendLe(file, 22050, 4);     // rate
    appendLe(file, 22050 * 2, 4); // bytes per second
    appendLe(file, 2, 2);         // block
    appendLe(file, 16, 2);        // bits
    file += "data";
    appendLe(file, static_cast<std::uint32_t>(data.size()), 4);
    file += data;
    test::writeFile(path, file);
    return data;
}

TEST(AlarmSound, PlaysTheFileIntoTheSoundDevice) {
    test::TempDir home;
    const auto raw = home.file("played.raw");
    test::writeFile(home.file(".asoundrc"), "pcm.!default { type file; slave.pcm \"null\"; file \"" +
                                                raw.string() + "\"; format \"raw\" }\n");
    // ALSA reads the user's configuration when the first device opens, in this process.
    test::ScopedEnv userHome("HOME", home.path().string());
    test::ScopedEnv noPulse("PULSE_SERVER", "unix:" + home.file("no-pulse").string());
    const std::string samples = writeWav(home.file("houston.wav"));
    int beeps = 0;
    std::vector<int> finished;
    AlarmSoundPlayer player([&] { ++beeps; });
    player.setFinishedHandler([&](int error) { finished.push_back(error); });
    ASSERT_EQ(player.play(home.file("houston.wav").string()), AlarmSoundPlayer::Outcome::Playing)
        << "the call returns while the sound plays";
    ASSERT_TRUE(pumpUntil([&] { return !finished.empty(); })) << "the sound never finished";
    EXPECT_EQ(finished.front(), 0);
    EXPECT_EQ(beeps, 0);
    EXPECT_EQ(test::readFile(raw), samples) << "the device received exactly the file's samples";
}

TEST(AlarmSound, BeepsWhenTheFileIsMissing) {
    test::TempDir dir;
    int beeps = 0;
    AlarmSoundPlayer player([&] { ++beeps; });
    EXPECT_EQ(player.play(dir.file("houston.wav").string()), AlarmSoundPlayer::Outcome::Beeped);
    EXPECT_EQ(player.play(""), AlarmSoundPlayer::Outcome::Beeped);
    EXPECT_EQ(beeps, 2);
}

class NotificationTest : public ::testing::Test {
protected:
    void SetUp() override {
        Translator::instance().scanLanguages(VORNELSTEAD_SOURCE_DIR "/lang");
        Translator::instance().selectLanguage("en");
        service_ = std::make_unique<Child>(std::vector<std::string>{
            "/usr/bin/python3", VORNELSTEAD_SOURCE_DIR "/tests/ui/windows/fake_notifications.py",
            record().string()});
        const bool owned = pumpUntil([] {
            wxString out;
            wxArrayString lines;
            wxExecute("gdbus call --session -d org.freedesktop.DBus -o /org/freedesktop/DBus -m "
                      "org.freedesktop.DBus.NameHasOwner org.freedesktop.Notifications",
                      lines, wxEXEC_SYNC | wxEXEC_NODISABLE);
            return !lines.empty() && lines[0].Contains("true");
        });
        ASSERT_TRUE(owned) << "the stand-in notification service did not start";
    }

    std::filesystem::path record() const { return dir_.file("notifications.txt"); }
    std::vector<std::string> lines() const {
        std::vector<std::string> out;
        std::ifstream in(record());
        for (std::string line; std::getline(in, line);) {
            out.push_back(line);
        }
        return out;
    }

    test::TempDir dir_;
    std::unique_ptr<Child> service_;
};

TEST_F(NotificationTest, OneNotificationPerBatchThatNeverExpires) {
    OutageNotifier notifier;
    wxImage icon(32, 32);
    ASSERT_TRUE(notifier.notify({{"web1", "HTTP"}}, nullptr, wxBitmap(icon)));
    ASSERT_TRUE(notifier.notify({{"web1", "HTTP"}, {"web1", "DNS"}}, nullptr, wxBitmap()));
    ASSERT_TRUE(pumpUntil([&] { return lines().size() >= 2; }));
    const auto got = lines();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], "Service outage\tweb1: HTTP is not responding.\t0\tTrue");
    EXPECT_EQ(got[1], "Service outage\t2 services are not responding.\t0\tFalse");
    EXPECT_NE(notifier.last(), nullptr);
}

TEST(TrayIconTest, LivesInTheTrayWithItsStateAndMenu) {
    Translator::instance().scanLanguages(VORNELSTEAD_SOURCE_DIR "/lang");
    Translator::instance().selectLanguage("en");
    const bool trayBefore = TrayIcon::trayAvailable();
    Child trayer(
        {"/usr/bin/trayer", "--edge", "top", "--align", "right", "--widthtype", "request", "--height", "32"});
    ASSERT_TRUE(pumpUntil([] { return TrayIcon::trayAvailable(); })) << "trayer did not take the tray";
    EXPECT_FALSE(trayBefore) << "a plain test display has no tray of its own";
    int restored = 0;
    int exited = 0;
    auto* icon = new TrayIcon([&] { ++restored; }, [&] { ++exited; });
    wxImage image(16, 16);
    EXPECT_FALSE(icon->update(IconStateProblem, wxBitmap(), "ignored")) << "an invalid image changes nothing";
    EXPECT_EQ(icon->shownState(), 0);
    ASSERT_TRUE(
        icon->update(IconStateProblem, wxBitmap(stateImage(IconStateProblem, image)), tr("tray.tooltip")));
    EXPECT_TRUE(icon->IsIconInstalled());
    EXPECT_EQ(icon->shownState(), IconStateProblem);
    EXPECT_EQ(icon->toolTip().utf8_string(), "Vornelstead — monitoring");

    wxTaskBarIconEvent dclick(wxEVT_TASKBAR_LEFT_DCLICK, icon);
    icon->ProcessEvent(dclick);
    EXPECT_EQ(restored, 1);
    // The menu the tray shows on a right click, and its items as a click sends them.
    class Opener : public TrayIcon {
    public:
        using TrayIcon::CreatePopupMenu;
    };
    std::unique_ptr<wxMenu> menu(static_cast<Opener*>(icon)->CreatePopupMenu());
    ASSERT_EQ(menu->GetMenuItemCount(), 3u);
    EXPECT_EQ(menu->GetLabelText(TrayIcon::ID_RESTORE).utf8_string(), "Restore");
    EXPECT_EQ(menu->GetLabelText(TrayIcon::ID_EXIT).utf8_string(), "Exit");
    for (int id : {TrayIcon::ID_RESTORE, TrayIcon::ID_EXIT}) {
        wxCommandEvent click(wxEVT_MENU, id);
        icon->ProcessEvent(click);
    }
    EXPECT_EQ(restored, 2);
    EXPECT_EQ(exited, 1);
    icon->RemoveIcon();
    EXPECT_FALSE(icon->IsIconInstalled());
    icon->Destroy();
    wxTheApp->ProcessPendingEvents();
}

TEST(PausedBannerTest, TextsCountSecondsThenMinutes) {
    Translator::instance().scanLanguages(VORNELSTEAD_SOURCE_DIR "/lang");
    Translator::instance().selectLanguage("en");
    const wxDateTime last(15, wxDateTime::Dec, 2026, 9, 30, 0);
    const std::string at = last.Format("%X").utf8_string();
    struct Case {
        const char* name;
        long long ms;
        std::string text;
    } cases[] = {{"just now", 400, "Paused — last scan at " + at + " (0 s ago)"},
                 {"59.9 seconds", 59900, "Paused — last scan at " + at + " (59 s ago)"},
                 {"a minute", 60000, "Paused — last scan at " + at + " (1 min ago)"},
                 {"two and a half minutes", 150000, "Paused — last scan at " + at + " (2 min ago)"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PausedBanner::statusText(last, last + wxTimeSpan::Milliseconds(c.ms)).utf8_string(),
                  c.text);
    }
    EXPECT_EQ(PausedBanner::statusText(wxDateTime(), wxDateTime::Now()).utf8_string(),
              "Paused — no scan yet");
    EXPECT_EQ(PausedBanner::bannerText(wxDateTime()).utf8_string(),
              "Monitoring is paused. No scan has completed yet.");
    EXPECT_EQ(PausedBanner::bannerText(last).utf8_string(), "Monitoring is paused. Last scan at " + at + ".");
}

} // namespace
