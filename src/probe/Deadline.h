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
    Clock::time_point end() const { return end_; }

private:
    Clock::time_point end_;
};

// Whole microseconds between two readings of the monotonic clock; never
// below 0.
inline std::int64_t elapsedUs(Deadline::Clock::time_point from, Deadline::Clock::time_point to) {
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(to - from).count();
    return us > 0 ? us : 0;
}
