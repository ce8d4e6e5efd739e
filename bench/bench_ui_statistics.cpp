// Opening the host statistics window on a large history: a host with five
// services, for each time range (goal: under 100 ms each).
//
// The history is the dense one bench_store builds and keeps (100 hosts with 10
// services, results two minutes apart): run bench_store first, e.g.
//   bench_store --benchmark_filter=LoadServiceStats
// with the same VORNELSTEAD_BENCH_ROWS (default 10000000) and
// VORNELSTEAD_BENCH_DIR (default /tmp). Needs a display (Xvfb).
#include "model/Target.h"
#include "store/DatabaseManager.h"
#include "ui/themes/ThemeManager.h"
#include "ui/windows/HostStatisticsWindow.h"

#include <benchmark/benchmark.h>
#include <wx/app.h>
#include <wx/choice.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace {

namespace fs = std::filesystem;

std::string envText(const char* name, const char* fallback) {
    const char* text = std::getenv(name);
    return text != nullptr && *text != '\0' ? text : fallback;
}

struct Store {
    std::shared_ptr<DatabaseManager> db = std::make_shared<DatabaseManager>();
    std::int64_t newest = 0;
};

// Null when the kept history is not there.
std::unique_ptr<Store> openHistory() {
    const fs::path file =
        fs::path(envText("VORNELSTEAD_BENCH_DIR", "/tmp")) /
        ("vornelstead-bench-dense-" + envText("VORNELSTEAD_BENCH_ROWS", "10000000") + ".db");
    if (!fs::exists(file.string() + ".complete")) {
        return nullptr;
    }
    auto store = std::make_unique<Store>();
    if (!store->db->open(file.string()) || !store->db->migrate()) {
        return nullptr;
    }
    // The newest probe of the host the window shows.
    const auto latest = store->db->loadRecentScanResults("host0050", "svc0", 1);
    store->newest = latest.empty() ? 0 : latest.front().scannedAt;
    return store;
}

std::shared_ptr<ThemeManager> sharedThemes() {
    static auto themes = std::make_shared<ThemeManager>();
    return themes;
}

Target benchTarget() {
    Target target;
    target.hostname = "host0050";
    for (int i = 0; i < 5; ++i) {
        target.services.emplace_back("svc" + std::to_string(i), Protocol::TCP,
                                     static_cast<std::uint16_t>(1000 + i));
    }
    return target;
}

Store* kept() {
    static std::unique_ptr<Store> store = openHistory();
    return store && store->newest != 0 ? store.get() : nullptr;
}

// Building the window and its first read (the last 24 hours), as View
// statistics does.
void BM_OpenStatisticsWindow(benchmark::State& state) {
    Store* store = kept();
    if (!store) {
        state.SkipWithError("no kept history: run bench_store --benchmark_filter=LoadServiceStats first");
        return;
    }
    const Target target = benchTarget();
    const std::int64_t now = store->newest + 60;
    for (auto _ : state) {
        auto* window =
            new HostStatisticsWindow(nullptr, target, store->db, sharedThemes(), [now] { return now; });
        state.PauseTiming();
        window->Destroy();
        wxTheApp->ProcessPendingEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenStatisticsWindow)->Unit(benchmark::kMillisecond);

// Reading one range into the open window: 0 the last hour, 1 the last 24
// hours, 2 the last 7 days, 3 all history.
void BM_StatisticsRange(benchmark::State& state) {
    Store* store = kept();
    if (!store) {
        state.SkipWithError("no kept history: run bench_store --benchmark_filter=LoadServiceStats first");
        return;
    }
    const std::int64_t now = store->newest + 60;
    auto* window =
        new HostStatisticsWindow(nullptr, benchTarget(), store->db, sharedThemes(), [now] { return now; });
    window->GetRangeChoice()->SetSelection(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        window->Reload();
    }
    window->Destroy();
    wxTheApp->ProcessPendingEvents();
}
BENCHMARK(BM_StatisticsRange)->ArgName("range")->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

} // namespace
