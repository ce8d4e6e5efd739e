#pragma once

#include "probe/Deadline.h"
#include "probe/ProbeAttempt.h"
#include "probe/ReceiveStamp.h"
#include "probe/Socket.h"

#include <cstdint>
#include <vector>

// One UDP request to one address and the wait for a datagram back: any
// datagram (an empty one too) is Available, timed from the send to the
// kernel's stamp of its arrival; a port-unreachable answer is Refused and
// lets another address try; a request the local stack refuses to send is
// Error at once, with the reason; no answer in time is Timeout.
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
    ReceiveStamp::Sent sent_;
};
