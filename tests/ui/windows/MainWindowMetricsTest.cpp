// The desktop program's figures for Prometheus: switched on in the settings,
// scraped over loopback, and compared with the results the window shows.
#include "ui/windows/MainWindowFixture.h"
#include "ui/windows/WindowTestSupport.h"

#include "app/Translator.h"
#include "monitor/UptimeCounters.h"
#include "scan/TargetRegistry.h"
#include "support/HttpClient.h"
#include "support/LoopbackServers.h"
#include "ui/UiTestHelpers.h"
#include "ui/controls/wxCellViewDefaultDataSource.h"
#include "ui/controls/wxGradientButton.h"
#include "ui/controls/wxMessageDialogEx.h"
#include "ui/windows/HostList.h"
#include "ui/windows/PreferencesWindow.h"

#include <gtest/gtest.h>

#include <wx/checkbox.h>
#include <wx/modalhook.h>
#include <wx/textctrl.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

using namespace uitest;
using namespace std::chrono_literals;

namespace {

// Hands every modal dialog to `answer` instead of showing it.
class DialogAnswerer : public wxModalDialogHook {
public:
    // The hook is in force exactly as long as this object lives. wxWidgets asks the hook
    // registered last first, so an answerer made later in a scope takes over from an earlier one.
    explicit DialogAnswerer(std::function<int(wxDialog*)> answer) : answer_(std::move(answer)) { Register(); }
    ~DialogAnswerer() override { Unregister(); }

protected:
    // A result other than wxID_NONE becomes the return value of ShowModal at once and the dialog's
    // loop does not run. The answer must therefore do its clicking before it returns.
    int Enter(wxDialog* dialog) override { return answer_(dialog); }
    void Exit(wxDialog*) override {}

private:
    std::function<int(wxDialog*)> answer_;
};

// Ticks or clears a check box as a click does, with its event.
void toggle(wxCheckBox* box) {
    // SetValue sends no event, so the handler would not learn of the change without the one built
    // here. The box is flipped first because a handler may read the box rather than the event.
    box->SetValue(!box->GetValue());
    wxCommandEvent event(wxEVT_CHECKBOX, box->GetId());
    event.SetEventObject(box);
    event.SetInt(box->GetValue() ? 1 : 0);
    box->GetEventHandler()->ProcessEvent(event);
}

// The body of GET /metrics, or "" when nothing answers.
std::string scrape(std::uint16_t port) {
    // No answer and an empty body become the same "", so callers test for a running server with
    // empty().
    return test::httpGet(port, "/metrics").value_or("");
}

// The value of one sample line ("name{labels} value"), or "" when the series is missing.
std::string sample(const std::string& body, const std::string& series) {
    // The added newline lets a series on the first line match, and the trailing space stops a
    // series from matching a longer name that begins with it.
    const std::size_t at = ("\n" + body).find("\n" + series + " ");
    if (at == std::string::npos) {
        return "";
    }
    // The position was found in the text with one extra leading character, which cancels the
    // newline in the match. For the body "up 1" and the series "up", at is 0 and start is 3, the
    // index of "1".
    const std::size_t start = at + series.size() + 1;
    // When the last line has no newline, find gives npos and the length stays far too large, which
    // substr cuts to the end of the body.
    return body.substr(start, body.find('\n', start) - start);
}

// Has to give the labels in the order and spelling in which they are served, since sample()
// compares text. Nothing is escaped, so the names used must hold no quotes or backslashes; a host
// without a group gives group="".
std::string labelsOf(const Target& target, const Service& service) {
    return "{host=\"" + target.hostname + "\",group=\"" + target.group + "\",service=\"" + service.name +
           "\",protocol=\"" + protocolToString(service.protocol) + "\",port=\"" +
           std::to_string(service.port) + "\"}";
}

// Adds the work with the settings dialog to the fixture. The helper expects serving to be off when
// it is called, so it can be used again only after a call that stored no address.
class MainWindowMetricsTest : public MainWindowFixture {
protected:
    // Works the settings dialog as a user would: "Serve metrics on" and the address, then OK.
    // Returns the message boxes shown meanwhile (by the dialog or by the window).
    std::vector<std::string> chooseInSettings(const std::string& address) {
        std::vector<std::string> messages;
        // The same hook receives the settings dialog and the message boxes opened while its OK is
        // being handled, so this function can be entered again from within the click below.
        DialogAnswerer answerer([&](wxDialog* d) -> int {
            if (auto* message = dynamic_cast<wxMessageDialogEx*>(d)) {
                messages.push_back(message->GetMessage().utf8_string());
                return wxID_OK;
            }
            auto* dialog = dynamic_cast<PreferencesWindow*>(d);
            if (dialog == nullptr) {
                ADD_FAILURE() << "an unexpected dialog";
                return wxID_CANCEL;
            }
            EXPECT_FALSE(dialog->GetMetricsCheckBox()->GetValue()) << "off until switched on";
            EXPECT_FALSE(dialog->GetMetricsAddressCtrl()->IsEnabled());
            toggle(dialog->GetMetricsCheckBox());
            EXPECT_EQ(dialog->GetMetricsAddressCtrl()->GetValue(), "127.0.0.1:9947")
                << "loopback when switched on";
            // ChangeValue replaces the text without a text event, unlike SetValue; the dialog gets
            // to see the address when OK is clicked.
            dialog->GetMetricsAddressCtrl()->ChangeValue(address);
            click(dialog->GetOkButton());
            if (dialog->GetReturnCode() != wxID_OK) {
                click(dialog->GetCancelButton()); // a refused address keeps the dialog open
            }
            return dialog->GetReturnCode();
        });
        // The dialog is answered inside this call, so a complaint the window makes after the
        // dialog has closed still meets the hook and lands in messages.
        command(MainWindow::ID_SETTINGS);
        return messages;
    }
};

TEST_F(MainWindowMetricsTest, ServesTheFiguresOfTheWindowsBoard) {
    addHost("alpha.test", "Lab");
    addHost("beta.test");
    openWindow();
    // A port found free at run time keeps the test clear of whatever already listens on the
    // default one.
    const std::uint16_t port = test::closedTcpPort();
    EXPECT_TRUE(chooseInSettings("127.0.0.1:" + std::to_string(port)).empty());
    EXPECT_EQ(config->metricsListen(), "127.0.0.1:" + std::to_string(port));
    const ResultBoard& board = window->monitor().board();
    ASSERT_TRUE(pumpUntil([&] { return board.results().size() == 2; }, 20s)) << "both hosts probed";

    // Results change on this thread only, so the board stays as it is while the scrape runs.
    const std::string body = scrape(port);
    ASSERT_FALSE(body.empty()) << "nothing served on port " << port;
    std::size_t compared = 0;
    // Goes by the registry and not by the board, so that a service without a result fails the test
    // instead of being passed over.
    for (const Target& target : registry.targets()) {
        for (const Service& service : target.services) {
            const ScanResult* shown = board.find(target.hostname, service.name);
            ASSERT_NE(shown, nullptr) << target.hostname;
            const std::string labels = labelsOf(target, service);
            EXPECT_EQ(sample(body, "vornelstead_probe_success" + labels),
                      shown->status == ProbeStatus::Available ? "1" : "0")
                << body;
            EXPECT_EQ(sample(body, "vornelstead_probe_timestamp_seconds" + labels),
                      std::to_string(shown->scannedAt))
                << body;
            // Compared as numbers, since 1500 microseconds may be written as 0.0015 or 0.001500. A
            // missing series gives "", on which std::stod throws and the test fails.
            EXPECT_EQ(std::stod(sample(body, "vornelstead_probe_duration_seconds" + labels)),
                      static_cast<double>(shown->latencyUs) / 1e6)
                << body;
            ++compared;
        }
    }
    // One service on each of two hosts; without this count, loops that ran over nothing would
    // pass.
    EXPECT_EQ(compared, 2u);

    // Switched off, the port is given up.
    DialogAnswerer off([](wxDialog* d) -> int {
        auto* dialog = dynamic_cast<PreferencesWindow*>(d);
        if (dialog == nullptr) {
            return wxID_CANCEL;
        }
        EXPECT_TRUE(dialog->GetMetricsCheckBox()->GetValue());
        toggle(dialog->GetMetricsCheckBox());
        click(dialog->GetOkButton());
        return dialog->GetReturnCode();
    });
    command(MainWindow::ID_SETTINGS);
    EXPECT_EQ(config->metricsListen(), "");
    EXPECT_TRUE(scrape(port).empty());
}

// The uptime column and the served day's uptime are one figure: a result at the first second of
// the column's window (the start of the hour that holds now - 24 h, so more than 24 hours ago)
// counts in both.
TEST_F(MainWindowMetricsTest, TheServedUptimeIsTheColumnsFigure) {
    config->setUptimeMode(1);
    addHost("alpha.test");
    const Service& service = registry.targets().front().services.front();
    ScanResult old;
    old.hostname = "alpha.test";
    old.serviceName = service.name;
    old.protocol = service.protocol;
    old.port = service.port;
    old.status = ProbeStatus::Timeout;
    // At 15:20 this is 15:00 of the day before, 24 hours and 20 minutes ago. A figure that counted
    // strictly from 24 hours back would leave the result out and show 100.0%.
    old.scannedAt = UptimeCounters::windowStart(86400, static_cast<std::int64_t>(std::time(nullptr)));
    ASSERT_TRUE(database->saveScanResult(old));
    openWindow();
    const ResultBoard& board = window->monitor().board();
    // The stored timeout may already be on the board when the window opens, so a result alone
    // proves nothing; only one newer than it shows that the probe has come in.
    ASSERT_TRUE(pumpUntil(
        [&] {
            const ScanResult* newest = board.find("alpha.test", service.name);
            return newest != nullptr && newest->scannedAt > old.scannedAt;
        },
        20s))
        << "the host probed once";
    window->hostListModel()->refreshUptime(true);
    const wxCellViewDefaultDataSource& data = *window->hostListData();
    int row = -1;
    for (unsigned r = 0; r < data.GetRowCount(); ++r) {
        // Compares the beginning only, because the cell can carry a mark after the host's name.
        if (data.GetCellText(r, 0).utf8_string().rfind("alpha.test", 0) == 0) {
            row = static_cast<int>(r);
        }
    }
    ASSERT_GE(row, 0);
    const std::string column =
        data.GetCellText(static_cast<unsigned>(row), HostList::kUptimeColumn).utf8_string();
    // One Timeout and one Available make 1 of 2. The figure holds only while a single probe has
    // been added to the stored result.
    EXPECT_EQ(column, "50.0%") << "the old timeout and the new answer";

    const std::uint16_t port = test::closedTcpPort();
    EXPECT_TRUE(chooseInSettings("127.0.0.1:" + std::to_string(port)).empty());
    std::string served;
    // The ratio may not be there at the first scrape, so it is asked for again while events keep
    // running.
    ASSERT_TRUE(pumpUntil(
        [&] {
            served = sample(scrape(port),
                            R"(vornelstead_host_uptime_ratio{host="alpha.test",group="",window="24h"})");
            return !served.empty();
        },
        20s))
        << "no uptime served";
    char percent[32];
    // The served value is a ratio: 0.5 times 100 in the column's one decimal gives "50.0%", so the
    // two can be compared as text.
    std::snprintf(percent, sizeof percent, "%.1f%%", std::stod(served) * 100.0);
    EXPECT_EQ(percent, column);
}

TEST_F(MainWindowMetricsTest, ABadAddressOrATakenPortIsToldAndNothingBreaks) {
    openWindow();
    // A host name is refused where a numeric address is wanted. The dialog stays open with one
    // message, and the helper then cancels it.
    std::vector<std::string> messages = chooseInSettings("localhost:9947");
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("\"localhost:9947\" is not an address"), std::string::npos) << messages[0];
    EXPECT_EQ(config->metricsListen(), "") << "nothing stored while the address is bad";

    // Holds its port until the end of the test, so the window cannot listen there although the
    // address itself is well formed.
    const test::TcpListener taken;
    const std::string address = "127.0.0.1:" + std::to_string(taken.port());
    messages = chooseInSettings(address);
    ASSERT_EQ(messages.size(), 1u);
    // Builds the expected text from the translation by putting the address in place of the two
    // characters "%s", so a new wording of the message does not break the test.
    EXPECT_EQ(messages[0], tr("main.metrics_failed")
                               .utf8_string()
                               .replace(tr("main.metrics_failed").utf8_string().find("%s"), 2, address));
    EXPECT_EQ(config->metricsListen(), address) << "the choice stays for the next start";
    pumpEvents();
    EXPECT_TRUE(window->IsShown());
}

} // namespace
