/*
 * Keeps the desktop in step with the hosts' outages, recoveries and flapping services. apply and
 * applyFlaps find the map entry a change concerns, show sends the notification that entry owns,
 * and withdrawing means destroying it. Signals take the other way: actionInvoked and
 * closedByDesktop look for the service's id among the owned notifications. An id of 0 marks one
 * that is no longer on the desktop although its object may live on, so both handlers turn it away
 * first.
 */
#include "ui/desktop/HostNotifier.h"

#include "app/Translator.h"
#include "monitor/NotificationText.h"

#include <algorithm>

namespace {

// The result points into `targets` and is valid only while that vector is unchanged. Null when no
// target has the hostname; the callers then use a Target that carries the hostname alone.
const Target* findTarget(const std::vector<Target>& targets, const std::string& hostname) {
    const auto it =
        std::find_if(targets.begin(), targets.end(), [&](const Target& t) { return t.hostname == hostname; });
    return it == targets.end() ? nullptr : &*it;
}

void close(std::unique_ptr<DesktopNotification>& message) {
    message.reset(); // withdraws it
}

} // namespace

// The reason for closing is dropped, so expiry and dismissal are handled alike.
HostNotifier::HostNotifier()
    : signals_(std::make_unique<NotificationSignals>(
          [this](std::uint32_t id, const std::string& key) { actionInvoked(id, key); },
          [this](std::uint32_t id, std::uint32_t) { closedByDesktop(id); })) {}

HostNotifier::~HostNotifier() {
    // The subscriptions end first, so no handler can walk the maps while their notifications are
    // being withdrawn.
    signals_.reset();
    for (auto& [host, message] : outages_) {
        close(message);
    }
    for (auto& [key, message] : flapping_) {
        close(message);
    }
    close(moreMessage_);
    // A note that a host answers again expires by itself, also after the program ended.
    for (auto& [host, message] : recoveries_) {
        if (message) {
            message->leave();
        }
    }
}

void HostNotifier::setIcon(const wxBitmap& icon) {
    icon_ = icon.IsOk() ? icon.ConvertToImage() : wxImage();
}

// An empty `message` gets its object here; a filled one is reused, which is what makes the desktop
// update in place.
void HostNotifier::show(Message& message, const NotificationText& text, Kind kind) {
    if (!message) {
        message = std::make_unique<DesktopNotification>();
    }
    DesktopNotification::Content content;
    content.title = text.title;
    content.body = text.body;
    if (kind == Kind::Outage) {
        // Shown until the host answers again, and urgent: a desktop shows it even while it
        // holds back other notifications.
        content.urgency = DesktopNotification::Urgency::Critical;
        content.category = "network.error";
        content.timeoutMs = DesktopNotification::kTimeoutNever;
    } else {
        content.urgency = DesktopNotification::Urgency::Normal;
        content.category = "network";
        content.timeoutMs = DesktopNotification::kTimeoutAuto;
    }
    // The shared notification is told apart by its address: it stands for several hosts, so one
    // button could not say which to acknowledge.
    if (kind == Kind::Outage && acknowledge_ && &message != &moreMessage_ &&
        DesktopNotification::offersActions()) {
        content.actions.push_back({kAcknowledgeAction, tr("notification.acknowledge")});
    }
    // show() has to stay the left operand: on the right it would no longer be called once one
    // notification had been refused.
    allAccepted_ = message->show(content, icon_) && allAccepted_;
}

// Also 0 for an outage whose notification the desktop closed, although showsOutage still reports
// it.
std::uint32_t HostNotifier::outageId(const std::string& hostname) const {
    const auto it = outages_.find(hostname);
    return it == outages_.end() || !it->second ? 0 : it->second->id();
}

void HostNotifier::actionInvoked(std::uint32_t id, const std::string& key) {
    if (id == 0 || key != kAcknowledgeAction || !acknowledge_) {
        return;
    }
    for (const auto& [hostname, message] : outages_) {
        if (message && message->id() == id) {
            // A copy: the handler withdraws the notification, which erases the entry.
            const std::string host = hostname;
            acknowledge_(host);
            // The loop must end here, as the entry it stands on may have been erased by the
            // handler.
            return;
        }
    }
}

void HostNotifier::closedByDesktop(std::uint32_t id) {
    if (id == 0) {
        return;
    }
    // Gone from the desktop: not withdrawn again, and the next change shows a new one.
    for (auto& [hostname, message] : outages_) {
        // The outage entry itself stays and still counts towards the limit: with five outages, one
        // of them dismissed, a sixth host goes to the shared notification.
        if (message && message->id() == id) {
            message->leave();
            return;
        }
    }
    for (auto* notes : {&recoveries_, &flapping_}) {
        for (auto it = notes->begin(); it != notes->end(); ++it) {
            if (it->second && it->second->id() == id) {
                // leave() comes before the erase, whose destructor would otherwise withdraw a
                // notification that is already gone.
                it->second->leave();
                notes->erase(it);
                return;
            }
        }
    }
    if (moreMessage_ && moreMessage_->id() == id) {
        moreMessage_->leave();
    }
}

