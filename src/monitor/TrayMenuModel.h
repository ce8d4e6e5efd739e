#pragma once

#include "model/Target.h"
#include "monitor/ResultBoard.h"

#include <wx/string.h>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

// A host with services that fail now, as the tray names it.
struct FailingHost {
    std::string hostname;
    wxString title;                    // the hostname, with its description in parentheses
    std::vector<std::string> services; // the failing services, in the host's order
};

// One line of the tray menu.
struct TrayMenuEntry {
    enum class Action {
        None,           // a separator (empty label) or a heading (disabled)
        Restore,        // show the window
        PauseResume,    // stop or start monitoring
        ScanNow,        // start a pass at once
        ShowHost,       // show the window with `hostname` selected
        ShowProblems,   // show the window with only the failing hosts listed
        AcknowledgeAll, // acknowledge the outages of the failing hosts listed
        Exit,           // end the program without a question
    };
    Action action = Action::None;
    wxString label;
    bool enabled = true;
    std::string hostname;
};

// What the tray shows, worked out from the monitoring state without a display: the failing hosts
// in list order, the tool tip that counts them, and the menu. A result counts as the icons count
// it: the newest of a service of an enabled host, failing when it is not Available. The texts are
// translated, so it is made on the GUI thread.
class TrayMenuModel {
public:
    // The menu names at most this many hosts; one more line stands for the rest.
    static constexpr std::size_t kMaxHosts = 10;
    // A host's line names at most this many of its failing services.
    static constexpr std::size_t kMaxServicesNamed = 3;

    // Whether a failing service of a host raises no alarm now (acknowledged, muted, in maintenance):
    // such a failure is neither counted nor listed.
    using Quiet = std::function<bool(const std::string& hostname, const std::string& service)>;

    // `paused`: the scheduler exists and is stopped. With `offerAcknowledge` the menu has a line
    // that acknowledges the failing hosts.
    TrayMenuModel(const std::vector<Target>& targets, const ResultBoard& board, bool paused,
                  const Quiet& quiet = {}, bool offerAcknowledge = false);

    const std::vector<FailingHost>& failingHosts() const { return failing_; }
    std::size_t failingServices() const { return failingServices_; }
    // Services that answer but crossed a threshold: counted apart from the failing ones.
    std::size_t degradedServices() const { return degradedServices_; }
    bool paused() const { return paused_; }

    // "monitoring", "monitoring paused", or the failing services counted (and the host named when
    // there is one), and the degraded ones counted after them.
    wxString toolTip() const;
    // Restore; Pause or Resume and Scan now; the failing hosts under a heading (the first
    // kMaxHosts, then "… and N more", then "Acknowledge all" when offered); Exit. Separators
    // between the groups.
    std::vector<TrayMenuEntry> entries() const;

    // A host's menu line: its title and its failing services.
    static wxString hostLabel(const FailingHost& host);

private:
    wxString failingToolTip() const;

    std::vector<FailingHost> failing_;
    std::size_t failingServices_ = 0;
    std::size_t degradedServices_ = 0;
    bool paused_ = false;
    bool offerAcknowledge_ = false;
};
