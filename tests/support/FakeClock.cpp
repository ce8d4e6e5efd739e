/*
 * Time is a count of milliseconds that only advance() moves. Each wait registers its end and its
 * condition variable; advance() picks the waits that are due, wakes them, and then uses the counts
 * of begun and ended waits to see that they have reacted.
 */
#include "support/FakeClock.h"

#include <algorithm>
#include <iterator>

namespace test {

std::int64_t FakeClock::now() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Whole seconds, rounded down: after a step of 1500 ms the result has grown by one.
    return nowMs_ / 1000;
}

void FakeClock::waitFor(std::unique_lock<std::mutex>& lock, std::condition_variable& wake,
                        std::chrono::milliseconds timeout, const std::function<bool()>& done) {
    std::int64_t end = 0;
    {
        std::lock_guard<std::mutex> own(mutex_);
        end = nowMs_ + timeout.count();
        waiters_.push_back(Waiter{lock.mutex(), &wake, end});
        ++waitsBegun_;
    }
    changed_.notify_all();
    const auto reached = [&] {
        std::lock_guard<std::mutex> own(mutex_);
        return nowMs_ >= end;
    };
    wake.wait(lock, [&] { return done() || reached(); });
    {
        std::lock_guard<std::mutex> own(mutex_);
        std::erase_if(waiters_, [&](const Waiter& w) { return w.wake == &wake; });
        ++waitsEnded_;
    }
    changed_.notify_all();
}

void FakeClock::advance(std::chrono::milliseconds step) {
    // The due waiters are copied so that mutex_ is free before their own mutexes are taken.
    // waitFor locks in the opposite order, caller's mutex first, so holding both here could
    // deadlock.
    std::vector<Waiter> woken;
    std::uint64_t ended = 0;
    std::uint64_t begun = 0;
    {
        std::lock_guard<std::mutex> own(mutex_);
        nowMs_ += step.count();
        std::copy_if(waiters_.begin(), waiters_.end(), std::back_inserter(woken),
                     [&](const Waiter& w) { return w.endMs <= nowMs_; });
        ended = waitsEnded_;
        begun = waitsBegun_;
    }
    for (const Waiter& waiter : woken) {
        // Taking the waiter's mutex first: it either waits already and is
        // woken, or has yet to test its condition and sees the new time.
        { std::lock_guard<std::mutex> theirs(*waiter.mutex); }
        waiter.wake->notify_all();
    }
    if (woken.empty()) {
        return;
    }
    // Each woken waiter ends its wait and, unless it leaves, begins the next.
    std::unique_lock<std::mutex> own(mutex_);
    // Compared with the counts taken before the wake-up. A waiter that leaves begins no new wait,
    // so then the time limit ends this.
    changed_.wait_for(own, std::chrono::seconds(10), [&] {
        return waitsEnded_ >= ended + woken.size() && waitsBegun_ >= begun + woken.size();
    });
}

bool FakeClock::awaitWaiter(std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> own(mutex_);
    return changed_.wait_for(own, limit, [&] { return !waiters_.empty(); });
}

std::uint64_t FakeClock::waitsBegun() {
    std::lock_guard<std::mutex> lock(mutex_);
    return waitsBegun_;
}

} // namespace test
