/*
 * Keeps open events in a vector and merges a later arrival into the entry of its kind while a
 * window is set. A caller adds events, sleeps until nextDue, then collects with takeDue, or
 * empties everything with takeAll. There is no lock here, so calls from several threads must be
 * serialised by the caller.
 */
#include "actions/ActionBatcher.h"

#include <algorithm>

void ActionBatcher::add(const ActionEvent& event, std::int64_t nowMs) {
    if (window_.count() <= 0) {
        open_.push_back({event, nowMs}); // no gathering: each event on its own
        return;
    }
    for (Open& open : open_) {
        if (open.event.kind != event.kind) {
            continue;
        }
        // closesAt stays as the first event set it: with a 10000 ms window, events at 0 and 9000
        // both leave at 10000, so a steady stream cannot postpone the call.
        ActionEvent& merged = open.event;
        merged.hosts.insert(merged.hosts.end(), event.hosts.begin(), event.hosts.end());
        merged.services.insert(merged.services.end(), event.services.begin(), event.services.end());
        merged.startedAt = std::min(merged.startedAt, event.startedAt);
        merged.durationSeconds = std::max(merged.durationSeconds, event.durationSeconds);
        return;
    }
    open_.push_back({event, nowMs + window_.count()});
}

std::vector<ActionEvent> ActionBatcher::takeDue(std::int64_t nowMs) {
    std::vector<ActionEvent> due;
    auto it = open_.begin();
    while (it != open_.end()) {
        if (it->closesAt <= nowMs) {
            due.push_back(std::move(it->event));
            it = open_.erase(it);
        } else {
            ++it;
        }
    }
    return due;
}

std::vector<ActionEvent> ActionBatcher::takeAll() {
    std::vector<ActionEvent> all;
    for (Open& open : open_) {
        all.push_back(std::move(open.event));
    }
    open_.clear();
    return all;
}

std::optional<std::int64_t> ActionBatcher::nextDue() const {
    std::optional<std::int64_t> next;
    for (const Open& open : open_) {
        if (!next || open.closesAt < *next) {
            next = open.closesAt;
        }
    }
    return next;
}
