// Costs of the main window's host list at 5,000 hosts with 5 services each in 50 groups, over a
// real database file: a rebuild with reload, a batch of 1,000 results, a regroup after a header
// click, the icon state when nothing changed, hit tests, a repaint scrolled to the last rows and
// the uptime refresh over a large history (figures kept in memory: no database read after the
// start-up read, which is measured on its own).
// Run under a display (Xvfb): wxWidgets is started once.
//
// The uptime refresh reads a history that is built once with one bulk transaction and kept:
//   VORNELSTEAD_BENCH_ROWS   history rows (default 10000000)
//   VORNELSTEAD_BENCH_DIR    folder of the kept file (default /tmp)
#include "app/AppConfig.h"
#include "monitor/UptimeCounters.h"
#include "scan/TargetRegistry.h"
#include "session/MonitoringSession.h"
#include "store/DatabaseManager.h"
#include "ui/controls/wxCellView.h"
#include "ui/controls/wxCellViewDefaultDataSource.h"
#include "ui/themes/ThemeManager.h"
#include "ui/windows/HostList.h"

#include <benchmark/benchmark.h>
#include <wx/app.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/init.h>
#include <wx/log.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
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
    r.latencyUs = status == ProbeStatus::Available ? 3 + (host + service) % 40 : -1;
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
    TargetRegistry registry;
    wxFrame* frame = nullptr;
    wxCellView* view = nullptr;
    wxCellViewDefaultDataSource data;
    std::unique_ptr<HostList> list;

    World() {
        std::string pattern = (std::filesystem::temp_directory_path() / "vornelstead-bench-XXXXXX").string();
        dir = mkdtemp(pattern.data());
        database->open((dir / "vornelstead.db").string());
        database->migrate();
        registry.load(database);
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
            registry.addTarget(t);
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
        list =
            std::make_unique<HostList>(view, &data, config, themes, registry, database, [] { return false; });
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
        const BatchReport report = w.list->monitor().apply(batch, w.registry.targets(), now,
                                                           MonitoringSession::alarmSettings(*w.config));
        w.list->showResults(batch, report);
        benchmark::DoNotOptimize(report.alarms);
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
    const std::int64_t now = std::time(nullptr);
    w.list->showResults(batch, w.list->monitor().apply(batch, w.registry.targets(), now,
                                                       MonitoringSession::alarmSettings(*w.config)));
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

std::int64_t envNumber(const char* name, std::int64_t fallback) {
    const char* text = std::getenv(name);
    return text != nullptr && *text != '\0' ? std::stoll(text) : fallback;
}

std::filesystem::path benchDir() {
    const char* dir = std::getenv("VORNELSTEAD_BENCH_DIR");
    return dir != nullptr && *dir != '\0' ? std::filesystem::path(dir) : std::filesystem::path("/tmp");
}

// The history of the list's 5,000 hosts and 5 services over the last 8 days up to the time the
// file was built (10 M rows: 400 passes, one every 1,728 s), with the latest and daily tables
// derived as an upgrade derives them. Built once and reused while a complete file exists.
std::shared_ptr<DatabaseManager> openHistory() {
    const std::int64_t rows = envNumber("VORNELSTEAD_BENCH_ROWS", 10000000);
    const std::int64_t keys = static_cast<std::int64_t>(kHosts) * 5;
    const std::int64_t passes = std::max<std::int64_t>(rows / keys, 1);
    const std::int64_t span = std::int64_t{8} * 86400;
    const std::int64_t interval = span / passes;
    const std::filesystem::path file =
        benchDir() / ("vornelstead-bench-hostlist-" + std::to_string(rows) + ".db");
    const std::filesystem::path ready = file.string() + ".complete";
    auto db = std::make_shared<DatabaseManager>();
    if (!std::filesystem::exists(ready)) {
        for (const char* suffix : {"", "-wal", "-shm"}) {
            std::filesystem::remove(file.string() + suffix);
        }
        const auto start = std::chrono::steady_clock::now();
        if (!db->open(file.string()) || !db->migrate()) {
            throw std::runtime_error("cannot open " + file.string());
        }
        db->exec("PRAGMA cache_size=-524288;");
        const std::string k = std::to_string(keys);
        const std::string first = std::to_string(std::time(nullptr) - span);
        const std::string insert =
            "BEGIN;"
            "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < " +
            std::to_string(passes * keys - 1) +
            ") INSERT INTO scan_results (hostname, svc_name, protocol, port, status, latency_ms, scanned_at, "
            "details) SELECT 'host-' || ((i % " +
            k +
            ") / 5), CASE (i % 5) WHEN 0 THEN 'Ping' WHEN 1 THEN 'HTTP' WHEN 2 THEN 'HTTPS' WHEN 3 THEN "
            "'DNS' "
            "ELSE 'SSH' END, 'TCP', 1000 + i % 5, "
            "CASE (i * 7) % 20 WHEN 17 THEN 1 WHEN 18 THEN 2 WHEN 19 THEN 3 ELSE 0 END, "
            "CASE WHEN (i * 7) % 20 < 17 THEN (i * 13) % 200 ELSE -1 END, " +
            first + " + (i / " + k + ") * " + std::to_string(interval) + ", '' FROM n; COMMIT;";
        if (!db->exec(insert) || !db->backfillAggregates()) {
            throw std::runtime_error("cannot build " + file.string());
        }
        db->exec("PRAGMA wal_checkpoint(TRUNCATE);");
        db->close();
        std::ofstream(ready.string()).put('\n');
        std::fprintf(stderr, "built %lld history rows in %.1f s\n", static_cast<long long>(rows),
                     std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    if (!db->open(file.string()) || !db->migrate()) {
        throw std::runtime_error("cannot open " + file.string());
    }
    return db;
}

// A second list over the large history (the registry's targets are those of the world).
struct HistoryWorld {
    std::shared_ptr<DatabaseManager> history = openHistory();
    wxFrame* frame = new wxFrame(nullptr, wxID_ANY, "history", wxDefaultPosition, wxSize(1000, 700));
    wxCellView* view = new wxCellView(frame);
    wxCellViewDefaultDataSource data;
    std::unique_ptr<HostList> list;

    explicit HistoryWorld(World& w) {
        view->SetDataSource(&data);
        frame->Show();
        list = std::make_unique<HostList>(view, &data, w.config, w.themes, w.registry, history,
                                          [] { return false; });
        list->rebuild(false);
        wxYield();
    }
};

// The whole uptime refresh of the window with a 7-day window on the large history: the figures
// of 5,000 hosts from the kept counts, the cells of 5,000 rows and the repaint that follows. The
// start-up read happens before the timing; "historyReads" counts the reads during it (0).
void BM_UptimeRefreshHistory(benchmark::State& state) {
    static HistoryWorld* h = new HistoryWorld(world()); // lives until exit, like the world
    h->list->refreshUptime(true);
    const std::uint64_t readsBefore = h->list->uptimeRefresher().startedGeneration();
    for (auto _ : state) {
        h->list->refreshUptime(true);
        h->view->Update();
    }
    int known = 0;
    for (const auto& [host, percent] : h->list->hostUptime()) {
        known += percent >= 0 ? 1 : 0;
    }
    if (known == 0) {
        state.SkipWithError("no uptime in the window");
    }
    state.counters["hostsWithData"] = known;
    state.counters["historyReads"] =
        static_cast<double>(h->list->uptimeRefresher().startedGeneration() - readsBefore);
}
BENCHMARK(BM_UptimeRefreshHistory)->Unit(benchmark::kMillisecond);

// The one read at start (or after a window change) of the kept uptime counts over the large
// history, 7-day window: the hour counts of 25,000 probes over 8 days, on a connection of its
// own. "keptBytes" is what the counts of 5,000 hosts then take in memory.
void BM_UptimeStartupRead(benchmark::State& state) {
    static std::shared_ptr<DatabaseManager> history = openHistory();
    UptimeCounters counters;
    for (auto _ : state) {
        const bool read = counters.load(std::int64_t{7} * 86400, std::time(nullptr),
                                        [](std::int64_t since, const UptimeCounters::Sink& sink) {
                                            return history->readUptimeCounts(since, sink);
                                        });
        if (!read) {
            state.SkipWithError("the read failed");
            return;
        }
    }
    state.counters["hosts"] = static_cast<double>(counters.hostCount());
    state.counters["keptBytes"] = static_cast<double>(counters.memoryBytes());
}
BENCHMARK(BM_UptimeStartupRead)->Unit(benchmark::kMillisecond);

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

// A repaint of the list scrolled to its last rows (the view drawn into a buffer of its size).
void BM_RepaintScrolledToEnd(benchmark::State& state) {
    World& w = world();
    w.view->Scroll(-1, w.view->GetScrollRange(wxVERTICAL));
    wxBitmap buffer(w.view->GetClientSize(), 24);
    wxMemoryDC dc(buffer);
    for (auto _ : state) {
        // A paint starts from a fresh context; preparing moves the origin relative to where it
        // is, so the one context of this loop goes back to zero first.
        dc.SetDeviceOrigin(0, 0);
        w.view->PrepareDC(dc);
        w.view->DrawContents(dc);
    }
    dc.SelectObject(wxNullBitmap);
    state.counters["offsetY"] = w.view->GetScrollOffset().y;
    w.view->Scroll(-1, 0);
}
BENCHMARK(BM_RepaintScrolledToEnd)->Unit(benchmark::kMicrosecond);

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
    world().registry.load(nullptr);
    std::filesystem::remove_all(world().dir);
    wxTheApp->OnExit();
    wxEntryCleanup();
    return 0;
}
