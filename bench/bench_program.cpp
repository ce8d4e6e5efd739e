// The built program as a user starts it, measured from outside.
//
// BM_StartToWindowMapped: from fork and exec of the program to its main
// window being mapped on the X display, with a database of 1,000 hosts x 5
// services and a 10 M-row history (built once, kept under /tmp).
// BM_ResidentMemoryWhileMonitoring: the program's resident memory after it has
// monitored 1,000 loopback hosts (127.0.1.0/22, ICMP and four TCP ports) for
// VORNELSTEAD_BENCH_MINUTES minutes (default 10).
//
// Beside the wall time each reports the CPU time of the program itself
// (program_cpu_ms, all its threads), and the memory benchmark splits the
// resident memory into anonymous and file-backed pages and into private
// and shared ones.
//
// Needs a display: run it under xvfb-run -a, as the GUI tests are run.
//   VORNELSTEAD_BENCH_ROWS     history rows (default 10000000)
//   VORNELSTEAD_BENCH_DIR      folder of the kept database (default /tmp)
//   VORNELSTEAD_BENCH_PROGRAM  the program to start (default the one built with this benchmark)
#include "program/ProgramProcess.h"
#include "store/DatabaseManager.h"
#include "support/TempDir.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kHosts = 1000;
constexpr std::int64_t kBaseTime = 1700000000;

std::int64_t envNumber(const char* name, std::int64_t fallback) {
    const char* text = std::getenv(name);
    return text != nullptr && *text != '\0' ? std::stoll(text) : fallback;
}

void run(DatabaseManager& store, const std::string& sql) {
    if (!store.exec(sql)) {
        throw std::runtime_error("benchmark setup failed: " + store.lastError());
    }
}

// 1,000 hosts 127.0.1.0 .. 127.0.4.231, each with ICMP and TCP 22, 80, 443, 8080.
// The probes go to the host name, so the name is the loopback address itself:
// a name such as "host1" would be looked up on the network's name server.
void addHosts(DatabaseManager& store) {
    run(store, "BEGIN;"
               "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 999), "
               "a(i, address) AS (SELECT i, '127.0.' || (1 + i / 256) || '.' || (i % 256) FROM n) "
               "INSERT INTO targets (hostname, ip_address, description, group_name) "
               "SELECT address, address, 'host' || i, 'Group ' || (i / 50) FROM a;"
               "INSERT INTO target_services (hostname, svc_name, protocol, port) "
               "SELECT hostname, 'Ping', 'ICMP', 0 FROM targets UNION ALL "
               "SELECT hostname, 'SSH', 'TCP', 22 FROM targets UNION ALL "
               "SELECT hostname, 'HTTP', 'TCP', 80 FROM targets UNION ALL "
               "SELECT hostname, 'HTTPS', 'TCP', 443 FROM targets UNION ALL "
               "SELECT hostname, 'Web', 'TCP', 8080 FROM targets;"
               "COMMIT;");
}

// Rows spread over the services of every host, one probe per service every
// `interval` seconds; the newest of each service and the daily roll-ups too,
// so the program's start finds a history as it would have written it.
void addHistory(DatabaseManager& store, std::int64_t rows) {
    const std::int64_t perService = rows / (static_cast<std::int64_t>(kHosts) * 5);
    run(store,
        "BEGIN;"
        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < " +
            std::to_string(perService - 1) +
            ") INSERT INTO scan_results (hostname, svc_name, protocol, port, status, latency_ms, "
            "latency_us, scanned_at) SELECT s.hostname, s.svc_name, s.protocol, s.port, "
            "CASE WHEN n.i % 97 = 0 THEN 1 ELSE 0 END, n.i % 50, (n.i % 50) * 1000 + 37, " +
            std::to_string(kBaseTime) +
            " + n.i * 60 FROM n CROSS JOIN target_services s;"
            "INSERT INTO latest_scan_results (hostname, svc_name, protocol, port, status, latency_ms, "
            "latency_us, scanned_at) SELECT hostname, svc_name, protocol, port, 0, 5, 5037, " +
            std::to_string(kBaseTime + (perService - 1) * 60) +
            " FROM target_services;"
            "INSERT INTO scan_daily (hostname, svc_name, day, total, available, timeouts, lat_min, lat_max, "
            "lat_sum, lat_count, last_available_at, last_scanned_at, lat_min_us, lat_max_us, lat_sum_us) "
            "SELECT hostname, svc_name, scanned_at / 86400, COUNT(*), SUM(status = 0), SUM(status = 1), "
            "MIN(latency_ms), MAX(latency_ms), SUM(latency_ms), COUNT(*), MAX(scanned_at), MAX(scanned_at), "
            "MIN(latency_us), MAX(latency_us), SUM(latency_us) "
            "FROM scan_results GROUP BY hostname, svc_name, scanned_at / 86400;"
            "COMMIT;");
}

