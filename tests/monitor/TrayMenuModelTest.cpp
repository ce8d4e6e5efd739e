// The tray's tool tip and menu, worked out from the newest results without a display.
#include "monitor/TrayMenuModel.h"
#include "app/Translator.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Checks the tool tip and the menu entries that a model derives from a host list, a result board
// and a paused flag, with an optional filter for quiet failures. Each test recounts the shared
// board for its own list, stores results and then builds a new model to look at the outcome. Menus
// are compared as flat lists of lines, so order, separators and disabled entries are checked
// together. The expected texts are translations, which is why a language is selected around each
// test.
class TrayMenuModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        Translator::instance().scanLanguages(VORNELSTEAD_SOURCE_DIR "/lang");
        // A fatal failure here keeps the test body from running, so a missing language is reported
        // once and not as many wrong texts.
        ASSERT_TRUE(Translator::instance().selectLanguage("en"));
    }
    // Runs even when a test stops early after switching to German or French. The translator is one
    // shared instance, so the next test would otherwise start in that language.
    void TearDown() override { Translator::instance().selectLanguage("en"); }

    // A description shows up in parentheses after the hostname, as in "web (Shop)"; without one
    // the hostname stands alone.
    static Target target(const std::string& host, std::vector<std::string> services, bool enabled = true,
                         const std::string& description = {}) {
        Target t;
        t.hostname = host;
        t.description = description;
        t.enabled = enabled;
        for (const std::string& name : services) {
            t.services.emplace_back(name, Protocol::TCP, 1);
        }
        return t;
    }
    // The result carries no degradation, and it counts only if the board was recounted with a list
    // that has this host and service enabled.
    void store(const std::string& host, const std::string& service, ProbeStatus status) {
        ScanResult r;
        r.hostname = host;
        r.serviceName = service;
        r.status = status;
        board.store(r);
    }
    // The menu's lines as "label" with "[off]" for a disabled one and "---" for a separator.
    static std::vector<std::string> lines(const TrayMenuModel& model) {
        std::vector<std::string> out;
        for (const TrayMenuEntry& entry : model.entries()) {
            // An empty label is what marks a separator here. A disabled separator would come out
            // as "--- [off]" and fail the comparison.
            std::string line = entry.label.empty() ? "---" : entry.label.utf8_string();
            if (!entry.enabled) {
                line += " [off]";
            }
            out.push_back(line);
        }
        return out;
    }

    ResultBoard board;
};

TEST_F(TrayMenuModelTest, ToolTipCountsTheFailingServicesAndNamesASingleHost) {
    const std::vector<Target> targets = {target("web", {"HTTP", "DNS", "SSH"}, true, "Shop"),
                                         target("db", {"SQL"}), target("off", {"HTTP"}, false)};
    board.recount(targets);
    EXPECT_EQ(TrayMenuModel(targets, board, false).toolTip().utf8_string(), "Vornelstead — monitoring")
        << "nothing known yet";
    store("web", "HTTP", ProbeStatus::Available);
    store("off", "HTTP", ProbeStatus::Timeout); // a disabled host never counts
    store("db", "SQL", ProbeStatus::Available);
    EXPECT_EQ(TrayMenuModel(targets, board, false).toolTip().utf8_string(), "Vornelstead — monitoring");

    // The steps build on each other, with 1, 2, 3, 2 and 1 services failing. While all failures
    // are on one host the tip names it, even for two services; from two hosts on it gives the
    // number of hosts instead.
    const struct {
        const char* host;
        const char* service;
        ProbeStatus status;
        const char* toolTip;
    } steps[] = {
        {"web", "DNS", ProbeStatus::Timeout, "Vornelstead — 1 service failing: web (Shop)"},
        {"web", "SSH", ProbeStatus::Refused, "Vornelstead — 2 services failing: web (Shop)"},
        {"db", "SQL", ProbeStatus::Error, "Vornelstead — 3 services failing on 2 hosts"},
        {"web", "DNS", ProbeStatus::Available, "Vornelstead — 2 services failing on 2 hosts"},
        {"web", "SSH", ProbeStatus::Available, "Vornelstead — 1 service failing: db"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.toolTip);
        store(step.host, step.service, step.status);
        const TrayMenuModel model(targets, board, false);
        EXPECT_EQ(model.toolTip().utf8_string(), step.toolTip);
        EXPECT_EQ(model.failingServices(), board.failingCount()) << "the same count as the icons";
    }
    // db's SQL is still failing at this point, yet the tip does not mention it.
    EXPECT_EQ(TrayMenuModel(targets, board, true).toolTip().utf8_string(), "Vornelstead — monitoring paused")
        << "paused wins over the results";

    ASSERT_TRUE(Translator::instance().selectLanguage("de"));
    // Together with db's SQL this makes two failures on two hosts again.
    store("web", "DNS", ProbeStatus::Timeout);
    EXPECT_EQ(TrayMenuModel(targets, board, false).toolTip().utf8_string(),
              "Vornelstead – 2 Dienste auf 2 Hosts gestört");
}

