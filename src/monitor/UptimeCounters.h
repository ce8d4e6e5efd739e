#pragma once

#include "model/ScanResult.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Every host's uptime over a window that ends now, kept in memory: read once from the history's
// hour counts, then each saved result is counted as it comes, and each hour that leaves the window
// is taken off. The window starts at a whole hour: the start of the hour that holds now - window,
// so the last 24 hours are between 24 and 25 hours long. The figures are the history's over the
// same window (the store's loadAllHostUptime from since(now)).
//
// The saves are told with a sequence number (the store counts its commits), and the read tells
// the number of the newest result it holds: a result saved while the read runs is counted once,
// whether the read saw it or not. Any thread may call; the state is behind one lock.
//
// Per host it keeps a ring of hour slots (two 16-bit counts each, a count beyond that range kept
// beside) and two sums: about 680 bytes for 7 days, 104 bytes for 24 hours.
class UptimeCounters {
public:
    static constexpr std::int64_t kSecondsPerHour = 3600;

    // Takes the counts of one hour of a host (seconds since the epoch / 3600), or its all-time
    // totals when hour is -1; the same host and hour may come more than once.
    using Sink = std::function<void(std::string_view hostname, std::int64_t hour, std::int64_t total,
                                    std::int64_t available)>;
    // Reads the counts from since on (all time when since is 0) into the sink; returns the
    // sequence number of the newest result the read holds, or nothing on a failure.
    using Reader = std::function<std::optional<std::uint64_t>(std::int64_t since, const Sink& sink)>;

    UptimeCounters();
    ~UptimeCounters();
    UptimeCounters(const UptimeCounters&) = delete;
    UptimeCounters& operator=(const UptimeCounters&) = delete;

    // Replaces every figure by a read of the window (seconds, rounded up to whole hours; 0 for
    // all time) as of now. False when the read failed: then there are no figures until the next
    // load. One load runs at a time; results saved meanwhile wait and are counted after it.
    bool load(std::int64_t window, std::int64_t now, const Reader& read);
    // Counts one saved result with its sequence number. Before the first load it is dropped (the
    // load's read holds it).
    void record(const ScanResult& result, std::uint64_t sequence);
    // Takes off the hours that left the window by now.
    void advance(std::int64_t now);

    // Whether a load succeeded, and its window in seconds (0 for all time).
    bool loaded() const;
    std::int64_t window() const;
    // The window's first second as of now: the start of the hour that holds now - window; 0 for
    // all time.
    static std::int64_t windowStart(std::int64_t window, std::int64_t now);
    // The loaded window's start as it stands (after the newest advance).
    std::int64_t since() const;
    // A host's uptime in percent as it stands; -1 when it has no result in the window.
    double uptime(std::string_view hostname) const;
    // Every host with results in the window, after advancing to now.
    std::map<std::string, double> figures(std::int64_t now);
    // The hosts counted, and the bytes the counts take.
    std::size_t hostCount() const;
    std::size_t memoryBytes() const;

private:
    class State;
    struct Pending {
        std::string hostname;
        std::int64_t scannedAt;
        bool available;
        std::uint64_t sequence;
    };

    mutable std::mutex mutex_;
    std::unique_ptr<State> state_; // null until a load succeeds
    bool loading_ = false;
    std::vector<Pending> pending_; // results saved while a load runs
    std::mutex loadMutex_;         // one load at a time; taken before mutex_
};
