// The alarm's sound, notification and tray icon against real desktop services: libcanberra
// playing into an ALSA file sink, a stand-in notification service on the test's private session
// bus, and trayer as the tray on the test display.
#include "MainWindowFixture.h"
#include "actions/OutageActions.h"
#include "app/Translator.h"
#include "scan/TargetRegistry.h"
#include "support/TempDir.h"
#include "support/WebhookReceiver.h"
#include "ui/UiTestHelpers.h"
#include "ui/controls/wxCellView.h"
#include "ui/controls/wxCellViewDefaultDataSource.h"
#include "ui/controls/wxGradientButton.h"
#include "ui/desktop/AlarmSoundPlayer.h"
#include "ui/desktop/HostNotifier.h"
#include "ui/desktop/StatusBadge.h"
#include "ui/desktop/TrayIcon.h"
#include "ui/windows/HostList.h"
#include "ui/windows/PausedBanner.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <nlohmann/json.hpp>
#include <sys/socket.h>
#include <wx/app.h>
#include <wx/bmpbndl.h>
#include <wx/frame.h>
#include <wx/settings.h>
#include <wx/stattext.h>
#include <wx/utils.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;
using uitest::pixelAt;
using uitest::pumpEvents;
using uitest::renderWindow;
using uitest::saveScreenshot;

// Delivers events until `done` holds or the time runs out.
bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 10s) {
    // The steady clock keeps the limit right even if the system time is changed during a run.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // The condition is tested before any event is delivered, so one that already holds returns at
    // once. A pass that takes long can overrun the limit, as the time is only looked at between
    // passes. Callers that ignore the result use the call as a grace period for something that
    // must not happen.
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        // Queued events and the toolkit's own events are both delivered; the short sleep keeps the
        // wait from taking a whole processor.
        wxTheApp->ProcessPendingEvents();
        wxYield();
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

// A child process that the test started and ends itself.
class Child {
public:
    // The arguments are taken by value so that the child has writable strings to point execv at.
    // The first must be a full path, since execv does not search PATH.
    explicit Child(std::vector<std::string> argv) {
        // If fork fails the id is -1, and the destructor then signals nobody.
        pid_ = fork();
        if (pid_ == 0) {
            std::vector<char*> args;
            for (auto& a : argv) {
                args.push_back(a.data());
            }
            // execv finds the end of the arguments by this null pointer. It returns only on
            // failure, and the child then leaves through _exit, which runs none of the exit
            // handlers it inherited from the test program.
            args.push_back(nullptr);
            execv(args[0], args.data());
            _exit(127);
        }
    }
    ~Child() {
        // Waiting after the signal means the process is really gone when the destructor returns,
        // and leaves no zombie. Tests build on this when they end a service and expect its bus
        // name to be free.
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    // A copy would signal and wait for the same process a second time.
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    bool running() const { return pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0; }

private:
    pid_t pid_ = -1;
};

// Writes the lowest byte first, as WAV wants: 22050 is 0x5622 and becomes 22 56 00 00 in four
// bytes. Bytes above the count are dropped, and the count must not exceed 4, the width of the
// value.
void appendLe(std::string& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
    }
}

// A 16-bit mono WAV of a rising saw tone of `samples` samples at 22,050 a second; returns its
// data chunk.
std::string writeWav(const std::filesystem::path& path, int samples = 8000) {
    // The samples are built first because the header carries their size. The default 8000 samples
    // make 16,000 bytes.
    std::string data;
    for (int i = 0; i < samples; ++i) {
        // The tone climbs by 97 a sample from -10000 to 9982 at sample 206, then wraps to -9921.
        // The cast to unsigned keeps the two's complement bits, so -10000 is stored as 0xD8F0.
        appendLe(data, static_cast<std::uint16_t>((i * 97) % 20000 - 10000), 2);
    }
    std::string file = "RIFF";
    // The size leaves out the first eight bytes of the file. The 36 are 4 for WAVE, 24 for the
    // format chunk with its header and 8 for the data chunk's header; 16,000 bytes of samples give
    // 16,036.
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
    // Makes the default ALSA device one that writes the raw samples to a file and passes them on
    // to the null device, so the test needs no sound hardware and can read back what was played.
    test::writeFile(home.file(".asoundrc"), "pcm.!default { type file; slave.pcm \"null\"; file \"" +
                                                raw.string() + "\"; format \"raw\" }\n");
    // ALSA reads the user's configuration when the first device opens, in this process.
    test::ScopedEnv userHome("HOME", home.path().string());
    // Points at a socket that does not exist, so a PulseAudio server on the machine cannot take
    // the sound instead of ALSA.
    test::ScopedEnv noPulse("PULSE_SERVER", "unix:" + home.file("no-pulse").string());
    // The data chunk without the 44-byte header, which is what the device should receive.
    const std::string samples = writeWav(home.file("houston.wav"));
    int beeps = 0;
    std::vector<int> finished;
    // The beep is a function handed in by the test, so a fallback is counted instead of heard.
    AlarmSoundPlayer player([&] { ++beeps; });
    player.setFinishedHandler([&](int error) { finished.push_back(error); });
    ASSERT_EQ(player.play(home.file("houston.wav").string()), AlarmSoundPlayer::Outcome::Playing)
        << "the call returns while the sound plays";
    // The end is reported through the event loop, so it arrives only while events are delivered.
    ASSERT_TRUE(pumpUntil([&] { return !finished.empty(); })) << "the sound never finished";
    EXPECT_EQ(finished.front(), 0);
    EXPECT_EQ(beeps, 0);
    EXPECT_EQ(test::readFile(raw), samples) << "the device received exactly the file's samples";
}

TEST(AlarmSound, StopCutsTheSoundShort) {
    test::TempDir home;
    test::writeFile(home.file(".asoundrc"), "pcm.!default { type file; slave.pcm \"null\"; file \"" +
                                                home.file("played.raw").string() + "\"; format \"raw\" }\n");
    test::ScopedEnv userHome("HOME", home.path().string());
    test::ScopedEnv noPulse("PULSE_SERVER", "unix:" + home.file("no-pulse").string());
    // Thirty seconds, which the file device takes in well under a second or two.
    writeWav(home.file("second.wav"), 22050 * 30);
    // The sound is first played to its end as a control: unless the handler is known to fire here,
    // its silence after stop() would prove nothing.
    std::vector<int> finished;
    AlarmSoundPlayer player([] {});
    player.setFinishedHandler([&](int error) { finished.push_back(error); });
    // Played through, the sound reports its end.
    ASSERT_EQ(player.play(home.file("second.wav").string()), AlarmSoundPlayer::Outcome::Playing);
    ASSERT_TRUE(pumpUntil([&] { return !finished.empty(); }, 10s));
    // An error in the control run means the sound could not be played here, so there is nothing to
    // cut short and the test is skipped, not failed.
    if (finished.front() != 0) {
        GTEST_SKIP() << "no sound device to play on: " << finished.front();
    }
    finished.clear();
    // Stopped, it never does.
    ASSERT_EQ(player.play(home.file("second.wav").string()), AlarmSoundPlayer::Outcome::Playing);
    player.stop();
    // The result is ignored on purpose: this gives a late report three seconds to turn up, and the
    // next line checks that it did not.
    pumpUntil([&] { return !finished.empty(); }, 3s);
    EXPECT_TRUE(finished.empty()) << "a sound cut short reports no end";
}

// A path without a file and an empty path both fall back to the beep. The count is checked without
// delivering events, so the beep has to come within the call.
TEST(AlarmSound, BeepsWhenTheFileIsMissing) {
    test::TempDir dir;
    int beeps = 0;
    AlarmSoundPlayer player([&] { ++beeps; });
    EXPECT_EQ(player.play(dir.file("houston.wav").string()), AlarmSoundPlayer::Outcome::Beeped);
    EXPECT_EQ(player.play(""), AlarmSoundPlayer::Outcome::Beeped);
    EXPECT_EQ(beeps, 2);
}

// What the stand-in service records after the timeout and the picture: the application's name,
// its icon name, the urgency, the desktop entry and the category.
const std::string kUrgent = "\tVornelstead\tvornelstead\t2\tvornelstead\tnetwork.error";
// Like kUrgent, but with urgency 1, which is normal in the desktop notification standard where 2
// is critical, and with the plain network category.
const std::string kNormal = "\tVornelstead\tvornelstead\t1\tvornelstead\tnetwork";

class NotificationTest : public ::testing::Test {
protected:
    void SetUp() override {
        Translator::instance().scanLanguages(VORNELSTEAD_SOURCE_DIR "/lang");
        Translator::instance().selectLanguage("en");
        std::vector<std::string> argv{"/usr/bin/python3",
                                      VORNELSTEAD_SOURCE_DIR "/tests/ui/windows/fake_notifications.py",
                                      record().string()};
        // The option is asked for here and not in a constructor, where a derived fixture's
        // override would not be called yet.
        if (!serviceOption().empty()) {
            argv.push_back(serviceOption());
        }
        service_ = std::make_unique<Child>(argv);
        // The child is only just forked at this point. The bus is asked until the service's name
        // has an owner, so that no test sends a notification before there is someone to take it.
        const bool owned = pumpUntil([] {
            wxString out;
            wxArrayString lines;
            // Runs to its end and collects the output, which is (true,) once the name is owned.
            // The no-disable flag leaves the program's windows enabled meanwhile.
            wxExecute("gdbus call --session -d org.freedesktop.DBus -o /org/freedesktop/DBus -m "
                      "org.freedesktop.DBus.NameHasOwner org.freedesktop.Notifications",
                      lines, wxEXEC_SYNC | wxEXEC_NODISABLE);
            return !lines.empty() && lines[0].Contains("true");
        });
        // A fatal failure in SetUp makes the test framework leave out the test body.
        ASSERT_TRUE(owned) << "the stand-in notification service did not start";
    }

    // An option of the stand-in service ("--actions": it shows buttons).
    virtual std::string serviceOption() const { return {}; }
    std::filesystem::path record() const { return dir_.file("notifications.txt"); }
    // Reads the file anew on each call, as the other process keeps adding to it. A file that does
    // not exist yet gives an empty list.
    std::vector<std::string> lines() const {
        std::vector<std::string> out;
        std::ifstream in(record());
        for (std::string line; std::getline(in, line);) {
            out.push_back(line);
        }
        return out;
    }

    // Declared before the service, so it is destroyed after it: the process that writes the record
    // is gone before its folder is removed.
    test::TempDir dir_;
    std::unique_ptr<Child> service_;
};

// Leaves the host name unset, because the change that carries the result names the host.
ScanResult failing(const std::string& service, ProbeStatus status) {
    ScanResult result;
    result.serviceName = service;
    result.status = status;
    return result;
}

// The duration is in seconds and matters for recoveries: the tests pass 754 and expect 12 min.
OutageChange change(OutageChange::Kind kind, const std::string& host, std::vector<ScanResult> failing = {},
                    std::int64_t duration = 0) {
    OutageChange c;
    c.kind = kind;
    c.hostname = host;
    c.failing = std::move(failing);
    c.duration = duration;
    return c;
}

// Follows one host through an outage, a second failing service and its recovery. The first two
// calls must share notification 1, and the recovery must close it and bring a new notification
// with id 2.
TEST_F(NotificationTest, OneNotificationPerHostUpdatedInPlaceThenWithdrawnAndReplaced) {
    Target db;
    db.hostname = "db1";
    db.description = "Billing";
    // The description is looked up in this list by the host name, which is how db1 becomes "db1
    // (Billing)" in the titles.
    const std::vector<Target> targets{db};
    HostNotifier notifier;
    notifier.setIcon(wxBitmap(wxImage(32, 32)));
    using Kind = OutageChange::Kind;
    notifier.apply({change(Kind::Raised, "db1", {failing("SQL", ProbeStatus::Timeout)})}, targets, true);
    notifier.apply({change(Kind::Updated, "db1",
                           {failing("SQL", ProbeStatus::Timeout), failing("Web", ProbeStatus::Refused)})},
                   targets, true);
    EXPECT_TRUE(notifier.showsOutage("db1"));
    // 754 seconds are 12 minutes and 34 seconds; the text gives whole minutes, rounded down.
    notifier.apply({change(Kind::Recovered, "db1", {}, 754)}, targets, true);
    EXPECT_FALSE(notifier.showsOutage("db1"));
    ASSERT_TRUE(pumpUntil([&] { return lines().size() >= 4; }));
    const auto got = lines();
    // The wait above ends at four lines or more, so the exact count is checked separately before
    // the lines are indexed.
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0], "1\t0\tdb1 (Billing) is not responding\tSQL: Timeout\t0\tTrue" + kUrgent)
        << "it never expires";
    // The second field is 1, the id being replaced. The line break between the two services is
    // recorded as a backslash and an n, which keeps a notification on one line.
    EXPECT_EQ(got[1], "1\t1\tdb1 (Billing) is not responding\tSQL: Timeout\\nWeb: Refused\t0\tTrue" + kUrgent)
        << "the same notification, updated in place";
    EXPECT_EQ(got[2], "CLOSE\t1") << "withdrawn on recovery";
    // A timeout of -1 leaves the expiry to the desktop, where 0 means it stays until closed. The
    // two tabs in a row enclose an empty body.
    EXPECT_EQ(got[3], "2\t0\tdb1 (Billing) is answering again after 12 min\t\t-1\tTrue" + kNormal);
    EXPECT_TRUE(notifier.allAccepted());
}

