#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

// The time the monitoring runs on: the wall clock it stamps results with and
// the waits between its passes. The programs use the system's (SystemClock);
// a test steps one of its own, so nothing it checks waits for real seconds.
class Clock {
public:
    virtual ~Clock() = default;

    // Whole seconds since the Unix epoch.
    virtual std::int64_t now() = 0;
    // With `lock` held on the mutex that guards `done`, waits on `wake` until
    // `done` holds or `timeout` has passed on this clock. Whoever makes `done`
    // true notifies `wake` (with the mutex taken in between).
    virtual void waitFor(std::unique_lock<std::mutex>& lock, std::condition_variable& wake,
                         std::chrono::milliseconds timeout, const std::function<bool()>& done) = 0;
};
