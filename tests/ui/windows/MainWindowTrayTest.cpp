// The tray menu of the main window, made and chosen through the window as the tray icon does (a
// plain test display has no tray): the failing hosts, Pause/Resume, Scan now and the way back to
// a host.
#include "MainWindowFixture.h"

#include "app/Translator.h"
#include "scan/TargetRegistry.h"
#include "ui/UiTestHelpers.h"
#include "ui/controls/wxCellView.h"
#include "ui/desktop/AlarmSoundPlayer.h"
#include "ui/desktop/TrayIcon.h"
#include "ui/windows/HostList.h"
#include "ui/windows/PausedBanner.h"
#include "ui/windows/WindowTestSupport.h"

#include <wx/checkbox.h>
#include <wx/menu.h>
#include <wx/textctrl.h>

#include <atomic>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace uitest {
namespace {

// Answers every probe at once, except those of the hosts named silent, which time out; counts
// the probes.
class SilentHostsSensor : public Sensor {
public:
    explicit SilentHostsSensor(std::set<std::string> silent) : silent_(std::move(silent)) {}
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
    int probes() const { return probes_; }

private:
    ProbeResult answer(const std::string& host) {
        ++probes_;
        ProbeResult result;
        const bool silent = silent_.count(host) != 0;
        result.status = silent ? ProbeStatus::Timeout : ProbeStatus::Available;
        result.latencyUs = silent ? -1 : 1;
        return result;
    }
    const std::set<std::string> silent_; // read by the probe threads, never changed
    std::atomic<int> probes_{0};
};

class MainWindowTrayTest : public MainWindowFixture {
protected:
    // The sensor tells the hosts apart by what it probes, so they have no address.
    void addHost(const std::string& hostname) { addHostWith(hostname, ""); }
    void addHostWith(const std::string& hostname, const std::string& description) {
        Target target;
        target.hostname = hostname; // no address: the sensor sees the hostname
        target.description = description;
        target.services.push_back(registry.services().front());
        ASSERT_TRUE(registry.addTarget(target));
    }
    // Opens the window over a sensor that lets the named hosts time out, and waits for the
    // failing services to be counted.
    void openWithSilent(const std::set<std::string>& silent) {
        config->setOsNotifications(false);
        probes = std::make_shared<SilentHostsSensor>(silent);
        window = new MainWindow("Vornelstead", themes, config, database, registryHandle,
                                [s = probes]() -> std::shared_ptr<Sensor> { return s; });
        window->setSoundPlayer(std::make_unique<AlarmSoundPlayer>([] {}));
        window->Show();
        pumpEvents();
        ASSERT_TRUE(pumpUntil([&] { return window->failingShown() == silent.size(); }))
            << "failing: " << window->failingShown();
    }
    // The menu's items as their texts, "---" for a separator and " [off]" after a disabled one.
    static std::vector<std::string> lines(const wxMenu& menu) {
        std::vector<std::string> out;
        for (const wxMenuItem* item : menu.GetMenuItems()) {
            std::string line = item->IsSeparator() ? "---" : item->GetItemLabelText().utf8_string();
            if (!item->IsSeparator() && !item->IsEnabled()) {
                line += " [off]";
            }
            out.push_back(line);
        }
        return out;
    }
    static int idOf(const wxMenu& menu, const std::string& text) {
        for (const wxMenuItem* item : menu.GetMenuItems()) {
            if (item->GetItemLabelText().utf8_string() == text) {
                return item->GetId();
            }
        }
        ADD_FAILURE() << "no item " << text;
        return wxID_NONE;
    }
    // Makes the menu as the tray does when it opens and chooses the item with that text.
    void choose(const std::string& text) {
        const std::unique_ptr<wxMenu> menu = window->createTrayMenu();
        window->trayCommand(idOf(*menu, text));
        pumpEvents();
    }

