#pragma once

#include "probe/Deadline.h"
#include "probe/ProbeAttempt.h"
#include "probe/Socket.h"

#include <cstdint>
#include <vector>

// One UDP request to one address and the wait for a datagram back: any
// datagram (an empty one too) is Available; a port-unreachable answer is
// Refused and lets another address try; no answer in time is Timeout.
class DatagramAttempt : public ProbeAttempt {
public:
    DatagramAttempt(ProbeLoop& loop, Listener& listener, const SocketAddress& address,
                    const std::vector<std::uint8_t>& datagram);
    ~DatagramAttempt() override;

    void begin() override;
    ProbeResult atDeadline() override;
    void cancel() override;

private:
    void receive();
    void close();

    const std::vector<std::uint8_t>& datagram_;
    Socket socket_;
    Deadline::Clock::time_point sent_;
};