// The last argument of apply() is false here, so the recovery must close the notification and say
// nothing more.
TEST_F(NotificationTest, WithoutRecoveryNotesARecoveryOnlyWithdraws) {
    HostNotifier notifier;
    using Kind = OutageChange::Kind;
    notifier.apply({change(Kind::Raised, "web", {failing("HTTP", ProbeStatus::Error)})}, {}, false);
    notifier.apply({change(Kind::Recovered, "web", {}, 30)}, {}, false);
    ASSERT_TRUE(pumpUntil([&] { return lines().size() >= 2; }));
    // Leaves 300 ms for a third line that must not come; without the pause a late recovery note
    // would be missed.
    pumpUntil([&] { return lines().size() > 2; }, 300ms);
    // With no targets handed in the title has the bare host name, and with no icon set the picture
    // field is False.
    EXPECT_EQ(lines(), (std::vector<std::string>{
                           "1\t0\tweb is not responding\tHTTP: Error\t0\tFalse" + kUrgent, "CLOSE\t1"}));
}

TEST_F(NotificationTest, AtTheEndOutagesAreWithdrawnAndRecoveryNotesLeftToExpire) {
    using Kind = OutageChange::Kind;
    {
        // The notifier lives in an inner block so that its destructor, which has to withdraw what
        // is still open, runs before the record is read.
        HostNotifier notifier;
        notifier.apply({change(Kind::Raised, "a", {failing("Ping", ProbeStatus::Timeout)}),
                        change(Kind::Raised, "b", {failing("Ping", ProbeStatus::Timeout)})},
                       {}, true);
        notifier.apply({change(Kind::Recovered, "b", {}, 90)}, {}, true);
    }
    ASSERT_TRUE(pumpUntil([&] { return lines().size() >= 5; }));
    pumpUntil([&] { return lines().size() > 5; }, 300ms);
    const auto got = lines();
    ASSERT_EQ(got.size(), 5u);
    // The ids go up in the order of the calls: a's outage is 1, b's is 2 and b's recovery note is
    // 3. At the end only 1 is closed, as 2 already was and 3 is left to the desktop.
    EXPECT_EQ(got[2], "CLOSE\t2") << "b's outage withdrawn on its recovery";
    EXPECT_EQ(got[3], "3\t0\tb is answering again after 1 min\t\t-1\tFalse" + kNormal);
    EXPECT_EQ(got[4], "CLOSE\t1") << "a's outage withdrawn at the end, b's note left";
}

// Seven hosts give h1 to h5 a notification of their own, with ids 1 to 5, and put h6 and h7
// together in number 6. As the shared hosts leave, number 6 is first updated and then closed.
TEST_F(NotificationTest, BeyondFiveHostsTheOthersShareOneNotification) {
    HostNotifier notifier;
    using Kind = OutageChange::Kind;
    std::vector<OutageChange> raised;
    for (int i = 1; i <= 7; ++i) {
        raised.push_back(
            change(Kind::Raised, "h" + std::to_string(i), {failing("Ping", ProbeStatus::Timeout)}));
    }
    notifier.apply(raised, {}, false);
    EXPECT_EQ(notifier.outageNotifications(), HostNotifier::kMaxHostNotifications);
    EXPECT_EQ(notifier.moreHosts(), 2u);
    // Leaves h6 alone in the shared notification, which is why the next line recorded is an update
    // with the singular title.
    notifier.apply({change(Kind::Recovered, "h7", {}, 60)}, {}, false);
    notifier.withdraw("h6"); // a host deleted meanwhile
    EXPECT_EQ(notifier.moreHosts(), 0u);
    // Five single notifications, the shared one, its update and its closing make eight lines.
    ASSERT_TRUE(pumpUntil([&] { return lines().size() >= 8; }));
    const auto got = lines();
    ASSERT_EQ(got.size(), 8u);
    EXPECT_EQ(got[4], "5	0	h5 is not responding	Ping: Timeout	0	False" + kUrgent);
    EXPECT_EQ(got[5], "6	0	2 more hosts are not responding	h6, h7	0	False" + kUrgent)
        << "named";
    EXPECT_EQ(got[6], "6	6	1 more host is not responding	h6	0	False" + kUrgent)
        << "updated in place";
    EXPECT_EQ(got[7], "CLOSE\t6");
}

// The flag in each flap says whether it begins or ends. The numbers 5 and 30 are the limit and the
// minutes that the text quotes.
TEST_F(NotificationTest, AFlappingServiceIsToldOnceAndWithdrawnWhenSteady) {
    Target web;
    web.hostname = "web";
    web.description = "Shop";
    HostNotifier notifier;
    notifier.applyFlaps({{"web", "HTTP", true}}, {web}, 5, 30);
    EXPECT_TRUE(notifier.showsFlapping("web", "HTTP"));
    notifier.applyFlaps({{"web", "HTTP", false}}, {web}, 5, 30);
    EXPECT_FALSE(notifier.showsFlapping("web", "HTTP"));
    // A second service of the same host starts to flap, so that withdrawing by host name alone is
    // seen to clear the flap notification too.
    notifier.applyFlaps({{"web", "DNS", true}}, {web}, 5, 30);
    notifier.withdraw("web"); // a host deleted meanwhile
    EXPECT_FALSE(notifier.showsFlapping("web", "DNS"));
    ASSERT_TRUE(pumpUntil([&] { return lines().size() >= 4; }));
    const auto got = lines();
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0],
              "1\t0\tHTTP on web (Shop) is flapping\tIt went between answering and failing more than 5 "
              "times in 30 minutes. No more notifications until it is steady.\t-1\tFalse" +
                  kNormal)
        << "of normal urgency, left to expire";
    EXPECT_EQ(got[1], "CLOSE\t1") << "steady again";
    // A reverse search limited to position 0 succeeds only when the line starts with the text, so
    // the result 0 means "begins with".
    EXPECT_EQ(got[2].rfind("2\t0\tDNS on web (Shop) is flapping", 0), 0u) << got[2];
    EXPECT_EQ(got[3], "CLOSE\t2");
}

