/*
 * Measures round trips by the kernel's arrival stamp, with the monotonic clock as check and
 * fallback. A socket is enabled once, now() is taken at the send, receive() gives the stamp of the
 * data read, and latencyUs() combines the two with the time of reading. Nothing is kept between
 * calls.
 */
#include "probe/ReceiveStamp.h"

#include <sys/uio.h>

#include <array>
#include <cerrno>
#include <cstring>

namespace {

// A stamp may lie this far after the monotonic reading that follows it:
// the two clocks are read at slightly different moments.
constexpr std::int64_t kSlackUs = 1000;

std::int64_t differenceUs(const timespec& from, const timespec& to) {
    const std::int64_t seconds =
        static_cast<std::int64_t>(to.tv_sec) - static_cast<std::int64_t>(from.tv_sec);
    const std::int64_t nanos =
        static_cast<std::int64_t>(to.tv_nsec) - static_cast<std::int64_t>(from.tv_nsec);
    // The nanosecond part may be negative and the sum corrects it: from 1.9 s to 2.1 s is 1 s less
    // 800,000,000 ns, so 200,000 µs.
    return (seconds * 1'000'000'000 + nanos) / 1000;
}

} // namespace

bool ReceiveStamp::enable(int fd) {
    int on = 1;
    return ::setsockopt(fd, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on) == 0;
}

ReceiveStamp::Sent ReceiveStamp::now() {
    Sent sent;
    ::clock_gettime(CLOCK_REALTIME, &sent.wall);
    sent.steady = Deadline::Clock::now();
    return sent;
}

ssize_t ReceiveStamp::receive(int fd, void* buffer, std::size_t length, int flags,
                              std::optional<timespec>& stamp, sockaddr_storage* from, socklen_t* fromLength) {
    // Cleared first, so that a failed read cannot leave the stamp of an earlier packet.
    stamp.reset();
    iovec part{buffer, length};
    alignas(cmsghdr) std::array<char, CMSG_SPACE(sizeof(timespec)) * 2> control{};
    msghdr message{};
    message.msg_name = from;
    message.msg_namelen = from != nullptr && fromLength != nullptr ? *fromLength : 0;
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control.data();
    message.msg_controllen = control.size();
    const ssize_t n = ::recvmsg(fd, &message, flags);
    if (n < 0) {
        return n;
    }
    if (fromLength != nullptr) {
        *fromLength = message.msg_namelen;
    }
    for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c)) {
        if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_TIMESTAMPNS &&
            c->cmsg_len >= CMSG_LEN(sizeof(timespec))) {
            timespec t{};
            // Copied out, as the control data need not be aligned for a timespec.
            std::memcpy(&t, CMSG_DATA(c), sizeof t);
            if (t.tv_sec != 0 || t.tv_nsec != 0) {
                stamp = t;
            }
        }
    }
    return n;
}

std::int64_t ReceiveStamp::latencyUs(const Sent& sent, const std::optional<timespec>& stamp,
                                     Deadline::Clock::time_point readAt) {
    const std::int64_t loopUs = elapsedUs(sent.steady, readAt);
    if (stamp) {
        const std::int64_t kernelUs = differenceUs(sent.wall, *stamp);
        // With 5000 µs on the loop's clock, a stamp at 200 µs is taken and up to 6000 µs is
        // allowed; a negative one, from a wall clock set back, gives 5000.
        if (kernelUs >= 0 && kernelUs <= loopUs + kSlackUs) {
            return kernelUs;
        }
    }
    return loopUs;
}
