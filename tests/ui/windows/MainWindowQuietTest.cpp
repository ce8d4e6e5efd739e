// Acknowledging, muting and maintenance windows in the main window: the menus, the tray, the
// notification's own button and the rows' marks, with real windows, a real database file and the
// stand-in notification service on the test's private session bus.
#include "MainWindowFixture.h"
#include "WindowTestSupport.h"

#include "app/Clock.h"
#include "app/Translator.h"
#include "monitor/QuietRules.h"
#include "session/MonitoringSession.h"
#include "ui/UiTestHelpers.h"
#include "ui/controls/wxCellView.h"
#include "ui/controls/wxCellViewDefaultDataSource.h"
#include "ui/controls/wxGradientButton.h"
#include "ui/desktop/AlarmSoundPlayer.h"
#include "ui/desktop/HostNotifier.h"
#include "ui/desktop/TrayIcon.h"
#include "ui/windows/HostList.h"
#include "ui/windows/MaintenanceEditWindow.h"
#include "ui/windows/MaintenanceWindowsWindow.h"
#include "ui/windows/MuteUntilWindow.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <wx/checkbox.h>
#include <wx/checklst.h>
#include <wx/choice.h>
#include <wx/menu.h>
#include <wx/modalhook.h>
#include <wx/spinctrl.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>

#include <csignal>
#include <ctime>
#include <fstream>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <vector>

using namespace uitest;
using namespace std::chrono_literals;

namespace {

// Fails every probe of the hosts it is told, at once, with a timeout; answers the others.
class FailingSensor : public Sensor {
public:
    // Works from the next probe on; results already given stay as they are. Tests therefore call
    // scanNow() after a change and wait for the new result. Setting the same state twice does no
    // harm, as the hosts are kept in a set.
    void fail(const std::string& host, bool failing) {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (failing) {
            failing_.insert(host);
        } else {
            failing_.erase(host);
        }
    }
    // This and the other probes share one answer, so the outcome depends on the address alone and
    // not on protocol, port or timeout.
    ProbeResult probeIcmp(const std::string& host, std::int32_t) override { return answer(host); }
    ProbeResult probeTcp(const std::string& host, std::uint16_t, std::int32_t) override {
        return answer(host);
    }
    ProbeResult probeUdp(const std::string& host, std::uint16_t, std::int32_t) override {
        return answer(host);
    }
    ProbeResult probeHttp(const std::string& host, std::uint16_t, std::int32_t, std::int32_t) override {
        return answer(host);
    }
    ProbeResult probeHttps(const std::string& host, std::uint16_t, std::int32_t, std::int32_t) override {
        return answer(host);
    }

private:
    // An answer takes 1000 microseconds on paper and a timeout has the latency -1; no time is
    // really spent. The lock is the one fail() takes, so a probe on another thread sees the set
    // either before or after a change.
    ProbeResult answer(const std::string& host) {
        ProbeResult result;
        const std::lock_guard<std::mutex> lock(mutex_);
        result.status = failing_.count(host) != 0 ? ProbeStatus::Timeout : ProbeStatus::Available;
        result.latencyUs = result.status == ProbeStatus::Available ? 1000 : -1;
        return result;
    }
    std::mutex mutex_;
    std::set<std::string> failing_;
};

// A child process that the test started and ends itself.
class Child {
public:
    explicit Child(std::vector<std::string> argv) {
        // After the fork the child sees 0 and goes on to exec, while the parent keeps the child's
        // id. A failed fork leaves -1 here, and the destructor then does nothing.
        pid_ = fork();
        if (pid_ == 0) {
            // execv wants writable strings and a null pointer at the end. The pointers lead into
            // argv, which was taken by value and stays alive until the new program replaces the
            // process. The first entry must be a full path, as execv does not search PATH.
            std::vector<char*> args;
            for (auto& a : argv) {
                args.push_back(a.data());
            }
            args.push_back(nullptr);
            execv(args[0], args.data());
            // Reached only when execv fails. _exit ends the copy without running the test
            // program's exit handlers or flushing its buffers a second time; 127 is the shell's
            // usual code for a command that could not be found.
            _exit(127);
        }
    }
    ~Child() {
        // The check matters for more than tidiness: kill with -1 would signal every process the
        // user may signal. Waiting afterwards collects the child, so it has ended before the next
        // test starts its own.
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    // A copy would signal and wait for the same process id a second time, when it may already
    // belong to another process.
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

private:
    pid_t pid_ = -1;
};

// Hands every modal dialog to `answer` instead of running its loop; the answer is its code.
class DialogScript : public wxModalDialogHook {
public:
    // Hooks registered later are asked first. Tests that need two different answers therefore
    // close the scope of the first script before they make the next, or rely on the newer one.
    explicit DialogScript(std::function<int(wxDialog*)> answer) : answer_(std::move(answer)) { Register(); }
    ~DialogScript() override { Unregister(); }

protected:
    int Enter(wxDialog* dialog) override { return answer_(dialog); }
    void Exit(wxDialog*) override {}

private:
    std::function<int(wxDialog*)> answer_;
};

// The local "YYYY-MM-DD" and "HH:MM" of a time.
std::pair<std::string, std::string> localParts(std::int64_t seconds) {
    // The parts are in the local time zone, and seconds are dropped: 14:37:52 becomes "14:37". A
    // time read back from them can lie up to 59 seconds before the one given.
    const auto t = static_cast<std::time_t>(seconds);
    std::tm local{};
    localtime_r(&t, &local);
    char date[16];
    char time[8];
    std::strftime(date, sizeof date, "%Y-%m-%d", &local);
    std::strftime(time, sizeof time, "%H:%M", &local);
    return {date, time};
}

// Puts a window, a sensor that fails on demand, a counter in place of the sound and a recorded
// notification service together. A test adds its hosts and failures first, opens the window, and
// then waits for results with pumpUntil().
class MainWindowQuietTest : public MainWindowFixture {
protected:
    void SetUp() override {
        // The base class comes first because the settings below need its config. They are made
        // before a test builds its window. Groups add heading rows to the list, which is why tests
        // look up a host's row with rowOf() instead of counting.
        MainWindowFixture::SetUp();
        config->setAlarmMode(AlarmMode::EveryFailure);
        config->setOsNotifications(true);
        config->setShowGroups(true);
    }