TEST_F(TrayMenuModelTest, ToolTipCountsDegradedServicesApart) {
    const std::vector<Target> targets = {target("web", {"HTTP", "DNS"}), target("db", {"SQL"})};
    board.recount(targets);
    // The fixture's store cannot set a degradation. The status stays Available, so these results
    // count as degraded and not as failing.
    const auto degrade = [&](const std::string& host, const std::string& service) {
        ScanResult r;
        r.hostname = host;
        r.serviceName = service;
        r.status = ProbeStatus::Available;
        r.degradation = Degradation::Loss;
        r.degradedReason = "loss 33 %";
        board.store(r);
    };
    degrade("web", "HTTP");
    TrayMenuModel one(targets, board, false);
    // Unlike the tip for failures, this one names no host even when only one is affected.
    EXPECT_EQ(one.toolTip().utf8_string(), "Vornelstead — 1 service degraded");
    EXPECT_EQ(one.degradedServices(), 1u);
    EXPECT_TRUE(one.failingHosts().empty()) << "a degraded service answers";
    degrade("db", "SQL");
    EXPECT_EQ(TrayMenuModel(targets, board, false).toolTip().utf8_string(),
              "Vornelstead — 2 services degraded");
    // The failure now leads the tip and names its host, and the two degraded services move into
    // the parentheses. web is in both groups: DNS fails, HTTP is degraded.
    store("web", "DNS", ProbeStatus::Timeout);
    EXPECT_EQ(TrayMenuModel(targets, board, false).toolTip().utf8_string(),
              "Vornelstead — 1 service failing: web (and 2 degraded)");
    // This text needs singular and plural at once: one service failing, two degraded.
    ASSERT_TRUE(Translator::instance().selectLanguage("fr"));
    EXPECT_EQ(TrayMenuModel(targets, board, false).toolTip().utf8_string(),
              "Vornelstead – 1 service en panne : web (et 2 dégradés)");
}

TEST_F(TrayMenuModelTest, MenuListsTheFailingHostsInListOrderWithTheirServices) {
    const std::vector<Target> targets = {target("web", {"HTTP", "DNS", "SSH", "SMTP", "IMAP"}),
                                         target("db", {"SQL"}, true, "Orders"), target("nas", {"SMB"})};
    board.recount(targets);
    // DNS is left without a result, and an unknown service must not appear among the failing ones.
    for (const char* service : {"HTTP", "SSH", "SMTP", "IMAP"}) {
        store("web", service, ProbeStatus::Timeout);
    }
    store("db", "SQL", ProbeStatus::Refused);
    store("nas", "SMB", ProbeStatus::Available);

    const TrayMenuModel model(targets, board, false);
    ASSERT_EQ(model.failingHosts().size(), 2u);
    // The model keeps all four names; only the menu line stops after three and adds an ellipsis.
    EXPECT_EQ(model.failingHosts()[0].services, (std::vector<std::string>{"HTTP", "SSH", "SMTP", "IMAP"}));
    EXPECT_EQ(lines(model), (std::vector<std::string>{"Restore", "---", "Pause monitoring", "Scan now", "---",
                                                      "Not responding: [off]", "web — HTTP, SSH, SMTP, …",
                                                      "db (Orders) — SQL", "---", "Exit"}));
    // Entries 0 to 5 are Restore, a separator, Pause, Scan, a separator and the heading, so the
    // host lines start at 6. Their hostname is the bare name: db's label also shows "(Orders)",
    // its hostname does not.
    const std::vector<TrayMenuEntry> entries = model.entries();
    EXPECT_EQ(entries[6].action, TrayMenuEntry::Action::ShowHost);
    EXPECT_EQ(entries[6].hostname, "web");
    EXPECT_EQ(entries[7].hostname, "db");

    // Paused: Resume instead of Pause, and no pass can be started.
    EXPECT_EQ(lines(TrayMenuModel(targets, board, true))[2], "Resume monitoring");
    EXPECT_EQ(lines(TrayMenuModel(targets, board, true))[3], "Scan now [off]");

    // Nothing failing: no heading, no hosts.
    store("web", "HTTP", ProbeStatus::Available);
    for (const char* service : {"HTTP", "SSH", "SMTP", "IMAP"}) {
        store("web", service, ProbeStatus::Available);
    }
    store("db", "SQL", ProbeStatus::Available);
    // The separator that closed the host block goes with it, so two separators do not end up next
    // to each other.
    EXPECT_EQ(lines(TrayMenuModel(targets, board, false)),
              (std::vector<std::string>{"Restore", "---", "Pause monitoring", "Scan now", "---", "Exit"}));
}

