#pragma once

#include "app/ILoggerSink.h"
#include "model/Target.h"
#include "probe/Sensor.h"
#include "scan/ScanResult.h"
#include "scan/ScanSink.h"
#include "support/LogCapture.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

class ScanScheduler;

namespace test {

// The hostnames of `targets`, in their order.
std::vector<std::string> hostnames(const std::vector<Target>& targets);

// A sensor with scripted outcomes per host. It records every call and how
// many probes of each host ran at the same time; a host's probes can be held
// at a closed gate until the test opens it.
class FakeSensor : public Sensor {
public:
    struct Script {
        ProbeStatus status = ProbeStatus::Available;
        std::int64_t latencyUs = 7;
        std::string details;
        std::chrono::milliseconds delay{0};
    };
    struct Call {
        std::string operation; // "icmp", "tcp", "udp", "http", "https"
        std::string host;
        std::uint16_t port = 0;
        std::int32_t expectedStatus = -1; // web probes only
        std::int32_t timeoutMs = 0;
        bool operator==(const Call&) const = default;
    };

    // The outcome of every probe of the host; "HOST:PORT" scripts one port and comes first.
    void script(const std::string& host, Script script);
    void closeGate(const std::string& host);
    void openGate(const std::string& host);
    // Lets every held probe go, so a scheduler can stop after a failed check.
    void openAllGates();

    std::vector<Call> calls() const;
    // Every request as the scheduler made it, its quality settings included.
    std::vector<ProbeRequest> requests() const;
    int started(const std::string& host) const;
    int finished(const std::string& host) const;
    int running(const std::string& host) const;
    int maxConcurrent(const std::string& host) const;
    int maxConcurrentOverall() const;

    ProbeResult probeIcmp(const std::string& host, std::int32_t timeoutMs) override;
    ProbeResult probeTcp(const std::string& host, std::uint16_t port, std::int32_t timeoutMs) override;
    ProbeResult probeUdp(const std::string& host, std::uint16_t port, std::int32_t timeoutMs) override;
    ProbeResult probeHttp(const std::string& host, std::uint16_t port, std::int32_t expectedStatus,
                          std::int32_t timeoutMs) override;
    ProbeResult probeHttps(const std::string& host, std::uint16_t port, std::int32_t expectedStatus,
                           std::int32_t timeoutMs) override;

    ProbeResult probe(const ProbeRequest& request) override;

private:
    ProbeResult run(Call call);

    mutable std::mutex mutex_;
    std::condition_variable gateOpened_;
    std::map<std::string, Script> scripts_;
    std::set<std::string> closedGates_;
    std::vector<Call> calls_;
    std::vector<ProbeRequest> requests_;
    std::map<std::string, int> started_;
    std::map<std::string, int> finished_;
    std::map<std::string, int> running_;
    std::map<std::string, int> maxRunning_;
    int runningOverall_ = 0;
    int maxRunningOverall_ = 0;
};

// The scheduler's event sink, as a program uses it: it queues every event
// and, on the test's thread, records it and (unless told otherwise) takes the
// results on each results event.
class EventRecorder : public ScanSink {
public:
    void attach(ScanScheduler* scheduler, bool takeOnResults = true);
    // From the scheduler's threads.
    void scanEvent(ScanEvent event) override;
    // Handles the events queued so far (on the calling thread).
    void pump();

    const std::vector<ScanEvent>& events() const { return events_; }
    int count(ScanEvent event) const;
    const std::vector<ScanResult>& taken() const { return taken_; }

private:
    std::mutex mutex_;
    std::vector<ScanEvent> queued_;
    ScanScheduler* scheduler_ = nullptr;
    bool takeOnResults_ = true;
    std::vector<ScanEvent> events_;
    std::vector<ScanResult> taken_;
};

// Pumps the recorder's events until `done` holds or `limit` passes; the
// result of `done` at the end.
bool waitUntil(EventRecorder& recorder, const std::function<bool()>& done,
               std::chrono::milliseconds limit = std::chrono::seconds(15));
// Pumps the recorder's events for the whole of `duration`.
void pumpFor(EventRecorder& recorder, std::chrono::milliseconds duration);

} // namespace test