// The database of the start benchmark, built once.
fs::path largeDatabase() {
    const std::int64_t rows = envNumber("VORNELSTEAD_BENCH_ROWS", 10000000);
    const fs::path folder =
        std::getenv("VORNELSTEAD_BENCH_DIR") ? std::getenv("VORNELSTEAD_BENCH_DIR") : "/tmp";
    const fs::path file = folder / ("vornelstead-bench-program-loopback-" + std::to_string(rows) + ".db");
    if (fs::exists(file)) {
        return file;
    }
    const fs::path partial = file.string() + ".partial";
    fs::remove(partial);
    {
        DatabaseManager store;
        if (!store.open(partial.string()) || !store.migrate() || !store.seedDefaultServices()) {
            throw std::runtime_error("cannot create " + partial.string());
        }
        addHosts(store);
        addHistory(store, rows);
        store.close();
    }
    fs::rename(partial, file);
    return file;
}

std::string programPath() {
    const char* chosen = std::getenv("VORNELSTEAD_BENCH_PROGRAM");
    return chosen != nullptr && *chosen != '\0' ? chosen : VORNELSTEAD_PROGRAM;
}

// The CPU time the process has used so far, all threads, in milliseconds.
double cpuMilliseconds(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    std::getline(stat, text);
    // The fields after the command name, which is in parentheses and may hold spaces.
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    long ticks = 0;
    for (int index = 3; fields >> field && index <= 15; ++index) {
        if (index == 14 || index == 15) { // utime, stime
            ticks += std::stol(field);
        }
    }
    return 1000.0 * static_cast<double>(ticks) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// A user whose data folder holds a copy of `database`.
class User {
public:
    explicit User(const fs::path& database) {
        fs::create_directories(dir_.path() / "data" / "vornelstead");
        fs::create_directories(dir_.path() / "runtime");
        fs::permissions(dir_.path() / "runtime", fs::perms::owner_all);
        if (!database.empty()) {
            fs::copy_file(database, dir_.path() / "data" / "vornelstead" / "vornelstead.db");
        }
    }
    std::map<std::string, std::string> environment() const {
        return {{"HOME", (dir_.path() / "home").string()},
                {"XDG_CONFIG_HOME", (dir_.path() / "config").string()},
                {"XDG_DATA_HOME", (dir_.path() / "data").string()},
                {"XDG_RUNTIME_DIR", (dir_.path() / "runtime").string()}};
    }

private:
    test::TempDir dir_;
};

// Waits for the MapNotify of a top-level window of `pid`; the time it came.
Clock::time_point waitForMap(Display* display, pid_t pid, Clock::duration limit) {
    const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
    const auto deadline = Clock::now() + limit;
    while (Clock::now() < deadline) {
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type != MapNotify) {
                continue;
            }
            const auto when = Clock::now();
            Atom type;
            int format;
            unsigned long count, after;
            unsigned char* data = nullptr;
            if (XGetWindowProperty(display, event.xmap.window, pidAtom, 0, 1, False, XA_CARDINAL, &type,
                                   &format, &count, &after, &data) == Success &&
                data) {
                const auto owner = static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data));
                XFree(data);
                char* name = nullptr;
                const bool titled = XFetchName(display, event.xmap.window, &name) && name &&
                                    std::string(name) == "Vornelstead";
                if (name) {
                    XFree(name);
                }
                if (owner == pid && titled) {
                    return when;
                }
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    throw std::runtime_error("the main window did not appear");
}

