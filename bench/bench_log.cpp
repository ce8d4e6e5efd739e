// The size of the log after a day of monitoring: 2,000 hosts with three
// services each, probed every 60 s for 24 simulated hours, one line per probe
// as the scheduler writes it, through the file sink with its rotation.
// Goal: at most 40 MB in the log and its older files together.
#include "app/FileLogger.h"
#include "app/Logger.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace {

namespace fs = std::filesystem;

std::uintmax_t totalSize(const fs::path& folder) {
    std::uintmax_t total = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
        total += entry.file_size();
    }
    return total;
}

void BM_LogOfADay(benchmark::State& state) {
    constexpr int kHosts = 2000;
    constexpr int kServices = 3;
    constexpr int kPasses = 24 * 60; // every 60 s for 24 hours
    const char* services[kServices] = {"ICMP Ping", "HTTPS", "DNS"};
    std::string pattern = (fs::temp_directory_path() / "vornelstead-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    const fs::path folder = pattern;
    std::uintmax_t largest = 0;
    std::int64_t lines = 0;
    for (auto _ : state) {
        FileLogger file((folder / "vornelstead.log").string());
        // Simulated time: one second of wall clock per pass is not waited for.
        std::int64_t now = std::int64_t{1772712000} * 1000;
        for (int pass = 0; pass < kPasses; ++pass, now += 60000) {
            for (int host = 0; host < kHosts; ++host) {
                for (const char* service : services) {
                    const std::string message = "Scan probe: host-" + std::to_string(host) +
                                                ".example.org / " + service + ": Available, 12 ms";
                    file.write(LogLevel::INFO,
                               formatLogLine(LogLevel::INFO, escapeControlCharacters(message), now));
                    ++lines;
                }
            }
            largest = std::max(largest, totalSize(folder));
        }
    }
    state.counters["lines"] = static_cast<double>(lines) / static_cast<double>(state.iterations());
    state.counters["MB_all_files"] = static_cast<double>(totalSize(folder)) / 1e6;
    state.counters["MB_largest_seen"] = static_cast<double>(largest) / 1e6;
    std::error_code ec;
    fs::remove_all(folder, ec);
}
BENCHMARK(BM_LogOfADay)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