    std::shared_ptr<SilentHostsSensor> probes;
};

TEST_F(MainWindowTrayTest, MenuNamesTheFailingHostsAndChoosingOneShowsItSelected) {
    addHost("alpha");
    addHostWith("beta", "Backup & archive");
    addHost("gamma");
    addHost("delta");
    openWithSilent({"beta", "delta"});
    ASSERT_FALSE(TrayIcon::trayAvailable()) << "no tray runs on the test display here";

    const std::unique_ptr<wxMenu> menu = window->createTrayMenu();
    EXPECT_EQ(lines(*menu),
              (std::vector<std::string>{"Restore", "---", "Pause monitoring", "Scan now", "---",
                                        "Not responding: [off]", "beta (Backup & archive) — ICMP Ping",
                                        "delta — ICMP Ping", "Acknowledge all", "---", "Exit"}));

    // The window was minimised away; choosing delta brings it back with delta's row selected.
    window->Hide();
    pumpEvents();
    window->trayCommand(idOf(*menu, "delta — ICMP Ping"));
    pumpEvents();
    EXPECT_TRUE(window->IsShown());
    EXPECT_EQ(window->hostListModel()->selectedHost(), "delta");
    EXPECT_GE(window->selectedTargetIndex(), 0) << "Edit and Delete act on it";

    // A filter that hides beta gives way when beta is chosen.
    window->filterBox()->SetValue("alpha");
    pumpEvents();
    ASSERT_EQ(window->hostListModel()->rowOfHost("beta"), -1);
    choose("beta (Backup & archive) — ICMP Ping");
    EXPECT_TRUE(window->filterBox()->GetValue().empty());
    EXPECT_EQ(window->hostListModel()->selectedHost(), "beta");
}

TEST_F(MainWindowTrayTest, PauseResumeTogglesMonitoringAndScanNowStartsAPass) {
    addHost("alpha");
    addHost("beta");
    openWithSilent({"beta"});
    ASSERT_TRUE(pumpUntil([&] { return window->lastScanTime().IsValid() && !window->isScanning(); }));

    const int before = probes->probes();
    choose("Scan now");
    EXPECT_TRUE(pumpUntil([&] { return probes->probes() >= before + 2; })) << "no pass started";

    choose("Pause monitoring");
    EXPECT_TRUE(window->isPaused());
    EXPECT_TRUE(window->pausedBanner() != nullptr && window->pausedBanner()->IsShown());
    const std::unique_ptr<wxMenu> paused = window->createTrayMenu();
    EXPECT_EQ(lines(*paused)[2], "Resume monitoring");
    EXPECT_EQ(lines(*paused)[3], "Scan now [off]") << "no pass while paused";
    EXPECT_EQ(lines(*paused)[6], "beta — ICMP Ping") << "the last known failures stay listed";

    choose("Resume monitoring");
    EXPECT_FALSE(window->isPaused());
    EXPECT_EQ(lines(*window->createTrayMenu())[2], "Pause monitoring");
}

TEST_F(MainWindowTrayTest, ManyFailingHostsEndInALineThatListsOnlyTheProblems) {
    std::set<std::string> silent;
    for (int i = 1; i <= 13; ++i) {
        const std::string name = "host" + std::to_string(100 + i);
        addHost(name);
        if (i <= 12) {
            silent.insert(name);
        }
    }
    openWithSilent(silent);
    const std::unique_ptr<wxMenu> menu = window->createTrayMenu();
    const std::vector<std::string> shown = lines(*menu);
    ASSERT_EQ(shown.size(), 20u) << "the menu stays short";
    EXPECT_EQ(shown[6], "host101 — ICMP Ping");
    EXPECT_EQ(shown[15], "host110 — ICMP Ping");
    EXPECT_EQ(shown[16], "… and 2 more");

    window->filterBox()->SetValue("host113");
    pumpEvents();
    window->trayCommand(idOf(*menu, "… and 2 more"));
    pumpEvents();
    EXPECT_TRUE(window->onlyProblemsBox()->GetValue());
    EXPECT_TRUE(window->filterBox()->GetValue().empty());
    std::size_t hostRows = 0;
    for (int index : window->rowTargets()) {
        hostRows += index >= 0 ? 1 : 0;
    }
    EXPECT_EQ(hostRows, 12u) << "every failing host, and only those";
}

} // namespace
} // namespace uitest
