#pragma once

#include "probe/Deadline.h"
#include "probe/ProbeContext.h"
#include "probe/ProbeRequest.h"
#include "probe/Socket.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

class IcmpChannel;
class ProbeTask;

// One event loop that carries many probes at once on the thread that runs
// it: non-blocking sockets watched through epoll, a timer per waiting step,
// and the loop's own ICMP socket per family shared by its ICMP probes.
// Everything but `wake` belongs to the thread that runs the loop.
class ProbeLoop {
public:
    using Clock = Deadline::Clock;
    using Handler = std::function<void(std::uint32_t events)>;
    using TimerId = std::pair<Clock::time_point, std::uint64_t>;

    explicit ProbeLoop(ProbeContext context);
    ~ProbeLoop();
    ProbeLoop(const ProbeLoop&) = delete;
    ProbeLoop& operator=(const ProbeLoop&) = delete;

    const ProbeContext& context() const { return context_; }

    // Starts one probe; `done` runs from the loop once it has ended (never
    // from inside this call). Without descriptors or memory for it the
    // probe ends in Error.
    void startProbe(const ProbeRequest& request, ProbeCompletion done);
    std::size_t probesInFlight() const { return tasks_.size(); }

    // Runs until no probe is left.
    void runUntilIdle();
    // Runs until `stopRequested` holds after a wake-up (or a round of events).
    void runUntil(const std::function<bool()>& stopRequested);

    // Watches `fd` for `events` (EPOLLIN, EPOLLOUT), replacing what was
    // watched before; false when the system refuses.
    bool watch(int fd, std::uint32_t events, Handler handler);
    void unwatch(int fd);

    TimerId addTimer(Clock::time_point when, std::function<void()> action);
    void cancelTimer(const TimerId& id);

    // The loop's ICMP socket of `family`, opened on first use; null when
    // this process may not open one (or has no descriptor left).
    IcmpChannel* icmp(int family);

    // A new socket; a failure for want of descriptors or memory is logged
    // once until sockets can be opened again.
    static Socket openSocket(int family, int type, int protocol = 0);

    // Called by a probe when it has its outcome: the loop ends it after the
    // current round of events and hands the outcome over.
    void finished(ProbeTask* task, ProbeResult result);

private:
    struct Watch {
        std::uint32_t generation;
        Handler handler;
    };

    void runOnce();
    int waitMs() const;
    void runDueTimers();
    void endFinishedTasks();

    ProbeContext context_;
    Socket epoll_;
    std::uint32_t nextGeneration_ = 1;
    std::unordered_map<int, Watch> watches_;
    std::map<TimerId, std::function<void()>> timers_;
    std::uint64_t nextTimer_ = 0;
    std::unordered_map<ProbeTask*, std::unique_ptr<ProbeTask>> tasks_;
    std::vector<std::pair<ProbeTask*, ProbeResult>> finished_;
    std::vector<std::pair<ProbeCompletion, ProbeResult>> failedAtStart_;
    std::unique_ptr<IcmpChannel> icmp4_;
    std::unique_ptr<IcmpChannel> icmp6_;
};

// Logs, once until it is over, that probes fail for want of descriptors or
// memory; `error` is the errno that told.
void reportResourceShortage(int error);
// Whether `error` (an errno value) means a lack of descriptors or memory.
bool isResourceShortage(int error);