void BM_StartToWindowMapped(benchmark::State& state) {
    const fs::path database = largeDatabase();
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        state.SkipWithError("no X display");
        return;
    }
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    double cpu = 0;
    for (auto _ : state) {
        state.PauseTiming();
        User user(database);
        state.ResumeTiming();
        const auto started = Clock::now();
        test::ProgramProcess program(programPath(), user.environment());
        const auto mapped = waitForMap(display, program.pid(), std::chrono::seconds(60));
        cpu += cpuMilliseconds(program.pid());
        state.SetIterationTime(std::chrono::duration<double>(mapped - started).count());
        program.kill(SIGKILL);
        program.waitForExit(std::chrono::seconds(10));
    }
    XCloseDisplay(display);
    state.counters["program_cpu_ms"] = cpu / static_cast<double>(state.iterations());
}
BENCHMARK(BM_StartToWindowMapped)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// A "Name:   123 kB" line of a /proc file of the process; -1 when absent.
long procKilobytes(pid_t pid, const std::string& file, const std::string& name) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/" + file);
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(name + ":", 0) == 0) {
            return std::stol(line.substr(name.size() + 1));
        }
    }
    return -1;
}

long residentKilobytes(pid_t pid) {
    return procKilobytes(pid, "status", "VmRSS");
}

// Where the resident memory is: anonymous pages (heaps, stacks) against
// mapped files (libraries, fonts), and private against shared with other
// processes, in MB.
void countResidentParts(benchmark::State& state, pid_t pid) {
    const auto megabytes = [](long kilobytes) { return static_cast<double>(kilobytes) / 1024.0; };
    state.counters["rss_anon_MB"] = megabytes(procKilobytes(pid, "status", "RssAnon"));
    state.counters["rss_file_MB"] = megabytes(procKilobytes(pid, "status", "RssFile"));
    state.counters["private_MB"] = megabytes(procKilobytes(pid, "smaps_rollup", "Private_Clean") +
                                             procKilobytes(pid, "smaps_rollup", "Private_Dirty"));
    state.counters["shared_MB"] = megabytes(procKilobytes(pid, "smaps_rollup", "Shared_Clean") +
                                            procKilobytes(pid, "smaps_rollup", "Shared_Dirty"));
    state.counters["threads"] = static_cast<double>(procKilobytes(pid, "status", "Threads"));
}

// 1,000 hosts with the default scan period of 60 s, no history yet.
fs::path monitoringDatabase(const fs::path& folder) {
    const fs::path file = folder / "monitoring.db";
    DatabaseManager store;
    if (!store.open(file.string()) || !store.migrate() || !store.seedDefaultServices()) {
        throw std::runtime_error("cannot create " + file.string());
    }
    addHosts(store);
    store.close();
    return file;
}

void BM_ResidentMemoryWhileMonitoring(benchmark::State& state) {
    const auto minutes = envNumber("VORNELSTEAD_BENCH_MINUTES", 10);
    test::TempDir work;
    const fs::path database = monitoringDatabase(work.path());
    for (auto _ : state) {
        User user(database);
        test::ProgramProcess program(programPath(), user.environment());
        long peak = 0;
        const auto end = Clock::now() + std::chrono::minutes(minutes);
        while (Clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::seconds(5));
            peak = std::max(peak, residentKilobytes(program.pid()));
        }
        if (program.waitForExit(std::chrono::milliseconds(0)) || residentKilobytes(program.pid()) < 0) {
            state.SkipWithError("the program ended before the end of the run");
            break;
        }
        const long last = residentKilobytes(program.pid());
        countResidentParts(state, program.pid());
        state.counters["program_cpu_s"] = cpuMilliseconds(program.pid()) / 1000.0;
        state.counters["rss_end_MB"] = static_cast<double>(last) / 1024.0;
        state.counters["rss_peak_MB"] = static_cast<double>(peak) / 1024.0;
        const fs::path db =
            fs::path(user.environment().at("XDG_DATA_HOME")) / "vornelstead" / "vornelstead.db";
        DatabaseManager store;
        if (store.open(db.string())) {
            state.counters["latest_results"] = static_cast<double>(store.loadLatestScanResults().size());
        }
        program.stop();
    }
}
BENCHMARK(BM_ResidentMemoryWhileMonitoring)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
