#pragma once

#include "app/Clock.h"

// The system's wall clock, and waits measured on its monotonic clock (a wall
// clock set back or forward neither stretches nor skips a wait).
class SystemClock : public Clock {
public:
    std::int64_t now() override;
    void waitFor(std::unique_lock<std::mutex>& lock, std::condition_variable& wake,
                 std::chrono::milliseconds timeout, const std::function<bool()>& done) override;
};
