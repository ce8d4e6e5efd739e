#pragma once

#include "app/FileDescriptor.h"
#include "scan/ScanSink.h"

#include <mutex>
#include <vector>

// The scheduler's event sink in a program without an event loop: every event
// is kept, and an eventfd becomes readable, so the monitor's thread can wait
// for events and signals in one poll.
class ScanEventQueue : public ScanSink {
public:
    ScanEventQueue();
    ~ScanEventQueue() override;
    ScanEventQueue(const ScanEventQueue&) = delete;
    ScanEventQueue& operator=(const ScanEventQueue&) = delete;

    // Takes the event from any thread.
    void scanEvent(ScanEvent event) override;

    // Readable while events wait.
    int fd() const { return fd_.get(); }
    // The waiting events in arrival order; the descriptor is reset.
    std::vector<ScanEvent> take();

private:
    FileDescriptor fd_;
    std::mutex mutex_;
    std::vector<ScanEvent> events_;
};
