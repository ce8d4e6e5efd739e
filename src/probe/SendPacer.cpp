#include "probe/SendPacer.h"

#include <algorithm>
#include <iterator>

namespace {

// How far past the front a release looks for probes of hosts not held back:
// enough for a long run of one host's services, bounded so a release stays cheap.
constexpr std::size_t kLookAhead = 1024;

} // namespace

SendPacer::SendPacer(double rate, double burst, std::chrono::microseconds perHostGap, KeyOf keyOf)
    : rate_(rate), burst_(std::max(1.0, burst)), perHostGap_(perHostGap), keyOf_(std::move(keyOf)),
      tokens_(burst_) {}

void SendPacer::add(Item item, Clock::time_point now) {
    refill(now);
    std::string key = keyOf_ ? keyOf_(item.first) : item.first.host;
    queue_.push_back({std::move(item), std::move(key)});
}

void SendPacer::refill(Clock::time_point now) {
    if (refilledAt_ && now > *refilledAt_) {
        const double seconds = std::chrono::duration<double>(now - *refilledAt_).count();
        tokens_ = std::min(burst_, tokens_ + seconds * rate_);
    }
    if (!refilledAt_ || now > *refilledAt_) {
        refilledAt_ = now;
    }
}

std::vector<SendPacer::Item> SendPacer::release(Clock::time_point now) {
    refill(now);
    std::vector<Item> released;
    std::vector<Held> heldBack;
    std::size_t looked = 0;
    while (!queue_.empty() && tokens_ >= 1.0 && looked < kLookAhead) {
        Held held = std::move(queue_.front());
        queue_.pop_front();
        ++looked;
        const auto last = lastToHost_.find(held.key);
        if (last != lastToHost_.end() && now - last->second < perHostGap_) {
            heldBack.push_back(std::move(held));
            continue;
        }
        lastToHost_[held.key] = now;
        tokens_ -= 1.0;
        released.push_back(std::move(held.item));
    }
    // Those held for their host go back to the front, in their order.
    queue_.insert(queue_.begin(), std::make_move_iterator(heldBack.begin()),
                  std::make_move_iterator(heldBack.end()));
    forgetOldHosts(now);
    return released;
}

std::optional<SendPacer::Clock::time_point> SendPacer::nextRelease(Clock::time_point now) const {
    if (queue_.empty()) {
        return std::nullopt;
    }
    if (tokens_ >= 1.0) {
        // Only hosts held back: the soonest any of them may go.
        const auto& front = queue_.front().key;
        const auto last = lastToHost_.find(front);
        return last == lastToHost_.end() ? now : std::max(now, last->second + perHostGap_);
    }
    const double missing = 1.0 - tokens_;
    return now + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(missing / rate_));
}

void SendPacer::clear() {
    queue_.clear();
    lastToHost_.clear();
}

void SendPacer::forgetOldHosts(Clock::time_point now) {
    // Hosts probed longer ago than the gap hold nothing back; dropped in
    // bulk once there are many, so the map never outgrows a burst.
    if (lastToHost_.size() < 4096) {
        return;
    }
    std::erase_if(lastToHost_, [&](const auto& entry) { return now - entry.second >= perHostGap_; });
}
