#pragma once

#include "model/Acknowledgement.h"
#include "model/MaintenanceWindow.h"
#include "model/Mute.h"
#include "model/Target.h"
#include "monitor/MaintenanceSchedule.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

// Why a host raises no alarm now.
enum class QuietReason {
    None,
    Acknowledged, // someone has seen to its outage: until it recovers
    Muted,        // the host, its group or everything is muted
    Maintenance,  // a maintenance window covers it
};

struct QuietState {
    QuietReason reason = QuietReason::None;
    std::int64_t until = 0; // when it ends by itself (Unix seconds); 0: at recovery, or when unmuted
    std::string name;       // the window (maintenance); what is muted: "host", "group NAME" or "all"

    bool quiet() const { return reason != QuietReason::None; }
    bool operator==(const QuietState&) const = default;
};

// The rules that keep hosts quiet: acknowledgements, mutes and maintenance windows. Time is passed
// in. Several may hold at once; a host's state names the strongest: maintenance, then a mute, then
// an acknowledgement. The driver's thread owns it; only its schedule of windows is shared.
class QuietRules {
public:
    QuietRules();

    // Maintenance windows.
    void setWindows(std::vector<MaintenanceWindow> windows);
    std::vector<MaintenanceWindow> windows() const { return schedule_->windows(); }
    // Shared with whoever marks results recorded during a window.
    const std::shared_ptr<MaintenanceSchedule>& schedule() const { return schedule_; }

    // Mutes: one per host, per group and for everything; a new one replaces the old.
    void setMutes(std::vector<Mute> mutes);
    void mute(const Mute& mute);
    bool unmute(MuteScope scope, const std::string& name);
    const std::vector<Mute>& mutes() const { return mutes_; }
    // The mute of that scope and name still in force at `now`, if any.
    std::optional<Mute> muteOf(MuteScope scope, const std::string& name, std::int64_t now) const;
    // Drops the mutes that have run out by `now`; true when one did.
    bool expireMutes(std::int64_t now);

    // Acknowledgements: one per host.
    void setAcknowledgements(std::vector<Acknowledgement> acknowledgements);
    void acknowledge(const Acknowledgement& acknowledgement);
    bool unacknowledge(const std::string& hostname);
    bool acknowledged(const std::string& hostname) const { return acknowledged_.count(hostname) != 0; }
    // Whether the acknowledgement of the host covers a failure of `service`: one of the services
    // failing when it was acknowledged that has not answered since. Any other failure is a new alarm.
    bool acknowledgementCovers(const std::string& hostname, const std::string& service) const;
    // A service of an acknowledged host answers (by its alarm rule) again; true when that was the
    // last of those acknowledged, so the host has recovered and the acknowledgement ends.
    bool acknowledgedServiceCleared(const std::string& hostname, const std::string& service);
    // Each with the services it still covers: those that have answered since are left out.
    std::vector<Acknowledgement> acknowledgements() const;

    QuietState stateOf(const Target& target, std::int64_t now) const;
    QuietState stateOf(const std::string& hostname, const std::string& group, std::int64_t now) const;
    bool inMaintenance(const Target& target, std::int64_t now) const;

private:
    std::shared_ptr<MaintenanceSchedule> schedule_;
    std::vector<Mute> mutes_;
    struct Acknowledged {
        Acknowledgement acknowledgement;
        std::set<std::string> failing; // of its services, those that have not answered since
    };
    std::map<std::string, Acknowledged> acknowledged_;
};
