/*
 * Gives scan tests a scripted sensor, an event recorder and polling helpers. The sensor's probe
 * calls all end in run(), which records the call, waits at the host's gate and returns the
 * scripted result; one mutex guards its scripts, gates and counters. The recorder's scanEvent()
 * only queues, and pump() later handles the queue on the test's thread, so the recorded events and
 * taken results need no lock. Events take effect only when pumped, which is why the two wait
 * helpers pump in a loop.
 */
#include "ScanTestSupport.h"

#include "app/Logger.h"
#include "scan/ScanScheduler.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/init.h>

#include <algorithm>
#include <thread>

namespace {

// Queued events need an application object; wxBase provides a console one.
class WxBaseEnvironment : public ::testing::Environment {
public:
    void SetUp() override { ASSERT_TRUE(wxInitialize()); }
    void TearDown() override { wxUninitialize(); }
};

// Registered during static initialization, before the tests run. GoogleTest owns and deletes the
// environment, so nothing here frees it.
[[maybe_unused]] ::testing::Environment* const kWxBase =
    ::testing::AddGlobalTestEnvironment(new WxBaseEnvironment);

} // namespace

namespace test {

std::vector<std::string> hostnames(const std::vector<Target>& targets) {
    std::vector<std::string> names;
    for (const Target& t : targets) {
        names.push_back(t.hostname);
    }
    return names;
}

void FakeSensor::script(const std::string& host, Script script) {
    std::lock_guard<std::mutex> lock(mutex_);
    scripts_[host] = std::move(script);
}

void FakeSensor::closeGate(const std::string& host) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Holds only probes that have not yet passed the wait in run(). The gate is a set entry, so
    // one openGate() undoes repeated closing.
    closedGates_.insert(host);
}

void FakeSensor::openGate(const std::string& host) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        closedGates_.erase(host);
    }
    // Held probes of all hosts wait on this one condition variable; waking a single one could pick
    // another host's probe and leave this host's asleep.
    gateOpened_.notify_all();
}

void FakeSensor::openAllGates() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        closedGates_.clear();
    }
    gateOpened_.notify_all();
}

std::vector<FakeSensor::Call> FakeSensor::calls() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
}

namespace {
int valueOr0(const std::map<std::string, int>& counts, const std::string& host) {
    const auto it = counts.find(host);
    return it == counts.end() ? 0 : it->second;
}
} // namespace

int FakeSensor::started(const std::string& host) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return valueOr0(started_, host);
}

int FakeSensor::finished(const std::string& host) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return valueOr0(finished_, host);
}

int FakeSensor::running(const std::string& host) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return valueOr0(running_, host);
}

int FakeSensor::maxConcurrent(const std::string& host) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return valueOr0(maxRunning_, host);
}

int FakeSensor::maxConcurrentOverall() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return maxRunningOverall_;
}

std::vector<ProbeRequest> FakeSensor::requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

ProbeResult FakeSensor::probe(const ProbeRequest& request) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The lock ends before the base call, because a probe method reached from there locks the
        // same non-recursive mutex in run().
        requests_.push_back(request);
    }
    return Sensor::probe(request);
}

ProbeResult FakeSensor::probeIcmp(const std::string& host, std::int32_t timeoutMs) {
    return run({"icmp", host, 0, -1, timeoutMs});
}
ProbeResult FakeSensor::probeTcp(const std::string& host, std::uint16_t port, std::int32_t timeoutMs) {
    return run({"tcp", host, port, -1, timeoutMs});
}
ProbeResult FakeSensor::probeUdp(const std::string& host, std::uint16_t port, std::int32_t timeoutMs) {
    return run({"udp", host, port, -1, timeoutMs});
}
ProbeResult FakeSensor::probeHttp(const std::string& host, std::uint16_t port, std::int32_t expectedStatus,
                                  std::int32_t timeoutMs) {
    return run({"http", host, port, expectedStatus, timeoutMs});
}
ProbeResult FakeSensor::probeHttps(const std::string& host, std::uint16_t port, std::int32_t expectedStatus,
                                   std::int32_t timeoutMs) {
    return run({"https", host, port, expectedStatus, timeoutMs});
}

ProbeResult FakeSensor::run(Call call) {
    // Copied first, since the call is moved into the record below.
    const std::string host = call.host;
    const std::string hostPort = host + ":" + std::to_string(call.port);
    Script script;
    std::unique_lock<std::mutex> lock(mutex_);
    calls_.push_back(std::move(call));
    ++started_[host];
    // Counted before the gate, so a held probe already shows as started and running. With two
    // running and a peak of 2, a third makes both 3; when one ends, the peak stays 3.
    maxRunning_[host] = std::max(maxRunning_[host], ++running_[host]);
    maxRunningOverall_ = std::max(maxRunningOverall_, ++runningOverall_);
    // "db:22" wins over "db", and with neither the Script defaults apply. The script is copied
    // here, so a later script() call does not alter a probe already held.
    if (const auto it = scripts_.find(hostPort); it != scripts_.end()) {
        script = it->second;
    } else if (const auto byHost = scripts_.find(host); byHost != scripts_.end()) {
        script = byHost->second;
    }
    // Waiting releases the mutex, so other probes can enter and openGate() can get in.
    gateOpened_.wait(lock, [&] { return closedGates_.count(host) == 0; });
    lock.unlock();
    // Sleeps unlocked so that delayed probes can overlap.
    std::this_thread::sleep_for(script.delay);
    lock.lock();
    --running_[host];
    --runningOverall_;
    ++finished_[host];
    return ProbeResult{script.status, script.latencyUs, script.details};
}

void EventRecorder::attach(ScanScheduler* scheduler, bool takeOnResults) {
    std::lock_guard<std::mutex> lock(mutex_);
    scheduler_ = scheduler;
    takeOnResults_ = takeOnResults;
    if (scheduler == nullptr) {
        queued_.clear(); // late events of a scheduler that is going
    }
}

void EventRecorder::scanEvent(ScanEvent event) {
    std::lock_guard<std::mutex> lock(mutex_);
    queued_.push_back(event);
}

void EventRecorder::pump() {
    std::vector<ScanEvent> arrived;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Swapping keeps the lock short and leaves it free during takeResults(); events arriving
        // meanwhile wait for the next pump.
        arrived.swap(queued_);
    }
    for (const ScanEvent event : arrived) {
        events_.push_back(event);
        if (event == ScanEvent::ResultsReady && takeOnResults_ && scheduler_ != nullptr) {
            for (ScanResult& result : scheduler_->takeResults()) {
                taken_.push_back(std::move(result));
            }
        }
    }
}

int EventRecorder::count(ScanEvent event) const {
    return static_cast<int>(std::count(events_.begin(), events_.end(), event));
}

bool waitUntil(EventRecorder& recorder, const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        recorder.pump();
        // Checked before the deadline, so even a zero limit gets one pump and one check.
        if (done()) {
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

void pumpFor(EventRecorder& recorder, std::chrono::milliseconds duration) {
    const auto deadline = std::chrono::steady_clock::now() + duration;
    while (std::chrono::steady_clock::now() < deadline) {
        recorder.pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Handles events that arrived during the last sleep.
    recorder.pump();
}

} // namespace test
