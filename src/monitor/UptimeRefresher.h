#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

// Reads the uptime of every host, at once or on a thread of its own, and hands the figures to the
// GUI thread. Every read gets a generation number when it starts; figures are taken only when
// their read is newer than the read whose figures were taken last, so a slow read that finishes
// after a newer one (the minute's read overtaken by a read the user forced) changes nothing.
//
// The reader thread never calls the window: it leaves its figures here and calls `wake`, which
// must only queue work for the GUI thread (a CallAfter); that work calls `takeReady`.
class UptimeRefresher {
public:
    using Figures = std::map<std::string, double>;
    // Reads the figures of every host since the time given (seconds); runs on either thread.
    using Reader = std::function<Figures(std::int64_t since)>;
    using Wake = std::function<void()>;

    UptimeRefresher(Reader reader, Wake wake);
    // Waits for a read that is still running.
    ~UptimeRefresher();
    UptimeRefresher(const UptimeRefresher&) = delete;
    UptimeRefresher& operator=(const UptimeRefresher&) = delete;

    // Reads at once on the calling thread and returns the figures; a read under way is overtaken.
    Figures readNow(std::int64_t since);
    // Starts a read on the reader thread unless one is running; false when one was.
    bool startRead(std::int64_t since);
    // The figures of the newest finished background read, when they are newer than every read
    // taken so far.
    std::optional<Figures> takeReady();
    bool reading() const;
    // The generation of the newest read started, and of the read whose figures were taken last.
    std::uint64_t startedGeneration() const;
    std::uint64_t takenGeneration() const;

private:
    void run();

    Reader reader_;
    Wake wake_;
    mutable std::mutex mutex_;
    std::condition_variable wakeWorker_;
    std::uint64_t started_ = 0; // generation of the newest read started
    std::uint64_t taken_ = 0;   // generation of the figures taken last
    // The request the worker is to run next, and what it finished.
    std::optional<std::pair<std::uint64_t, std::int64_t>> request_;
    bool running_ = false;
    std::optional<std::pair<std::uint64_t, Figures>> ready_;
    bool stop_ = false;
    std::thread worker_;
};
