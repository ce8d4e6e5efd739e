#pragma once

#include "probe/Deadline.h"

#include <sys/socket.h>
#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <optional>

// The kernel's own time of a packet's arrival, so that a reply read late by
// a busy loop still shows the network's round trip and not the loop's queue.
// A socket asks for the stamps once (`enable`); each read through `receive`
// hands back the stamp of what it read, when the kernel gave one.
class ReceiveStamp {
public:
    // The moment a request left, read on both clocks at the send: the wall
    // clock to set against the kernel's stamp, the monotonic one for the
    // fallback when there is no stamp or the wall clock was stepped.
    struct Sent {
        Deadline::Clock::time_point steady{};
        timespec wall{};
    };

    // Asks the kernel to stamp every packet the socket receives; false when
    // it cannot (the latency then falls back to the loop's own clock).
    static bool enable(int fd);
    static Sent now();

    // recvmsg() of at most `length` bytes into `buffer`, with the sender's
    // address when `from` is given; `stamp` gets the arrival time of what
    // was read, or nothing.
    static ssize_t receive(int fd, void* buffer, std::size_t length, int flags,
                           std::optional<timespec>& stamp, sockaddr_storage* from = nullptr,
                           socklen_t* fromLength = nullptr);

    // Microseconds from `sent` to the arrival `stamp`. Without a stamp, or
    // with one the monotonic clock contradicts (a wall clock stepped between
    // the two readings), the time from `sent` to `readAt` on the monotonic
    // clock.
    static std::int64_t latencyUs(const Sent& sent, const std::optional<timespec>& stamp,
                                  Deadline::Clock::time_point readAt);
};
