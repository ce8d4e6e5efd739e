#pragma once

#include "probe/ProbeRunner.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

class Sensor;

// A pool of threads that carries out probes through a sensor's blocking
// operations, oldest first, one probe per thread at a time. A blocking
// operation cannot be interrupted, so stop waits for the probes under way
// (and drops their outcomes).
class BlockingProbeRunner final : public ProbeRunner {
public:
    BlockingProbeRunner(Sensor& sensor, unsigned threads);
    ~BlockingProbeRunner() override;
    BlockingProbeRunner(const BlockingProbeRunner&) = delete;
    BlockingProbeRunner& operator=(const BlockingProbeRunner&) = delete;

    void start() override;
    void submit(ProbeRequest request, ProbeCompletion done) override;
    void stop() override;

private:
    void work();

    Sensor& sensor_;
    const unsigned threadCount_;
    std::vector<std::thread> threads_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::pair<ProbeRequest, ProbeCompletion>> queue_;
    bool running_ = false;
};
