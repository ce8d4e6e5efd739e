/*
 * A background thread prunes old history at once on its first start, then again each time
 * kInterval has passed since the last finished prune. Between prunes it sleeps on wake_, which
 * stop() signals after setting stopping_ under mutex_. The last run's time outlives a stop, so a
 * quick restart waits out the remaining interval.
 */
#include "store/HistoryPruner.h"

#include "app/Logger.h"
#include "store/DatabaseManager.h"

#include <ctime>
#include <utility>

HistoryPruner::HistoryPruner(std::shared_ptr<DatabaseManager> database, Clock clock)
    : database_(std::move(database)), clock_(std::move(clock)) {
    if (!clock_) {
        clock_ = [] { return static_cast<std::int64_t>(std::time(nullptr)); };
    }
}

HistoryPruner::~HistoryPruner() {
    stop();
}

void HistoryPruner::start() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (thread_.joinable() || !database_) {
        return;
    }
    stopping_ = false;
    thread_ = std::thread([this] { run(); });
}

void HistoryPruner::stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    // Joined without mutex_ held, since run() needs it to see stopping_ and return.
    if (thread_.joinable()) {
        thread_.join();
    }
}

int HistoryPruner::runs() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return runs_;
}

void HistoryPruner::run() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stopping_) {
        // The hour is measured on the monotonic clock, so a change of the
        // wall clock neither skips nor repeats a prune.
        if (ranBefore_ && std::chrono::steady_clock::now() - lastRun_ < kInterval) {
            wake_.wait_until(lock, lastRun_ + kInterval, [this] { return stopping_; });
            continue;
        }
        // The callback below locks the non-recursive mutex_, so holding it here would deadlock.
        lock.unlock();
        const std::int64_t before = clock_() - kKeepSeconds;
        bool cutShort = false;
        const std::int64_t deleted = database_->pruneHistory(before, 5000, [this, &cutShort] {
            std::lock_guard<std::mutex> guard(mutex_);
            // Stays false if the prune ends before a check sees the stop; that run counts as
            // complete.
            cutShort = stopping_;
            return !stopping_;
        });
        if (deleted > 0) {
            logMessage(LogLevel::INFO, "History pruned: %lld result(s) older than 8 days deleted",
                       static_cast<long long>(deleted));
        }
        lock.lock();
        if (cutShort) {
            break; // the next start goes on with the rest at once
        }
        // A failed prune (-1) gets here too and is retried only after kInterval.
        ranBefore_ = true;
        lastRun_ = std::chrono::steady_clock::now();
        ++runs_;
    }
}