TEST_F(TrayMenuModelTest, ManyFailingHostsEndInOneLineForTheRest) {
    // These cases sit around the limit of ten host lines: 10 hosts still fit without an extra
    // line, 11 leave one over, and 250 leave 250 - 10 = 240.
    const struct {
        std::size_t failing;
        std::size_t hostLines;
        const char* last; // the line before the final separator
    } cases[] = {
        {9, 9, "h9 — Ping"}, {10, 10, "h10 — Ping"}, {11, 10, "… and 1 more"}, {250, 10, "… and 240 more"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.failing);
        std::vector<Target> targets;
        for (std::size_t i = 1; i <= c.failing + 2; ++i) {
            targets.push_back(target("h" + std::to_string(i), {"Ping"}));
        }
        // Two hosts at the end answer; a hostname listed twice is named once.
        targets.push_back(target("h1", {"Ping"}));
        // A new board drops the results of the previous case, which used the same hostnames.
        board = ResultBoard();
        board.recount(targets);
        for (std::size_t i = 1; i <= c.failing + 2; ++i) {
            store("h" + std::to_string(i), "Ping",
                  i <= c.failing ? ProbeStatus::Timeout : ProbeStatus::Available);
        }
        const TrayMenuModel model(targets, board, false);
        // h1 is in the list twice and failing, so counting list entries instead of names would
        // give one too many.
        EXPECT_EQ(model.failingHosts().size(), c.failing);
        std::size_t hostLines = 0;
        for (const TrayMenuEntry& entry : model.entries()) {
            hostLines += entry.action == TrayMenuEntry::Action::ShowHost ? 1 : 0;
        }
        EXPECT_EQ(hostLines, c.hostLines);
        const std::vector<TrayMenuEntry> entries = model.entries();
        // The menu ends with this line, a separator and Exit, so it is the third from the end.
        const TrayMenuEntry& last = entries[entries.size() - 3];
        EXPECT_EQ(last.label.utf8_string(), c.last);
        // The line for the rest stands for several hosts, so it has an action of its own instead
        // of ShowHost.
        EXPECT_EQ(last.action, c.failing > TrayMenuModel::kMaxHosts ? TrayMenuEntry::Action::ShowProblems
                                                                    : TrayMenuEntry::Action::ShowHost);
    }
}

TEST_F(TrayMenuModelTest, QuietFailuresAreNeitherCountedNorListedAndAcknowledgeAllIsOffered) {
    const std::vector<Target> targets = {target("web", {"HTTP", "SSH"}), target("db", {"SQL"}),
                                         target("nas", {"SMB"})};
    board.recount(targets);
    store("web", "HTTP", ProbeStatus::Timeout);
    store("web", "SSH", ProbeStatus::Timeout);
    store("db", "SQL", ProbeStatus::Refused);
    store("nas", "SMB", ProbeStatus::Timeout);
    // db is muted, web's HTTP acknowledged (its SSH failed afterwards and still counts).
    const TrayMenuModel::Quiet quiet = [](const std::string& host, const std::string& service) {
        // Of the four failures this silences db's SQL and web's HTTP, which leaves web's SSH and
        // nas's SMB.
        return host == "db" || (host == "web" && service == "HTTP");
    };
    const TrayMenuModel model(targets, board, false, quiet, true);
    // The filter works in the model and not in the board, so this count can be lower than the
    // board's failing count.
    EXPECT_EQ(model.failingServices(), 2u);
    EXPECT_EQ(model.toolTip().utf8_string(), "Vornelstead — 2 services failing on 2 hosts");
    EXPECT_EQ(lines(model), (std::vector<std::string>{"Restore", "---", "Pause monitoring", "Scan now", "---",
                                                      "Not responding: [off]", "web — SSH", "nas — SMB",
                                                      "Acknowledge all", "---", "Exit"}));
    // Entries 6 and 7 are the two host lines, and this entry follows them directly, before the
    // separator.
    EXPECT_EQ(model.entries()[8].action, TrayMenuEntry::Action::AcknowledgeAll);

    // Every failure quiet: nothing to list, nothing to acknowledge.
    const TrayMenuModel allQuiet(
        targets, board, false, [](const std::string&, const std::string&) { return true; }, true);
    EXPECT_EQ(allQuiet.failingServices(), 0u);
    EXPECT_EQ(allQuiet.toolTip().utf8_string(), "Vornelstead — monitoring");
    // The last argument is true here as well, yet "Acknowledge all" is absent: it also takes a
    // failure that is not quiet.
    EXPECT_EQ(lines(allQuiet),
              (std::vector<std::string>{"Restore", "---", "Pause monitoring", "Scan now", "---", "Exit"}));
}

} // namespace
