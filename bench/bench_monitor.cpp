// The monitoring state's work on the GUI thread for one batch of results: 5,000 hosts with 5
// services each report at once, and 1,000 services (one on each of 1,000 hosts) fail at the same
// time. Measured: the alarm rule over the whole batch, the outages' changes and the texts of the
// notifications the desktop is shown (at most five hosts of their own and one for the rest, as
// the notifier shows them). The goal is below 20 ms. The notifications' own D-Bus calls are the
// desktop's; there are at most six of them however many hosts fail.
#include "app/Translator.h"
#include "monitor/Monitor.h"
#include "monitor/NotificationText.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

constexpr int kHosts = 5000;
constexpr int kServices = 5;
constexpr int kFailing = 1000;
constexpr std::size_t kShownHosts = 5;

struct Batches {
    std::vector<Target> targets;
    std::vector<ScanResult> healthy;
    std::vector<ScanResult> failing;
};

const Batches& batches() {
    static const Batches b = [] {
        Batches out;
        for (int h = 0; h < kHosts; ++h) {
            Target target;
            target.hostname = "host-" + std::to_string(h) + ".example.net";
            target.description = "benchmark host";
            for (int s = 0; s < kServices; ++s) {
                target.services.emplace_back("Service " + std::to_string(s), Protocol::TCP,
                                             static_cast<std::uint16_t>(8000 + s));
            }
            for (int s = 0; s < kServices; ++s) {
                ScanResult result;
                result.hostname = target.hostname;
                result.serviceName = target.services[static_cast<std::size_t>(s)].name;
                result.protocol = Protocol::TCP;
                result.status = ProbeStatus::Available;
                result.latencyUs = 3;
                out.healthy.push_back(result);
                // Every fifth host loses its first service: 1,000 at once.
                if (s == 0 && h % (kHosts / kFailing) == 0) {
                    result.status = ProbeStatus::Refused;
                    result.latencyUs = -1;
                }
                out.failing.push_back(result);
            }
            out.targets.push_back(std::move(target));
        }
        return out;
    }();
    return b;
}

// Every failure alarms, once per outage.
const AlarmSettings kSettings{AlarmMode::Once, 60, AlarmOn::AnyFailure};

void useEnglish() {
    Translator::instance().scanLanguages(VORNELSTEAD_SOURCE_DIR "/lang");
    Translator::instance().selectLanguage("en");
}

// The texts the notifier makes for a batch's changes.
std::size_t makeTexts(const BatchReport& report, const std::vector<Target>& targets) {
    std::size_t made = 0;
    std::vector<wxString> beyond;
    for (const OutageChange& change : report.changes) {
        if (made == kShownHosts) {
            beyond.push_back(hostTitle(targets[std::stoul(change.hostname.substr(5))]));
            continue;
        }
        // The hosts are numbered: the target of a change is found without a search.
        const std::size_t index = std::stoul(change.hostname.substr(5));
        const NotificationText text = change.kind == OutageChange::Kind::Recovered
                                          ? NotificationText::recovery(targets[index], change.duration)
                                          : NotificationText::outage(targets[index], change.failing);
        benchmark::DoNotOptimize(text.title.length());
        ++made;
    }
    if (!beyond.empty()) {
        benchmark::DoNotOptimize(NotificationText::moreHosts(beyond).body.length());
    }
    return made;
}

void BM_BatchWithAThousandNewOutages(benchmark::State& state) {
    useEnglish();
    const Batches& b = batches();
    Monitor monitor;
    monitor.targetsChanged(b.targets);
    std::int64_t now = 1'700'000'000;
    monitor.apply(b.healthy, b.targets, now, kSettings);
    for (auto _ : state) {
        now += 60;
        const BatchReport report = monitor.apply(b.failing, b.targets, now, kSettings);
        makeTexts(report, b.targets);
        if (report.alarms != static_cast<std::size_t>(kFailing) || report.changes.size() != kFailing) {
            state.SkipWithError("the batch did not raise 1,000 outages");
        }
        state.PauseTiming();
        now += 60;
        monitor.apply(b.healthy, b.targets, now, kSettings); // every host recovers
        state.ResumeTiming();
    }
    state.counters["results"] = static_cast<double>(b.failing.size());
}
BENCHMARK(BM_BatchWithAThousandNewOutages)->Unit(benchmark::kMillisecond);

void BM_BatchWithAThousandRecoveries(benchmark::State& state) {
    useEnglish();
    const Batches& b = batches();
    Monitor monitor;
    monitor.targetsChanged(b.targets);
    std::int64_t now = 1'700'000'000;
    for (auto _ : state) {
        state.PauseTiming();
        now += 60;
        monitor.apply(b.failing, b.targets, now, kSettings);
        state.ResumeTiming();
        now += 60;
        const BatchReport report = monitor.apply(b.healthy, b.targets, now, kSettings);
        makeTexts(report, b.targets);
    }
}
BENCHMARK(BM_BatchWithAThousandRecoveries)->Unit(benchmark::kMillisecond);

void BM_BatchWhileTheOutagesGoOn(benchmark::State& state) {
    const Batches& b = batches();
    Monitor monitor;
    monitor.targetsChanged(b.targets);
    std::int64_t now = 1'700'000'000;
    monitor.apply(b.failing, b.targets, now, kSettings);
    for (auto _ : state) {
        now += 60;
        benchmark::DoNotOptimize(monitor.apply(b.failing, b.targets, now, kSettings).changes.size());
    }
}
BENCHMARK(BM_BatchWhileTheOutagesGoOn)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
