#pragma once

#include "probe/ProbeContext.h"
#include "probe/ProbeRunner.h"
#include "probe/Socket.h"

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// The platform's runner: one thread with one event loop (ProbeLoop) that
// keeps thousands of probes in flight on non-blocking sockets. Submitted
// probes wait in an inbox until an eventfd wakes the loop, and start at the
// pace of a SendPacer (about 10,000 a second, one a millisecond per address), so
// a burst never stamps its own replies late; stop wakes it the
// same way, and the loop drops whatever is in flight (its sockets closed,
// its completions never called) and ends.
class ProbeEngine final : public ProbeRunner {
public:
    explicit ProbeEngine(ProbeContext context);
    ~ProbeEngine() override;
    ProbeEngine(const ProbeEngine&) = delete;
    ProbeEngine& operator=(const ProbeEngine&) = delete;

    void start() override;
    void submit(ProbeRequest request, ProbeCompletion done) override;
    void stop() override;

    // Probes submitted and not yet ended or abandoned.
    std::size_t inFlight() const { return inFlight_.load(); }

    // What the pace keeps a gap for: the address the probe goes to first
    // where the resolver knows it without a lookup (a literal, a cached
    // name), else the host as given.
    static std::string paceKey(const Resolver* resolver, const ProbeRequest& request);

private:
    void run();
    void wake() const;

    const ProbeContext context_;
    std::thread thread_;
    Socket wakeFd_;
    std::mutex mutex_;
    std::vector<std::pair<ProbeRequest, ProbeCompletion>> inbox_;
    bool running_ = false;
    bool stopping_ = false;
    std::atomic<std::size_t> inFlight_{0};
};
