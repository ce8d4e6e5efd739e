#pragma once

#include "probe/Deadline.h"
#include "probe/IcmpChannel.h"
#include "probe/ProbeAttempt.h"

// An ICMP echo to one address over the loop's shared ICMP socket. A reply
// is Available with its round trip; a host found unreachable is Timeout;
// any other failure, or no ICMP socket, is Error.
class IcmpAttempt : public ProbeAttempt, public IcmpChannel::Waiter {
public:
    using ProbeAttempt::ProbeAttempt;
    ~IcmpAttempt() override;

    void begin() override;
    ProbeResult atDeadline() override;
    void cancel() override;

private:
    void replied(std::int64_t latencyUs) override;
    void failed(int error) override;
    void letGo();

    IcmpChannel* channel_ = nullptr;
    std::uint16_t sequence_ = 0;
};
