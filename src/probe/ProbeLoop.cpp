/*
 * Carries probes on one thread by turning epoll events and expired timers into calls on the tasks
 * that asked for them. A round waits for events, calls their handlers, runs the timers that are
 * due, and only then destroys finished tasks and calls their completions. A task therefore never
 * dies inside its own call: it reports through finished, and endFinishedTasks removes it when no
 * handler is on the stack. Watches, timers and tasks are kept without a lock, so only the loop's
 * thread may touch them.
 */
#include "probe/ProbeLoop.h"

#include "app/Logger.h"
#include "probe/IcmpChannel.h"
#include "probe/ProbeTask.h"

#include <sys/epoll.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <new>

namespace {

// Set while probes fail for want of descriptors or memory, so that an
// outage of thousands of probes writes one line and not thousands.
std::atomic<bool> shortageReported{false};

constexpr std::size_t kEventsPerRound = 256;

} // namespace

bool isResourceShortage(int error) {
    return error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM;
}

// The exchange returns the old value, so of many failures, even on several threads, only the first
// logs. A socket opened successfully by openSocket lowers the flag again.
void reportResourceShortage(int error) {
    if (!shortageReported.exchange(true)) {
        logMessage(LogLevel::ERROR,
                   "Probe engine: %s; probes end in an error until descriptors or memory are free again",
                   std::strerror(error));
    }
}

ProbeLoop::ProbeLoop(ProbeContext context)
    : context_(std::move(context)), epoll_(::epoll_create1(EPOLL_CLOEXEC)) {
    // A loop without epoll still exists; startProbe then ends its probes in Error.
    if (!epoll_.valid() && isResourceShortage(errno)) {
        reportResourceShortage(errno);
    }
}

// The probes go first: they still hold sockets and timers of the loop.
ProbeLoop::~ProbeLoop() {
    // Left to member order, the ICMP channels, declared last, would be destroyed before the tasks.
    // Completions of the dropped tasks are not called.
    finished_.clear();
    tasks_.clear();
    icmp4_.reset();
    icmp6_.reset();
}

Socket ProbeLoop::openSocket(int family, int type, int protocol) {
    Socket socket = Socket::open(family, type, protocol);
    if (socket.valid()) {
        shortageReported.store(false, std::memory_order_relaxed);
    } else if (isResourceShortage(errno)) {
        // Logging may change errno, so it is put back for the caller to read.
        const int error = errno;
        reportResourceShortage(error);
        errno = error;
    }
    return socket;
}

void ProbeLoop::startProbe(const ProbeRequest& request, ProbeCompletion done) {
    if (!epoll_.valid()) {
        failedAtStart_.emplace_back(std::move(done), ProbeResult{ProbeStatus::Error, -1, {}});
        return;
    }
    try {
        auto task = std::make_unique<ProbeTask>(*this, request);
        ProbeTask* raw = task.get();
        raw->setCompletion(std::move(done));
        tasks_.emplace(raw, std::move(task));
        // The task must be in tasks_ with its completion before it begins: it may finish at once,
        // and endFinishedTasks finds it only there.
        raw->begin();
    } catch (const std::bad_alloc&) {
        reportResourceShortage(ENOMEM);
        failedAtStart_.emplace_back(std::move(done), ProbeResult{ProbeStatus::Error, -1, {}});
    }
}

void ProbeLoop::finished(ProbeTask* task, ProbeResult result) {
    finished_.emplace_back(task, std::move(result));
}

void ProbeLoop::runUntilIdle() {
    // Probes that failed at start are not in tasks_, so without this first call the loop could end
    // with their completions uncalled.
    endFinishedTasks();
    while (!tasks_.empty()) {
        runOnce();
    }
}

void ProbeLoop::runUntil(const std::function<bool()>& stopRequested) {
    endFinishedTasks();
    while (!stopRequested()) {
        runOnce();
    }
}

