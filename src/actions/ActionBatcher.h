#pragma once

#include "actions/ActionEvent.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

// Gathers the events of one kind that come within a short window into one, so that 200 hosts
// going down at once make one call of each action, not 200. The window opens with the first event
// of a kind and closes a fixed time later; what came in meanwhile leaves as one event listing
// every host in the order they came. Time is passed in (milliseconds of any steady clock).
class ActionBatcher {
public:
    explicit ActionBatcher(std::chrono::milliseconds window = std::chrono::seconds(10)) : window_(window) {}

    void add(const ActionEvent& event, std::int64_t nowMs);
    // The events whose window has closed by `nowMs`, oldest first.
    std::vector<ActionEvent> takeDue(std::int64_t nowMs);
    // Everything held, closed or not (the program is ending).
    std::vector<ActionEvent> takeAll();
    // When the next window closes; empty when nothing is held.
    std::optional<std::int64_t> nextDue() const;

private:
    struct Open {
        ActionEvent event;
        std::int64_t closesAt = 0;
    };

    std::chrono::milliseconds window_;
    std::vector<Open> open_; // at most one a kind (without a window: one an event), in the order opened
};
