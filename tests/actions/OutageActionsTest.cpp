#include "actions/OutageActions.h"

#include "actions/OutageEvents.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

using namespace std::chrono_literals;

Target host(const std::string& name, bool noActions) {
    Target t;
    t.hostname = name;
    t.ipAddress = "192.0.2.5";
    t.group = "Printers";
    t.description = "2nd floor";
    t.noActions = noActions;
    return t;
}

OutageChange raised(const std::string& name) {
    OutageChange change;
    change.kind = OutageChange::Kind::Raised;
    change.hostname = name;
    ScanResult result;
    result.hostname = name;
    result.serviceName = "IPP";
    result.protocol = Protocol::TCP;
    result.port = 631;
    result.status = ProbeStatus::Timeout;
    result.details = "no answer within 5 s";
    change.failing = {result};
    change.start = 1000;
    return change;
}

TEST(OutageEvents, TheStartIsAnOutageTheEndARecoveryAndAnUpdateNothing) {
    const Target printer = host("printer", false);
    auto event = outageEvent(raised("printer"), &printer, "desk", 1030);
    ASSERT_TRUE(event);
    EXPECT_EQ(event->kind, ActionEventKind::Outage);
    ASSERT_EQ(event->hosts.size(), 1u);
    EXPECT_EQ(event->hosts[0].address, "192.0.2.5");
    EXPECT_EQ(event->hosts[0].group, "Printers");
    ASSERT_EQ(event->services.size(), 1u);
    EXPECT_EQ(event->services[0].protocol, "TCP");
    EXPECT_EQ(event->services[0].port, 631);
    EXPECT_EQ(event->services[0].status, "Timeout");
    EXPECT_EQ(event->startedAt, 1000);
    EXPECT_EQ(event->durationSeconds, 30);
    EXPECT_EQ(event->monitor, "desk");

    OutageChange recovered{OutageChange::Kind::Recovered, "printer", {}, 1000, 600, false};
    event = outageEvent(recovered, &printer, "desk", 1600);
    ASSERT_TRUE(event);
    EXPECT_EQ(event->kind, ActionEventKind::Recovery);
    EXPECT_EQ(event->durationSeconds, 600);

    OutageChange updated = raised("printer");
    updated.kind = OutageChange::Kind::Updated;
    EXPECT_FALSE(outageEvent(updated, &printer, "desk", 1100));
    OutageChange withdrawn{OutageChange::Kind::Withdrawn, "printer", {}, 1000, 0, false};
    EXPECT_FALSE(outageEvent(withdrawn, &printer, "desk", 1100)) << "no false recovery";
    const Target quiet = host("printer", true);
    EXPECT_FALSE(outageEvent(raised("printer"), &quiet, "desk", 1030));
    EXPECT_FALSE(outageEvent(raised("printer"), nullptr, "desk", 1030));
}

// Services that all answer, some crossing a threshold: a warning with the reason, and its end a
// recovery that says so.
TEST(OutageEvents, AnOutageOfDegradedAnswersIsAWarning) {
    const Target printer = host("printer", false);
    OutageChange change = raised("printer");
    change.warningsOnly = true;
    change.failing[0].status = ProbeStatus::Available;
    change.failing[0].latencyUs = 900'000;
    change.failing[0].details = "HTTP 200 OK";
    change.failing[0].degradation = Degradation::Slow;
    change.failing[0].degradedReason = "slow: 900 ms > 500 ms";
    auto event = outageEvent(change, &printer, "desk", 1030);
    ASSERT_TRUE(event);
    EXPECT_EQ(event->kind, ActionEventKind::Warning);
    ASSERT_EQ(event->services.size(), 1u);
    EXPECT_EQ(event->services[0].status, "Degraded");
    EXPECT_EQ(event->services[0].details, "slow: 900 ms > 500 ms; HTTP 200 OK");
    EXPECT_FALSE(event->endsWarning);

    const OutageChange over{OutageChange::Kind::Recovered, "printer", {}, 1000, 300, true};
    event = outageEvent(over, &printer, "desk", 1300);
    ASSERT_TRUE(event);
    EXPECT_EQ(event->kind, ActionEventKind::Recovery);
    EXPECT_TRUE(event->endsWarning);
}

TEST(OutageActions, HostsWithActionsOffAreLeftOutOfTheCall) {
    test::TempDir dir;
    const auto out = dir.path() / "hosts";
    const auto script = dir.path() / "page.sh";
    std::ofstream(script) << "#!/bin/sh\nprintf '%s' \"$VORNELSTEAD_HOSTS\" > '" << out.string() << "'\n";
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    ActionDispatcher::Options options;
    options.window = 100ms;
    OutageActions actions(options);
    EXPECT_FALSE(actions.active());
    AppConfig::Actions settings;
    settings.program = "[\"" + script.string() + "\"]";
    actions.configure(settings);
    EXPECT_TRUE(actions.active());
    actions.apply({raised("a"), raised("quiet"), raised("b"), raised("gone")},
                  {host("a", false), host("quiet", true), host("b", false)}, 1010);
    for (int i = 0; i < 300 && !std::filesystem::exists(out); ++i) {
        std::this_thread::sleep_for(10ms);
    }
    std::this_thread::sleep_for(100ms);
    std::ifstream in(out);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "a\nb");
}

} // namespace
