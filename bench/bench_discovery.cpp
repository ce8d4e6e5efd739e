// Sweeps and bulk adds at the sizes users make them: a /24 with 234 silent
// addresses (against the probe time limit), a silent /16 with the echo and
// 10 TCP ports (time and resident memory), and 65,536 hosts written in one
// transaction. Runs in a network namespace of its own (root).
#include "probe/NetworkNamespace.h"

#include "model/HostPatternParser.h"
#include "probe/Resolver.h"
#include "scan/BulkAddJob.h"
#include "scan/BulkAddPlan.h"
#include "scan/NetworkDiscovery.h"
#include "store/DatabaseManager.h"
#include "support/LoopbackServers.h"
#include "support/TempDir.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

using namespace std::chrono_literals;

// The prefix test picks the line that starts with the field, so the caller passes the colon too
// ("VmRSS:"). atol then skips the padding and stops before the unit: "VmRSS:   5120 kB" gives
// 5120. A field that is not found gives 0.
long residentKb(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field, 0) == 0) {
            return std::atol(line.c_str() + std::string(field).size());
        }
    }
    return 0;
}

// The echo probe comes first and is not part of `count`: first 9000 and count 10 give ports 9000
// to 9009, so 11 probes per address.
std::vector<Service> tcpPorts(std::uint16_t first, int count) {
    std::vector<Service> probes = {Service("ICMP Ping", Protocol::ICMP, 0, true)};
    for (int i = 0; i < count; ++i) {
        probes.emplace_back("TCP " + std::to_string(first + i), Protocol::TCP,
                            static_cast<std::uint16_t>(first + i));
    }
    return probes;
}

void sweep(benchmark::State& state, const std::string& spec, int tcp, bool answering) {
    test::NetworkNamespace network;
    if (!network.ready()) {
        state.SkipWithError(network.why().c_str());
        return;
    }
    for (auto _ : state) {
        network.run([&] {
            if (answering) {
                // 20 answering addresses; the rest of the /24 silent behind the veth.
                std::string batch;
                // Addresses 1 to 20 become local ones on lo, so the kernel itself answers for
                // them. The others get a permanent neighbour entry: without it ARP would fail and
                // the kernel would report the host unreachable, where the sweep needs plain
                // silence until the time limit.
                for (int n = 1; n <= 254; ++n) {
                    const std::string a = "192.0.2." + std::to_string(n);
                    batch += n <= 20
                                 ? "addr replace " + a + "/32 dev lo\n"
                                 : "neigh replace " + a + " lladdr 02:00:00:00:00:09 dev va nud permanent\n";
                }
                // The 20 local addresses still answer under this wider route, because Linux looks
                // in its local routing table first.
                batch += "route replace 192.0.2.0/24 dev va\n";
                test::TempDir dir;
                test::writeFile(dir.file("b"), batch);
                if (std::system(("ip -batch " + dir.file("b").string() + " >/dev/null 2>&1").c_str()) != 0) {
                    std::fprintf(stderr, "bench_discovery: ip -batch failed: the figures miss hosts\n");
                }
            }
            // Taken before the address list is expanded and the discovery built, so their memory
            // counts in rss_added_MB.
            const long before = residentKb("VmRSS:");
            NetworkDiscovery::Options options;
            NetworkDiscovery discovery(HostPatternParser::parseText(spec).hosts, tcpPorts(9000, tcp),
                                       std::make_shared<Resolver>(), options);
            const auto start = std::chrono::steady_clock::now();
            discovery.start();
            long peak = before;
            // Memory is sampled only when a 200 ms wait ends with the sweep still going. A sweep
            // that finishes within the first wait reports 0 MB added, and a spike between two
            // samples goes unseen.
            while (!discovery.waitFor(200ms)) {
                peak = std::max(peak, residentKb("VmRSS:"));
            }
            const double seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            state.SetIterationTime(seconds);
            state.counters["probes"] = static_cast<double>(discovery.probesTotal());
            state.counters["found"] = static_cast<double>(discovery.found().size());
            // The sweep's duration as a multiple of one probe's time limit: 3 s under a limit of
            // 2000 ms would give 1.5.
            state.counters["x_limit"] = seconds / (options.timeoutMs / 1000.0);
            state.counters["rss_added_MB"] = static_cast<double>(peak - before) / 1024.0;
        });
    }
}

void BM_DiscoverSlash24(benchmark::State& state) {
    sweep(state, "192.0.2.0/24", 1, true);
}
BENCHMARK(BM_DiscoverSlash24)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_DiscoverSilentSlash16(benchmark::State& state) {
    sweep(state, "10.215.0.0/16", 10, false);
}
BENCHMARK(BM_DiscoverSilentSlash16)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

void BM_BulkAdd65536(benchmark::State& state) {
    for (auto _ : state) {
        test::TempDir dir;
        auto database = std::make_shared<DatabaseManager>();
        database->open(dir.file("vornelstead.db").string());
        database->migrate();
        database->seedDefaultServices();
        // The clock starts once the schema and default services are in place, so the figure covers
        // expanding the range, planning and writing.
        const auto start = std::chrono::steady_clock::now();
        // Both ends are included: 256 * 256 = 65,536 addresses.
        const HostPatternParser::Expansion expansion = HostPatternParser::parseText("10.0.0.0-10.0.255.255");
        BulkAddPlan::Choice choice;
        choice.services = {Service("ICMP Ping", Protocol::ICMP, 0, true)};
        const BulkAddPlan plan(expansion.hosts, {}, choice);
        BulkAddJob job(plan.targets(), database);
        job.start();
        job.waitFor(600s);
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        state.counters["hosts"] = static_cast<double>(job.hostsWritten());
    }
}
BENCHMARK(BM_BulkAdd65536)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

// This defines main, so it has to stand outside the unnamed namespace.
BENCHMARK_MAIN();
