#pragma once

#include <wx/event.h>

#include <mutex>
#include <vector>

// The scheduler's event sink in a program without an event loop: every event
// queued on it is kept as its type, and an eventfd becomes readable, so the
// monitor's thread can wait for events and signals in one poll.
class ScanEventQueue : public wxEvtHandler {
public:
    ScanEventQueue();
    ~ScanEventQueue() override;
    ScanEventQueue(const ScanEventQueue&) = delete;
    ScanEventQueue& operator=(const ScanEventQueue&) = delete;

    // Takes the event (as wxQueueEvent hands it over) from any thread.
    void QueueEvent(wxEvent* event) override;

    // Readable while events wait.
    int fd() const { return fd_; }
    // The waiting events' types in arrival order; the descriptor is reset.
    std::vector<wxEventType> take();

private:
    int fd_ = -1;
    std::mutex mutex_;
    std::vector<wxEventType> types_;
};