    // Starts the stand-in notification service, with buttons or without.
    void startNotifications(bool buttons) {
        // The service gets the record file as its argument and writes there what the tests read
        // back through recorded(). It has to own its bus name before the window sends anything, so
        // tests call this before they open one.
        std::vector<std::string> argv{"/usr/bin/python3",
                                      VORNELSTEAD_SOURCE_DIR "/tests/ui/windows/fake_notifications.py",
                                      record().string()};
        if (buttons) {
            argv.emplace_back("--actions");
        }
        notifications_ = std::make_unique<Child>(argv);
        // The process exists before it is on the bus, so the bus itself is asked until the name
        // has an owner. A failed ASSERT here leaves only this helper, though the test still counts
        // as failed.
        ASSERT_TRUE(pumpUntil(
            [] {
                wxArrayString lines;
                // gdbus prints "(true,)" or "(false,)", hence the search for "true".
                // wxEXEC_NODISABLE keeps the program's windows enabled while the command runs.
                wxExecute("gdbus call --session -d org.freedesktop.DBus -o /org/freedesktop/DBus -m "
                          "org.freedesktop.DBus.NameHasOwner org.freedesktop.Notifications",
                          lines, wxEXEC_SYNC | wxEXEC_NODISABLE);
                return !lines.empty() && lines[0].Contains("true");
            },
            10s))
            << "the stand-in notification service did not start";
    }
    std::filesystem::path record() const { return dir.file("notifications.txt"); }
    // Reads the whole file anew at each call, so polling sees lines added since. A file that does
    // not exist yet gives an empty list, on which back() must not be called.
    std::vector<std::string> recorded() const {
        std::vector<std::string> out;
        std::ifstream in(record());
        for (std::string line; std::getline(in, line);) {
            out.push_back(line);
        }
        return out;
    }
    // How many outage notifications name the host.
    std::size_t notifiedAbout(const std::string& host) const {
        std::size_t count = 0;
        for (const std::string& line : recorded()) {
            // The tab in front marks the start of the field, so "db1" is not found in a notice
            // about "olddb1".
            count += line.find("\t" + host + " is not responding") != std::string::npos ? 1 : 0;
        }
        return count;
    }

    // Each host on an address of its own, which is what the probes are sent to.
    void addHost(const std::string& hostname, const std::string& group = {}) {
        Target target;
        target.hostname = hostname;
        target.ipAddress = "127.0.0." + std::to_string(registry.targets().size() + 1);
        target.group = group;
        target.services.push_back(registry.services().front());
        registry.addTarget(target);
    }
    // Fails the probes of a host (by its address).
    void fail(const std::string& hostname, bool failing) {
        // The host must have been added before, since an unknown name changes nothing and raises
        // no error. The parameter hides the member of the same name, hence this->.
        for (const Target& target : registry.targets()) {
            if (target.hostname == hostname) {
                this->failing->fail(target.ipAddress, failing);
            }
        }
    }

    MainWindow* openWithFailures() {
        // Whoever asks for a sensor gets the same shared object, so a later fail() reaches the
        // probes of the open window. The copied pointer keeps the sensor alive as long as the
        // factory exists.
        auto factory = [s = failing]() -> std::shared_ptr<Sensor> { return s; };
        window = new MainWindow("Vornelstead", themes, config, database, registryHandle, factory);
        // Replaced before the window is shown and events run, so that the first alarm is already
        // counted in beeps and not played.
        window->setSoundPlayer(std::make_unique<AlarmSoundPlayer>([this] { ++beeps; }));
        window->Show();
        pumpEvents();
        return window;
    }
    // Gives -1 when the host has no row. Rows can move, so the row is looked up again for each
    // question.
    int rowOf(const std::string& host) const { return window->hostListModel()->rowOfHost(host); }
    // A host without a row gives an empty text, which makes this usable as a condition while the
    // list is still filling.
    wxString hostCell(const std::string& host) const {
        const int row = rowOf(host);
        return row < 0 ? wxString() : window->hostListData()->GetCellText(static_cast<unsigned>(row), 0);
    }
    // Unlike hostCell() this has no answer for a missing host: -1 would turn into a huge row
    // number. Call it only for a host known to be listed.
    wxColour serviceColour(const std::string& host) const {
        const int row = rowOf(host);
        return window->hostListData()->GetCellBackgroundColour(static_cast<unsigned>(row),
                                                               window->hostListModel()->firstServiceColumn());
    }
    // Looks at the one service that addHost() gives a host. A host without any result yet is
    // reported as not failing, so wait for a first result before taking false as a sign of health.
    bool failingNow(const std::string& host) const {
        const auto& latest = window->hostListModel()->latestResults();
        const auto it = latest.find({host, registry.services().front().name});
        return it != latest.end() && it->second.status == ProbeStatus::Timeout;
    }
    // Takes the session's clock, so the ends of mutes and windows are worked out on the same time
    // the session measures them by.
    std::int64_t now() const { return window->session().clock().now(); }
    // The labels of a menu's items, "-" for a separator.
    static std::vector<std::string> labels(wxMenu& menu) {
        // The label text comes without mnemonics and shortcuts, so the lists in the tests hold
        // only the words the user reads.
        std::vector<std::string> out;
        for (const wxMenuItem* item : menu.GetMenuItems()) {
            out.push_back(item->IsSeparator() ? "-" : item->GetItemLabelText().utf8_string());
        }
        return out;
    }

