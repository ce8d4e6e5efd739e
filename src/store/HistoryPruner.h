#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class DatabaseManager;

// Keeps the raw history bounded: a maintenance thread of its own that, at most
// once an hour, deletes the raw rows older than eight days (the longest
// window any view reads, plus one day) through DatabaseManager::pruneHistory,
// in short batches so that the saves of the probe workers go on meanwhile.
// The roll-ups and the latest table are never pruned.
class HistoryPruner {
public:
    static constexpr std::int64_t kKeepSeconds = std::int64_t{8} * 86400;
    static constexpr std::chrono::seconds kInterval{3600};
    // Seconds since the Unix epoch (UTC).
    using Clock = std::function<std::int64_t()>;

    // A null store prunes nothing. The clock is the wall clock by default.
    explicit HistoryPruner(std::shared_ptr<DatabaseManager> database, Clock clock = {});
    ~HistoryPruner(); // stops
    HistoryPruner(const HistoryPruner&) = delete;
    HistoryPruner& operator=(const HistoryPruner&) = delete;

    // Starts the thread; the first prune follows at once unless one ran less
    // than an hour ago (the time of the last run survives a stop and a start).
    void start();
    // Ends a prune under way after its current batch and joins the thread.
    void stop();
    // How many prunes have finished so far.
    int runs() const;

private:
    void run();

    std::shared_ptr<DatabaseManager> database_;
    Clock clock_;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    bool ranBefore_ = false;
    std::chrono::steady_clock::time_point lastRun_;
    int runs_ = 0;
};
