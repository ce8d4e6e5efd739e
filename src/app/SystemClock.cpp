/*
 * Reads wall time in whole seconds, and waits until `done` holds or the deadline passes, returning
 * with the lock held.
 */
#include "app/SystemClock.h"

#include <ctime>

std::int64_t SystemClock::now() {
    return static_cast<std::int64_t>(std::time(nullptr));
}

void SystemClock::waitFor(std::unique_lock<std::mutex>& lock, std::condition_variable& wake,
                          std::chrono::milliseconds timeout, const std::function<bool()>& done) {
    wake.wait_until(lock, std::chrono::steady_clock::now() + timeout, done);
}
