// Costs of the main window's host list at 5,000 hosts with 5 services each in 50 groups, over a
// real database file: a rebuild with reload, a batch of 1,000 results, a regroup after a header
// click, the icon state when nothing changed and hit tests (repaints are measured in bench_ui).
// Run under a display (Xvfb): wxWidgets is started once.
#include "app/AppConfig.h"
#include "scan/TargetRegistry.h"
#include "store/DatabaseManager.h"
#include "ui/controls/wxCellView.h"
#include "ui/controls/wxCellViewDefaultDataSource.h"
#include "ui/themes/ThemeManager.h"
#include "ui/windows/HostList.h"

#include <benchmark/benchmark.h>
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/init.h>
#include <wx/log.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

class BenchApp : public wxApp {
public:
    bool OnInit() override {
        delete wxLog::SetActiveTarget(new wxLogStderr);
        return true;
    }
};

constexpr int kHosts = 5000;
constexpr int kGroups = 50;
const char* const kServices[] = {"Ping", "HTTP", "HTTPS", "DNS", "SSH"};

std::string hostName(int i) {
    return "host-" + std::to_string(i);
}

ScanResult makeResult(int host, int service, ProbeStatus status, std::int64_t at) {
    ScanResult r;
    r.hostname = hostName(host);
    r.serviceName = kServices[service];
    r.status = status;
    r.latencyMs = status == ProbeStatus::Available ? 3 + (host + service) % 40 : -1;
    r.scannedAt = at;
    return r;
}

// One list with everything behind it, made once for all benchmarks (filling the store takes
// seconds).
struct World {
    std::filesystem::path dir;
    std::shared_ptr<DatabaseManager> database = std::make_shared<DatabaseManager>();
    std::shared_ptr<AppConfig> config;
    std::shared_ptr<ThemeManager> themes = std::make_shared<ThemeManager>();
    wxFrame* frame = nullptr;
    wxCellView* view = nullptr;
    wxCellViewDefaultDataSource data;
    std::unique_ptr<HostList> list;

    World() {
        std::string pattern = (std::filesystem::temp_directory_path() / "vornelstead-bench-XXXXXX").string();
        dir = mkdtemp(pattern.data());
        database->open((dir / "vornelstead.db").string());
        database->migrate();
        TargetRegistry::instance().load(database);
        config = std::make_shared<AppConfig>((dir / "vornelstead.conf").string());
        config->setShowGroups(true);
        config->setUptimeMode(2);
        database->exec("BEGIN");
        for (int i = 0; i < kHosts; ++i) {
            Target t;
            t.hostname = hostName(i);
            t.ipAddress = "127.0." + std::to_string(i / 250) + "." + std::to_string(i % 250 + 1);
            t.group = "group-" + std::to_string(i % kGroups);
            for (int s = 0; s < 5; ++s) {
                Service svc;
                svc.name = kServices[s];
                svc.protocol = Protocol::TCP;
                svc.port = static_cast<std::uint16_t>(1000 + s);
                t.services.push_back(svc);
            }
            TargetRegistry::instance().addTarget(t);
        }
        database->exec("COMMIT");
        const std::int64_t now = std::time(nullptr);
        for (int i = 0; i < kHosts; ++i) {
            for (int s = 0; s < 5; ++s) {
                database->saveScanResult(makeResult(i, s, ProbeStatus::Available, now - 60));
            }
        }
        frame = new wxFrame(nullptr, wxID_ANY, "bench", wxDefaultPosition, wxSize(1000, 700));
        view = new wxCellView(frame);
        view->SetDataSource(&data);
        frame->Show();
        list = std::make_unique<HostList>(view, &data, config, themes, database, [] { return false; });
        list->rebuild(true);
        wxYield();
    }
};

World& world() {
    static World* w = new World; // lives until exit: the frame belongs to the toolkit
    return *w;
}

void BM_RebuildWithReload(benchmark::State& state) {
    World& w = world();
    for (auto _ : state) {
        w.list->saveSortState();
        w.list->rebuild(true);
    }
    state.counters["rows"] = w.data.GetRowCount();
}
BENCHMARK(BM_RebuildWithReload)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ApplyResults1000(benchmark::State& state) {
    World& w = world();
    std::int64_t now = std::time(nullptr);
    int round = 0;
    for (auto _ : state) {
        std::vector<ScanResult> batch;
        for (int k = 0; k < 1000; ++k) {
            const int host = (round * 1000 + k) % kHosts;
            batch.push_back(
                makeResult(host, k % 5, k % 10 == 0 ? ProbeStatus::Timeout : ProbeStatus::Available, now));
        }
        benchmark::DoNotOptimize(w.list->applyResults(batch, now));
        now += 60;
        ++round;
    }
}
BENCHMARK(BM_ApplyResults1000)->Unit(benchmark::kMillisecond);

void BM_RegroupAfterHeaderClick(benchmark::State& state) {
    World& w = world();
    int direction = 1;
    for (auto _ : state) {
        w.data.SortByColumn(0, direction);
        w.list->regroupAfterSort();
        direction = direction == 1 ? 2 : 1;
    }
}
BENCHMARK(BM_RegroupAfterHeaderClick)->Unit(benchmark::kMillisecond);

// What updateStatusIcon computes before it finds the state unchanged.
void BM_IconStateUnchanged(benchmark::State& state) {
    World& w = world();
    // Every result available: the whole list is looked at (a problem would stop at the first).
    std::vector<ScanResult> batch;
    for (int i = 0; i < kHosts; ++i) {
        for (int s = 0; s < 5; ++s) {
            batch.push_back(makeResult(i, s, ProbeStatus::Available, std::time(nullptr)));
        }
    }
    w.list->applyResults(batch, std::time(nullptr));
    for (auto _ : state) {
        benchmark::DoNotOptimize(w.list->iconState());
    }
}
BENCHMARK(BM_IconStateUnchanged)->Unit(benchmark::kMicrosecond);

void BM_UptimeRefresh(benchmark::State& state) {
    World& w = world();
    for (auto _ : state) {
        w.list->refreshUptime(true);
    }
}
BENCHMARK(BM_UptimeRefresh)->Unit(benchmark::kMillisecond);

// Mouse motion over the list: one hit test per event, anywhere in 5,000 rows.
void BM_HitTest(benchmark::State& state) {
    World& w = world();
    const int height = static_cast<int>(w.view->GetRowGeometry().GetTotalHeight());
    int y = 0;
    for (auto _ : state) {
        int row = -1;
        int col = -1;
        w.view->HitTest(wxPoint(50, y), &row, &col);
        benchmark::DoNotOptimize(row);
        y = (y + 7919) % height;
    }
}
BENCHMARK(BM_HitTest)->Unit(benchmark::kMicrosecond);

} // namespace

wxIMPLEMENT_APP_NO_MAIN(BenchApp);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (!wxEntryStart(argc, argv)) {
        std::fprintf(stderr, "bench_ui_hostlist: cannot start wxWidgets (is there a display?)\n");
        return 1;
    }
    wxTheApp->CallOnInit();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    TargetRegistry::instance().load(nullptr);
    std::filesystem::remove_all(world().dir);
    wxTheApp->OnExit();
    wxEntryCleanup();
    return 0;
}