// A desktop that shows buttons on its notifications.
class NotificationActionsTest : public NotificationTest {
protected:
    std::string serviceOption() const override { return "--actions"; }
    // Presses a notification's button (or dismisses it, with an empty key) as a user does.
    static void press(std::uint32_t id, const std::string& key) {
        const std::string call =
            key.empty() ? "Dismiss " + std::to_string(id) : "Press " + std::to_string(id) + " " + key;
        wxArrayString out;
        wxExecute(wxString::FromUTF8("gdbus call --session -d org.freedesktop.Notifications -o /test -m "
                                     "test.Notifications." +
                                     call),
                  out, wxEXEC_SYNC | wxEXEC_NODISABLE);
    }
};

// Three presses are sent and one may count: an unknown id and an unknown key must be passed over.
TEST_F(NotificationActionsTest, TheAcknowledgeButtonReachesTheHandlerWithItsHost) {
    HostNotifier notifier;
    std::vector<std::string> acknowledged;
    // The handler withdraws the notification from within the notifier's own callback, so the
    // notifier has to stand being changed while it reports a press.
    notifier.setAcknowledgeHandler([&](const std::string& host) {
        acknowledged.push_back(host);
        notifier.withdraw(host); // as the window does
    });
    using Kind = OutageChange::Kind;
    notifier.apply({change(Kind::Raised, "db1", {failing("SQL", ProbeStatus::Timeout)}),
                    change(Kind::Raised, "web", {failing("HTTP", ProbeStatus::Timeout)})},
                   {}, false);
    ASSERT_TRUE(pumpUntil([&] { return lines().size() >= 2; }));
    EXPECT_EQ(lines()[0],
              "1\t0\tdb1 is not responding\tSQL: Timeout\t0\tFalse" + kUrgent + "\tacknowledge=Acknowledge");
    const std::uint32_t web = notifier.outageId("web");
    ASSERT_EQ(web, 2u);

    // The two presses to be ignored go first. Had either been taken, it would show in the list
    // compared below, ahead of or beside web.
    press(999, HostNotifier::kAcknowledgeAction); // another program's notification
    press(notifier.outageId("db1"), "something-else");
    press(web, HostNotifier::kAcknowledgeAction);
    ASSERT_TRUE(pumpUntil([&] { return !acknowledged.empty(); })) << "the button's signal did not arrive";
    pumpUntil([&] { return acknowledged.size() > 1; }, 300ms);
    EXPECT_EQ(acknowledged, std::vector<std::string>{"web"}) << "only its own notification, only its button";
    EXPECT_FALSE(notifier.showsOutage("web"));
    EXPECT_TRUE(notifier.showsOutage("db1"));
    // Two notifications, the three presses and one closing make six lines; the press that counted
    // is the fifth.
    ASSERT_TRUE(pumpUntil([&] { return lines().size() >= 6; }));
    const auto got = lines();
    EXPECT_EQ(got[4], "PRESS\t2\tacknowledge");
    EXPECT_EQ(got[5], "CLOSE\t2") << "withdrawn by the handler";
}

// Notification 1 is sent before there is a handler. Then h1 to h4 fill the remaining single places
// with ids 2 to 5, h5 and h6 share number 6, and the recovery of a closes 1 and adds number 7:
// eight lines in all.
TEST_F(NotificationActionsTest, NoButtonWithoutAHandlerNorOnTheSharedNotificationOrARecovery) {
    HostNotifier notifier;
    using Kind = OutageChange::Kind;
    notifier.apply({change(Kind::Raised, "a", {failing("Ping", ProbeStatus::Timeout)})}, {}, true);
    notifier.setAcknowledgeHandler([](const std::string&) {});
    std::vector<OutageChange> raised;
    for (int i = 1; i <= 6; ++i) {
        raised.push_back(
            change(Kind::Raised, "h" + std::to_string(i), {failing("Ping", ProbeStatus::Timeout)}));
    }
    notifier.apply(raised, {}, true);
    notifier.apply({change(Kind::Recovered, "a", {}, 60)}, {}, true);
    ASSERT_TRUE(pumpUntil([&] { return lines().size() >= 8; }));
    const auto got = lines();
    ASSERT_EQ(got.size(), 8u);
    // Takes the text from the last tab on, which is the field for the buttons; a tab alone means
    // that no button was sent.
    EXPECT_EQ(got[0].substr(got[0].rfind('\t')), "\t") << "no handler yet: " << got[0];
    EXPECT_EQ(got[1].substr(got[1].rfind('\t')), "\tacknowledge=Acknowledge") << got[1];
    EXPECT_EQ(got[5].rfind("6\t0\t2 more hosts are not responding", 0), 0u) << got[5];
    EXPECT_EQ(got[5].substr(got[5].rfind('\t')), "\t") << "the shared one acknowledges no single host";
    EXPECT_EQ(got[6], "CLOSE\t1");
    EXPECT_EQ(got[7].rfind("7\t0\ta is answering again", 0), 0u) << got[7];
    EXPECT_EQ(got[7].substr(got[7].rfind('\t')), "\t") << "a recovery note has no button";
}

// Separates the outage from the notification that shows it: closing the one on the desktop must
// not end the other.
TEST_F(NotificationActionsTest, ADismissedNotificationIsNotWithdrawnAgainAndAChangeShowsANewOne) {
    HostNotifier notifier;
    notifier.setAcknowledgeHandler([](const std::string&) {});
    using Kind = OutageChange::Kind;
    notifier.apply({change(Kind::Raised, "db1", {failing("SQL", ProbeStatus::Timeout)})}, {}, false);
    ASSERT_EQ(notifier.outageId("db1"), 1u);
    press(1, ""); // the user closes it on the desktop
    // The id falls back to 0 when the closing arrives. The notifier needs this to know that number
    // 1 can be neither updated nor closed any more.
    ASSERT_TRUE(pumpUntil([&] { return notifier.outageId("db1") == 0; })) << "the closing did not arrive";
    EXPECT_TRUE(notifier.showsOutage("db1")) << "the outage goes on";
    notifier.apply({change(Kind::Updated, "db1",
                           {failing("SQL", ProbeStatus::Timeout), failing("Web", ProbeStatus::Timeout)})},
                   {}, false);
    // The recovery may close number 2 only. A CLOSE for number 1 would add a line and fail the
    // count.
    notifier.apply({change(Kind::Recovered, "db1", {}, 60)}, {}, false);
    ASSERT_TRUE(pumpUntil([&] { return lines().size() >= 3; }));
    pumpUntil([&] { return lines().size() > 3; }, 300ms);
    const auto got = lines();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[1].rfind("2\t0\tdb1 is not responding\tSQL: Timeout\\nWeb: Timeout", 0), 0u)
        << "a new notification, not an update of the closed one: " << got[1];
    EXPECT_EQ(got[2], "CLOSE\t2") << "only the shown one is withdrawn";
}

// A desktop that shows no buttons; the stand-in records what it was sent all the same.
class NotificationWithoutButtonsTest : public NotificationTest {
protected:
    // The service then records the buttons field without claiming to support buttons, so the test
    // can tell that none was sent.
    std::string serviceOption() const override { return "--record-actions"; }
};

TEST_F(NotificationWithoutButtonsTest, ADesktopWithoutButtonsIsSentNone) {
    HostNotifier notifier;
    notifier.setAcknowledgeHandler([](const std::string&) {});
    // A handler is set, yet the desktop's own answer decides whether a button goes along.
    EXPECT_FALSE(DesktopNotification::offersActions());
    notifier.apply({change(OutageChange::Kind::Raised, "db1", {failing("SQL", ProbeStatus::Timeout)})}, {},
                   false);
    ASSERT_TRUE(pumpUntil([&] { return !lines().empty(); }));
    // The closing tab is the buttons field, present but empty.
    EXPECT_EQ(lines()[0], "1\t0\tdb1 is not responding\tSQL: Timeout\t0\tFalse" + kUrgent + "\t");
}

