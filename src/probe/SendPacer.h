#pragma once

#include "probe/ProbeRequest.h"

#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

// Lets new probes out at a steady pace, so that a burst ("Scan now", a pass
// of every host at start) never piles up replies that are then read late,
// nor floods a small router: a token bucket of `rate` new probes a second
// (a burst of at most `burst` at once), and no more than one new probe to the
// same host within `perHostGap`. A probe held for its host lets the ones
// after it pass. The time is passed in; nothing here reads a clock.
//
// A host is what `keyOf` makes of a request (by default its host text): the
// engine gives the address the probe goes to where that is known, so two
// names of one machine, or a name and its address, share its gap.
class SendPacer {
public:
    using Clock = std::chrono::steady_clock;
    using Item = std::pair<ProbeRequest, ProbeCompletion>;
    using KeyOf = std::function<std::string(const ProbeRequest&)>;

    static constexpr double kDefaultRate = 10'000.0;
    static constexpr double kDefaultBurst = 20.0;
    static constexpr std::chrono::microseconds kDefaultPerHostGap{1000};

    explicit SendPacer(double rate = kDefaultRate, double burst = kDefaultBurst,
                       std::chrono::microseconds perHostGap = kDefaultPerHostGap, KeyOf keyOf = {});

    void add(Item item, Clock::time_point now);
    // The probes that may start at `now`, oldest first.
    std::vector<Item> release(Clock::time_point now);
    // When the next held probe may go; nothing when none is held.
    std::optional<Clock::time_point> nextRelease(Clock::time_point now) const;
    std::size_t held() const { return queue_.size(); }
    void clear();

private:
    struct Held {
        Item item;
        std::string key; // the host the gap is kept for
    };

    void refill(Clock::time_point now);
    void forgetOldHosts(Clock::time_point now);

    const double rate_;
    const double burst_;
    const std::chrono::microseconds perHostGap_;
    const KeyOf keyOf_;
    double tokens_;
    std::optional<Clock::time_point> refilledAt_;
    std::deque<Held> queue_;
    std::unordered_map<std::string, Clock::time_point> lastToHost_;
};
