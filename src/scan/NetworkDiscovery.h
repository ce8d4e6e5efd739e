#pragma once

#include "model/Service.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class ProbeEngine;
class Resolver;

// What answered at one address of a sweep: the services that were
// available, with their response times, and the PTR name of the address.
struct DiscoveredHost {
    struct Answer {
        Service service;
        std::int64_t latencyUs = -1;
    };
    std::string address;
    std::string name; // empty: no PTR record (yet)
    std::vector<Answer> services;
};

// Sweeps addresses for what answers: every address gets every probe of
// `probes` (ICMP, TCP and UDP services) through a probe engine of its own,
// at most `window` probes in flight so a /16 costs little memory, and each
// address that answers is reverse-resolved through the probes' resolver.
// Nothing is added anywhere: the caller reads found() and decides.
// Display-free; the engine's threads take the calling thread's network
// namespace at start().
class NetworkDiscovery {
public:
    struct Options {
        std::int32_t timeoutMs = 1000; // each probe's time limit
        // Probes in flight at most; 0: as many as the open-file limit allows, up to 16384.
        std::size_t window = 0;
        std::int32_t nameTimeoutMs = 2000;
    };

    NetworkDiscovery(std::vector<std::string> addresses, std::vector<Service> probes,
                     std::shared_ptr<Resolver> resolver, Options options);
    NetworkDiscovery(std::vector<std::string> addresses, std::vector<Service> probes,
                     std::shared_ptr<Resolver> resolver);
    // Cancels a sweep still running and waits for its threads.
    ~NetworkDiscovery();
    NetworkDiscovery(const NetworkDiscovery&) = delete;
    NetworkDiscovery& operator=(const NetworkDiscovery&) = delete;

    void start();
    // Stops at once: the probes in flight are abandoned and no more start.
    void cancel();
    // Waits up to `limit` for the end (every probe and name done, or cancelled).
    bool waitFor(std::chrono::milliseconds limit);
    bool finished() const { return finished_.load(); }
    bool cancelled() const { return cancelled_.load(); }

    std::size_t probesTotal() const { return total_; }
    std::size_t probesDone() const { return done_.load(); }
    // The hosts that answered so far, in the order of the addresses.
    std::vector<DiscoveredHost> found() const;

    // The probes of a sweep from a catalogue: its first ICMP service, each
    // TCP port once, and its UDP services on the well-known ports whose
    // requests the probes know.
    static std::vector<Service> probesFrom(const std::vector<Service>& catalogue);

private:
    void feed();
    void answered(std::size_t index, std::size_t probe, std::int64_t latencyUs);
    void probeEnded();
    void resolveNames();
    void checkFinished();

    std::vector<std::string> addresses_;
    std::vector<Service> probes_;
    std::shared_ptr<Resolver> resolver_;
    Options options_;
    std::size_t total_ = 0;
    std::unique_ptr<ProbeEngine> engine_;

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::map<std::size_t, DiscoveredHost> found_; // by address index
    std::deque<std::size_t> toName_;
    std::size_t inFlight_ = 0;
    std::size_t naming_ = 0;
    bool fed_ = false;
    std::atomic<std::size_t> done_{0};
    std::atomic<bool> cancelled_{false};
    std::atomic<bool> finished_{false};
    std::thread feeder_;
    std::vector<std::thread> namers_;
};
