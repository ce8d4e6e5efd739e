#pragma once

// What the scan scheduler announces.
enum class ScanEvent {
    PassStarted,  // a pass handed its probes over
    ResultsReady, // results wait for takeResults
    PassComplete, // the last probe of a pass was recorded
};

// Where the scheduler announces its events. Called on the scheduler's own
// threads, never with one of its locks held: an implementation hands the
// event to its own thread (a window's event queue, a descriptor a loop
// polls) and returns at once.
class ScanSink {
public:
    virtual ~ScanSink() = default;
    virtual void scanEvent(ScanEvent event) = 0;
};
