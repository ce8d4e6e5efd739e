// The scheduler's periodic cost: one scan pass over a large registry in which
// no host is due, the work the scheduler thread does every second. And whole
// passes with the platform's sensor over answering and silent hosts in a
// network namespace of the benchmark's own (needs root): the time until
// every result is recorded, the peak resident memory the pass added and the
// CPU time it took.
#include "probe/NetworkNamespace.h"
#include "scan/ScanScheduler.h"
#include "scan/TargetRegistry.h"
#include "store/DatabaseManager.h"
#include "support/LoopbackServers.h"
#include "support/TempDir.h"

#include <sys/resource.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

namespace {

constexpr int kTargets = 10000;
constexpr int kServicesPerTarget = 5;
constexpr std::int64_t kStart = 1'700'000'000;

void fillRegistry(TargetRegistry& registry) {
    // No store: the pass never touches it.
    for (int i = 0; i < kTargets; ++i) {
        Target target;
        target.hostname = "host-" + std::to_string(i) + ".example.net";
        target.ipAddress = "10.0." + std::to_string(i / 256) + "." + std::to_string(i % 256);
        target.description = "benchmark host";
        target.group = "Group " + std::to_string(i % 20);
        for (int s = 0; s < kServicesPerTarget; ++s) {
            target.services.emplace_back("Service " + std::to_string(s), Protocol::TCP,
                                         static_cast<std::uint16_t>(8000 + s));
        }
        registry.addTarget(target);
    }
}

void BM_ScanPassNoneDue(benchmark::State& state) {
    TargetRegistry registry;
    fillRegistry(registry);
    // No settings: the global period is 60 s. No sink, no workers.
    ScanScheduler scheduler(nullptr, nullptr, registry, nullptr);
    scheduler.runPassAt(kStart); // every host probed now...
    scheduler.stop();            // ...and its jobs dropped, so none is busy
    for (auto _ : state) {
        scheduler.runPassAt(kStart + 1); // nothing is due for another 59 s
    }
    // CPU time per pass as a percentage of one second: the share of one core
    // that one pass a second takes.
    state.counters["core_percent"] =
        benchmark::Counter(0.01, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ScanPassNoneDue)->Unit(benchmark::kMillisecond);

// A figure of /proc/self/status in kB ("VmRSS", "VmHWM").
long statusKb(const std::string& key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(key + ":", 0) == 0) {
            return std::stol(line.substr(key.size() + 1));
        }
    }
    return 0;
}

double cpuSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Hosts x 2 services (ICMP and TCP): the answering ones on 127.0.0.0/8 (a
// listener on 0.0.0.0 takes the TCP probes), the silent ones on
// 10.215.0.0/16. One pass with the store recording every result.
void BM_PassWithSilentHosts(benchmark::State& state) {
    static test::NetworkNamespace ns;
    if (!ns.ready()) {
        state.SkipWithError(ns.why().c_str());
        return;
    }
    const int hosts = static_cast<int>(state.range(0));
    const int silent = static_cast<int>(state.range(1));
    std::optional<test::TcpListener> listener;
    ns.run([&] { listener.emplace("0.0.0.0", 4); });
    test::TempDir dir;
    auto database = std::make_shared<DatabaseManager>();
    database->open(dir.file("bench.db").string());
    database->migrate();
    TargetRegistry registry;
    registry.load(database);
    for (int i = 0; i < hosts; ++i) {
        Target target;
        const int n = i < silent ? i : i - silent;
        target.hostname =
            (i < silent ? "10.215." : "127.1.") + std::to_string(n / 250) + "." + std::to_string(1 + n % 250);
        target.services = {Service("Ping", Protocol::ICMP, 0),
                           Service("Port", Protocol::TCP, listener->port())};
        registry.addTarget(target);
    }
    const std::size_t expected = static_cast<std::size_t>(hosts) * 2;
    double seconds = 0;
    long rssAddedKb = 0;
    double cpu = 0;
    std::size_t timeouts = 0;
    for (auto _ : state) {
        ScanScheduler scheduler(nullptr, database, registry, nullptr);
        { std::ofstream("/proc/self/clear_refs") << "5"; } // resets the peak resident size
        const long rssBefore = statusKb("VmRSS");
        const double cpuBefore = cpuSeconds();
        const auto started = std::chrono::steady_clock::now();
        ns.run([&] { scheduler.start(); });
        std::size_t results = 0;
        while (results < expected && std::chrono::steady_clock::now() - started < std::chrono::seconds(60)) {
            for (const ScanResult& r : scheduler.takeResults()) {
                ++results;
                timeouts += r.status == ProbeStatus::Timeout ? 1 : 0;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        cpu = cpuSeconds() - cpuBefore;
        rssAddedKb = statusKb("VmHWM") - rssBefore;
        scheduler.stop();
        state.SetIterationTime(seconds);
        if (results < expected) {
            state.SkipWithError("not every result came within 60 s");
        }
    }
    state.counters["seconds_to_all_results"] = seconds;
    state.counters["peak_rss_added_MB"] = static_cast<double>(rssAddedKb) / 1024.0;
    state.counters["cpu_seconds"] = cpu;
    state.counters["timeouts"] = static_cast<double>(timeouts);
    registry.load(nullptr);
    ns.run([&] { listener.reset(); });
}
BENCHMARK(BM_PassWithSilentHosts)
    ->Args({200, 40})
    ->Args({5000, 1000})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// How long the scheduler's stop takes with 1000 probes in flight to silent
// hosts (500 hosts x ICMP and TCP).
void BM_StopWithThousandInFlight(benchmark::State& state) {
    static test::NetworkNamespace ns;
    if (!ns.ready()) {
        state.SkipWithError(ns.why().c_str());
        return;
    }
    TargetRegistry registry;
    for (int i = 0; i < 500; ++i) {
        Target target;
        target.hostname = "10.215." + std::to_string(3 + i / 250) + "." + std::to_string(1 + i % 250);
        target.services = {Service("Ping", Protocol::ICMP, 0), Service("Port", Protocol::TCP, 80)};
        registry.addTarget(target);
    }
    for (auto _ : state) {
        ScanScheduler scheduler(nullptr, nullptr, registry, nullptr);
        ns.run([&] { scheduler.start(); });
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        const auto before = std::chrono::steady_clock::now();
        scheduler.stop();
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - before).count());
    }
    registry.load(nullptr);
}
BENCHMARK(BM_StopWithThousandInFlight)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
