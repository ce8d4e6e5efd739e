// The scheduler's periodic cost: one scan pass over a large registry in which
// no host is due, the work the scheduler thread does every second.
#include "scan/ScanScheduler.h"
#include "scan/TargetRegistry.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

constexpr int kTargets = 10000;
constexpr int kServicesPerTarget = 5;
constexpr std::int64_t kStart = 1'700'000'000;

void fillRegistry() {
    TargetRegistry& registry = TargetRegistry::instance();
    registry.load(nullptr); // no store: the pass never touches it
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
    fillRegistry();
    // No settings: the global period is 60 s. No sink, no workers.
    ScanScheduler scheduler(nullptr, nullptr, nullptr);
    scheduler.runPassAt(kStart); // every host probed now...
    scheduler.stop();            // ...and its jobs dropped, so none is busy
    for (auto _ : state) {
        scheduler.runPassAt(kStart + 1); // nothing is due for another 59 s
    }
    // CPU time per pass as a percentage of one second: the share of one core
    // that one pass a second takes.
    state.counters["core_percent"] =
        benchmark::Counter(0.01, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    TargetRegistry::instance().load(nullptr);
}
BENCHMARK(BM_ScanPassNoneDue)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