// Uses a real tray program on the test display. Events are handed to the icon directly, so no
// pointer has to be moved to it.
TEST(TrayIconTest, LivesInTheTrayWithItsStateAndMenu) {
    Translator::instance().scanLanguages(VORNELSTEAD_SOURCE_DIR "/lang");
    Translator::instance().selectLanguage("en");
    // Asked before the tray program starts; otherwise the later success could come from a tray
    // that was there already.
    const bool trayBefore = TrayIcon::trayAvailable();
    Child trayer(
        {"/usr/bin/trayer", "--edge", "top", "--align", "right", "--widthtype", "request", "--height", "32"});
    ASSERT_TRUE(pumpUntil([] { return TrayIcon::trayAvailable(); })) << "trayer did not take the tray";
    EXPECT_FALSE(trayBefore) << "a plain test display has no tray of its own";
    std::vector<int> chosen;
    // Takes two functions from its owner, one that builds the menu and one that is told the chosen
    // id. The icon is released through Destroy() at the end and not with delete.
    auto* icon =
        new TrayIcon([] { return TrayIcon::buildMenu(TrayMenuModel({}, ResultBoard(), false).entries()); },
                     [&](int id) { chosen.push_back(id); });
    wxImage image(16, 16);
    // An empty bitmap has to be refused before anything is taken over, so the state stays at its
    // first value, 0.
    EXPECT_FALSE(icon->update(IconStateProblem, wxBitmap(), "ignored")) << "an invalid image changes nothing";
    EXPECT_EQ(icon->shownState(), 0);
    ASSERT_TRUE(
        icon->update(IconStateProblem, wxBitmap(stateImage(IconStateProblem, image)), tr("tray.tooltip")));
    EXPECT_TRUE(icon->IsIconInstalled());
    EXPECT_EQ(icon->shownState(), IconStateProblem);
    EXPECT_EQ(icon->toolTip().utf8_string(), "Vornelstead — monitoring");

    // A single click brings the window back, and so does a double click.
    wxTaskBarIconEvent click(wxEVT_TASKBAR_LEFT_DOWN, icon);
    EXPECT_TRUE(icon->ProcessEvent(click)) << "the click is taken";
    EXPECT_EQ(chosen, std::vector<int>{TrayIcon::ID_RESTORE});
    wxTaskBarIconEvent dclick(wxEVT_TASKBAR_LEFT_DCLICK, icon);
    icon->ProcessEvent(dclick);
    EXPECT_EQ(chosen, (std::vector<int>{TrayIcon::ID_RESTORE, TrayIcon::ID_RESTORE}));
    // The menu the tray shows on a right click, and its items as a click sends them.
    std::unique_ptr<wxMenu> menu(icon->CreatePopupMenu());
    // The count takes in separators as well as the four items named below.
    ASSERT_EQ(menu->GetMenuItemCount(), 6u);
    EXPECT_EQ(menu->GetLabelText(TrayIcon::ID_RESTORE).utf8_string(), "Restore");
    EXPECT_EQ(menu->GetLabelText(TrayIcon::ID_PAUSE_RESUME).utf8_string(), "Pause monitoring");
    EXPECT_EQ(menu->GetLabelText(TrayIcon::ID_SCAN_NOW).utf8_string(), "Scan now");
    EXPECT_EQ(menu->GetLabelText(TrayIcon::ID_EXIT).utf8_string(), "Exit");
    chosen.clear();
    // The menu is built without hosts, so the host id is not in it. It is sent all the same, to
    // show that host ids reach the owner unchanged.
    const std::vector<int> ids = {TrayIcon::ID_RESTORE, TrayIcon::ID_PAUSE_RESUME, TrayIcon::ID_SCAN_NOW,
                                  TrayIcon::ID_HOST_FIRST + 2, TrayIcon::ID_EXIT};
    for (int id : ids) {
        wxCommandEvent click(wxEVT_MENU, id);
        icon->ProcessEvent(click);
    }
    EXPECT_EQ(chosen, ids) << "each chosen item reaches the owner";
    // The icon is taken off the tray first and the object given up after that. The tray program is
    // a local of this test and so ends later than both.
    icon->RemoveIcon();
    EXPECT_FALSE(icon->IsIconInstalled());
    icon->Destroy();
    // The icon goes at the next idle time; it must be gone before its tray is.
    pumpEvents();
    // wxWidgets deletes objects given up with Destroy() in its idle handling, which is run by hand
    // here because no main loop is running.
    wxTheApp->ProcessIdle();
}

// What the stand-in watcher read from the item last, by field.
std::map<std::string, std::string> readItem(const std::filesystem::path& record) {
    // A field that occurs again replaces the earlier value, so the newest one wins.
    std::map<std::string, std::string> fields;
    std::ifstream in(record);
    for (std::string line; std::getline(in, line);) {
        // Splits at the first tab, so a value may itself contain tabs; a line without one is
        // passed over.
        const auto tab = line.find('\t');
        if (tab != std::string::npos) {
            fields[line.substr(0, tab)] = line.substr(tab + 1);
        }
    }
    return fields;
}

// Asks the bus itself, so it answers for a name whoever owns it. No output from the command counts
// as not owned.
bool busNameOwned(const char* name) {
    wxArrayString lines;
    wxExecute(wxString::Format("gdbus call --session -d org.freedesktop.DBus -o /org/freedesktop/DBus -m "
                               "org.freedesktop.DBus.NameHasOwner %s",
                               name),
              lines, wxEXEC_SYNC | wxEXEC_NODISABLE);
    return !lines.empty() && lines[0].Contains("true");
}

// The menu as a tray shows it: labels without mnemonics, "-" for a separator.
std::string menuLabels(wxMenu& menu) {
    // Restore, a separator and Exit would give "Restore|-|Exit", the same form the watcher's menu
    // is brought into for the comparison.
    std::string labels;
    for (const wxMenuItem* item : menu.GetMenuItems()) {
        labels += (labels.empty() ? "" : "|") +
                  (item->IsSeparator() ? std::string("-") : item->GetItemLabelText().utf8_string());
    }
    return labels;
}

// Covers the other kind of tray, in which the icon is an item offered over the session bus. The
// item must match the XEmbed icon in state, text, menu and picture, and the XEmbed icon has to
// step in when the watcher goes.
TEST(StatusNotifierTrayTest, RegistersWithTheWatcherWithTheTrayIconsToolTipMenuAndBadge) {
    Translator::instance().scanLanguages(VORNELSTEAD_SOURCE_DIR "/lang");
    Translator::instance().selectLanguage("en");
    test::TempDir dir;
    const auto record = dir.file("item.txt");
    // Held by a pointer because the test ends the watcher halfway through, before the scope does.
    auto watcher = std::make_unique<Child>(std::vector<std::string>{
        "/usr/bin/python3", VORNELSTEAD_SOURCE_DIR "/tests/ui/windows/fake_status_notifier_watcher.py",
        record.string()});
    ASSERT_TRUE(pumpUntil([] { return busNameOwned("org.kde.StatusNotifierWatcher"); }))
        << "the stand-in watcher did not start";
    EXPECT_TRUE(TrayIcon::trayAvailable()) << "a watcher is a tray, without any XEmbed tray";

    std::vector<int> chosen;
    auto* icon =
        new TrayIcon([] { return TrayIcon::buildMenu(TrayMenuModel({}, ResultBoard(), false).entries()); },
                     [&](int id) { chosen.push_back(id); });
    const wxBitmap problem(stateImage(IconStateProblem, wxImage(16, 16)));
    ASSERT_TRUE(icon->update(IconStateProblem, problem, tr("tray.tooltip")));
    EXPECT_TRUE(icon->statusNotifier());
    // Both at once would show the program twice in a desktop that supports both kinds.
    EXPECT_FALSE(icon->IsIconInstalled()) << "no XEmbed icon beside the item";
    // The watcher reads the item from another process, so the title is waited for before the other
    // fields are looked at.
    ASSERT_TRUE(pumpUntil([&] { return readItem(record)["title"] == "Vornelstead — monitoring"; }))
        << test::readFile(record);
    auto item = readItem(record);
    EXPECT_EQ(item["REGISTER"], "1");
    EXPECT_EQ(item["id"], "vornelstead");
    EXPECT_EQ(item["status"], "Active");
    // The same menu as the XEmbed icon's.
    std::unique_ptr<wxMenu> xembedMenu(icon->CreatePopupMenu());
    std::string shown;
    for (const wxString& part : wxSplit(wxString::FromUTF8(item["menu"]), '|')) {
        const std::string entry = part.utf8_string();
        // The watcher gives each entry as id:label with bars between them, so everything up to the
        // first colon is cut off.
        const std::string label = entry.substr(entry.find(':') + 1);
        shown += (shown.empty() ? "" : "|") + label;
    }
    // The menu protocol marks a mnemonic with an underscore; the labels it is compared with have
    // none.
    shown.erase(std::remove(shown.begin(), shown.end(), '_'), shown.end());
    EXPECT_EQ(shown, menuLabels(*xembedMenu));
    EXPECT_NE(shown.find("Pause monitoring"), std::string::npos) << shown;
    // The picture is the state image with its badge, in a file only the user can read.
    const std::string picture = item["icon"];
    ASSERT_TRUE(std::filesystem::exists(picture)) << picture;
    // The mask leaves the permission bits, which must be exactly 0600.
    EXPECT_EQ(std::filesystem::status(picture).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    wxImage read(wxString::FromUTF8(picture), wxBITMAP_TYPE_PNG);
    ASSERT_TRUE(read.IsOk());
    const wxImage expected = problem.ConvertToImage();
    ASSERT_EQ(read.GetSize(), expected.GetSize());
    // 16 by 16 pixels at three bytes each are 768 bytes. The sizes are asserted to be equal first,
    // so neither buffer is read past its end.
    constexpr std::size_t kBytes = std::size_t{16} * 16 * 3;
    EXPECT_EQ(std::memcmp(read.GetData(), expected.GetData(), kBytes), 0);

    // Choosing an item in the desktop's menu reaches the owner.
    std::string scanNow;
    for (const wxString& part : wxSplit(wxString::FromUTF8(item["menu"]), '|')) {
        const std::string entry = part.utf8_string();
        if (entry.find("Scan now") != std::string::npos) {
            // Keeps the number before the colon, the id under which the menu protocol knows this
            // item.
            scanNow = entry.substr(0, entry.find(':'));
        }
    }
    ASSERT_FALSE(scanNow.empty()) << item["menu"];
    // The call comes back to this same process, which can answer only while it delivers events. It
    // is therefore started without waiting, and the loop below serves it.
    wxExecute(wxString::FromUTF8("gdbus call --session -d " + item["service"] + " -o " + item["menupath"] +
                                 " -m com.canonical.dbusmenu.Event " + scanNow + " clicked '<0>' 0"),
              wxEXEC_ASYNC);
    ASSERT_TRUE(pumpUntil([&] { return !chosen.empty(); })) << "the click did not arrive";
    EXPECT_EQ(chosen, std::vector<int>{TrayIcon::ID_SCAN_NOW});

    // A new state: a new title and picture, the old picture removed.
    const wxBitmap paused(stateImage(IconStatePaused, wxImage(16, 16)));
    ASSERT_TRUE(icon->update(IconStatePaused, paused, tr("tray.tooltip_paused")));
    ASSERT_TRUE(
        pumpUntil([&] { return readItem(record)["title"] == tr("tray.tooltip_paused").utf8_string(); }));
    // The new picture goes under a new path, and the file of the old one must not be left behind.
    EXPECT_NE(readItem(record)["icon"], picture);
    EXPECT_FALSE(std::filesystem::exists(picture));

    // Without the watcher the XEmbed icon takes over, with the same state.
    watcher.reset();
    // Nobody calls update() here: the icon has to notice by itself that the watcher has gone and
    // carry its state and tool tip over.
    ASSERT_TRUE(pumpUntil([&] { return icon->IsIconInstalled(); }))
        << "no XEmbed icon after the watcher left";
    EXPECT_FALSE(icon->statusNotifier());
    EXPECT_EQ(icon->shownState(), IconStatePaused);
    EXPECT_EQ(icon->toolTip(), tr("tray.tooltip_paused"));
    icon->RemoveIcon();
    icon->Destroy();
    pumpEvents();
    wxTheApp->ProcessIdle();
}

TEST(PausedBannerTest, TextsCountSecondsThenMinutes) {
    Translator::instance().scanLanguages(VORNELSTEAD_SOURCE_DIR "/lang");
    Translator::instance().selectLanguage("en");
    const wxDateTime last(15, wxDateTime::Dec, 2026, 9, 30, 0);
    // Formatted the same way as expected of the banner, so the comparison holds whatever time
    // format the locale uses.
    const std::string at = last.Format("%X").utf8_string();
    struct Case {
        const char* name;
        long long ms;
        std::string text;
    } cases[] = {{"just now", 400, "Paused — last scan at " + at + " (0 s ago)"},
                 {"59.9 seconds", 59900, "Paused — last scan at " + at + " (59 s ago)"},
                 {"a minute", 60000, "Paused — last scan at " + at + " (1 min ago)"},
                 {"two and a half minutes", 150000, "Paused — last scan at " + at + " (2 min ago)"}};
    // Units are rounded down and change at a full minute: 59,900 ms is still 59 s, 60,000 ms is 1
    // min and 150,000 ms is 2 min.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PausedBanner::statusText(last, last + wxTimeSpan::Milliseconds(c.ms)).utf8_string(),
                  c.text);
    }
    // An invalid date stands for "never scanned" in both texts.
    EXPECT_EQ(PausedBanner::statusText(wxDateTime(), wxDateTime::Now()).utf8_string(),
              "Paused — no scan yet");
    EXPECT_EQ(PausedBanner::bannerText(wxDateTime()).utf8_string(),
              "Monitoring is paused. No scan has completed yet.");
    EXPECT_EQ(PausedBanner::bannerText(last).utf8_string(), "Monitoring is paused. Last scan at " + at + ".");
}