    std::shared_ptr<FailingSensor> failing = std::make_shared<FailingSensor>();
    // Goes away with the fixture object, after TearDown, and its destructor then ends the service.
    std::unique_ptr<Child> notifications_;
    int beeps = 0;
};

TEST_F(MainWindowQuietTest, AcknowledgingFromTheEditMenuQuietsTheHostUntilItRecovers) {
    startNotifications(false);
    addHost("db1", "office");
    addHost("web1", "office");
    fail("db1", true);
    openWithFailures();
    // Exactly one: with further probes the count could grow if one outage were told twice.
    ASSERT_TRUE(pumpUntil([&] { return notifiedAbout("db1") == 1; }, 20s)) << "the outage is told";
    EXPECT_EQ(window->iconState(), IconStateProblem);
    EXPECT_EQ(window->failingShown(), 1u);
    // The beeps are noted and not compared with a fixed number; what counts later is that the
    // number stays the same after the acknowledgement.
    const int beepsBefore = beeps;
    EXPECT_GE(beepsBefore, 1);

    // The menu commands work on the selected row, so the selection has to come before the state of
    // the items is read.
    selectRow(rowOf("db1"));
    wxMenuBar* menus = window->GetMenuBar();
    EXPECT_TRUE(menus->IsEnabled(MainWindow::ID_ACKNOWLEDGE));
    EXPECT_FALSE(menus->IsEnabled(MainWindow::ID_UNACKNOWLEDGE));
    EXPECT_EQ(menus->FindItem(MainWindow::ID_ACKNOWLEDGE)->GetItemLabel().AfterFirst('\t'), "Ctrl+K")
        << "the shortcut";
    command(MainWindow::ID_ACKNOWLEDGE);

    EXPECT_EQ(window->session().quietState("db1").reason, QuietReason::Acknowledged);
    // The outage of db1 is the only notification so far and so has the id 1. At least its line is
    // in the record, so back() has something to return.
    ASSERT_TRUE(pumpUntil([&] { return recorded().back() == "CLOSE\t1"; }))
        << "the notification is withdrawn";
    EXPECT_EQ(window->iconState(), IconStateAllGood) << "the badge drops it";
    EXPECT_EQ(window->failingShown(), 0u);
    EXPECT_EQ(hostCell("db1"), wxString::FromUTF8("db1 — acknowledged"));
    EXPECT_EQ(serviceColour("db1"), mix(statusColour(1), themes->current()->rowColour(), 0.6))
        << "the failure stays in view in a muted colour";
    EXPECT_FALSE(menus->IsEnabled(MainWindow::ID_ACKNOWLEDGE));
    EXPECT_TRUE(menus->IsEnabled(MainWindow::ID_UNACKNOWLEDGE));
    // The tray menu is built from the state at the time of the call, so it has to be made again
    // after each change that it should show.
    std::unique_ptr<wxMenu> tray = window->createTrayMenu();
    EXPECT_EQ(tray->FindItem(TrayIcon::ID_ACKNOWLEDGE_ALL), nullptr) << "nothing left to acknowledge";

    // Further failures of the same outage neither sound nor notify.
    const std::size_t lines = recorded().size();
    // That nothing happens cannot be waited for. The condition below is false throughout, which
    // turns pumpUntil() into a fixed 1.5 seconds in which a wrong sound or notice would have time
    // to arrive.
    window->scheduler()->scanNow();
    pumpUntil([] { return false; }, 1500ms);
    EXPECT_EQ(recorded().size(), lines);
    EXPECT_EQ(beeps, beepsBefore);

    // The host recovers: the mark goes; its next outage alarms again.
    fail("db1", false);
    window->scheduler()->scanNow();
    // Waits for both the good result and the plain cell, since the result and the mark need not
    // change in the same step.
    ASSERT_TRUE(pumpUntil([&] { return !failingNow("db1") && hostCell("db1") == "db1"; }, 10s))
        << hostCell("db1");
    EXPECT_EQ(window->session().quietState("db1").reason, QuietReason::None);
    fail("db1", true);
    window->scheduler()->scanNow();
    // The record keeps the first outage's line, so the new one brings the count to 2.
    ASSERT_TRUE(pumpUntil([&] { return notifiedAbout("db1") == 2; }, 10s)) << "a new outage is told";
    EXPECT_EQ(window->iconState(), IconStateProblem);
}

TEST_F(MainWindowQuietTest, TheNotificationsButtonAcknowledgesAndWithdrawsIt) {
    startNotifications(true);
    addHost("db1");
    addHost("web1");
    fail("db1", true);
    fail("web1", true);
    openWithFailures();
    ASSERT_TRUE(pumpUntil([&] { return notifiedAbout("db1") >= 1 && notifiedAbout("web1") >= 1; }, 20s));
    // The service needs this id to know which notification is pressed; 0 would mean that none is
    // shown for the host.
    const std::uint32_t id = window->notifier()->outageId("db1");
    ASSERT_NE(id, 0u);
    for (const std::string& line : recorded()) {
        if (line.find("\tdb1 is not responding") != std::string::npos) {
            // The last field of a recorded line holds the buttons as key=label. The key
            // "acknowledge" is the one pressed further down.
            EXPECT_EQ(line.substr(line.rfind('\t')), "\tacknowledge=Acknowledge") << line;
        }
    }
    wxExecute(wxString::Format("gdbus call --session -d org.freedesktop.Notifications -o /test -m "
                               "test.Notifications.Press %u acknowledge",
                               id),
              wxEXEC_ASYNC);
    ASSERT_TRUE(pumpUntil([&] {
        return window->session().quietState("db1").reason == QuietReason::Acknowledged;
    })) << "the button's press did not arrive";
    EXPECT_FALSE(window->notifier()->showsOutage("db1"));
    EXPECT_TRUE(window->notifier()->showsOutage("web1")) << "the other host's stays";
    EXPECT_EQ(window->failingShown(), 1u) << "only web1 is counted";
    EXPECT_EQ(hostCell("db1"), wxString::FromUTF8("db1 — acknowledged"));
    // web1 still fails without an acknowledgement, so the line is there, unlike in the test where
    // the only failing host had been acknowledged.
    const std::unique_ptr<wxMenu> tray = window->createTrayMenu();
    EXPECT_NE(tray->FindItem(TrayIcon::ID_ACKNOWLEDGE_ALL), nullptr);
    // The tray's line acknowledges the rest.
    window->trayCommand(TrayIcon::ID_ACKNOWLEDGE_ALL);
    EXPECT_EQ(window->session().quietState("web1").reason, QuietReason::Acknowledged);
    EXPECT_EQ(window->iconState(), IconStateAllGood);
    ASSERT_TRUE(pumpUntil([&] {
        const auto lines = recorded();
        return std::count_if(lines.begin(), lines.end(),
                             [](const std::string& l) { return l.rfind("CLOSE\t", 0) == 0; }) >= 1;
    }));
}

TEST_F(MainWindowQuietTest, MutingAHostShowsTheTimeLeftAndItAlarmsAgainWhenTheMuteRunsOut) {
    startNotifications(false);
    addHost("db1", "office");
    openWithFailures();
    // db1 answers at this point. Having a first good result makes the later failure a change that
    // happens while the host is muted.
    ASSERT_TRUE(pumpUntil([&] { return !window->hostListModel()->latestResults().empty(); }, 20s));
    selectRow(rowOf("db1"));
    // muteCommand() joins what is muted and for how long into one menu id, which is how a single
    // row of constants serves hosts, groups and everything.
    command(MainWindow::muteCommand(MainWindow::kMuteHost, MainWindow::kMute15Minutes));
    const auto mute = window->session().quiet().muteOf(MuteScope::Host, "db1", now());
    ASSERT_TRUE(mute.has_value());
    // 15 minutes are 900 seconds. The clock is read again here, after the command, so a difference
    // of up to 2 seconds is allowed.
    EXPECT_NEAR(static_cast<double>(mute->until), static_cast<double>(now() + std::int64_t{15} * 60), 2.0);
    EXPECT_EQ(hostCell("db1"), wxString::FromUTF8("db1 — muted, 15 min left"));
    EXPECT_TRUE(
        window->GetMenuBar()->IsEnabled(MainWindow::muteCommand(MainWindow::kMuteHost, MainWindow::kUnmute)));

    // Failing while muted: no sound, no notification, not counted; the row shows the failure.
    fail("db1", true);
    window->scheduler()->scanNow();
    // First the failure has to show in the list. Without that, the missing notification and sound
    // would prove nothing, as the probe might not have run yet.
    ASSERT_TRUE(pumpUntil([&] { return failingNow("db1"); }, 10s));
    pumpUntil([] { return false; }, 1s);
    EXPECT_EQ(notifiedAbout("db1"), 0u);
    EXPECT_EQ(beeps, 0);
    EXPECT_EQ(window->iconState(), IconStateAllGood);

    // A mute that runs out in two seconds: its mark goes by itself, and the next failure alarms.
    ASSERT_TRUE(window->session().mute(MuteScope::Host, "db1", now() + 2));
    ASSERT_TRUE(pumpUntil([&] { return hostCell("db1") == "db1"; }, 10s)) << hostCell("db1").utf8_string();
    EXPECT_EQ(window->session().quietState("db1").reason, QuietReason::None);
    window->scheduler()->scanNow();
    // Still 1 and not 2, because the failure during the mute was not told.
    ASSERT_TRUE(pumpUntil([&] { return notifiedAbout("db1") == 1; }, 10s)) << "alarmed again";
    EXPECT_GE(beeps, 1);
    EXPECT_EQ(hostCell("db1"), "db1");
    EXPECT_EQ(window->iconState(), IconStateProblem);
}

TEST_F(MainWindowQuietTest, AGroupMuteShowsOnItsHeadingAndEverythingMutedInTheStatusBar) {
    addHost("db1", "office");
    addHost("nas", "store");
    openWithFailures();
    ASSERT_TRUE(pumpUntil([&] { return window->hostListModel()->latestResults().size() == 2; }, 20s));
    // The heading row of "office" is the first row.
    selectRow(0);
    // Selecting a heading selects its group, which is what the group commands then work on.
    EXPECT_EQ(window->hostListModel()->selectedGroup(), "office");
    command(MainWindow::muteCommand(MainWindow::kMuteGroup, MainWindow::kMuteHour));
    EXPECT_EQ(window->hostListData()->GetCellText(0, 0),
              wxString::FromUTF8("office — muted, 1 h 0 min left"));
    EXPECT_EQ(hostCell("db1"), "db1") << "the heading carries the mark";
    // The host has no mute of its own: its state follows from the group's. "nas" belongs to
    // another group and stays as it was.
    EXPECT_EQ(window->session().quietState("db1").reason, QuietReason::Muted);
    EXPECT_EQ(window->session().quietState("nas").reason, QuietReason::None);

    command(MainWindow::muteCommand(MainWindow::kMuteAll, MainWindow::kMute4Hours));
    const wxString status = window->GetStatusBar()->GetStatusText(0);
    EXPECT_TRUE(status.EndsWith(wxString::FromUTF8(" — everything muted, 4 h 0 min left")))
        << status.utf8_string();
    EXPECT_EQ(window->session().quietState("nas").reason, QuietReason::Muted);
    // Takes the place of the four hours. A mute without an end has no time to show, so the text
    // stops after "muted".
    command(MainWindow::muteCommand(MainWindow::kMuteAll, MainWindow::kMuteForever));
    EXPECT_TRUE(window->GetStatusBar()->GetStatusText(0).EndsWith(wxString::FromUTF8(" — everything muted")));
    command(MainWindow::muteCommand(MainWindow::kMuteAll, MainWindow::kUnmute));
    // Lifting the mute of everything does not lift the group's, which is kept apart and needs the
    // command of its own below.
    EXPECT_EQ(window->GetStatusBar()->GetStatusText(0), window->stateText());
    EXPECT_EQ(window->GetStatusBar()->GetStatusText(0).Find(wxString::FromUTF8("muted")), wxNOT_FOUND);
    selectRow(0);
    command(MainWindow::muteCommand(MainWindow::kMuteGroup, MainWindow::kUnmute));
    EXPECT_EQ(window->hostListData()->GetCellText(0, 0), "office");
}

TEST_F(MainWindowQuietTest, MuteUntilAChosenTimeAsksForIt) {
    addHost("db1");
    openWithFailures();
    selectRow(rowOf("db1"));
    // Three hours ahead stays in the future even with the seconds cut off. The date is needed as
    // well as the time: from 22:30 the result is 01:30 on the next day.
    const auto dateAndTime = localParts(now() + std::int64_t{3} * 3600);
    const std::string date = dateAndTime.first;
    const std::string time = dateAndTime.second;
    bool asked = false;
    {
        // The braces end this script before the one that cancels is made, so each opening of the
        // dialog meets one answer.
        DialogScript script([&](wxDialog* dialog) -> int {
            auto* mute = dynamic_cast<MuteUntilWindow*>(dialog);
            if (mute == nullptr) {
                ADD_FAILURE() << "not the mute dialog";
                return wxID_CANCEL;
            }
            asked = true;
            type(mute->GetDateCtrl(), date);
            type(mute->GetTimeCtrl(), time);
            click(mute->GetOkButton());
            // The code set by the click on OK is handed on as the dialog's result, so the window
            // acts as it would after a real run.
            return mute->GetReturnCode();
        });
        command(MainWindow::muteCommand(MainWindow::kMuteHost, MainWindow::kMuteUntil));
    }
    EXPECT_TRUE(asked);
    const auto mute = window->session().quiet().muteOf(MuteScope::Host, "db1", now());
    ASSERT_TRUE(mute.has_value());
    // Compared with the typed text read back, not with now plus 10800 seconds: at 14:20:45 the
    // text says 17:20, which means 17:20:00.
    EXPECT_EQ(mute->until, MuteUntilWindow::ParseLocal(date, time));
    EXPECT_TRUE(hostCell("db1").StartsWith(wxString::FromUTF8("db1 — muted, ")))
        << hostCell("db1").utf8_string();

    // Cancelled: nothing changes.
    DialogScript cancel([](wxDialog*) { return wxID_CANCEL; });
    command(MainWindow::muteCommand(MainWindow::kMuteHost, MainWindow::kMuteUntil));
    EXPECT_EQ(window->session().quiet().muteOf(MuteScope::Host, "db1", now())->until, mute->until);
}

TEST_F(MainWindowQuietTest, TheContextMenuOffersAcknowledgeAndTheMutes) {
    addHost("db1", "office");
    fail("db1", true);
    openWithFailures();
    ASSERT_TRUE(pumpUntil([&] { return failingNow("db1"); }, 20s));
    const int row = rowOf("db1");
    std::unique_ptr<wxMenu> menu = window->hostListModel()->buildContextMenu(row);
    EXPECT_EQ(labels(*menu), (std::vector<std::string>{"Edit host…", "Statistics…", "Copy address", "-",
                                                       "Disable monitoring", "-", "Acknowledge", "Mute host",
                                                       "Mute group", "-", "Delete host"}));
    EXPECT_TRUE(menu->IsEnabled(MainWindow::ID_ACKNOWLEDGE));
    // The inner FindItem turns the label into an id and the outer one turns the id into the item.
    // An unknown label ends as a null pointer, which the next check catches.
    wxMenuItem* muteHost = menu->FindItem(menu->FindItem("Mute host"));
    ASSERT_NE(muteHost, nullptr);
    ASSERT_NE(muteHost->GetSubMenu(), nullptr);
    EXPECT_EQ(labels(*muteHost->GetSubMenu()),
              (std::vector<std::string>{"For 15 minutes", "For 1 hour", "For 4 hours", "Until…",
                                        "Until unmuted", "-", "Unmute"}));
    EXPECT_FALSE(muteHost->GetSubMenu()->IsEnabled(
        MainWindow::muteCommand(MainWindow::kMuteHost, MainWindow::kUnmute)))
        << "nothing to unmute yet";
    // The menu's items reach the window as its clicks do.
    selectRow(row);
    command(MainWindow::ID_ACKNOWLEDGE);
    // The old menu still shows the state in which it was built, so a new one is made; the
    // assignment deletes the old.
    menu = window->hostListModel()->buildContextMenu(row);
    EXPECT_NE(menu->FindItem(MainWindow::ID_UNACKNOWLEDGE), nullptr)
        << "now it takes the acknowledgement back";
    command(MainWindow::ID_UNACKNOWLEDGE);
    EXPECT_EQ(window->session().quietState("db1").reason, QuietReason::None);
    EXPECT_EQ(hostCell("db1"), "db1");
}

// A silent host inside a maintenance window gives no notification while one outside it does,
// probed for real on loopback: two addresses of the loopback net, a UDP port that never answers.
TEST_F(MainWindowQuietTest, ASilentHostInsideAWindowGivesNoNotificationWhileOneOutsideDoes) {
    startNotifications(false);
    // A bound socket that is not read makes the host silent: the datagrams are taken in and
    // nothing comes back. On a closed port the system would answer with an ICMP error, which is
    // not a timeout.
    const int silent = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    ASSERT_EQ(bind(silent, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    socklen_t length = sizeof address;
    getsockname(silent, reinterpret_cast<sockaddr*>(&address), &length);
    const auto port = ntohs(address.sin_port);
    for (const char* host : {"127.0.0.1", "127.0.0.2"}) {
        Target target;
        target.hostname = host;
        target.ipAddress = host;
        target.group = "rack";
        target.services = {Service("silent", Protocol::UDP, port)};
        registry.addTarget(target);
    }
    window = new MainWindow("Vornelstead", themes, config, database, registryHandle); // the platform's sensor
    window->setSoundPlayer(std::make_unique<AlarmSoundPlayer>([this] { ++beeps; }));
    // A window over one host from the start of this minute, for an hour.
    MaintenanceWindow planned;
    planned.name = "reboot";
    planned.hosts = {"127.0.0.2"};
    const auto dateAndTime = localParts(window->session().clock().now());
    const std::string date = dateAndTime.first;
    const std::string time = dateAndTime.second;
    // With the seconds dropped, the start lies at or just before the present: at 10:15:40 the
    // window runs from 10:15:00 and is open already. It is saved before the window is shown, ahead
    // of the results the test waits for.
    planned.start = date + " " + time;
    planned.durationSeconds = 3600;
    std::string error;
    ASSERT_TRUE(window->session().saveMaintenanceWindow(planned, error)) << error;
    window->Show();
    ASSERT_TRUE(pumpUntil([&] { return notifiedAbout("127.0.0.1") == 1; }, 30s))
        << "the host outside is told";
    // Both hosts must have a result before the zero below means anything, and the extra second
    // gives a late notification time to come in.
    pumpUntil([&] { return window->hostListModel()->latestResults().size() == 2; }, 10s);
    pumpUntil([] { return false; }, 1s);
    EXPECT_EQ(notifiedAbout("127.0.0.2"), 0u) << "the host inside is not";
    EXPECT_EQ(hostCell("127.0.0.2"), wxString::FromUTF8("127.0.0.2 — maintenance"));
    EXPECT_EQ(hostCell("127.0.0.1"), "127.0.0.1");
    EXPECT_EQ(window->failingShown(), 1u) << "only the host outside counts";
    // Closed only now, since the port has to stay silent, not closed, while probes are running.
    close(silent);
}

// The dialog of the windows: create, edit and delete through it; what it refuses.
class MaintenanceDialogTest : public MainWindowQuietTest {
protected:
    // Fills a window's dialog: name, a host, a start, a length, a repeat.
    static void fill(MaintenanceEditWindow& edit, const std::string& name, const std::string& date,
                     const std::string& time, int hours, int minutes, int repeat) {
        type(edit.GetNameCtrl(), wxString::FromUTF8(name));
        // A list without db1 is left with nothing ticked, which the test with the unknown host
        // relies on to tick its own entry.
        const int host = edit.GetHostsList()->FindString("db1");
        if (host != wxNOT_FOUND) {
            edit.GetHostsList()->Check(static_cast<unsigned>(host), true);
        }
        type(edit.GetDateCtrl(), wxString::FromUTF8(date));
        type(edit.GetTimeCtrl(), wxString::FromUTF8(time));
        type(edit.GetHoursCtrl(), wxString::Format("%d", hours));
        type(edit.GetMinutesCtrl(), wxString::Format("%d", minutes));
        // Setting the selection in code sends no event, so the fields that belong to the repeat
        // are updated by hand. The tests use 0 for no repeat, 2 for weekly and 3 for monthly.
        edit.GetRepeatChoice()->SetSelection(repeat);
        edit.UpdateRepeatFields();
    }
};

TEST_F(MaintenanceDialogTest, CreatesEditsAndDeletesWindows) {
    addHost("db1", "office");
    addHost("web1", "office");
    openWithFailures();
    // The list window is made directly and not shown; the test calls its methods as its buttons
    // would and reads the rows.
    MaintenanceWindowsWindow list(window, themes, window->session());
    EXPECT_EQ(list.GetRows()->GetRowCount(), 0u);
    EXPECT_FALSE(list.GetEditButton()->IsEnabled());
    // A day ahead gives tomorrow's date, so the start at 02:00 is still to come whatever the time
    // of the test.
    const auto dateAndTime = localParts(now() + 86400);
    const std::string date = dateAndTime.first;
    const std::string time = dateAndTime.second;
    {
        DialogScript script([&](wxDialog* dialog) -> int {
            auto* edit = dynamic_cast<MaintenanceEditWindow*>(dialog);
            if (edit == nullptr) {
                return wxID_CANCEL;
            }
            EXPECT_EQ(edit->GetGroupsList()->GetCount(), 1u) << "the groups of the hosts";
            EXPECT_EQ(edit->GetHostsList()->GetCount(), 2u);
            fill(*edit, "backup", date, "02:00", 1, 30, 2);
            edit->GetWeekdayBox(1)->SetValue(true); // Monday
            edit->GetWeekdayBox(4)->SetValue(true); // Thursday
            click(edit->GetOkButton());
            return edit->GetReturnCode();
        });
        list.NewWindow();
    }
    ASSERT_EQ(list.GetWindows().size(), 1u);
    // A copy, because the entry in the session is changed by the edit below and its id is compared
    // with this one afterwards.
    const MaintenanceWindow stored = window->session().maintenanceWindows().at(0);
    EXPECT_EQ(stored.name, "backup");
    EXPECT_EQ(stored.hosts, std::vector<std::string>{"db1"});
    EXPECT_EQ(stored.start, date + " 02:00");
    // 1 hour and 30 minutes: 3600 + 1800 seconds.
    EXPECT_EQ(stored.durationSeconds, 5400);
    EXPECT_EQ(stored.repeat, MaintenanceRepeat::Weekly);
    // The number of a weekday's box is also its bit: 1 for Monday and 4 for Thursday give 2 + 16 =
    // 18.
    EXPECT_EQ(stored.weekdays, (1U << 1) | (1U << 4));
    EXPECT_EQ(list.GetRows()->GetCellText(0, 0), "backup");
    EXPECT_EQ(list.GetRows()->GetCellText(0, 1), "db1");
    EXPECT_EQ(list.GetRows()->GetCellText(0, 3), "1 h 30 min");
    EXPECT_EQ(list.GetRows()->GetCellText(0, 4), "Weekly: Mon, Thu");

    // Edited: covers the group instead, monthly on the 15th.
    {
        DialogScript script([&](wxDialog* dialog) -> int {
            auto* edit = dynamic_cast<MaintenanceEditWindow*>(dialog);
            if (edit == nullptr) {
                return wxID_CANCEL;
            }
            EXPECT_EQ(edit->GetNameCtrl()->GetValue(), "backup") << "opens with the window's values";
            EXPECT_EQ(edit->GetMinutesCtrl()->GetValue(), 30);
            // The dialog opens with db1 ticked. Both hosts are cleared so that the stored window
            // holds the group alone.
            edit->GetHostsList()->Check(0, false);
            edit->GetHostsList()->Check(1, false);
            edit->GetGroupsList()->Check(0, true);
            edit->GetRepeatChoice()->SetSelection(3);
            edit->UpdateRepeatFields();
            type(edit->GetMonthDayCtrl(), "15");
            click(edit->GetOkButton());
            return edit->GetReturnCode();
        });
        // The test selects no row itself; it counts on the window just created being the selected
        // one.
        list.EditSelected();
    }
    const MaintenanceWindow edited = window->session().maintenanceWindows().at(0);
    // The same id shows that the entry was changed in place and no second one was added.
    EXPECT_EQ(edited.id, stored.id);
    EXPECT_EQ(edited.groups, std::vector<std::string>{"office"});
    EXPECT_TRUE(edited.hosts.empty());
    EXPECT_EQ(edited.repeat, MaintenanceRepeat::Monthly);
    EXPECT_EQ(edited.monthDay, 15);
    EXPECT_EQ(list.GetRows()->GetCellText(0, 4), "Monthly on day 15");

    // Deleted, after a question.
    MessageBoxRecorder boxes; // answers Yes
    list.DeleteSelected();
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].message, "Delete the maintenance window backup?");
    EXPECT_TRUE(window->session().maintenanceWindows().empty());
    EXPECT_EQ(list.GetRows()->GetRowCount(), 0u);
}

TEST_F(MaintenanceDialogTest, RefusesAWindowThatCannotBeUsedAndKeepsTheDialogOpen) {
    addHost("db1");
    openWithFailures();
    const auto dateAndTime = localParts(now() + 86400);
    const std::string date = dateAndTime.first;
    const std::string time = dateAndTime.second;
    const auto pastDateAndTime = localParts(now() - 86400);
    const std::string pastDate = pastDateAndTime.first;
    const std::string pastTime = pastDateAndTime.second;
    // Each row is right except in one point, so one message is expected for it. The text is only a
    // part of the message, searched for within the whole.
    struct Case {
        const char* name;
        std::string date;
        std::string time;
        int hours;
        int minutes;
        int repeat;
        const char* message;
    } cases[] = {
        {"", date, "02:00", 1, 0, 0, "Give the window a name."},
        {"zero", date, "02:00", 0, 0, 0, "The window has no length"},
        {"negative", date, "02:00", -2, 0, 0, "The window has no length"},
        {"bad start", "tomorrow", "02:00", 1, 0, 0, "The start cannot be read"},
        {"bad time", date, "25:00", 1, 0, 0, "The start cannot be read"},
        {"no day", date, "02:00", 1, 0, 2, "Choose at least one weekday."},
        {"over", pastDate, pastTime, 1, 0, 0, "would be over already"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // A new dialog for each case, so no field keeps a value from the one before. The last
        // argument does the saving and reports a refusal through error, as in the real window.
        MaintenanceEditWindow edit(window, themes, MaintenanceWindow(), {}, {"db1"}, now(),
                                   [this](MaintenanceWindow& w, std::string& error) {
                                       return window->session().saveMaintenanceWindow(w, error);
                                   });
        fill(edit, c.name, c.date, c.time, c.hours, c.minutes, c.repeat);
        // One recorder for each case starts the count at zero; it is made after filling so that
        // only the click on OK can add to it.
        MessageBoxRecorder boxes;
        // Clears the code beforehand, so that wxID_OK afterwards could only come from this click.
        edit.SetReturnCode(0);
        click(edit.GetOkButton());
        ASSERT_EQ(boxes.shown().size(), 1u);
        EXPECT_NE(boxes.shown()[0].message.Find(c.message), wxNOT_FOUND)
            << boxes.shown()[0].message.utf8_string();
        EXPECT_NE(edit.GetReturnCode(), wxID_OK) << "still open";
    }
    // What the session refuses (a host it does not know) is told the same way.
    MaintenanceEditWindow edit(window, themes, MaintenanceWindow(), {}, {"ghost"}, now(),
                               [this](MaintenanceWindow& w, std::string& error) {
                                   return window->session().saveMaintenanceWindow(w, error);
                               });
    fill(edit, "ghost work", date, "02:00", 1, 0, 0);
    edit.GetHostsList()->Check(0, true);
    MessageBoxRecorder boxes;
    click(edit.GetOkButton());
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_TRUE(boxes.shown()[0].message.StartsWith("The maintenance window was not saved: "))
        << boxes.shown()[0].message.utf8_string();
    // Covers the seven refused cases above as well, since they all save into the same session.
    EXPECT_TRUE(window->session().maintenanceWindows().empty()) << "nothing stored";
}

} // namespace

namespace {

// A service that keeps changing between answering and failing is marked on its cell and told once.
TEST_F(MainWindowQuietTest, AFlappingServiceIsMarkedOnItsCellAndToldOnce) {
    startNotifications(false);
    addHost("web1");
    openWithFailures();
    // A first good result has to be there, so that the first failure in the loop counts as a
    // change.
    ASSERT_TRUE(pumpUntil([&] { return !window->hostListModel()->latestResults().empty(); }, 20s));
    const std::string service = registry.services().front().name;
    // Seven changes within a few seconds: more than five in thirty minutes.
    for (int i = 0; i < 7; ++i) {
        // Down on 0, 2, 4 and 6 and up on 1, 3 and 5. From an answering start that makes seven
        // changes and leaves the service failing. Each is awaited before the next, or two could
        // fall between the same probes and not be seen.
        const bool down = i % 2 == 0;
        fail("web1", down);
        window->scheduler()->scanNow();
        ASSERT_TRUE(pumpUntil([&] { return failingNow("web1") == down; }, 10s)) << "change " << i;
    }
    // Waited for separately, as the session may mark the service a moment after the list shows the
    // last result.
    ASSERT_TRUE(pumpUntil([&] { return window->session().flapping("web1", service); }, 5s));
    const int row = rowOf("web1");
    const wxString cell = window->hostListData()->GetCellText(static_cast<unsigned>(row),
                                                              window->hostListModel()->firstServiceColumn());
    EXPECT_TRUE(cell.EndsWith(wxString::FromUTF8(" — flapping"))) << cell.utf8_string();
    std::size_t told = 0;
    for (const std::string& line : recorded()) {
        told += line.find(service + " on web1 is flapping") != std::string::npos ? 1 : 0;
    }
    EXPECT_EQ(told, 1u) << "one notification says so";
    // More changes while it flaps tell nothing more.
    const std::size_t lines = recorded().size();
    for (int i = 0; i < 2; ++i) {
        fail("web1", i % 2 == 0);
        window->scheduler()->scanNow();
        pumpUntil([&] { return failingNow("web1") == (i % 2 == 0); }, 10s);
    }
    pumpUntil([] { return false; }, 1s);
    EXPECT_EQ(recorded().size(), lines);
}

// The rows' marks as a user sees them, in the theme and language of the case (screenshots with
// VORNELSTEAD_SCREENSHOTS; run once more with GTK_THEME=Adwaita:dark for the dark desktop).
class QuietRowsLook : public MainWindowQuietTest,
                      public ::testing::WithParamInterface<std::tuple<const char*, int>> {};

TEST_P(QuietRowsLook, MarksAcknowledgedMutedAndMaintenanceRows) {
    const auto [language, theme] = GetParam();
    // Language and theme are set before the window is built, so its texts and colours are right
    // from the start.
    ASSERT_TRUE(Translator::instance().selectLanguage(language));
    themes->selectTheme(theme);
    config->setTheme(theme);
    addHost("db1.example", "Office");
    addHost("web1.example", "Office");
    addHost("nas.example", "Store");
    addHost("printer.example", "Store");
    addHost("backup.example", "Store");
    // backup.example is left answering: a maintenance mark has to show on a host that does not
    // fail, too.
    for (const char* host : {"db1.example", "web1.example", "nas.example", "printer.example"}) {
        fail(host, true);
    }
    openWithFailures();
    ASSERT_TRUE(pumpUntil([&] { return window->hostListModel()->latestResults().size() == 5; }, 20s));
    ASSERT_TRUE(window->acknowledgeHost("db1.example"));
    ASSERT_TRUE(window->session().mute(MuteScope::Host, "nas.example", now() + 3600));
    // Covers db1 and web1 through their group, so db1 is acknowledged and muted at once, while nas
    // has a mute of its own.
    ASSERT_TRUE(window->session().mute(MuteScope::Group, "Office", now() + std::int64_t{4} * 3600));
    MaintenanceWindow planned;
    planned.name = "Backup";
    planned.hosts = {"backup.example"};
    const auto dateAndTime = localParts(now());
    const std::string date = dateAndTime.first;
    const std::string time = dateAndTime.second;
    planned.start = date + " " + time;
    std::string error;
    ASSERT_TRUE(window->session().saveMaintenanceWindow(planned, error)) << error;
    // Asks the session to look at the windows and mutes now, so the marks do not depend on when it
    // next does so itself.
    window->session().checkQuiet();
    command(MainWindow::muteCommand(MainWindow::kMuteAll, MainWindow::kMuteForever));
    pumpEvents();
    EXPECT_EQ(window->session().quietState("printer.example").reason, QuietReason::Muted);
    // Only the part of the translation before the comma is looked for, since the time left comes
    // after it and changes.
    EXPECT_NE(hostCell("nas.example").Find(tr("main.mark_muted").BeforeFirst(',')), wxNOT_FOUND)
        << hostCell("nas.example").utf8_string();
    EXPECT_TRUE(hostCell("backup.example").EndsWith(tr("main.mark_maintenance")))
        << hostCell("backup.example").utf8_string();
    EXPECT_TRUE(window->GetStatusBar()->GetStatusText(0).EndsWith(tr("main.status_all_muted_forever")));
    window->SetSize(window->FromDIP(wxSize(900, 420)));
    // Language and theme go into the name, so the pictures of the four cases do not overwrite one
    // another. The key of the theme must be at least six characters long, or substr throws.
    captureWindow(window,
                  std::string("quiet-rows-") + language + "-" + std::string(themeLabelKey(theme)).substr(6));
    // The translator is shared by the whole test program, and other tests compare with English
    // texts.
    Translator::instance().selectLanguage("en");
}

INSTANTIATE_TEST_SUITE_P(LanguagesAndThemes, QuietRowsLook,
                         ::testing::Values(std::make_tuple("en", 1), std::make_tuple("de", 1),
                                           std::make_tuple("en", 0), std::make_tuple("fr", 5)));

} // namespace
