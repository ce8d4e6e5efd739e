// The import of a configuration file of many hosts, each with three
// services: read the file and write the catalogue in one transaction, as the
// import command does on its thread. Goal: 100,000 hosts in under 10 s, and
// the time per host the same from 10,000 hosts up (linear).
#include "model/ConfigurationFile.h"
#include "scan/CatalogueImport.h"
#include "store/DatabaseManager.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

namespace {

namespace fs = std::filesystem;

// A folder of its own under the temporary folder, removed at the end.
class Folder {
public:
    Folder() {
        std::string pattern = (fs::temp_directory_path() / "vornelstead-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("mkdtemp failed");
        }
        path = pattern;
    }
    ~Folder() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    fs::path path;
};

std::string writeFile(const fs::path& folder, int hosts) {
    std::vector<Target> targets;
    targets.reserve(static_cast<std::size_t>(hosts));
    for (int i = 0; i < hosts; ++i) {
        Target t;
        t.hostname = "host-" + std::to_string(i) + ".example";
        t.ipAddress = "10.0." + std::to_string(i / 256 % 256) + "." + std::to_string(i % 256);
        t.group = "group " + std::to_string(i % 20);
        t.services = {Service("SSH", Protocol::TCP, 22), Service("Web", Protocol::TCP, 80),
                      Service("Ping", Protocol::ICMP, 0)};
        targets.push_back(std::move(t));
    }
    const fs::path path = folder / "import.json";
    saveConfiguration(path.string(), {Service("SSH", Protocol::TCP, 22), Service("Web", Protocol::TCP, 80)},
                      targets);
    return path.string();
}

void BM_ImportHosts(benchmark::State& state) {
    const int hosts = static_cast<int>(state.range(0));
    Folder folder;
    const std::string file = writeFile(folder.path, hosts);
    for (auto _ : state) {
        state.PauseTiming();
        // Each run replaces a catalogue of the same size, as a second import does.
        auto database = std::make_shared<DatabaseManager>();
        const std::string db = (folder.path / "vornelstead.db").string();
        if (!database->open(db) || !database->migrate()) {
            state.SkipWithError("cannot open the database");
            return;
        }
        state.ResumeTiming();
        CatalogueImport job(file, database);
        job.start();
        while (!job.waitFor(std::chrono::seconds(1))) {
        }
        if (job.outcome() != CatalogueImport::Outcome::Written) {
            state.SkipWithError("the import failed");
            return;
        }
    }
    state.counters["hosts/s"] = benchmark::Counter(
        static_cast<double>(hosts) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["us/host"] =
        benchmark::Counter(static_cast<double>(hosts) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ImportHosts)
    ->ArgName("hosts")
    ->Arg(10000)
    ->Arg(30000)
    ->Arg(100000)
    ->Iterations(2)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

} // namespace

BENCHMARK_MAIN();
