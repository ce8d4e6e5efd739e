/*
 * Passes event types from the scheduler's threads to one waiting thread: a mutex guards the list,
 * and an eventfd makes its arrival visible to poll. The descriptor is non-blocking, so take
 * returns at once even when nothing waits.
 */
#include "program/monitor/ScanEventQueue.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>
#include <memory>
#include <system_error>

ScanEventQueue::ScanEventQueue() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    if (fd_ < 0) {
        throw std::system_error(errno, std::generic_category(), "eventfd");
    }
}

ScanEventQueue::~ScanEventQueue() {
    ::close(fd_);
}

void ScanEventQueue::QueueEvent(wxEvent* event) {
    // The queue owns the event from here and frees it on return; only its type is kept.
    const std::unique_ptr<wxEvent> owned(event);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        types_.push_back(owned->GetEventType());
    }
    const std::uint64_t one = 1;
    // A full counter (never in practice) still leaves the descriptor readable.
    [[maybe_unused]] const ssize_t written = ::write(fd_, &one, sizeof one);
}

std::vector<wxEventType> ScanEventQueue::take() {
    std::uint64_t count = 0;
    // Reset before the swap: an event arriving in between costs at most an empty wake-up, never a
    // lost one.
    [[maybe_unused]] const ssize_t read = ::read(fd_, &count, sizeof count);
    std::vector<wxEventType> taken;
    std::lock_guard<std::mutex> lock(mutex_);
    taken.swap(types_);
    return taken;
}
