/*
 * Hands events from the scheduler's threads to one waiting thread: scanEvent stores the event and
 * then signals the eventfd, and take empties both.
 */
#include "program/monitor/ScanEventQueue.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>
#include <system_error>

ScanEventQueue::ScanEventQueue() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    if (!fd_.valid()) {
        throw std::system_error(errno, std::generic_category(), "eventfd");
    }
}

ScanEventQueue::~ScanEventQueue() = default;

void ScanEventQueue::scanEvent(ScanEvent event) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        events_.push_back(event);
    }
    const std::uint64_t one = 1;
    // A full counter (never in practice) still leaves the descriptor readable.
    [[maybe_unused]] const ssize_t written = ::write(fd_.get(), &one, sizeof one);
}

std::vector<ScanEvent> ScanEventQueue::take() {
    std::uint64_t count = 0;
    // Read before the swap: an event added in between is either taken now or signals again, so
    // none is left waiting unannounced. The descriptor is non-blocking, so with no signal pending
    // the read returns at once.
    [[maybe_unused]] const ssize_t read = ::read(fd_.get(), &count, sizeof count);
    std::vector<ScanEvent> taken;
    std::lock_guard<std::mutex> lock(mutex_);
    taken.swap(events_);
    return taken;
}
