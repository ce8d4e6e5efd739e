#pragma once

#include "app/Clock.h"

#include <chrono>
#include <cstdint>
#include <mutex>
#include <vector>

namespace test {

// A clock the test moves. Its waits end only when the test steps past their
// end (or whoever waits is woken), so a test sees a second go by at once and
// nothing happens between its steps.
class FakeClock : public Clock {
public:
    explicit FakeClock(std::int64_t start = 1'700'000'000) : nowMs_(start * 1000) {}

    std::int64_t now() override;
    void waitFor(std::unique_lock<std::mutex>& lock, std::condition_variable& wake,
                 std::chrono::milliseconds timeout, const std::function<bool()>& done) override;

    // Moves the time on and wakes every wait whose end it passed; then waits
    // (a few seconds at most) until each woken waiter waits again or leaves,
    // so what the step set off (a scheduler's pass) is done when it returns.
    void advance(std::chrono::milliseconds step);
    // Waits (up to `limit` of real time) until a thread waits on this clock:
    // a step taken while the waiter is still busy would pass it by. False
    // when none came.
    bool awaitWaiter(std::chrono::milliseconds limit = std::chrono::seconds(10));
    // How many waits have begun so far.
    std::uint64_t waitsBegun();

private:
    struct Waiter {
        std::mutex* mutex;
        std::condition_variable* wake;
        std::int64_t endMs;
    };

    std::mutex mutex_;
    std::condition_variable changed_;
    std::int64_t nowMs_;
    std::vector<Waiter> waiters_;
    std::uint64_t waitsBegun_ = 0;
    std::uint64_t waitsEnded_ = 0;
};

} // namespace test
