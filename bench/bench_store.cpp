// Throughput of the history store on real files in write-ahead-log mode.
//
// The statistics benchmarks run on a large history that is built once with one
// bulk transaction and kept under /tmp between runs:
//   VORNELSTEAD_BENCH_ROWS   history rows (default 10000000)
//   VORNELSTEAD_BENCH_DIR    folder of the kept file (default /tmp)
#include "store/DatabaseManager.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;

// 100 hosts with 10 services each: 1,000 probes.
constexpr std::int64_t kHosts = 100;
constexpr std::int64_t kServicesPerHost = 10;
constexpr std::int64_t kKeys = kHosts * kServicesPerHost;
constexpr std::int64_t kInterval = 120; // seconds between two probes of one service
constexpr std::int64_t kBaseTime = 1700000000;
constexpr std::int64_t kWeek = 604800;

std::int64_t envNumber(const char* name, std::int64_t fallback) {
    const char* text = std::getenv(name);
    return text != nullptr && *text != '\0' ? std::stoll(text) : fallback;
}

fs::path benchDir() {
    const char* dir = std::getenv("VORNELSTEAD_BENCH_DIR");
    return dir != nullptr && *dir != '\0' ? fs::path(dir) : fs::path("/tmp");
}

// A fresh folder that goes with everything in it.
class ScratchDir {
public:
    ScratchDir() {
        std::string pattern = (fs::temp_directory_path() / "vornelstead-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("mkdtemp failed");
        }
        path_ = pattern;
    }
    ~ScratchDir() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

std::unique_ptr<DatabaseManager> openStore(const fs::path& file) {
    auto db = std::make_unique<DatabaseManager>();
    if (!db->open(file.string()) || !db->migrate()) {
        throw std::runtime_error("cannot open " + file.string());
    }
    return db;
}

// --- Recording ---------------------------------------------------------------

struct RecordingStore {
    ScratchDir dir;
    std::unique_ptr<DatabaseManager> db = openStore(dir.path() / "vornelstead.db");
};

std::unique_ptr<RecordingStore> recording;
std::atomic<std::int64_t> nextResult{0};

ScanResult resultNumber(std::int64_t n) {
    ScanResult r;
    const std::int64_t key = n % kKeys;
    r.hostname = "host" + std::to_string(key / kServicesPerHost);
    r.serviceName = "svc" + std::to_string(key % kServicesPerHost);
    r.protocol = Protocol::TCP;
    r.port = static_cast<std::uint16_t>(1000 + key % kServicesPerHost);
    r.status = n % 10 == 0 ? ProbeStatus::Timeout : ProbeStatus::Available;
    r.latencyMs = r.status == ProbeStatus::Available ? n % 50 : -1;
    r.scannedAt = kBaseTime + (n / kKeys) * kInterval;
    return r;
}

// Arg 0: the store as it opens (synchronous NORMAL under write-ahead logging);
// arg 1: synchronous FULL, a flush to disk at every commit, for comparison.
void BM_SaveScanResult(benchmark::State& state) {
    if (state.thread_index() == 0) {
        recording = std::make_unique<RecordingStore>();
        if (state.range(0) == 1) {
            recording->db->exec("PRAGMA synchronous=FULL;");
        }
        nextResult = 0;
    }
    // The other threads start only after thread 0 has finished its setup.
    for (auto _ : state) {
        if (!recording->db->saveScanResult(resultNumber(nextResult++))) {
            state.SkipWithError("save failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
    if (state.thread_index() == 0) {
        recording.reset();
    }
}
BENCHMARK(BM_SaveScanResult)->ArgName("syncFull")->Arg(0)->Arg(1)->Threads(1)->Threads(16)->UseRealTime();

// What 16 workers probing loopback can produce: TCP connections to a listener
// on 127.0.0.1, each opened and closed, as the TCP probe does.
int listener = -1;
std::uint16_t listenerPort = 0;
std::thread acceptor;

void BM_LoopbackTcpProbe(benchmark::State& state) {
    if (state.thread_index() == 0) {
        listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof(addr);
        if (bind(listener, reinterpret_cast<sockaddr*>(&addr), len) != 0 || listen(listener, 1024) != 0 ||
            getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
            state.SkipWithError("no listener");
        }
        listenerPort = ntohs(addr.sin_port);
        acceptor = std::thread([] {
            for (;;) {
                const int c = accept(listener, nullptr, nullptr);
                if (c < 0) {
                    return;
                }
                close(c);
            }
        });
    }
    for (auto _ : state) {
        // Read inside the loop: the threads pass a barrier at its start, after
        // thread 0 has opened the listener.
        sockaddr_in target{};
        target.sin_family = AF_INET;
        target.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        target.sin_port = htons(listenerPort);
        const int s = socket(AF_INET, SOCK_STREAM, 0);
        if (connect(s, reinterpret_cast<sockaddr*>(&target), sizeof(target)) != 0) {
            close(s);
            state.SkipWithError("connect failed");
            break;
        }
        close(s);
    }
    state.SetItemsProcessed(state.iterations());
    if (state.thread_index() == 0) {
        shutdown(listener, SHUT_RDWR);
        close(listener);
        acceptor.join();
    }
}
BENCHMARK(BM_LoopbackTcpProbe)->Threads(16)->UseRealTime();

// --- Reading the newest results ---------------------------------------------

void BM_LoadLatestScanResults(benchmark::State& state) {
    ScratchDir dir;
    auto db = openStore(dir.path() / "vornelstead.db");
    // 10,000 probes: 1,000 hosts with 10 services, one history row each.
    db->exec("BEGIN;"
             "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 9999) "
             "INSERT INTO scan_results (hostname, svc_name, protocol, port, status, latency_ms, scanned_at, "
             "details) "
             "SELECT printf('host%04d', i / 10), 'svc' || (i % 10), 'HTTP', 80, 0, i % 100, 1700000000 + i, "
             "'HTTP:200' FROM n;"
             "COMMIT;");
    db->backfillAggregates();
    std::size_t rows = 0;
    for (auto _ : state) {
        const auto latest = db->loadLatestScanResults();
        rows = latest.size();
        benchmark::DoNotOptimize(latest.data());
    }
    state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_LoadLatestScanResults)->Unit(benchmark::kMillisecond);

// --- Statistics on a large history -------------------------------------------

struct History {
    std::unique_ptr<DatabaseManager> db;
    std::int64_t rows = 0;
    std::int64_t newest = 0;
};

std::unique_ptr<History> history;

std::int64_t fileBytes(const fs::path& file) {
    std::int64_t bytes = 0;
    for (const char* suffix : {"", "-wal"}) {
        std::error_code ec;
        const auto size = fs::file_size(file.string() + suffix, ec);
        bytes += ec ? 0 : static_cast<std::int64_t>(size);
    }
    return bytes;
}

// Builds the history in one bulk transaction and derives the latest and daily
// tables the way an upgrade does; reused when a complete file exists.
History& largeHistory() {
    if (history) {
        return *history;
    }
    const std::int64_t rows = envNumber("VORNELSTEAD_BENCH_ROWS", 10000000);
    const std::int64_t perKey = rows / kKeys;
    const fs::path file = benchDir() / ("vornelstead-bench-history-" + std::to_string(rows) + ".db");
    const fs::path ready = file.string() + ".complete";
    if (!fs::exists(ready)) {
        for (const char* suffix : {"", "-wal", "-shm"}) {
            fs::remove(file.string() + suffix);
        }
        const auto start = std::chrono::steady_clock::now();
        auto db = openStore(file);
        db->exec("PRAGMA cache_size=-524288;");
        // Key-major order: 1,000 probes, each with perKey results kInterval apart.
        const std::string insert =
            "BEGIN;"
            "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < " +
            std::to_string(perKey * kKeys - 1) +
            ") INSERT INTO scan_results (hostname, svc_name, protocol, port, status, latency_ms, scanned_at) "
            "SELECT printf('host%03d', (i / " +
            std::to_string(perKey) +
            ") / 10), "
            "'svc' || ((i / " +
            std::to_string(perKey) + ") % 10), 'TCP', 1000 + (i / " + std::to_string(perKey) +
            ") % 10, "
            "CASE (i * 7) % 20 WHEN 17 THEN 1 WHEN 18 THEN 2 WHEN 19 THEN 3 ELSE 0 END, "
            "CASE WHEN (i * 7) % 20 < 17 THEN (i * 13) % 200 ELSE -1 END, " +
            std::to_string(kBaseTime) + " + (i % " + std::to_string(perKey) + ") * " +
            std::to_string(kInterval) +
            " FROM n;"
            "COMMIT;";
        if (!db->exec(insert)) {
            throw std::runtime_error("bulk insert failed");
        }
        db->backfillAggregates();
        db->exec("PRAGMA wal_checkpoint(TRUNCATE);");
        db.reset();
        std::FILE* marker = std::fopen(ready.c_str(), "w");
        if (marker != nullptr) {
            std::fclose(marker);
        }
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::fprintf(stderr, "built %lld history rows in %.1f s\n", static_cast<long long>(rows), seconds);
    }
    history = std::make_unique<History>(
        History{openStore(file), perKey * kKeys, kBaseTime + (perKey - 1) * kInterval});
    std::fprintf(stderr, "history file %s: %.1f MB, %.1f MB per million results\n", file.c_str(),
                 static_cast<double>(fileBytes(file)) / 1e6,
                 static_cast<double>(fileBytes(file)) / 1e6 / (static_cast<double>(history->rows) / 1e6));
    return *history;
}

// Arg 0: all time (daily roll-ups); arg 1: the last 7 days (raw history).
void BM_LoadServiceStats(benchmark::State& state) {
    History& h = largeHistory();
    const std::int64_t since = state.range(0) == 0 ? 0 : h.newest - kWeek;
    std::int64_t n = 0;
    std::int32_t total = 0;
    for (auto _ : state) {
        const std::int64_t key = (n++ * 37) % kKeys;
        char host[16];
        std::snprintf(host, sizeof(host), "host%03lld", static_cast<long long>(key / kServicesPerHost));
        const ServiceStats stats =
            h.db->loadServiceStats(host, "svc" + std::to_string(key % kServicesPerHost), since);
        total = stats.total;
        benchmark::DoNotOptimize(stats);
    }
    if (total == 0) {
        state.SkipWithError("no data found");
    }
    state.counters["probes"] = total;
    state.counters["historyRows"] = static_cast<double>(h.rows);
}
BENCHMARK(BM_LoadServiceStats)->ArgName("week")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_LoadHostUptime(benchmark::State& state) {
    History& h = largeHistory();
    const std::int64_t since = state.range(0) == 0 ? 0 : h.newest - kWeek;
    std::int64_t n = 0;
    double uptime = -1.0;
    for (auto _ : state) {
        char host[16];
        std::snprintf(host, sizeof(host), "host%03lld", static_cast<long long>((n++ * 7) % kHosts));
        uptime = h.db->loadHostUptime(host, since);
        benchmark::DoNotOptimize(uptime);
    }
    if (uptime < 0) {
        state.SkipWithError("no data found");
    }
    state.counters["uptime"] = uptime;
}
BENCHMARK(BM_LoadHostUptime)->ArgName("week")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