// ---- the main window with all of it ----

class MainWindowAlarms : public uitest::MainWindowFixture {
protected:
    // The colour of the first service cell of the host's row.
    wxColour serviceCell(const std::string& host, int column = -1) const {
        // Looks for a row whose first column is exactly the host name, so a disabled host, shown
        // with an addition to its name, is not found. No match gives an invalid colour, which
        // equals none of those expected. A negative column means the first service column.
        const auto* data = window->hostListData();
        for (unsigned r = 0; r < data->GetRowCount(); ++r) {
            if (data->GetCellText(r, 0).utf8_string() == host) {
                const unsigned col = column < 0 ? window->hostListModel()->firstServiceColumn()
                                                : static_cast<unsigned>(column);
                return data->GetCellBackgroundColour(r, col);
            }
        }
        return {};
    }
    void iconize() {
        // Sends the window the event that minimising would bring, so the outcome does not depend
        // on a window manager.
        wxIconizeEvent event(window->GetId(), true);
        event.SetEventObject(window);
        window->ProcessWindowEvent(event);
        pumpEvents();
    }
};

// Pausing has to show in several places at once, and the banner's button must take all of it back.
// The results stay known meanwhile, which is why their colours are faded and not cleared.
TEST_F(MainWindowAlarms, PauseShowsBannerTitleGreyBadgeAndFadedColours) {
    addHost("alpha", "office");
    addHost("beta");
    openWindow();
    ASSERT_TRUE(pumpUntil([&] { return window->lastScanTime().IsValid(); }));
    // The result is not checked here because the next line compares the state and names the wrong
    // value on a failure.
    pumpUntil([&] { return window->iconState() == IconStateAllGood; });
    EXPECT_EQ(window->iconState(), IconStateAllGood);
    EXPECT_EQ(serviceCell("alpha"), wxColour(160, 230, 160));
    EXPECT_FALSE(window->pausedBanner()->IsShown());
    // The theme and the status colours are applied separately, so both calls are needed before
    // each picture is taken.
    for (int theme : {1, 5}) {
        themes->selectTheme(theme);
        window->hostListModel()->applyThemeColours();
        window->hostListModel()->applyStatusColours();
        saveScreenshot(renderWindow(window), "hostlist-running-theme" + std::to_string(theme));
    }

    // Taken before the command, so the age shown must fit either this moment or the time of the
    // check.
    const wxDateTime pausedAt = wxDateTime::Now();
    command(MainWindow::ID_START_STOP);
    EXPECT_TRUE(window->isPaused());
    EXPECT_TRUE(window->pausedBanner()->IsShown());
    EXPECT_EQ(window->GetTitle().utf8_string(), "Vornelstead (paused)");
    EXPECT_EQ(window->iconState(), IconStatePaused) << "paused wins over the known results";
    // The text carries the age of the last scan, which may tick on a slow run.
    const wxString status = window->GetStatusBar()->GetStatusText(0);
    EXPECT_TRUE(status == PausedBanner::statusText(window->lastScanTime(), pausedAt) ||
                status == PausedBanner::statusText(window->lastScanTime(), wxDateTime::Now()))
        << status.utf8_string();
    EXPECT_EQ(window->pausedBanner()->text()->GetLabel(), PausedBanner::bannerText(window->lastScanTime()));
    const wxColour face = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE);
    // The expected colour is computed from the green of the running state, so the result is still
    // readable behind the fading.
    EXPECT_EQ(serviceCell("alpha"), fadeTowards(wxColour(160, 230, 160), face));
    for (int theme : {1, 5}) {
        themes->selectTheme(theme);
        window->hostListModel()->applyThemeColours();
        window->hostListModel()->applyStatusColours();
        saveScreenshot(renderWindow(window), "hostlist-paused-theme" + std::to_string(theme));
    }
    const wxIconBundle icons = window->GetIcons();
    EXPECT_FALSE(icons.IsEmpty());
    // Without a fallback, a 16-pixel icon must really be in the bundle; a larger one would
    // otherwise be handed out and the pixel below would mean nothing.
    const wxIcon icon16 = icons.GetIcon(wxSize(16, 16), wxIconBundle::FALLBACK_NONE);
    ASSERT_TRUE(icon16.IsOk());
    const wxImage image16 = wxBitmap(icon16).ConvertToImage();
    EXPECT_EQ(pixelAt(image16, 14, 2), wxColour(140, 140, 140)) << "the grey dot in the 16-pixel icon";

    // The banner's button resumes.
    wxCommandEvent resume(wxEVT_BUTTON, PausedBanner::ID_RESUME);
    // The event names the button as its source and goes through the button's own handler, the way
    // a click would.
    resume.SetEventObject(window->pausedBanner()->button());
    window->pausedBanner()->button()->GetEventHandler()->ProcessEvent(resume);
    pumpEvents();
    EXPECT_FALSE(window->isPaused());
    EXPECT_FALSE(window->pausedBanner()->IsShown());
    EXPECT_EQ(window->GetTitle().utf8_string(), "Vornelstead");
    EXPECT_EQ(window->iconState(), IconStateAllGood);
    EXPECT_EQ(serviceCell("alpha"), wxColour(160, 230, 160));
}

// The host is the only one, so switching its monitoring off leaves the window with nothing to
// judge and the icon goes to the state without data.
TEST_F(MainWindowAlarms, MonitoringToggleFromTheContextMenuCommand) {
    addHost("alpha");
    openWindow();
    ASSERT_TRUE(pumpUntil([&] { return window->iconState() == IconStateAllGood; }));
    selectRow(0);
    command(MainWindow::ID_TOGGLE_MONITORING);
    EXPECT_FALSE(registry.targets()[0].enabled);
    // Read back from the database, since the registry alone would not show that the change is
    // kept.
    ASSERT_EQ(database->loadTargets().size(), 1u);
    EXPECT_FALSE(database->loadTargets()[0].enabled) << "saved through the session";
    EXPECT_EQ(window->hostListData()->GetCellText(0, 0).utf8_string(), "alpha (disabled)");
    EXPECT_EQ(window->iconState(), IconStateNoData);
    command(MainWindow::ID_TOGGLE_MONITORING);
    EXPECT_TRUE(registry.targets()[0].enabled);
    // No new scan is waited for before this check.
    EXPECT_EQ(window->iconState(), IconStateAllGood);
}

TEST_F(MainWindowAlarms, WithoutATrayMinimisingNeverHides) {
    // Hiding is switched on although there is no tray. The window must stay visible, as there
    // would be no icon to bring it back with.
    config->setHideToTray(true);
    openWindow();
    // The test means nothing if a tray is there, so it stops here in that case.
    ASSERT_FALSE(TrayIcon::trayAvailable()) << "no tray runs on the test display here";
    iconize();
    EXPECT_TRUE(window->IsShown());
    config->setHideToTray(false);
    window->updateTrayIcon();
    EXPECT_EQ(window->trayIcon(), nullptr);
}

