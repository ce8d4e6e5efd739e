/*
 * Runs uptime reads on the caller's thread or on one worker thread, and lets figures through only
 * in the order their reads were started. Both paths draw a number from started_ before reading,
 * and taken_ holds the highest number whose figures were handed out. The worker leaves its figures
 * in ready_ and calls wake_; takeReady then compares the numbers again. The state is shared under
 * mutex_, which is released during reader_ and wake_.
 */
#include "monitor/UptimeRefresher.h"

// worker_ is the last member declared, so everything run() uses exists before the thread starts.
UptimeRefresher::UptimeRefresher(Reader reader, Wake wake)
    : reader_(std::move(reader)), wake_(std::move(wake)), worker_([this] { run(); }) {}

UptimeRefresher::~UptimeRefresher() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wakeWorker_.notify_all();
    worker_.join();
}

// Can run while the worker is also inside reader_, so the reader must allow two calls at once. If
// the worker's read is 1 and this one is 2, taken_ becomes 2 and the figures of read 1 are dropped
// whenever they arrive.
UptimeRefresher::Figures UptimeRefresher::readNow(std::int64_t since) {
    std::uint64_t generation = 0;
    {
        std::lock_guard lock(mutex_);
        generation = ++started_;
    }
    Figures figures = reader_(since);
    std::lock_guard lock(mutex_);
    taken_ = std::max(taken_, generation);
    return figures;
}

bool UptimeRefresher::startRead(std::int64_t since) {
    {
        std::lock_guard lock(mutex_);
        // A request the worker hasn't picked up yet counts as running too, so at most one is
        // waiting.
        if (running_ || request_) {
            return false;
        }
        request_.emplace(++started_, since);
    }
    wakeWorker_.notify_all();
    return true;
}

std::optional<UptimeRefresher::Figures> UptimeRefresher::takeReady() {
    std::lock_guard lock(mutex_);
    if (!ready_) {
        return std::nullopt;
    }
    auto [generation, figures] = std::move(*ready_);
    ready_.reset();
    // Checked again here because a readNow may have finished after the worker stored these
    // figures. They are discarded either way.
    if (generation <= taken_) {
        return std::nullopt;
    }
    taken_ = generation;
    return figures;
}

bool UptimeRefresher::reading() const {
    std::lock_guard lock(mutex_);
    return running_ || request_.has_value();
}

std::uint64_t UptimeRefresher::startedGeneration() const {
    std::lock_guard lock(mutex_);
    return started_;
}

std::uint64_t UptimeRefresher::takenGeneration() const {
    std::lock_guard lock(mutex_);
    return taken_;
}

void UptimeRefresher::run() {
    std::unique_lock lock(mutex_);
    while (true) {
        wakeWorker_.wait(lock, [this] { return stop_ || request_.has_value(); });
        if (stop_) {
            return;
        }
        const auto [generation, since] = *request_;
        // Cleared under the same lock that sets running_, so reading() doesn't turn false between
        // the two.
        request_.reset();
        running_ = true;
        lock.unlock();
        Figures figures = reader_(since);
        lock.lock();
        running_ = false;
        // A read already overtaken by a newer one is dropped here.
        if (generation > taken_ && (!ready_ || ready_->first < generation)) {
            ready_.emplace(generation, std::move(figures));
        }
        if (stop_) {
            return;
        }
        // wake_ runs without the lock, so it may call methods of this object without a deadlock.
        lock.unlock();
        wake_();
        lock.lock();
    }
}
