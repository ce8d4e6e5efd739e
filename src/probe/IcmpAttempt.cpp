#include "probe/IcmpAttempt.h"

#include "probe/FailureReason.h"

#include <algorithm>
#include <cerrno>

namespace {

// Host unreachable (including a neighbour that never answered address
// resolution) counts as no answer; every other failure is an error.
ProbeResult failure(int error) {
    return ProbeResult{error == EHOSTUNREACH ? ProbeStatus::Timeout : ProbeStatus::Error, -1,
                       FailureReason::socketError(error)};
}

} // namespace

IcmpAttempt::IcmpAttempt(ProbeLoop& loop, Listener& listener, const SocketAddress& address,
                         std::int32_t echoes, std::chrono::milliseconds spacing)
    : ProbeAttempt(loop, listener, address), echoes_(std::max<std::int32_t>(echoes, 1)), spacing_(spacing) {}

IcmpAttempt::~IcmpAttempt() {
    letGo();
}

std::chrono::milliseconds IcmpAttempt::spacingWithin(std::int32_t echoes, std::chrono::milliseconds limit) {
    if (echoes <= 1) {
        return kEchoSpacing;
    }
    return std::min(kEchoSpacing, std::chrono::milliseconds(limit.count() / 2 / (echoes - 1)));
}

ProbeResult IcmpAttempt::summarize(const std::vector<std::int64_t>& latenciesUs, std::int32_t echoes) {
    ProbeResult r;
    r.status = ProbeStatus::Available;
    const auto back = static_cast<std::int64_t>(latenciesUs.size());
    std::int64_t sum = 0;
    for (const std::int64_t us : latenciesUs) {
        sum += us;
    }
    r.latencyUs = sum / back;
    const auto [least, most] = std::minmax_element(latenciesUs.begin(), latenciesUs.end());
    r.latencyMinUs = *least;
    r.latencyMaxUs = *most;
    std::int64_t deviation = 0;
    for (const std::int64_t us : latenciesUs) {
        deviation += us > r.latencyUs ? us - r.latencyUs : r.latencyUs - us;
    }
    r.jitterUs = deviation / back;
    const std::int64_t lost = std::max<std::int64_t>(echoes - back, 0);
    r.lossPercent = static_cast<std::int32_t>((lost * 100 + echoes / 2) / echoes);
    return r;
}

void IcmpAttempt::begin() {
    IcmpChannel* channel = loop_.icmp(address_.family());
    if (channel == nullptr) {
        end(ProbeResult{ProbeStatus::Error, -1, "no ICMP socket (needs CAP_NET_RAW or ping_group_range)"},
            false);
        return;
    }
    channel_ = channel;
    sendNext();
}

void IcmpAttempt::sendNext() {
    if (over() || channel_ == nullptr) {
        return;
    }
    std::uint16_t sequence = 0;
    const int error = channel_->send(address_, *this, sequence);
    ++sent_;
    // The first echo that cannot leave ends the check; a later one is lost.
    if (error != 0 && latencies_.empty() && inFlight_.empty()) {
        letGo();
        end(failure(error), false);
        return;
    }
    if (error == 0) {
        inFlight_.push_back(sequence);
    }
    if (sent_ < echoes_) {
        nextSend_ = loop_.addTimer(ProbeLoop::Clock::now() + spacing_, [this] {
            nextSend_.reset();
            sendNext();
        });
    }
    endWhenAllSettled();
}

ProbeResult IcmpAttempt::atDeadline() {
    letGo();
    markOver();
    if (latencies_.empty()) {
        ProbeResult r{ProbeStatus::Timeout, -1, {}};
        r.lossPercent = 100;
        return r;
    }
    return summarize(latencies_, echoes_);
}

void IcmpAttempt::cancel() {
    letGo();
    markOver();
}

void IcmpAttempt::replied(std::uint16_t sequence, std::int64_t latencyUs) {
    settle(sequence);
    latencies_.push_back(latencyUs);
    if (latencies_.size() == 1) {
        markAnswered();
    }
    endWhenAllSettled();
}

void IcmpAttempt::failed(std::uint16_t sequence, int error) {
    settle(sequence);
    if (latencies_.empty()) {
        letGo();
        end(failure(error), false);
        return;
    }
    endWhenAllSettled(); // lost, after a reply
}

void IcmpAttempt::settle(std::uint16_t sequence) {
    const auto it = std::find(inFlight_.begin(), inFlight_.end(), sequence);
    if (it != inFlight_.end()) {
        inFlight_.erase(it);
    }
}

void IcmpAttempt::endWhenAllSettled() {
    if (over() || sent_ < echoes_ || !inFlight_.empty() || latencies_.empty()) {
        return;
    }
    letGo();
    end(summarize(latencies_, echoes_), true);
}

void IcmpAttempt::letGo() {
    if (nextSend_) {
        loop_.cancelTimer(*nextSend_);
        nextSend_.reset();
    }
    if (channel_ != nullptr) {
        for (const std::uint16_t sequence : inFlight_) {
            channel_->forget(sequence, *this);
        }
        channel_ = nullptr;
    }
    inFlight_.clear();
}
