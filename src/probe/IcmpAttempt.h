#pragma once

#include "probe/Deadline.h"
#include "probe/IcmpChannel.h"
#include "probe/ProbeAttempt.h"
#include "probe/ProbeLoop.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

// The echoes of one ICMP check to one address over the loop's shared ICMP
// socket, sent a spacing apart. The first reply makes the address answer;
// the check is Available once any echo came back, with the loss over all
// its echoes and the minimum, average, maximum and mean deviation of the
// round trips that came back. It ends as soon as every echo is accounted
// for, otherwise at the probe's limit. A host found unreachable before any
// reply is Timeout; any other failure before a reply, or no ICMP socket, is
// Error. An echo that fails after a reply counts as lost.
class IcmpAttempt : public ProbeAttempt, public IcmpChannel::Waiter {
public:
    static constexpr std::chrono::milliseconds kEchoSpacing{100};

    IcmpAttempt(ProbeLoop& loop, Listener& listener, const SocketAddress& address, std::int32_t echoes = 1,
                std::chrono::milliseconds spacing = kEchoSpacing);
    ~IcmpAttempt() override;

    void begin() override;
    ProbeResult atDeadline() override;
    void cancel() override;

    // The spacing of `echoes` echoes within `limit`: kEchoSpacing, or closer
    // so the last leaves at half the limit at the latest and has time to
    // come back.
    static std::chrono::milliseconds spacingWithin(std::int32_t echoes, std::chrono::milliseconds limit);
    // The figures of a check of `echoes` echoes from the round trips that
    // came back (at least one): Available with latencyUs their average.
    static ProbeResult summarize(const std::vector<std::int64_t>& latenciesUs, std::int32_t echoes);

private:
    void replied(std::uint16_t sequence, std::int64_t latencyUs) override;
    void failed(std::uint16_t sequence, int error) override;
    void sendNext();
    void settle(std::uint16_t sequence);
    void endWhenAllSettled();
    void letGo();

    const std::int32_t echoes_;
    const std::chrono::milliseconds spacing_;
    IcmpChannel* channel_ = nullptr;
    std::int32_t sent_ = 0;
    std::vector<std::uint16_t> inFlight_; // the sequences not yet answered
    std::vector<std::int64_t> latencies_; // of the echoes that came back
    std::optional<ProbeLoop::TimerId> nextSend_;
};
