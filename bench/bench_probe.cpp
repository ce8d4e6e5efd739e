// Probe throughput against loopback servers, and the wall time of one sweep
// over 1000 loopback addresses with 16 worker threads.
#include "probe/SensorLinux.h"
#include "support/LoopbackServers.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

namespace {

SensorLinux& sensor() {
    static SensorLinux s;
    return s;
}

// The servers live for the whole run; function-local statics are made once
// even when the benchmark threads race to them.
const test::TcpListener& listener() {
    static test::TcpListener l("0.0.0.0", 4);
    return l;
}

const test::UdpResponder& udpResponder() {
    static test::UdpResponder r(test::UdpResponder::Mode::Answer);
    return r;
}

const test::RawHttpServer& httpServer() {
    static test::RawHttpServer s("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n",
                                 test::RawHttpServer::Mode::Respond, std::chrono::milliseconds(1000), 16);
    return s;
}

void count(benchmark::State& state, const ProbeResult& r, std::int64_t& failures) {
    if (r.status != ProbeStatus::Available) {
        ++failures;
    }
    benchmark::DoNotOptimize(r);
    (void)state;
}

void finish(benchmark::State& state, std::int64_t failures) {
    state.SetItemsProcessed(state.iterations());
    state.counters["failures"] =
        benchmark::Counter(static_cast<double>(failures), benchmark::Counter::kAvgThreads);
}

void BM_ProbeTcp(benchmark::State& state) {
    const std::uint16_t port = listener().port();
    std::int64_t failures = 0;
    for (auto _ : state) {
        count(state, sensor().probeTcp("127.0.0.1", port, 5000), failures);
    }
    finish(state, failures);
}

void BM_ProbeUdp(benchmark::State& state) {
    const std::uint16_t port = udpResponder().port();
    std::int64_t failures = 0;
    for (auto _ : state) {
        count(state, sensor().probeUdp("127.0.0.1", port, 5000), failures);
    }
    finish(state, failures);
}

void BM_ProbeIcmp(benchmark::State& state) {
    if (!icmpSocketsPermitted()) {
        state.SkipWithError("ICMP sockets are not permitted to this process");
        return;
    }
    std::int64_t failures = 0;
    for (auto _ : state) {
        count(state, sensor().probeIcmp("127.0.0.1", 5000), failures);
    }
    finish(state, failures);
}

void BM_ProbeHttp(benchmark::State& state) {
    const std::uint16_t port = httpServer().port();
    std::int64_t failures = 0;
    for (auto _ : state) {
        count(state, sensor().probeHttp("127.0.0.1", port, 200, 5000), failures);
    }
    finish(state, failures);
}

BENCHMARK(BM_ProbeTcp)->Threads(1)->Threads(16)->UseRealTime();
BENCHMARK(BM_ProbeUdp)->Threads(1)->Threads(16)->UseRealTime();
BENCHMARK(BM_ProbeIcmp)->Threads(1)->Threads(16)->UseRealTime();
BENCHMARK(BM_ProbeHttp)->Threads(1)->Threads(16)->UseRealTime();

// 127.0.0.1 .. 127.0.3.250: every one answers ICMP, and a listener bound to
// 0.0.0.0 answers TCP on each.
std::vector<std::string> sweepAddresses() {
    std::vector<std::string> hosts;
    for (int x = 0; x < 4; ++x) {
        for (int y = 1; y <= 250; ++y) {
            hosts.push_back("127.0." + std::to_string(x) + "." + std::to_string(y));
        }
    }
    return hosts;
}

// Probes every address once with 16 worker threads taking the next address
// in turn, as the scan scheduler's pool does.
void BM_Sweep1000(benchmark::State& state) {
    const bool icmp = state.range(0) == 0;
    if (icmp && !icmpSocketsPermitted()) {
        state.SkipWithError("ICMP sockets are not permitted to this process");
        return;
    }
    const std::vector<std::string> hosts = sweepAddresses();
    const std::uint16_t port = listener().port();
    std::int64_t failures = 0;
    std::int64_t timeouts = 0;
    for (auto _ : state) {
        std::atomic<std::size_t> next{0};
        std::atomic<std::int64_t> failed{0};
        std::atomic<std::int64_t> timedOut{0};
        std::vector<std::thread> workers;
        for (int t = 0; t < 16; ++t) {
            workers.emplace_back([&] {
                for (std::size_t i = next++; i < hosts.size(); i = next++) {
                    ProbeResult r =
                        icmp ? sensor().probeIcmp(hosts[i], 5000) : sensor().probeTcp(hosts[i], port, 5000);
                    if (r.status != ProbeStatus::Available) {
                        ++failed;
                    }
                    if (r.status == ProbeStatus::Timeout) {
                        ++timedOut;
                    }
                }
            });
        }
        for (std::thread& w : workers) {
            w.join();
        }
        failures += failed;
        timeouts += timedOut;
    }
    state.SetLabel(icmp ? "ICMP" : "TCP");
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(hosts.size()));
    state.counters["failures"] = static_cast<double>(failures);
    state.counters["timeouts"] = static_cast<double>(timeouts);
}

BENCHMARK(BM_Sweep1000)->Arg(0)->Arg(1)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    std::signal(SIGPIPE, SIG_IGN);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