TEST_F(MainWindowAlarms, HidesToTheTrayAndComesBack) {
    // Declared first and so ended last, after the window and its icon, which are closed in the
    // body.
    Child trayer(
        {"/usr/bin/trayer", "--edge", "top", "--align", "right", "--widthtype", "request", "--height", "32"});
    ASSERT_TRUE(pumpUntil([] { return TrayIcon::trayAvailable(); }));
    addHost("alpha");
    openWindow();
    ASSERT_NE(window->trayIcon(), nullptr) << "a tray is there: the icon is too, whatever HideToTray says";
    // The same minimising is done twice, first with hiding off and then with it on, so the
    // difference comes from the setting.
    iconize();
    EXPECT_TRUE(window->IsShown()) << "HideToTray is off: minimising leaves the window on the task bar";
    config->setHideToTray(true);
    window->updateTrayIcon(); // what the preferences dialog does
    ASSERT_NE(window->trayIcon(), nullptr);
    ASSERT_TRUE(pumpUntil([&] { return window->iconState() == IconStateAllGood; }));
    EXPECT_EQ(window->trayIcon()->shownState(), IconStateAllGood);
    EXPECT_EQ(window->trayIcon()->toolTip().utf8_string(), "Vornelstead — monitoring");
    EXPECT_TRUE(window->trayIcon()->IsIconInstalled());

    iconize();
    EXPECT_FALSE(window->IsShown());
    // Goes to the tray icon and not to the window, so the path from the icon to its owner is
    // tested too.
    wxCommandEvent restore(wxEVT_MENU, TrayIcon::ID_RESTORE);
    window->trayIcon()->ProcessEvent(restore);
    pumpEvents();
    EXPECT_TRUE(window->IsShown());

    command(MainWindow::ID_START_STOP);
    EXPECT_EQ(window->trayIcon()->shownState(), IconStatePaused);
    EXPECT_EQ(window->trayIcon()->toolTip().utf8_string(), "Vornelstead — monitoring paused");

    // Exit from the tray asks nothing: the window's own exit question would stop here.
    const wxWindowID id = window->GetId();
    // The window's id was noted first, because the pointer must not be used once this command has
    // closed the window.
    wxCommandEvent exit(wxEVT_MENU, TrayIcon::ID_EXIT);
    window->trayIcon()->ProcessEvent(exit);
    pumpEvents();
    EXPECT_EQ(wxWindow::FindWindowById(id), nullptr) << "the window closed";
    // The window is already deleted; the fixture's pointer must not go on referring to it.
    window = nullptr;
    pumpEvents(); // the tray icon goes after the window, before its tray
    wxTheApp->ProcessIdle();
    pumpEvents();
}

// A listening TCP port, a closed one and a UDP port that never answers, probed for real.
// Every probe times out at once.
class SilentSensor : public Sensor {
public:
    // Each kind of probe gives the same answer without touching the network, so the tests are
    // quick and need no hosts.
    ProbeResult probeIcmp(const std::string&, std::int32_t) override { return silence(); }
    ProbeResult probeTcp(const std::string&, std::uint16_t, std::int32_t) override { return silence(); }
    ProbeResult probeUdp(const std::string&, std::uint16_t, std::int32_t) override { return silence(); }
    ProbeResult probeHttp(const std::string&, std::uint16_t, std::int32_t, std::int32_t) override {
        return silence();
    }
    ProbeResult probeHttps(const std::string&, std::uint16_t, std::int32_t, std::int32_t) override {
        return silence();
    }

private:
    static ProbeResult silence() {
        ProbeResult result;
        result.status = ProbeStatus::Timeout;
        // A negative latency, since a probe without an answer has no time to report.
        result.latencyUs = -1;
        return result;
    }
};

// Two hosts go silent in the same pass. The GUI thread is held until both
// results are stored, so they reach the window as one batch.
class MainWindowBatchAlarm : public MainWindowAlarms {
protected:
    struct Outcome {
        int beeps = 0;
        std::vector<std::string> notifications;
    };

    // Sets the stage, keeps the GUI thread still until both results are stored, then delivers them
    // and counts what came of it. The tests check the counts. Settings that should differ between
    // tests have to be made before the call, as the window is built inside it.
    Outcome twoOutagesInOneBatch() {
        Outcome outcome;
        test::TempDir records;
        const auto record = records.file("notifications.txt");
        Child notifications({"/usr/bin/python3",
                             VORNELSTEAD_SOURCE_DIR "/tests/ui/windows/fake_notifications.py",
                             record.string()});
        // EXPECT and not ASSERT, because a function that returns a value cannot use the fatal
        // macros.
        EXPECT_TRUE(pumpUntil([] {
            wxArrayString lines;
            wxExecute("gdbus call --session -d org.freedesktop.DBus -o /org/freedesktop/DBus -m "
                      "org.freedesktop.DBus.NameHasOwner org.freedesktop.Notifications",
                      lines, wxEXEC_SYNC | wxEXEC_NODISABLE);
            return !lines.empty() && lines[0].Contains("true");
        })) << "the stand-in notification service did not start";

        config->setAlarmMode(AlarmMode::EveryFailure);
        addHost("alpha");
        addHost("beta");
        auto silent = std::make_shared<SilentSensor>();
        // The function hands out the same sensor on every call.
        window = new MainWindow("Vornelstead", themes, config, database, registryHandle,
                                [silent]() -> std::shared_ptr<Sensor> { return silent; });
        // Replaces the player before the window is shown, so the first alarm already goes to the
        // counter.
        window->setSoundPlayer(std::make_unique<AlarmSoundPlayer>([&outcome] { ++outcome.beeps; }));
        window->Show();
        // This limit is separate from pumpUntil, which cannot be used for the wait: it would
        // deliver the results one by one as they arrive.
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        // Stored is not yet handed over: a result is saved first and then put in the scheduler's
        // buffer, so the wait is also for the scheduler to have finished both jobs.
        while (
            (database->loadLatestScanResults().size() < 2 || window->scheduler()->outstandingProbes() != 0) &&
            std::chrono::steady_clock::now() < deadline) {
            // Two stored results alone do not end the wait; the scheduler must also have no probe
            // outstanding.
            std::this_thread::sleep_for(20ms); // not pumping: the results wait in the scheduler's buffer
        }
        // If the wait ran out of time, the count here tells it apart from a missing alarm.
        EXPECT_EQ(database->loadLatestScanResults().size(), 2u) << "both probes stored";
        // No sound device under test: the sound ends in the beep, at once or when playing fails.
        EXPECT_TRUE(pumpUntil([&] { return outcome.beeps > 0; })) << "no alarm sound";
        // Time for a second sound or notification, which must not come.
        pumpUntil([&] { return outcome.beeps > 1 || !test::readFile(record).empty(); }, 2s);
        // The wait before this one ends with the first notification, so another half second is
        // left for a second beep.
        pumpUntil([&] { return outcome.beeps > 1; }, 500ms);
        std::ifstream in(record);
        for (std::string line; std::getline(in, line);) {
            outcome.notifications.push_back(line);
        }
        return outcome;
    }
};

// One sound for the batch but a notification for each host: the sound belongs to the batch as a
// whole, the notifications to the hosts.
TEST_F(MainWindowBatchAlarm, TwoOutagesInOneBatchSoundOnceAndNotifyOncePerHost) {
    const Outcome outcome = twoOutagesInOneBatch();
    EXPECT_EQ(outcome.beeps, 1);
    ASSERT_EQ(outcome.notifications.size(), 2u);
    EXPECT_EQ(outcome.notifications[0],
              "1\t0\talpha is not responding\tICMP Ping: Timeout\t0\tTrue" + kUrgent);
    EXPECT_EQ(outcome.notifications[1],
              "2\t0\tbeta is not responding\tICMP Ping: Timeout\t0\tTrue" + kUrgent);
    EXPECT_EQ(window->iconState(), IconStateProblem);
    EXPECT_EQ(window->failingShown(), 2u) << "the badge counts the failing services";
}

TEST_F(MainWindowBatchAlarm, NotificationsOffStillSoundButShowNothing) {
    config->setOsNotifications(false);
    const Outcome outcome = twoOutagesInOneBatch();
    EXPECT_EQ(outcome.beeps, 1);
    EXPECT_TRUE(outcome.notifications.empty());
    EXPECT_EQ(window->iconState(), IconStateProblem);
}

// With a tray on the display the icon is there without HideToTray, and its tool tip counts the
// failing services as results arrive.
TEST_F(MainWindowAlarms, TheTrayIconCountsTheFailingServices) {
    Child trayer(
        {"/usr/bin/trayer", "--edge", "top", "--align", "right", "--widthtype", "request", "--height", "32"});
    ASSERT_TRUE(pumpUntil([] { return TrayIcon::trayAvailable(); }));
    // This test starts no notification service, so the window is told not to use one.
    config->setOsNotifications(false);
    addHost("alpha");
    addHost("beta");
    auto silent = std::make_shared<SilentSensor>();
    window = new MainWindow("Vornelstead", themes, config, database, registryHandle,
                            [silent]() -> std::shared_ptr<Sensor> { return silent; });
    window->setSoundPlayer(std::make_unique<AlarmSoundPlayer>([] {}));
    window->Show();
    ASSERT_FALSE(config->hideToTray());
    ASSERT_NE(window->trayIcon(), nullptr);
    // Waits until both results are in, because the tool tip is brought up to date as they arrive.
    ASSERT_TRUE(pumpUntil([&] { return window->failingShown() == 2; }));
    EXPECT_EQ(window->trayIcon()->shownState(), IconStateProblem);
    EXPECT_EQ(window->trayIcon()->toolTip().utf8_string(), "Vornelstead — 2 services failing on 2 hosts");
    EXPECT_TRUE(window->trayIcon()->IsIconInstalled());

    command(MainWindow::ID_START_STOP);
    EXPECT_EQ(window->trayIcon()->shownState(), IconStatePaused);
    EXPECT_EQ(window->trayIcon()->toolTip().utf8_string(), "Vornelstead — monitoring paused");
    // Destroy() only marks the window for deletion; the event and idle passes below carry it out
    // while the tray program is still running.
    window->Destroy();
    window = nullptr;
    pumpEvents(); // the tray icon goes with the window, before its tray
    wxTheApp->ProcessIdle();
    pumpEvents();
}

