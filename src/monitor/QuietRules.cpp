/*
 * Answers whether a host is quiet at a given time, from three stores: the shared window schedule,
 * a list of mutes and a map of acknowledgements by hostname. stateOf() asks them in that order and
 * returns at the first that applies. Mutes and windows are judged against the time passed in,
 * whereas an acknowledgement has no time limit and shrinks as its services answer. The bulk
 * setters for mutes and acknowledgements go through the single-entry methods, so loaded and newly
 * made entries follow the same rules.
 */
#include "monitor/QuietRules.h"

#include <algorithm>
#include <utility>

namespace {

// An end of 0 means no end. The end itself is already outside: a mute until 100 holds at 99 and is
// over at 100.
bool liveAt(const Mute& mute, std::int64_t now) {
    return mute.until == 0 || mute.until > now;
}

std::string muteName(const Mute& mute) {
    switch (mute.scope) {
    case MuteScope::Group:
        return "group " + mute.name;
    case MuteScope::All:
        return "all";
    case MuteScope::Host:
    default:
        return "host";
    }
}

} // namespace

// The schedule is created once and then only refilled, so those who hold the shared pointer see
// new windows without fetching it again.
QuietRules::QuietRules() : schedule_(std::make_shared<MaintenanceSchedule>()) {}

void QuietRules::setWindows(std::vector<MaintenanceWindow> windows) {
    schedule_->setWindows(std::move(windows));
}

void QuietRules::setMutes(std::vector<Mute> mutes) {
    mutes_.clear();
    for (Mute& mute : mutes) {
        // The loop variable hides the method of the same name, hence this->. When the list holds
        // two mutes of one scope and name, the later one wins.
        this->mute(mute);
    }
}

void QuietRules::mute(const Mute& mute) {
    // Copied before unmute() erases anything, so an argument that refers to an element of mutes_
    // stays usable.
    Mute kept = mute;
    if (kept.scope == MuteScope::All) {
        kept.name.clear();
    }
    unmute(kept.scope, kept.name);
    mutes_.push_back(std::move(kept));
}

bool QuietRules::unmute(MuteScope scope, const std::string& name) {
    // A mute of everything is stored without a name, so the name given for that scope is ignored
    // here as well; otherwise it would never match.
    const std::string key = scope == MuteScope::All ? std::string() : name;
    return std::erase_if(mutes_, [&](const Mute& m) { return m.scope == scope && m.name == key; }) > 0;
}

std::optional<Mute> QuietRules::muteOf(MuteScope scope, const std::string& name, std::int64_t now) const {
    const std::string key = scope == MuteScope::All ? std::string() : name;
    for (const Mute& mute : mutes_) {
        if (mute.scope == scope && mute.name == key && liveAt(mute, now)) {
            return mute;
        }
    }
    return std::nullopt;
}

bool QuietRules::expireMutes(std::int64_t now) {
    return std::erase_if(mutes_, [&](const Mute& m) { return !liveAt(m, now); }) > 0;
}

void QuietRules::setAcknowledgements(std::vector<Acknowledgement> acknowledgements) {
    acknowledged_.clear();
    for (const Acknowledgement& acknowledgement : acknowledgements) {
        acknowledge(acknowledgement);
    }
}

void QuietRules::acknowledge(const Acknowledgement& acknowledgement) {
    // Replaces an earlier acknowledgement of the host whole, including what was left of its
    // services. The set starts with the services listed and is the part that shrinks later.
    acknowledged_[acknowledgement.hostname] =
        Acknowledged{acknowledgement,
                     std::set<std::string>(acknowledgement.services.begin(), acknowledgement.services.end())};
}

bool QuietRules::unacknowledge(const std::string& hostname) {
    return acknowledged_.erase(hostname) > 0;
}

bool QuietRules::acknowledgementCovers(const std::string& hostname, const std::string& service) const {
    const auto it = acknowledged_.find(hostname);
    return it != acknowledged_.end() && it->second.failing.count(service) != 0;
}

bool QuietRules::acknowledgedServiceCleared(const std::string& hostname, const std::string& service) {
    const auto it = acknowledged_.find(hostname);
    if (it == acknowledged_.end()) {
        return false;
    }
    // With "ssh" and "web" acknowledged, clearing "ssh" returns false and clearing "web" ends the
    // entry and returns true. A service that was not covered changes nothing while others remain.
    it->second.failing.erase(service);
    if (!it->second.failing.empty()) {
        return false;
    }
    acknowledged_.erase(it);
    return true;
}

std::vector<Acknowledgement> QuietRules::acknowledgements() const {
    std::vector<Acknowledgement> all;
    all.reserve(acknowledged_.size());
    for (const auto& [hostname, entry] : acknowledged_) {
        Acknowledgement current = entry.acknowledgement;
        // The stored acknowledgement keeps its original list, so the copy gets the remaining
        // services instead, sorted by name.
        current.services.assign(entry.failing.begin(), entry.failing.end());
        all.push_back(std::move(current));
    }
    return all;
}

QuietState QuietRules::stateOf(const Target& target, std::int64_t now) const {
    return stateOf(target.hostname, target.group, now);
}

QuietState QuietRules::stateOf(const std::string& hostname, const std::string& group,
                               std::int64_t now) const {
    if (const std::optional<MaintenanceSchedule::Active> active =
            schedule_->activeFor(hostname, group, now)) {
        return QuietState{QuietReason::Maintenance, active->span.end, active->name};
    }
    // Of the mutes that hold, the one that lasts longest (until unmuted beats any time).
    std::optional<Mute> strongest;
    for (const Mute& mute : mutes_) {
        const bool applies = (mute.scope == MuteScope::Host && mute.name == hostname) ||
                             (mute.scope == MuteScope::Group && !group.empty() && mute.name == group) ||
                             mute.scope == MuteScope::All;
        if (!applies || !liveAt(mute, now)) {
            continue;
        }
        // For ends of 500, 900 and 0 the choice moves from 500 to 900 to 0, and nothing replaces
        // 0. On equal ends the earlier entry in the list stays.
        if (!strongest || (strongest->until != 0 && (mute.until == 0 || mute.until > strongest->until))) {
            strongest = mute;
        }
    }
    if (strongest) {
        return QuietState{QuietReason::Muted, strongest->until, muteName(*strongest)};
    }
    if (acknowledged(hostname)) {
        return QuietState{QuietReason::Acknowledged, 0, {}};
    }
    return {};
}

// Asks the schedule alone, so mutes and acknowledgements have no effect on the answer.
bool QuietRules::inMaintenance(const Target& target, std::int64_t now) const {
    return schedule_->activeFor(target, now).has_value();
}
