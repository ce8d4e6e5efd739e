#include "probe/IcmpAttempt.h"

#include "probe/FailureReason.h"
#include "probe/ProbeLoop.h"

#include <cerrno>

namespace {

// Host unreachable (including a neighbour that never answered address
// resolution) counts as no answer; every other failure is an error.
ProbeResult failure(int error) {
    return ProbeResult{error == EHOSTUNREACH ? ProbeStatus::Timeout : ProbeStatus::Error, -1,
                       FailureReason::socketError(error)};
}

} // namespace

IcmpAttempt::~IcmpAttempt() {
    letGo();
}

void IcmpAttempt::begin() {
    IcmpChannel* channel = loop_.icmp(address_.family());
    if (channel == nullptr) {
        end(ProbeResult{ProbeStatus::Error, -1, "no ICMP socket (needs CAP_NET_RAW or ping_group_range)"},
            false);
        return;
    }
    if (const int error = channel->send(address_, *this, sequence_); error != 0) {
        end(failure(error), false);
        return;
    }
    channel_ = channel;
}

ProbeResult IcmpAttempt::atDeadline() {
    letGo();
    markOver();
    return ProbeResult{ProbeStatus::Timeout, -1, {}};
}

void IcmpAttempt::cancel() {
    letGo();
    markOver();
}

void IcmpAttempt::replied(std::int64_t latencyUs) {
    channel_ = nullptr; // the channel has forgotten the request
    markAnswered();
    end(ProbeResult{ProbeStatus::Available, latencyUs, {}}, true);
}

void IcmpAttempt::failed(int error) {
    channel_ = nullptr;
    end(failure(error), false);
}

void IcmpAttempt::letGo() {
    if (channel_ != nullptr) {
        channel_->forget(sequence_, *this);
        channel_ = nullptr;
    }
}
