#include "probe/ProbeEngine.h"

#include "probe/ProbeLoop.h"
#include "probe/Resolver.h"
#include "probe/SendPacer.h"
#include "probe/SensorLinux.h"

#include <openssl/crypto.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <functional>
#include <optional>
#include <system_error>

ProbeEngine::ProbeEngine(ProbeContext context) : context_(std::move(context)) {}

ProbeEngine::~ProbeEngine() {
    stop();
}

void ProbeEngine::start() {
    if (thread_.joinable()) {
        return;
    }
    startSocketLayer();
    wakeFd_ = Socket(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!wakeFd_.valid()) {
        throw std::system_error(errno, std::generic_category(), "Probe engine: no eventfd");
    }
    {
        std::lock_guard lock(mutex_);
        inbox_.clear();
        running_ = true;
        stopping_ = false;
    }
    inFlight_ = 0;
    thread_ = std::thread(&ProbeEngine::run, this);
}

void ProbeEngine::submit(ProbeRequest request, ProbeCompletion done) {
    {
        std::lock_guard lock(mutex_);
        // Outside a run the request is dropped and `done` is not called.
        if (!running_ || stopping_) {
            return;
        }
        inbox_.emplace_back(std::move(request), std::move(done));
        ++inFlight_;
        if (inbox_.size() > 1) {
            return; // the loop has been woken for the first one already
        }
    }
    wake();
}

void ProbeEngine::stop() {
    if (!thread_.joinable()) {
        return;
    }
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    // The flag is set before the wake-up, so the loop finds it when it reads the eventfd. Joining
    // means stop() must not be called from a completion, which runs on that thread.
    wake();
    thread_.join();
    std::lock_guard lock(mutex_);
    inbox_.clear();
    running_ = false;
    inFlight_ = 0;
    wakeFd_.reset();
}

void ProbeEngine::wake() const {
    const std::uint64_t one = 1;
    // The write fails only when the counter is full, and then the loop is
    // woken already.
    [[maybe_unused]] const ssize_t written = ::write(wakeFd_.fd(), &one, sizeof one);
}

std::string ProbeEngine::paceKey(const Resolver* resolver, const ProbeRequest& request) {
    if (resolver != nullptr) {
        if (const std::optional<SocketAddress> address = resolver->knownAddress(request.host)) {
            return address->text();
        }
    }
    return request.host;
}

void ProbeEngine::run() {
    {
        ProbeLoop loop(context_);
        bool stopping = false;
        SendPacer pacer(SendPacer::kDefaultRate, SendPacer::kDefaultBurst, SendPacer::kDefaultPerHostGap,
                        [resolver = context_.resolver.get()](const ProbeRequest& request) {
                            return paceKey(resolver, request);
                        });
        std::optional<ProbeLoop::TimerId> paceTimer;
        // Starts what the pace allows now, and comes back when the next may go.
        std::function<void()> releasePaced = [&] {
            const auto now = ProbeLoop::Clock::now();
            for (auto& [request, done] : pacer.release(now)) {
                loop.startProbe(request, [this, done = std::move(done)](ProbeResult result) {
                    --inFlight_;
                    done(std::move(result));
                });
            }
            if (const auto next = pacer.nextRelease(now); next && !paceTimer) {
                paceTimer = loop.addTimer(*next, [&] {
                    paceTimer.reset();
                    releasePaced();
                });
            }
        };
        loop.watch(wakeFd_.fd(), EPOLLIN, [&](std::uint32_t) {
            std::uint64_t count = 0;
            // Only draining the counter: how many wakes it held does not matter.
            [[maybe_unused]] const ssize_t drained = ::read(wakeFd_.fd(), &count, sizeof count);
            std::vector<std::pair<ProbeRequest, ProbeCompletion>> taken;
            {
                std::lock_guard lock(mutex_);
                stopping = stopping_;
                taken.swap(inbox_);
            }
            if (stopping) {
                return;
            }
            const auto now = ProbeLoop::Clock::now();
            for (auto& item : taken) {
                pacer.add(std::move(item), now);
            }
            releasePaced();
        });
        loop.runUntil([&] { return stopping; });
        // Leaving the scope drops every probe still in flight with the loop.
    }
    // OpenSSL frees its per-thread state only when told the thread ends.
    OPENSSL_thread_stop();
}
