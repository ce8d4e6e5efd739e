// The host list's filter at a keystroke: 5,000 hosts with five services each, a group, an address
// and a description, filtered by a growing query as a user types it, and by "only problems" with
// one host in five failing. The goal is below 50 ms per keystroke for the whole list.
#include "monitor/HostFilter.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

constexpr int kHosts = 5000;
constexpr int kServices = 5;

struct Hosts {
    std::vector<Target> targets;
    ResultBoard board;
};

const Hosts& hosts() {
    static const Hosts h = [] {
        Hosts out;
        for (int i = 0; i < kHosts; ++i) {
            Target target;
            target.hostname =
                "host-" + std::to_string(i) + ".branch-" + std::to_string(i % 40) + ".example.net";
            target.ipAddress = "10." + std::to_string(i / 65536) + "." + std::to_string(i / 256 % 256) + "." +
                               std::to_string(i % 256);
            target.description =
                i % 3 == 0 ? "Büro Köln, Drucker " + std::to_string(i) : "Rack " + std::to_string(i % 50);
            target.group = "Site " + std::to_string(i % 12);
            for (int s = 0; s < kServices; ++s) {
                target.services.emplace_back("Service " + std::to_string(s), Protocol::TCP,
                                             static_cast<std::uint16_t>(8000 + s));
            }
            out.targets.push_back(std::move(target));
        }
        for (const Target& target : out.targets) {
            for (const Service& service : target.services) {
                ScanResult result;
                result.hostname = target.hostname;
                result.serviceName = service.name;
                result.status = (&target - out.targets.data()) % 5 == 0 && service.port == 8004
                                    ? ProbeStatus::Timeout
                                    : ProbeStatus::Available;
                out.board.store(result);
            }
        }
        out.board.recount(out.targets);
        return out;
    }();
    return h;
}

// Each keystroke of "branch-17 drucker" filters the whole list once.
void BM_FilterPerKeystroke(benchmark::State& state) {
    const Hosts& h = hosts();
    const std::string typed = "branch-17 drucker";
    std::size_t length = 1;
    for (auto _ : state) {
        const HostFilter filter(typed.substr(0, length), false);
        benchmark::DoNotOptimize(filter.apply(h.targets, h.board));
        length = length % typed.size() + 1;
    }
}
BENCHMARK(BM_FilterPerKeystroke)->Unit(benchmark::kMillisecond);

void BM_FilterOnlyProblems(benchmark::State& state) {
    const Hosts& h = hosts();
    for (auto _ : state) {
        const HostFilter filter("site", true);
        benchmark::DoNotOptimize(filter.apply(h.targets, h.board));
    }
}
BENCHMARK(BM_FilterOnlyProblems)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
