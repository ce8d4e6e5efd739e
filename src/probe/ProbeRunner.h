#pragma once

#include "probe/ProbeRequest.h"

// Carries out many probes at once and reports each outcome when it is
// known. A runner is started and stopped by one thread (the scheduler's
// owner); probes may be submitted from any thread while it runs.
class ProbeRunner {
public:
    virtual ~ProbeRunner() = default;

    // Starts the runner's threads. They take the network namespace and the
    // capabilities of the calling thread, as the sockets they open do.
    virtual void start() = 0;
    // Hands one probe over. `done` runs once, on a thread of the runner, and
    // never on the calling thread; a probe submitted while the runner is
    // stopped, or abandoned by stop, never completes.
    virtual void submit(ProbeRequest request, ProbeCompletion done) = 0;
    // Abandons every probe in flight and ends the threads. No completion
    // runs once it has returned.
    virtual void stop() = 0;
};