// Three ports on loopback give the three outcomes through the platform's own sensor: an answer, a
// refusal and silence.
TEST_F(MainWindowAlarms, RealProbesColourTheCellsAndRaiseTheAlarm) {
    // Binds to port 0, since the address is zeroed, and so gets a free port from the system. The
    // port is read back afterwards and turned from network to host byte order.
    const auto bound = [](int type) {
        const int fd = socket(AF_INET, type, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            ADD_FAILURE() << "bind failed";
        }
        socklen_t length = sizeof address;
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
        return std::make_pair(fd, static_cast<int>(ntohs(address.sin_port)));
    };
    const auto [listening, openPort] = bound(SOCK_STREAM);
    // The system completes connections to a listening socket by itself, so the probe succeeds
    // without anyone accepting it.
    listen(listening, 8);
    // Bound but never listening: connects are refused, and no other test can take the port meanwhile.
    const auto [closedFd, closedPort] = bound(SOCK_STREAM);
    // The socket takes datagrams in but nobody reads or answers them. An unbound port would be
    // reported as unreachable; this one makes the probe wait out its time.
    const auto [silent, silentPort] = bound(SOCK_DGRAM);

    test::TempDir records;
    const auto record = records.file("notifications.txt");
    Child notifications({"/usr/bin/python3", VORNELSTEAD_SOURCE_DIR "/tests/ui/windows/fake_notifications.py",
                         record.string()});
    ASSERT_TRUE(pumpUntil([] {
        wxArrayString lines;
        wxExecute("gdbus call --session -d org.freedesktop.DBus -o /org/freedesktop/DBus -m "
                  "org.freedesktop.DBus.NameHasOwner org.freedesktop.Notifications",
                  lines, wxEXEC_SYNC | wxEXEC_NODISABLE);
        return !lines.empty() && lines[0].Contains("true");
    }));

    config->setAlarmMode(AlarmMode::EveryFailure);
    Target target;
    target.hostname = "127.0.0.1"; // the probes go to the hostname
    target.ipAddress = "127.0.0.1";
    const auto service = [](const char* name, Protocol protocol, int port) {
        Service s;
        s.name = name;
        s.protocol = protocol;
        s.port = static_cast<std::uint16_t>(port);
        return s;
    };
    // The order matters below, where the cells are looked up as columns 2, 3 and 4.
    target.services = {service("open", Protocol::TCP, openPort), service("closed", Protocol::TCP, closedPort),
                       service("silent", Protocol::UDP, silentPort)};
    registry.addTarget(target);

    window =
        new MainWindow("Vornelstead", themes, config, database, registryHandle); // the platform's own sensor
    int beeps = 0;
    window->setSoundPlayer(std::make_unique<AlarmSoundPlayer>([&] { ++beeps; }));
    window->Show();
    pumpEvents();
    const HostList* list = window->hostListModel();
    // The silent port takes the full 5 seconds of its timeout, so the limit is well above that.
    ASSERT_TRUE(pumpUntil([&] { return list->latestResults().size() == 3; }, 30s)) << "three probes finished";
    for (const auto& [key, result] : list->latestResults()) {
        SCOPED_TRACE(key.second + ": " + statusText(result).utf8_string());
    }
    const auto statusOf = [&](const char* name) {
        return statusText(list->latestResults().at({"127.0.0.1", name})).utf8_string();
    };
    EXPECT_EQ(statusOf("closed"), "Refused [connection refused]");
    EXPECT_EQ(statusOf("silent"), "Timeout [no answer within 5 s]");
    EXPECT_EQ(serviceCell("127.0.0.1", 2), wxColour(160, 230, 160)) << "open port";
    // The refusal gets the pale red and the timeout the strong one, because in this test only the
    // timeout raises the alarm.
    EXPECT_EQ(serviceCell("127.0.0.1", 3), wxColour(255, 170, 170)) << "closed port: refused";
    EXPECT_EQ(serviceCell("127.0.0.1", 4), wxColour(255, 50, 50)) << "silent port: a timeout that alarms";
    EXPECT_EQ(window->iconState(), IconStateProblem);
    // With a sound file present the alarm would be played and not beeped, so the count is checked
    // only when there is none.
    if (!std::filesystem::exists(AlarmSoundPlayer::defaultSoundFile())) {
        EXPECT_EQ(beeps, 1) << "no sound file beside the test program: the beep";
    }
    ASSERT_TRUE(pumpUntil([&] { return !test::readFile(record).empty(); }));
    // Compares the first line alone: whatever else is recorded later does not matter here.
    EXPECT_EQ(test::readFile(record).substr(0, test::readFile(record).find('\n')),
              "1\t0\t127.0.0.1 is not responding\tsilent: Timeout [no answer within 5 s]\t0\tTrue" + kUrgent)
        << "with timeouts only, the refused port is not named";
    window->hostListModel()->applyStatusColours();
    // Recomputing the colours must not make a running outage look like one that no longer alarms.
    EXPECT_EQ(serviceCell("127.0.0.1", 4), wxColour(255, 50, 50))
        << "reapplied, a timeout of the same outage keeps the alarm colour";
    saveScreenshot(renderWindow(window), "hostlist-every-colour");
    close(listening);
    close(closedFd);
    close(silent);
}

} // namespace

namespace {

// A TCP listener on loopback that can be closed and opened again on its port. A second socket
// holds the port, bound but never listening, for the listener's whole life: while the listener is
// closed connects are refused, and no other test running meanwhile can bind the port.
class Listener {
public:
    // The first socket lets the system choose the port, and the second can be bound only after
    // that, when the number is known.
    Listener() {
        open(0);
        reserve_ = bindTo(port_);
    }
    ~Listener() {
        close();
        if (reserve_ >= 0) {
            ::close(reserve_);
        }
    }
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;
    // To be called only while the listener is closed, as it overwrites the descriptor. Port 0
    // takes a free port; after a closing, the caller passes the old number to get the same port
    // again.
    void open(int port) {
        fd_ = bindTo(port);
        if (fd_ < 0 || listen(fd_, 8) != 0) {
            ADD_FAILURE() << "cannot listen on port " << port;
        }
        sockaddr_in address{};
        socklen_t length = sizeof address;
        // Reading the port back turns a request for port 0 into the real number; on opening again
        // it gives the same number.
        getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
    }
    void close() {
        // Closing twice does no harm, which the destructor needs, as tests may have closed the
        // listener before.
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    int port() const { return port_; }

private:
    // Shares the port with this listener's other socket only (same user, both SO_REUSEPORT).
    static int bindTo(int port) {
        // Not inherited by the stand-in service the test starts, which would keep the port open.
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int yes = 1;
        // Both options have to be set before bind. The first lets the port be taken again while
        // old connections are still winding down, and the second lets the two sockets hold it
        // together.
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &yes, sizeof yes);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            ADD_FAILURE() << "cannot bind port " << port;
            ::close(fd);
            return -1;
        }
        return fd;
    }

    int fd_ = -1;
    int reserve_ = -1;
    int port_ = 0;
};

// A crashed daemon: its port is closed while the host stays up, then it comes back. Probed for
// real through the program's own sensor, with the stand-in notification service on the bus.
class MainWindowOutageEndToEnd : public MainWindowAlarms {
protected:
    // The second list is the whole record read again at the end, so it begins with the lines of
    // the first.
    struct Seen {
        int beeps = 0;
        std::vector<std::string> whileDown;
        std::vector<std::string> afterRecovery;
    };

    // Runs one outage from start to finish: the port answers, is closed, and is opened again on
    // the same number. At each stage the window's own result is waited for before the record is
    // read, so the tests compare finished stages. The daemon and the service end when the function
    // returns, while the window stays open for further checks.
    Seen closeAndReopen(AlarmOn on) {
        Seen seen;
        Listener daemon;
        test::TempDir records;
        const auto record = records.file("notifications.txt");
        Child notifications({"/usr/bin/python3",
                             VORNELSTEAD_SOURCE_DIR "/tests/ui/windows/fake_notifications.py",
                             record.string()});
        EXPECT_TRUE(pumpUntil([] {
            wxArrayString lines;
            wxExecute("gdbus call --session -d org.freedesktop.DBus -o /org/freedesktop/DBus -m "
                      "org.freedesktop.DBus.NameHasOwner org.freedesktop.Notifications",
                      lines, wxEXEC_SYNC | wxEXEC_NODISABLE);
            return !lines.empty() && lines[0].Contains("true");
        }));
        const auto recorded = [&record] {
            std::vector<std::string> out;
            std::ifstream in(record);
            for (std::string line; std::getline(in, line);) {
                out.push_back(line);
            }
            return out;
        };

        config->setAlarmOn(on);
        Target target;
        target.hostname = "127.0.0.1";
        target.ipAddress = "127.0.0.1";
        target.services = {Service("print", Protocol::TCP, static_cast<std::uint16_t>(daemon.port()))};
        registry.addTarget(target);
        window = new MainWindow("Vornelstead", themes, config, database,
                                registryHandle); // the platform's own sensor
        window->setSoundPlayer(std::make_unique<AlarmSoundPlayer>([&seen] { ++seen.beeps; }));
        // A test that sets the options gets its own dispatcher; the others leave the window's
        // actions alone.
        if (actionsOptions_) {
            window->setActions(std::make_shared<OutageActions>(*actionsOptions_));
        }
        seenPort_ = target.services[0].port;
        window->Show();
        // False until the first result for this service has arrived, so it can be waited on from
        // the start.
        const auto statusIs = [&](ProbeStatus status) {
            const auto& latest = window->hostListModel()->latestResults();
            const auto it = latest.find({"127.0.0.1", "print"});
            return it != latest.end() && it->second.status == status;
        };
        // The outage has to begin from a known answer, or the refusal would be the first result
        // and not a change.
        EXPECT_TRUE(pumpUntil([&] { return statusIs(ProbeStatus::Available); }, 30s)) << "the daemon answers";

        daemon.close();
        // Asks for a scan now, so that the test does not wait for the next one on the schedule.
        window->scheduler()->scanNow();
        EXPECT_TRUE(pumpUntil([&] { return statusIs(ProbeStatus::Refused); }, 30s)) << "the port is closed";
        // Where an alarm is due, up to 10 seconds are allowed for it to be recorded. Where none is
        // due, one second is left for a line that must not come.
        pumpUntil([&] { return !recorded().empty(); }, on == AlarmOn::AnyFailure ? 10s : 1s);
        seen.whileDown = recorded();

        daemon.open(target.services[0].port);
        window->scheduler()->scanNow();
        EXPECT_TRUE(pumpUntil([&] { return statusIs(ProbeStatus::Available); }, 30s)) << "the daemon is back";
        // A recovery adds two lines, the closing of the old notification and the note, so one line
        // while down becomes three.
        pumpUntil([&] { return recorded().size() >= seen.whileDown.size() + 2; },
                  on == AlarmOn::AnyFailure ? 10s : 1s);
        seen.afterRecovery = recorded();
        return seen;
    }

