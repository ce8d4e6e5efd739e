/*
 * Keeps the desktop notifications in step with the outage changes handed in batch by batch. apply
 * takes each change in order: a failure fills or refreshes the host's message in outages_, or puts
 * the host into more_ when the limit is reached, and a recovery removes it from both. withdraw
 * does the same removal for a single host and leaves no note. Whenever more_ changes,
 * updateMoreHosts redraws or closes the shared message. Messages appear through show, which also
 * records whether the desktop took them.
 */
#include "ui/desktop/HostNotifier.h"

#include "monitor/NotificationText.h"

#include <algorithm>

namespace {

// The result points into `targets`, so it holds only while that vector is unchanged.
const Target* findTarget(const std::vector<Target>& targets, const std::string& hostname) {
    const auto it =
        std::find_if(targets.begin(), targets.end(), [&](const Target& t) { return t.hostname == hostname; });
    return it == targets.end() ? nullptr : &*it;
}

void close(std::unique_ptr<wxNotificationMessage>& message) {
    if (message) {
        message->Close();
        message.reset();
    }
}

} // namespace

HostNotifier::~HostNotifier() {
    for (auto& [host, message] : outages_) {
        close(message);
    }
    close(moreMessage_);
}

void HostNotifier::setIcon(const wxBitmap& icon) {
    // Cleared first so that an invalid bitmap leaves no icon. Messages take the icon when they are
    // created, so ones already shown keep theirs.
    icon_ = wxIcon();
    if (icon.IsOk()) {
        icon_.CopyFromBitmap(icon);
    }
}

void HostNotifier::show(Message& message, const NotificationText& text, int timeout) {
    if (!message) {
        message = std::make_unique<wxNotificationMessage>(text.title, text.body, parent_, wxICON_INFORMATION);
        if (icon_.IsOk()) {
            message->SetIcon(icon_);
        }
    } else {
        message->SetTitle(text.title);
        message->SetMessage(text.body);
    }
    // Show stands left of && so that it still runs after an earlier refusal; one refusal keeps the
    // flag false for good.
    allAccepted_ = message->Show(timeout) && allAccepted_;
}

void HostNotifier::apply(const std::vector<OutageChange>& changes, const std::vector<Target>& targets,
                         bool recoveryNotes) {
    bool moreChanged = false;
    for (const OutageChange& change : changes) {
        // Declared outside the choice because `target` may refer to it: a host missing from
        // `targets` is still announced, by hostname alone.
        Target unknown;
        unknown.hostname = change.hostname;
        const Target* found = findTarget(targets, change.hostname);
        const Target& target = found ? *found : unknown;
        if (change.kind == OutageChange::Kind::Recovered) {
            // The erase comes before || so that it runs even when moreChanged is already true.
            moreChanged = more_.erase(change.hostname) > 0 || moreChanged;
            const auto it = outages_.find(change.hostname);
            if (it != outages_.end()) {
                close(it->second);
                outages_.erase(it);
            }
            if (recoveryNotes) {
                show(recoveries_[change.hostname], NotificationText::recovery(target, change.duration),
                     wxNotificationMessage::Timeout_Auto);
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
            if (outages_.size() >= kMaxHostNotifications) {
                // A host already counted inserts nothing, so its further changes do not show the
                // shared message again.
                moreChanged = more_.insert(change.hostname).second || moreChanged;
                continue;
            }
            it = outages_.try_emplace(change.hostname).first;
        }
        show(it->second, NotificationText::outage(target, change.failing),
             wxNotificationMessage::Timeout_Never);
    }
    // Done after the loop, so a batch with many hosts updates the shared message once.
    if (moreChanged) {
        updateMoreHosts();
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
    if (more_.erase(hostname) > 0) {
        updateMoreHosts();
    }
}

void HostNotifier::updateMoreHosts() {
    if (more_.empty()) {
        close(moreMessage_);
        return;
    }
    show(moreMessage_, NotificationText::moreHosts(more_.size()), wxNotificationMessage::Timeout_Never);
}