void HostNotifier::apply(const std::vector<OutageChange>& changes, const std::vector<Target>& targets,
                         bool recoveryNotes) {
    // Collected over the batch, so the shared notification is sent at most once, after the loop.
    bool moreChanged = false;
    for (const OutageChange& change : changes) {
        Target unknown;
        unknown.hostname = change.hostname;
        const Target* found = findTarget(targets, change.hostname);
        const Target& target = found ? *found : unknown;
        if (change.kind == OutageChange::Kind::Recovered || change.kind == OutageChange::Kind::Withdrawn) {
            // The erase stands left of the ||, so it runs for every host, also when moreChanged is
            // already true.
            moreChanged = more_.erase(change.hostname) > 0 || moreChanged;
            const auto it = outages_.find(change.hostname);
            if (it != outages_.end()) {
                close(it->second);
                outages_.erase(it);
            }
            if (recoveryNotes && change.kind == OutageChange::Kind::Recovered) {
                show(recoveries_[change.hostname],
                     NotificationText::recovery(target, change.duration, change.warningsOnly),
                     Kind::Recovery);
            }
            continue;
        }
        // A host that fails again takes back the note that it had recovered.
        if (const auto note = recoveries_.find(change.hostname); note != recoveries_.end()) {
            close(note->second);
            recoveries_.erase(note);
        }
        auto it = outages_.find(change.hostname);
        if (it == outages_.end()) {
            // The limit holds back only hosts without an entry; one already shown is still
            // updated.
            if (outages_.size() >= kMaxHostNotifications) {
                // `second` is true only for a newly counted host. For one counted before, just the
                // stored title is refreshed.
                moreChanged =
                    more_.insert_or_assign(change.hostname, hostTitle(target)).second || moreChanged;
                continue;
            }
            it = outages_.try_emplace(change.hostname).first;
        }
        show(it->second, NotificationText::outage(target, change.failing), Kind::Outage);
    }
    if (moreChanged) {
        updateMoreHosts();
    }
}

void HostNotifier::applyFlaps(const std::vector<FlapChange>& flaps, const std::vector<Target>& targets,
                              int changes, int minutes) {
    for (const FlapChange& flap : flaps) {
        // showsFlapping and withdraw build their keys the same way, so the format must change in
        // all three.
        const std::string key = flap.hostname + '\n' + flap.service;
        if (!flap.flapping) {
            if (const auto it = flapping_.find(key); it != flapping_.end()) {
                close(it->second);
                flapping_.erase(it);
            }
            continue;
        }
        const Target* found = findTarget(targets, flap.hostname);
        Target unknown;
        unknown.hostname = flap.hostname;
        NotificationText text;
        text.title =
            trFormat("notification.flapping_title", flap.service, hostTitle(found ? *found : unknown));
        text.body = trFormat("notification.flapping_body", changes, minutes);
        // Of normal urgency and left to expire: it says something goes on, not that it is down.
        show(flapping_[key], text, Kind::Recovery);
    }
}

void HostNotifier::withdraw(const std::string& hostname) {
    if (const auto it = outages_.find(hostname); it != outages_.end()) {
        close(it->second);
        outages_.erase(it);
    }
    if (const auto it = recoveries_.find(hostname); it != recoveries_.end()) {
        close(it->second);
        recoveries_.erase(it);
    }
    // The keys are sorted, so a host's services lie side by side from this prefix on. The line
    // break keeps similar names apart: for "web" the prefix is "web\n", and the first four
    // characters of "web2\nhttp" are "web2", which ends the loop.
    for (auto it = flapping_.lower_bound(hostname + '\n');
         it != flapping_.end() && it->first.compare(0, hostname.size() + 1, hostname + '\n') == 0;) {
        close(it->second);
        it = flapping_.erase(it);
    }
    if (more_.erase(hostname) > 0) {
        updateMoreHosts();
    }
}

// Brings the shared notification in line with more_; the last host leaving the map withdraws it.
void HostNotifier::updateMoreHosts() {
    if (more_.empty()) {
        close(moreMessage_);
        return;
    }
    std::vector<wxString> names;
    names.reserve(more_.size());
    for (const auto& [hostname, title] : more_) {
        names.push_back(title);
    }
    // Sent as an outage, so it is urgent and does not expire either.
    show(moreMessage_, NotificationText::moreHosts(names), Kind::Outage);
}
