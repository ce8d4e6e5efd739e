/*
 * Carries out queued probes on a fixed set of threads that all loop in work and share one queue
 * and one running flag under a single mutex. start raises the flag before it makes the threads,
 * submit appends a job and wakes one of them, and stop lowers the flag, wakes them all and joins
 * them.
 */
#include "probe/BlockingProbeRunner.h"

#include "probe/Sensor.h"

#include <openssl/crypto.h>

BlockingProbeRunner::BlockingProbeRunner(Sensor& sensor, unsigned threads)
    : sensor_(sensor), threadCount_(threads == 0 ? 1 : threads) {}

BlockingProbeRunner::~BlockingProbeRunner() {
    stop();
}

void BlockingProbeRunner::start() {
    if (!threads_.empty()) {
        return;
    }
    {
        std::lock_guard lock(mutex_);
        queue_.clear();
        running_ = true;
    }
    // If a thread cannot be created, the ones already started are joined before the exception goes
    // on.
    try {
        for (unsigned i = 0; i < threadCount_; ++i) {
            threads_.emplace_back(&BlockingProbeRunner::work, this);
        }
    } catch (...) {
        stop();
        throw;
    }
}

void BlockingProbeRunner::submit(ProbeRequest request, ProbeCompletion done) {
    {
        std::lock_guard lock(mutex_);
        if (!running_) {
            return;
        }
        queue_.emplace_back(std::move(request), std::move(done));
    }
    changed_.notify_one();
}

void BlockingProbeRunner::stop() {
    {
        std::lock_guard lock(mutex_);
        running_ = false;
        queue_.clear();
    }
    // The lock is given up first: the woken threads need it to see the flag, and joining them
    // while holding it would deadlock.
    changed_.notify_all();
    for (std::thread& thread : threads_) {
        thread.join();
    }
    threads_.clear();
}

void BlockingProbeRunner::work() {
    for (;;) {
        std::pair<ProbeRequest, ProbeCompletion> job;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return !running_ || !queue_.empty(); });
            if (!running_) {
                break;
            }
            job = std::move(queue_.front());
            queue_.pop_front();
        }
        ProbeResult result = sensor_.probe(job.first);
        {
            // A stop while the probe ran abandons it.
            std::lock_guard lock(mutex_);
            if (!running_) {
                break;
            }
        }
        // Runs without the lock, so a completion may itself call submit.
        job.second(std::move(result));
    }
    // OpenSSL frees its per-thread state only when told the thread ends.
    OPENSSL_thread_stop();
}