bool ProbeLoop::watch(int fd, std::uint32_t events, Handler handler) {
    auto existing = watches_.find(fd);
    const bool adding = existing == watches_.end();
    // A changed watch keeps its generation, so events already fetched for it still count; a newly
    // added one gets a fresh number.
    const std::uint32_t generation = adding ? nextGeneration_++ : existing->second.generation;
    epoll_event event{};
    event.events = events;
    // Generation in the upper half, descriptor in the lower: generation 3 and fd 9 give (3 << 32)
    // | 9, which runOnce takes apart again.
    event.data.u64 = (static_cast<std::uint64_t>(generation) << 32) | static_cast<std::uint32_t>(fd);
    if (::epoll_ctl(epoll_.fd(), adding ? EPOLL_CTL_ADD : EPOLL_CTL_MOD, fd, &event) != 0) {
        if (isResourceShortage(errno)) {
            reportResourceShortage(errno);
        }
        return false;
    }
    if (adding) {
        watches_.emplace(fd, Watch{generation, std::move(handler)});
    } else {
        existing->second.handler = std::move(handler);
    }
    return true;
}

// Call this before closing the descriptor. With a stale entry left, watch would try to modify a
// reused number that epoll no longer knows, and be refused.
void ProbeLoop::unwatch(int fd) {
    if (watches_.erase(fd) != 0) {
        ::epoll_ctl(epoll_.fd(), EPOLL_CTL_DEL, fd, nullptr);
    }
}

ProbeLoop::TimerId ProbeLoop::addTimer(Clock::time_point when, std::function<void()> action) {
    // The counter keeps ids unique, so timers set for the same moment both stay in the map and run
    // in the order they were added.
    TimerId id{when, nextTimer_++};
    timers_.emplace(id, std::move(action));
    return id;
}

void ProbeLoop::cancelTimer(const TimerId& id) {
    timers_.erase(id);
}

IcmpChannel* ProbeLoop::icmp(int family) {
    std::unique_ptr<IcmpChannel>& channel = family == AF_INET6 ? icmp6_ : icmp4_;
    if (!channel) {
        // Opened again at the next probe when it failed: descriptors may be
        // free by then.
        channel = IcmpChannel::open(*this, family);
    }
    return channel.get();
}

int ProbeLoop::waitMs() const {
    if (!finished_.empty() || !failedAtStart_.empty()) {
        return 0;
    }
    if (timers_.empty()) {
        return 1000;
    }
    // Rounded up, so that 0.4 ms left waits 1 ms instead of spinning at 0. An overdue timer gives
    // 0, and one 5 s away gives 1000.
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(timers_.begin()->first.first - Clock::now());
    return static_cast<int>(std::clamp<long long>(left.count(), 0, 1000));
}

void ProbeLoop::runOnce() {
    std::array<epoll_event, kEventsPerRound> events;
    // An interrupted wait returns -1: no handler runs, but timers and finished tasks are still
    // served.
    const int ready = ::epoll_wait(epoll_.fd(), events.data(), static_cast<int>(events.size()), waitMs());
    for (int i = 0; i < ready; ++i) {
        const int fd = static_cast<int>(events[i].data.u64 & 0xFFFFFFFFu);
        const auto generation = static_cast<std::uint32_t>(events[i].data.u64 >> 32);
        const auto watch = watches_.find(fd);
        // A socket closed (and its number perhaps reused) earlier in this
        // round: the event was for the old one.
        if (watch == watches_.end() || watch->second.generation != generation) {
            continue;
        }
        Handler handler = watch->second.handler; // the handler may unwatch itself
        handler(events[i].events);
    }
    runDueTimers();
    endFinishedTasks();
}

void ProbeLoop::runDueTimers() {
    const auto now = Clock::now();
    while (!timers_.empty() && timers_.begin()->first.first <= now) {
        auto first = timers_.begin();
        // Taken out of the map before it runs, because the action may add or cancel timers. The
        // loop then looks up the first timer afresh.
        std::function<void()> action = std::move(first->second);
        timers_.erase(first);
        action();
    }
}

void ProbeLoop::endFinishedTasks() {
    // A completion may start a probe that ends at once, so this repeats until both lists are
    // empty. Swapping them out first lets them grow while completions run.
    while (!finished_.empty() || !failedAtStart_.empty()) {
        std::vector<std::pair<ProbeCompletion, ProbeResult>> done;
        done.swap(failedAtStart_);
        std::vector<std::pair<ProbeTask*, ProbeResult>> ended;
        ended.swap(finished_);
        for (auto& [task, result] : ended) {
            const auto it = tasks_.find(task);
            if (it == tasks_.end()) {
                continue;
            }
            ProbeCompletion completion = it->second->takeCompletion();
            tasks_.erase(it); // its sockets close before the outcome is handed on
            done.emplace_back(std::move(completion), std::move(result));
        }
        for (auto& [completion, result] : done) {
            if (completion) {
                completion(std::move(result));
            }
        }
    }
}
