// Throughput of the history store on real files in write-ahead-log mode.
//
// The statistics benchmarks run on a large history that is built once with one
// bulk transaction and kept between runs (building one takes minutes):
//   VORNELSTEAD_BENCH_ROWS   history rows of each shape (default 10000000)
//   VORNELSTEAD_BENCH_DIR    folder of the kept file (default /tmp)
#include "store/DatabaseManager.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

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
    r.latencyUs = r.status == ProbeStatus::Available ? n % 50 : -1;
    r.scannedAt = kBaseTime + (n / kKeys) * kInterval;
    return r;
}

// The longest single save of a run, over all threads.
std::atomic<std::int64_t> longestSaveNs{0};

// Saves result number n and keeps the longest time a save took.
bool timedSave(std::int64_t n) {
    const auto start = std::chrono::steady_clock::now();
    const bool saved = recording->db->saveScanResult(resultNumber(n));
    const std::int64_t ns =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start)
            .count();
    std::int64_t seen = longestSaveNs.load();
    while (ns > seen && !longestSaveNs.compare_exchange_weak(seen, ns)) {
    }
    return saved;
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
        longestSaveNs = 0;
    }
    // The other threads start only after thread 0 has finished its setup.
    for (auto _ : state) {
        if (!timedSave(nextResult++)) {
            state.SkipWithError("save failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
    if (state.thread_index() == 0) {
        state.counters["longestSaveMs"] = static_cast<double>(longestSaveNs.load()) / 1e6;
        recording.reset();
    }
}
BENCHMARK(BM_SaveScanResult)->ArgName("syncFull")->Arg(0)->Arg(1)->Threads(1)->Threads(16)->UseRealTime();

// A whole pass of 2,000 results (1,000 hosts, two services each, as `--once`
// records it) saved in one call; the time per result.
void BM_SavePassInOneCall(benchmark::State& state) {
    RecordingStore store;
    constexpr std::int64_t kPass = 2000;
    std::int64_t pass = 0;
    std::vector<ScanResult> results;
    results.reserve(kPass);
    for (auto _ : state) {
        state.PauseTiming();
        results.clear();
        for (std::int64_t i = 0; i < kPass; ++i) {
            ScanResult r = resultNumber(i);
            r.hostname = "host" + std::to_string(i / 2);
            r.scannedAt = kBaseTime + pass * kInterval;
            results.push_back(std::move(r));
        }
        ++pass;
        state.ResumeTiming();
        if (store.db->saveScanResults(results) != results.size()) {
            state.SkipWithError("save failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * kPass);
}
BENCHMARK(BM_SavePassInOneCall)->Unit(benchmark::kMillisecond)->UseRealTime();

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

std::int64_t fileBytes(const fs::path& file) {
    std::int64_t bytes = 0;
    for (const char* suffix : {"", "-wal"}) {
        std::error_code ec;
        const auto size = fs::file_size(file.string() + suffix, ec);
        bytes += ec ? 0 : static_cast<std::int64_t>(size);
    }
    return bytes;
}

// A history shape: `hosts` hosts with `services` services each, probed every
// `interval` seconds.
struct Shape {
    const char* name;
    std::int64_t hosts;
    std::int64_t services;
    std::int64_t interval;
};
// 100 hosts with 10 services every 120 s (10 M rows: almost 14 days).
constexpr Shape kDense{"dense", 100, 10, 120};
// 5,000 hosts with 2 services every 690 s (10 M rows: 8 days, as much raw
// history as the store keeps).
constexpr Shape kWide{"wide", 5000, 2, 690};

std::string hostName(std::int64_t host) {
    char name[16];
    std::snprintf(name, sizeof(name), "host%04lld", static_cast<long long>(host));
    return name;
}

// Builds the history in one bulk transaction, in time order as the scheduler
// records it (every probe of a pass, then the next pass), and derives the
// latest and daily tables the way an upgrade does; reused when a complete
// file exists.
History buildHistory(const Shape& shape) {
    const std::int64_t rows = envNumber("VORNELSTEAD_BENCH_ROWS", 10000000);
    const std::int64_t keys = shape.hosts * shape.services;
    const std::int64_t passes = rows / keys;
    const fs::path file =
        benchDir() / ("vornelstead-bench-" + std::string(shape.name) + "-" + std::to_string(rows) + ".db");
    const fs::path ready = file.string() + ".complete";
    if (!fs::exists(ready)) {
        for (const char* suffix : {"", "-wal", "-shm"}) {
            fs::remove(file.string() + suffix);
        }
        const auto start = std::chrono::steady_clock::now();
        auto db = openStore(file);
        db->exec("PRAGMA cache_size=-524288;");
        const std::string k = std::to_string(keys);
        const std::string s = std::to_string(shape.services);
        const std::string insert =
            "BEGIN;"
            "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < " +
            std::to_string(passes * keys - 1) +
            ") INSERT INTO scan_results (hostname, svc_name, protocol, port, status, latency_ms, scanned_at, "
            "details) SELECT printf('host%04d', (i % " +
            k + ") / " + s + "), 'svc' || ((i % " + k + ") % " + s + "), 'TCP', 1000 + (i % " + k + ") % " +
            s +
            ", CASE (i * 7) % 20 WHEN 17 THEN 1 WHEN 18 THEN 2 WHEN 19 THEN 3 ELSE 0 END, "
            "CASE WHEN (i * 7) % 20 < 17 THEN (i * 13) % 200 ELSE -1 END, " +
            std::to_string(kBaseTime) + " + (i / " + k + ") * " + std::to_string(shape.interval) +
            ", '' FROM n; COMMIT;";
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
        std::fprintf(stderr, "built %lld history rows (%s) in %.1f s\n", static_cast<long long>(rows),
                     shape.name, seconds);
    }
    History h{openStore(file), passes * keys, kBaseTime + (passes - 1) * shape.interval};
    std::fprintf(stderr, "history file %s: %.1f MB\n", file.c_str(),
                 static_cast<double>(fileBytes(file)) / 1e6);
    return h;
}

History& history(const Shape& shape) {
    static std::map<std::string, History> histories;
    auto found = histories.find(shape.name);
    if (found == histories.end()) {
        found = histories.emplace(shape.name, buildHistory(shape)).first;
    }
    return found->second;
}

// The window start of a benchmark argument: 0 all time; 1 the last 7 days
// from the newest result; 2 a 7-day window that starts a second after
// midnight UTC, so nearly a whole day comes from the raw rows (the worst case
// of the service figures); 3 one that starts at noon UTC, the worst case of
// the single host's uptime, which reads the shorter side of the first day;
// 4 one that starts at half past noon, the worst case of the uptime of every
// host, which reads the shorter side of the first hour.
std::int64_t windowStart(const History& h, std::int64_t arg) {
    if (arg == 0) {
        return 0;
    }
    const std::int64_t since = h.newest - kWeek;
    const std::int64_t midnight = since / 86400 * 86400;
    switch (arg) {
    case 1:
        return since;
    case 2:
        return midnight + 1;
    case 3:
        return midnight + 43200;
    default:
        return midnight + 45000;
    }
}

void BM_LoadServiceStats(benchmark::State& state) {
    History& h = history(kDense);
    const std::int64_t since = windowStart(h, state.range(0));
    const std::int64_t keys = kDense.hosts * kDense.services;
    std::int64_t n = 0;
    std::int32_t total = 0;
    for (auto _ : state) {
        const std::int64_t key = (n++ * 37) % keys;
        const ServiceStats stats = h.db->loadServiceStats(
            hostName(key / kDense.services), "svc" + std::to_string(key % kDense.services), since);
        total = stats.total;
        benchmark::DoNotOptimize(stats);
    }
    if (total == 0) {
        state.SkipWithError("no data found");
    }
    state.counters["probes"] = total;
    state.counters["historyRows"] = static_cast<double>(h.rows);
}
BENCHMARK(BM_LoadServiceStats)->ArgName("window")->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

void BM_LoadHostUptime(benchmark::State& state) {
    History& h = history(kDense);
    const std::int64_t since = windowStart(h, state.range(0));
    std::int64_t n = 0;
    double uptime = -1.0;
    for (auto _ : state) {
        uptime = h.db->loadHostUptime(hostName((n++ * 7) % kDense.hosts), since);
        benchmark::DoNotOptimize(uptime);
    }
    if (uptime < 0) {
        state.SkipWithError("no data found");
    }
    state.counters["uptime"] = uptime;
}
BENCHMARK(BM_LoadHostUptime)
    ->ArgName("window")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Arg(3)
    ->Unit(benchmark::kMicrosecond);

// The host list's uptime column: every host in one query.
void BM_LoadAllHostUptime(benchmark::State& state) {
    History& h = history(kWide);
    const std::int64_t since = windowStart(h, state.range(0));
    std::size_t hosts = 0;
    for (auto _ : state) {
        const auto uptime = h.db->loadAllHostUptime(since);
        hosts = uptime.size();
        benchmark::DoNotOptimize(hosts);
    }
    if (hosts != static_cast<std::size_t>(kWide.hosts)) {
        state.SkipWithError("not every host found");
    }
    state.counters["hosts"] = static_cast<double>(hosts);
    state.counters["historyRows"] = static_cast<double>(h.rows);
}
BENCHMARK(BM_LoadAllHostUptime)
    ->ArgName("window")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Arg(3)
    ->Arg(4)
    ->Unit(benchmark::kMillisecond);

// --- Bounded history -----------------------------------------------------------

// Appends one simulated hour of results (100 hosts x 3 services every 60 s)
// in one transaction, filling the three tables as saveScanResult does.
void appendHour(DatabaseManager& db, std::int64_t hourStart) {
    const std::string start = std::to_string(hourStart);
    db.exec(
        "BEGIN;"
        "CREATE TEMP TABLE IF NOT EXISTS hour (hostname TEXT, svc_name TEXT, status INTEGER, "
        "latency_ms INTEGER, scanned_at INTEGER);"
        "DELETE FROM temp.hour;"
        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 17999) "
        "INSERT INTO temp.hour SELECT printf('host%04d', (i % 300) / 3), "
        "CASE i % 3 WHEN 0 THEN 'ICMP Ping' WHEN 1 THEN 'SSH' ELSE 'HTTPS Probe' END, "
        "CASE WHEN (i * 7) % 50 = 0 THEN 1 ELSE 0 END, "
        "CASE WHEN (i * 7) % 50 = 0 THEN -1 ELSE (i * 13) % 120 END, " +
        start +
        " + (i / 300) * 60 FROM n;"
        "INSERT INTO scan_results (hostname, svc_name, protocol, port, status, latency_ms, scanned_at, "
        "details) "
        "SELECT hostname, svc_name, 'TCP', 22, status, latency_ms, scanned_at, "
        "CASE WHEN svc_name = 'HTTPS Probe' THEN 'HTTP:200' ELSE '' END FROM temp.hour;"
        "INSERT OR REPLACE INTO latest_scan_results (hostname, svc_name, protocol, port, status, latency_ms, "
        "scanned_at, details) SELECT hostname, svc_name, 'TCP', 22, status, latency_ms, MAX(scanned_at), '' "
        "FROM temp.hour GROUP BY hostname, svc_name;"
        "INSERT INTO scan_daily (hostname, svc_name, day, total, available, timeouts, refused, errors, "
        "lat_min, "
        "lat_max, lat_sum, lat_count, last_available_at, last_scanned_at) "
        "SELECT hostname, svc_name, scanned_at / 86400, COUNT(*), SUM(status = 0), SUM(status = 1), 0, 0, "
        "MIN(CASE WHEN status = 0 THEN latency_ms END), MAX(CASE WHEN status = 0 THEN latency_ms END), "
        "COALESCE(SUM(CASE WHEN status = 0 THEN latency_ms END), 0), SUM(status = 0), "
        "COALESCE(MAX(CASE WHEN status = 0 THEN scanned_at END), 0), MAX(scanned_at) FROM temp.hour "
        "WHERE true GROUP BY hostname, svc_name, scanned_at / 86400 "
        "ON CONFLICT(hostname, svc_name, day) DO UPDATE SET total = total + excluded.total, "
        "available = available + excluded.available, timeouts = timeouts + excluded.timeouts, "
        "lat_min = MIN(COALESCE(lat_min, excluded.lat_min), COALESCE(excluded.lat_min, lat_min)), "
        "lat_max = MAX(COALESCE(lat_max, excluded.lat_max), COALESCE(excluded.lat_max, lat_max)), "
        "lat_sum = lat_sum + excluded.lat_sum, lat_count = lat_count + excluded.lat_count, "
        "last_available_at = MAX(last_available_at, excluded.last_available_at), "
        "last_scanned_at = MAX(last_scanned_at, excluded.last_scanned_at);"
        "COMMIT;");
}

// 30 simulated days of 100 hosts x 3 services every 60 s, pruned once an
// hour as the program does: the file's size per day.
void BM_ThirtyDaysBounded(benchmark::State& state) {
    for (auto _ : state) {
        ScratchDir dir;
        const fs::path file = dir.path() / "vornelstead.db";
        auto db = openStore(file);
        std::int64_t sizeDay8 = 0;
        std::int64_t largest = 0;
        for (std::int64_t hour = 0; hour < std::int64_t{30} * 24; ++hour) {
            const std::int64_t now = kBaseTime + (hour + 1) * 3600;
            appendHour(*db, now - 3600);
            db->pruneHistory(now - std::int64_t{8} * 86400);
            if ((hour + 1) % 24 == 0) {
                const std::int64_t bytes = fileBytes(file);
                largest = std::max(largest, bytes);
                std::fprintf(stderr, "day %2lld: %.1f MB\n", static_cast<long long>((hour + 1) / 24),
                             static_cast<double>(bytes) / 1e6);
                if ((hour + 1) / 24 == 8) {
                    sizeDay8 = bytes;
                }
            }
        }
        state.counters["MBday8"] = static_cast<double>(sizeDay8) / 1e6;
        state.counters["MBday30"] = static_cast<double>(fileBytes(file)) / 1e6;
        state.counters["MBlargest"] = static_cast<double>(largest) / 1e6;
    }
}
BENCHMARK(BM_ThirtyDaysBounded)->Iterations(1)->Unit(benchmark::kSecond);

// Saves from 16 threads while a prune of a large backlog runs beside them.
std::thread prunerThread;
std::atomic<bool> pruneRunning{false};

void BM_SaveScanResultWhilePruning(benchmark::State& state) {
    if (state.thread_index() == 0) {
        recording = std::make_unique<RecordingStore>();
        // One million results older than the cut, as an upgraded database has.
        recording->db->exec(
            "BEGIN;"
            "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 999999) "
            "INSERT INTO scan_results (hostname, svc_name, protocol, port, status, latency_ms, "
            "scanned_at) SELECT 'old' || (i % 300), 'svc', 'TCP', 22, 0, 5, i FROM n;"
            "INSERT INTO latest_scan_results (hostname, svc_name, scanned_at) "
            "SELECT DISTINCT hostname, svc_name, 0 FROM scan_results;"
            "COMMIT;");
        // The backlog's own write-ahead log goes into the file now, not in the
        // first save's commit.
        recording->db->exec("PRAGMA wal_checkpoint(TRUNCATE);");
        nextResult = 0;
        longestSaveNs = 0;
        pruneRunning = true;
        prunerThread = std::thread([] {
            while (pruneRunning) {
                if (recording->db->pruneHistory(1000000, 5000, [] { return pruneRunning.load(); }) == 0) {
                    break;
                }
            }
        });
    }
    for (auto _ : state) {
        if (!timedSave(nextResult++)) {
            state.SkipWithError("save failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
    if (state.thread_index() == 0) {
        pruneRunning = false;
        prunerThread.join();
        state.counters["longestSaveMs"] = static_cast<double>(longestSaveNs.load()) / 1e6;
        // The write-ahead log stays bounded while its checkpoints run beside the saves.
        std::error_code ec;
        const auto wal = fs::file_size(recording->dir.path() / "vornelstead.db-wal", ec);
        state.counters["walMB"] = ec ? 0.0 : static_cast<double>(wal) / 1e6;
        recording.reset();
    }
}
BENCHMARK(BM_SaveScanResultWhilePruning)->Threads(16)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