    // The notifications seen while a closed port raises an alarm under "any failure" and "Alarm
    // on" is then switched back to timeouts only, with the port still closed.
    std::vector<std::string> switchBackWhileDown() {
        Listener daemon;
        test::TempDir records;
        const auto record = records.file("notifications.txt");
        Child notifications({"/usr/bin/python3",
                             VORNELSTEAD_SOURCE_DIR "/tests/ui/windows/fake_notifications.py",
                             record.string()});
        EXPECT_TRUE(pumpUntil([] {
            wxArrayString lines;
            wxExecute("gdbus call --session -d org.freedesktop.DBus -o /org/freedesktop/DBus -m "
                      "org.freedesktop.DBus.NameHasOwner org.freedesktop.Notifications",
                      lines, wxEXEC_SYNC | wxEXEC_NODISABLE);
            return !lines.empty() && lines[0].Contains("true");
        }));
        const auto recorded = [&record] {
            std::vector<std::string> out;
            std::ifstream in(record);
            for (std::string line; std::getline(in, line);) {
                out.push_back(line);
            }
            return out;
        };
        config->setAlarmOn(AlarmOn::AnyFailure);
        config->setRecoveryNotifications(true);
        Target target;
        target.hostname = "127.0.0.1";
        target.ipAddress = "127.0.0.1";
        target.services = {Service("print", Protocol::TCP, static_cast<std::uint16_t>(daemon.port()))};
        // Closed before the host is added, so the very first probe is refused and the alarm starts
        // without an earlier answer.
        daemon.close();
        registry.addTarget(target);
        window = new MainWindow("Vornelstead", themes, config, database, registryHandle);
        window->setSoundPlayer(std::make_unique<AlarmSoundPlayer>([] {}));
        window->Show();
        EXPECT_TRUE(pumpUntil([&] { return !recorded().empty(); }, 30s)) << "the closed port alarms";

        // The port stays closed while the setting changes. The refusal stops being a cause for
        // alarm, but the host has not recovered, so the notification must go without a recovery
        // note.
        config->setAlarmOn(AlarmOn::TimeoutsOnly);
        window->scheduler()->scanNow();
        EXPECT_TRUE(pumpUntil([&] { return recorded().size() >= 2; }, 30s)) << "the next result withdraws it";
        // A false recovery note would follow the withdrawal at once.
        pumpUntil([&] { return recorded().size() >= 3; }, 2s);
        return recorded();
    }

    // Empty unless a test fills it before the outage is run.
    std::optional<ActionDispatcher::Options> actionsOptions_;
    // Kept because the listener is gone by the time a test puts the port into the text it expects.
    int seenPort_ = 0;
};

TEST_F(MainWindowOutageEndToEnd, WithAnyFailureAClosedPortNotifiesAndItsRecoveryWithdrawsIt) {
    const Seen seen = closeAndReopen(AlarmOn::AnyFailure);
    EXPECT_EQ(seen.beeps, 1);
    ASSERT_EQ(seen.whileDown.size(), 1u) << "one notification naming the host";
    EXPECT_EQ(seen.whileDown[0],
              "1\t0\t127.0.0.1 is not responding\tprint: Refused [connection refused]\t0\tTrue" + kUrgent);
    ASSERT_EQ(seen.afterRecovery.size(), 3u);
    EXPECT_EQ(seen.afterRecovery[1], "CLOSE\t1") << "the outage's notification is withdrawn";
    const std::string& recovery = seen.afterRecovery[2];
    // How long the outage lasted varies from run to run, so the text is checked up to the number
    // here and from the unit on below.
    EXPECT_EQ(recovery.rfind("2\t0\t127.0.0.1 is answering again after ", 0), 0u) << recovery;
    EXPECT_NE(recovery.find(" s\t\t-1\t"), std::string::npos) << "a duration in seconds: " << recovery;
}

// The same outage told to someone away from the screen: the program runs once on the outage and
// once on the recovery, and the webhook receives both with the token header.
TEST_F(MainWindowOutageEndToEnd, TheOutageAndItsRecoveryRunTheProgramAndSendTheWebhook) {
    test::TempDir actionsDir;
    const auto calls = actionsDir.file("calls");
    const auto script = actionsDir.file("page.sh");
    // The script adds one line for each run, with the event, the host and the services from its
    // environment, so the file shows how often it ran and with what.
    std::ofstream(script) << "#!/bin/sh\nprintf '%s %s %s\\n' \"$VORNELSTEAD_EVENT\" \"$VORNELSTEAD_HOST\" "
                             "\"$VORNELSTEAD_SERVICES\" >> '"
                          << calls.string() << "'\n";
    // The script must be executable to be started as a program.
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    test::WebhookReceiver receiver({200});
    AppConfig::Actions actions;
    // The program is given as a JSON array of strings, here with the path of the script as its
    // single element.
    actions.program = "[\"" + script.string() + "\"]";
    actions.webhook = receiver.url("/hook");
    actions.header = "X-Token: desk-t0ken";
    config->setActions(actions);
    ActionDispatcher::Options fast;
    // A short window of 200 ms, so the test does not have to wait long for the actions to run.
    fast.window = 200ms;
    actionsOptions_ = fast;
    const Seen seen = closeAndReopen(AlarmOn::AnyFailure);
    ASSERT_EQ(seen.whileDown.size(), 1u);
    // The requests are sent beside the window's work, so both are waited for before they are read.
    ASSERT_TRUE(pumpUntil([&] { return receiver.received().size() == 2; }, 10s));
    const auto received = receiver.received();
    EXPECT_EQ(nlohmann::json::parse(received[0].body)["event"], "outage");
    EXPECT_EQ(nlohmann::json::parse(received[0].body)["host"], "127.0.0.1");
    EXPECT_EQ(nlohmann::json::parse(received[1].body)["event"], "recovery");
    for (const auto& request : received) {
        // The line end is part of the text looked for, so the header's value must stop there.
        EXPECT_NE(request.head.find("X-Token: desk-t0ken\r\n"), std::string::npos);
    }
    // The script writes on its own time. The recovery is the second event, so its line shows that
    // the file is complete enough to compare.
    ASSERT_TRUE(pumpUntil([&] { return test::readFile(calls).find("recovery") != std::string::npos; }, 10s));
    const std::string ran = test::readFile(calls);
    const std::string outage =
        "outage 127.0.0.1 127.0.0.1 / print (TCP " + std::to_string(seenPort_) + "): Refused";
    EXPECT_EQ(ran.rfind(outage, 0), 0u) << ran;
    // A recovery names no services, which leaves a space at the end of its line.
    EXPECT_NE(ran.find("\nrecovery 127.0.0.1 \n"), std::string::npos) << ran;
    EXPECT_EQ(std::count(ran.begin(), ran.end(), '\n'), 2) << "one call each: " << ran;
}

TEST_F(MainWindowOutageEndToEnd, WithTimeoutsOnlyAClosedPortRaisesNothing) {
    // The same outage as in the tests above, but a refusal is no timeout, so neither a sound nor a
    // notification may follow.
    const Seen seen = closeAndReopen(AlarmOn::TimeoutsOnly);
    EXPECT_EQ(seen.beeps, 0);
    EXPECT_TRUE(seen.whileDown.empty());
    EXPECT_TRUE(seen.afterRecovery.empty());
    // The port is open again by now, so the last result is good.
    EXPECT_EQ(window->iconState(), IconStateAllGood);
}

TEST_F(MainWindowOutageEndToEnd, SwitchingAlarmOnBackWithdrawsWithoutAFalseRecovery) {
    const std::vector<std::string> seen = switchBackWhileDown();
    // A third line would be a note that the host is answering again, which is not so: its port is
    // still closed.
    ASSERT_EQ(seen.size(), 2u) << "the outage's notification, then its withdrawal and nothing else";
    EXPECT_EQ(seen[0],
              "1\t0\t127.0.0.1 is not responding\tprint: Refused [connection refused]\t0\tTrue" + kUrgent);
    EXPECT_EQ(seen[1], "CLOSE\t1");
}

} // namespace
