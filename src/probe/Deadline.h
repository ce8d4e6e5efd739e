#pragma once

#include <chrono>
#include <cstdint>

// A point on the monotonic clock by which a waiting step must end.
class Deadline {
public:
    using Clock = std::chrono::steady_clock;

    explicit Deadline(std::int32_t limitMs)
        : end_(Clock::now() + std::chrono::milliseconds(limitMs < 0 ? 0 : limitMs)) {}

    // Milliseconds left, rounded up so a wait never ends just before the
    // deadline; 0 once it has passed.
    int remainingMs() const {
        auto left = std::chrono::ceil<std::chrono::milliseconds>(end_ - Clock::now()).count();
        return left > 0 ? static_cast<int>(left) : 0;
    }
    bool passed() const { return Clock::now() >= end_; }

private:
    Clock::time_point end_;
};

// Whole milliseconds between two readings of the monotonic clock.
inline std::int64_t elapsedMs(Deadline::Clock::time_point from, Deadline::Clock::time_point to) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count();
}
