// Probe throughput against loopback servers over IPv4 and IPv6 (argument 0:
// 127.0.0.1, 1: ::1), the wall time of one sweep over 1000 loopback
// addresses with 16 worker threads, and a pass over 1000 host names answered
// by a test name server in a network namespace (needs root), with and
// without the resolver cache, and HTTPS through the engine against Python's
// ssl server in a process of its own: the CPU of the probing process per
// probe with full and with resumed handshakes, and the heap each probe holds
// while in flight after its handshake; and the CPU and wall time of a
// 5,000-host ICMP pass with one echo per check and with three.
#include "probe/HandshakeCountingServer.h"
#include "probe/NetworkNamespace.h"
#include "probe/ProbeRunner.h"
#include "probe/SensorLinux.h"
#include "probe/TestNameServer.h"
#include "probe/TlsTestServer.h"
#include "support/LoopbackServers.h"
#include "support/TempDir.h"

#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <sstream>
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
const test::TcpListener& listener(bool ipv6 = false) {
    static test::TcpListener l4("0.0.0.0", 4);
    static test::TcpListener l6("::", 4);
    return ipv6 ? l6 : l4;
}

const test::UdpResponder& udpResponder(bool ipv6) {
    static test::UdpResponder r4(test::UdpResponder::Mode::Answer, "127.0.0.1");
    static test::UdpResponder r6(test::UdpResponder::Mode::Answer, "::1");
    return ipv6 ? r6 : r4;
}

const test::RawHttpServer& httpServer(bool ipv6) {
    static const std::string kOk = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n";
    static test::RawHttpServer s4(kOk, test::RawHttpServer::Mode::Respond, std::chrono::milliseconds(1000),
                                  16, "127.0.0.1");
    static test::RawHttpServer s6(kOk, test::RawHttpServer::Mode::Respond, std::chrono::milliseconds(1000),
                                  16, "::1");
    return ipv6 ? s6 : s4;
}

bool ipv6(const benchmark::State& state) {
    return state.range(0) == 1;
}

std::string loopback(const benchmark::State& state) {
    return ipv6(state) ? "::1" : "127.0.0.1";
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
    const std::uint16_t port = listener(ipv6(state)).port();
    const std::string host = loopback(state);
    std::int64_t failures = 0;
    for (auto _ : state) {
        count(state, sensor().probeTcp(host, port, 5000), failures);
    }
    finish(state, failures);
}

void BM_ProbeUdp(benchmark::State& state) {
    const std::uint16_t port = udpResponder(ipv6(state)).port();
    const std::string host = loopback(state);
    std::int64_t failures = 0;
    for (auto _ : state) {
        count(state, sensor().probeUdp(host, port, 5000), failures);
    }
    finish(state, failures);
}

// False, with the benchmark skipped, when it needs ICMP sockets and this
// process may not open them.
bool icmpAllowedIfNeeded(benchmark::State& state, bool icmp) {
    if (icmp && !icmpSocketsPermitted()) {
        state.SkipWithError("ICMP sockets are not permitted to this process");
        return false;
    }
    return true;
}

void BM_ProbeIcmp(benchmark::State& state) {
    if (!icmpAllowedIfNeeded(state, true)) {
        return;
    }
    const std::string host = loopback(state);
    std::int64_t failures = 0;
    for (auto _ : state) {
        count(state, sensor().probeIcmp(host, 5000), failures);
    }
    finish(state, failures);
}

void BM_ProbeHttp(benchmark::State& state) {
    const std::uint16_t port = httpServer(ipv6(state)).port();
    const std::string host = loopback(state);
    std::int64_t failures = 0;
    for (auto _ : state) {
        count(state, sensor().probeHttp(host, port, 200, 5000), failures);
    }
    finish(state, failures);
}

BENCHMARK(BM_ProbeTcp)->Arg(0)->Arg(1)->Threads(1)->Threads(16)->UseRealTime();
BENCHMARK(BM_ProbeUdp)->Arg(0)->Arg(1)->Threads(1)->Threads(16)->UseRealTime();
BENCHMARK(BM_ProbeIcmp)->Arg(0)->Arg(1)->Threads(1)->Threads(16)->UseRealTime();
BENCHMARK(BM_ProbeHttp)->Arg(0)->Arg(1)->Threads(1)->Threads(16)->UseRealTime();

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
    if (!icmpAllowedIfNeeded(state, icmp)) {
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

// The same sweep through the probe engine: all 1000 probes handed over at
// once and carried by its one event loop.
void BM_EngineSweep1000(benchmark::State& state) {
    const bool icmp = state.range(0) == 0;
    if (!icmpAllowedIfNeeded(state, icmp)) {
        return;
    }
    const std::vector<std::string> hosts = sweepAddresses();
    const std::uint16_t port = listener().port();
    const std::unique_ptr<ProbeRunner> engine = sensor().makeRunner();
    engine->start();
    std::int64_t failures = 0;
    for (auto _ : state) {
        std::mutex mutex;
        std::condition_variable changed;
        std::size_t done = 0;
        std::int64_t failed = 0;
        for (const std::string& host : hosts) {
            ProbeRequest request{icmp ? Protocol::ICMP : Protocol::TCP, host, port, 200, 5000};
            engine->submit(request, [&](ProbeResult r) {
                std::lock_guard lock(mutex);
                failed += r.status == ProbeStatus::Available ? 0 : 1;
                ++done;
                changed.notify_all();
            });
        }
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return done == hosts.size(); });
        failures += failed;
    }
    engine->stop();
    state.SetLabel(icmp ? "ICMP" : "TCP");
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(hosts.size()));
    state.counters["failures"] = static_cast<double>(failures);
}

BENCHMARK(BM_EngineSweep1000)->Arg(0)->Arg(1)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);

// `count` loopback addresses from 127.1.0.1 on (250 a /24), apart from the
// sweep's, so fping and the engine see the same fresh hosts.
std::vector<std::string> peerAddresses(int count) {
    std::vector<std::string> hosts;
    for (int i = 0; i < count; ++i) {
        hosts.push_back("127.1." + std::to_string(i / 250) + "." + std::to_string(1 + i % 250));
    }
    return hosts;
}

double percentile(std::vector<double> values, double p) {
    if (values.empty()) {
        return -1.0;
    }
    std::sort(values.begin(), values.end());
    const auto at = static_cast<std::size_t>(std::lround(p * static_cast<double>(values.size() - 1)));
    return values[std::min(at, values.size() - 1)];
}

// Runs `command` with the addresses on its standard input; its output.
std::string runWithHosts(const std::string& command, const std::vector<std::string>& hosts) {
    const test::TempDir dir;
    const auto list = dir.file("hosts.txt");
    {
        std::ofstream out(list);
        for (const std::string& h : hosts) {
            out << h << '\n';
        }
    }
    const std::string full = command + " < " + list.string() + " 2>&1";
    std::string output;
    if (FILE* pipe = ::popen(full.c_str(), "r")) {
        char buffer[4096];
        while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) {
            output.append(buffer, n);
        }
        ::pclose(pipe);
    }
    return output;
}

// fping's round trips in milliseconds: one echo to each host, sent without
// fping's default 10 ms between hosts so it meets the same burst ("-C 1 -q"
// prints "host : 0.03" per host on standard error).
std::vector<double> fpingRoundTrips(const std::vector<std::string>& hosts) {
    const std::string out = runWithHosts("fping -C 1 -q -i 0 -p 20 -t 1000", hosts);
    std::vector<double> rtts;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        const auto colon = line.find(" : ");
        if (colon != std::string::npos) {
            try {
                rtts.push_back(std::stod(line.substr(colon + 3)));
            } catch (const std::exception&) {
            }
        }
    }
    return rtts;
}

bool toolThere(const char* tool) {
    return std::system((std::string("command -v ") + tool + " > /dev/null 2>&1").c_str()) == 0;
}

// 5,000 loopback hosts with an ICMP echo and a TCP connect each, through the
// engine all at once, and fping on the same addresses in the same run: the
// engine's ICMP median and p99 beside fping's, and its TCP p99 (milliseconds).
void BM_LoopbackLatency5000(benchmark::State& state) {
    if (!icmpAllowedIfNeeded(state, true)) {
        return;
    }
    const std::vector<std::string> hosts = peerAddresses(5000);
    const std::uint16_t port = listener().port();
    const std::unique_ptr<ProbeRunner> engine = sensor().makeRunner();
    engine->start();
    std::vector<double> icmp;
    std::vector<double> tcp;
    std::vector<double> fping;
    std::int64_t failures = 0;
    for (auto _ : state) {
        std::mutex mutex;
        std::condition_variable changed;
        std::size_t done = 0;
        for (const std::string& host : hosts) {
            for (const Protocol protocol : {Protocol::ICMP, Protocol::TCP}) {
                engine->submit({protocol, host, port, 200, 5000}, [&, protocol](ProbeResult r) {
                    std::lock_guard lock(mutex);
                    if (r.status == ProbeStatus::Available && r.latencyUs >= 0) {
                        (protocol == Protocol::ICMP ? icmp : tcp)
                            .push_back(static_cast<double>(r.latencyUs) / 1000.0);
                    } else {
                        ++failures;
                    }
                    ++done;
                    changed.notify_all();
                });
            }
        }
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return done == 2 * hosts.size(); });
        lock.unlock();
        if (toolThere("fping")) {
            const std::vector<double> round = fpingRoundTrips(hosts);
            fping.insert(fping.end(), round.begin(), round.end());
        }
    }
    engine->stop();
    state.counters["icmp_median_ms"] = percentile(icmp, 0.5);
    state.counters["icmp_p99_ms"] = percentile(icmp, 0.99);
    state.counters["tcp_median_ms"] = percentile(tcp, 0.5);
    state.counters["tcp_p99_ms"] = percentile(tcp, 0.99);
    state.counters["fping_median_ms"] = percentile(fping, 0.5);
    state.counters["fping_p99_ms"] = percentile(fping, 0.99);
    state.counters["fping_replies"] = static_cast<double>(fping.size());
    state.counters["failures"] = static_cast<double>(failures);
}

BENCHMARK(BM_LoopbackLatency5000)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

// CPU seconds this process has used so far, in user space and in the kernel
// (on loopback the kernel's share includes answering the echoes).
struct CpuSeconds {
    double user = 0;
    double system = 0;
};
CpuSeconds processCpuSeconds(int who = RUSAGE_SELF) {
    rusage usage{};
    ::getrusage(who, &usage);
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return {seconds(usage.ru_utime), seconds(usage.ru_stime)};
}

// One ICMP pass over 5,000 loopback hosts through the engine with the given
// echoes per check (argument): the CPU time of the pass and its wall time,
// which the echoes' 100 ms spacing must keep within the 5 s time limit, and
// the CPU of fping sending as many echoes to the same hosts. Compare the
// cpu_ms of 3 echoes with that of 1.
void BM_EchoesPass5000(benchmark::State& state) {
    if (!icmpAllowedIfNeeded(state, true)) {
        return;
    }
    const auto echoes = static_cast<std::int32_t>(state.range(0));
    const std::vector<std::string> hosts = peerAddresses(5000);
    const std::unique_ptr<ProbeRunner> engine = sensor().makeRunner();
    engine->start();
    double userSeconds = 0;
    double systemSeconds = 0;
    double wallSeconds = 0;
    double slowestSeconds = 0;
    std::int64_t failures = 0;
    std::int64_t lostEchoes = 0;
    for (auto _ : state) {
        const CpuSeconds cpuBefore = processCpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        std::mutex mutex;
        std::condition_variable changed;
        std::size_t done = 0;
        for (const std::string& host : hosts) {
            ProbeRequest request{Protocol::ICMP, host, 0, 200, 5000};
            request.echoCount = echoes;
            engine->submit(request, [&](ProbeResult r) {
                std::lock_guard lock(mutex);
                failures += r.status == ProbeStatus::Available ? 0 : 1;
                lostEchoes += r.lossPercent > 0 ? r.lossPercent * echoes / 100 : 0;
                ++done;
                changed.notify_all();
            });
        }
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return done == hosts.size(); });
        lock.unlock();
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        wallSeconds += wall;
        slowestSeconds = std::max(slowestSeconds, wall);
        const CpuSeconds cpuAfter = processCpuSeconds();
        userSeconds += cpuAfter.user - cpuBefore.user;
        systemSeconds += cpuAfter.system - cpuBefore.system;
    }
    engine->stop();
    // fping on the same hosts with as many echoes 100 ms apart, once, in the same run.
    double fpingMs = -1;
    if (toolThere("fping")) {
        const CpuSeconds before = processCpuSeconds(RUSAGE_CHILDREN);
        runWithHosts("fping -q -i 1 -p 100 -C " + std::to_string(echoes), hosts);
        const CpuSeconds after = processCpuSeconds(RUSAGE_CHILDREN);
        fpingMs = (after.user - before.user + after.system - before.system) * 1000.0;
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["fping_cpu_ms"] = fpingMs;
    state.SetLabel(std::to_string(echoes) + (echoes == 1 ? " echo" : " echoes"));
    state.counters["cpu_ms"] = (userSeconds + systemSeconds) / n * 1000.0;
    state.counters["user_ms"] = userSeconds / n * 1000.0;
    state.counters["sys_ms"] = systemSeconds / n * 1000.0;
    state.counters["wall_ms"] = wallSeconds / n * 1000.0;
    state.counters["slowest_wall_ms"] = slowestSeconds * 1000.0;
    state.counters["failures"] = static_cast<double>(failures);
    state.counters["lost_echoes"] = static_cast<double>(lostEchoes);
}

BENCHMARK(BM_EchoesPass5000)->Arg(1)->Arg(3)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);

// A healthy 1,000-host pass (ICMP and TCP) through the engine, and the wall
// time of fping plus nmap's connect scan of the same port on the same hosts
// with their default timing, in the same run.
void BM_Pass1000BesideFpingAndNmap(benchmark::State& state) {
    if (!icmpAllowedIfNeeded(state, true)) {
        return;
    }
    const std::vector<std::string> hosts = peerAddresses(1000);
    const std::uint16_t port = listener().port();
    const std::unique_ptr<ProbeRunner> engine = sensor().makeRunner();
    engine->start();
    double engineSeconds = 0;
    double peerSeconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        std::mutex mutex;
        std::condition_variable changed;
        std::size_t done = 0;
        for (const std::string& host : hosts) {
            for (const Protocol protocol : {Protocol::ICMP, Protocol::TCP}) {
                engine->submit({protocol, host, port, 200, 5000}, [&](ProbeResult) {
                    std::lock_guard lock(mutex);
                    ++done;
                    changed.notify_all();
                });
            }
        }
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return done == 2 * hosts.size(); });
        lock.unlock();
        const auto between = std::chrono::steady_clock::now();
        engineSeconds += std::chrono::duration<double>(between - start).count();
        if (toolThere("fping") && toolThere("nmap")) {
            // As a user runs them: the tools' own pacing and timing.
            runWithHosts("fping -q", hosts);
            runWithHosts("nmap -n -sT -Pn -p " + std::to_string(port) + " -iL -", hosts);
            peerSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - between).count();
        }
    }
    engine->stop();
    const auto n = static_cast<double>(state.iterations());
    state.counters["engine_s"] = engineSeconds / n;
    state.counters["fping_nmap_s"] = peerSeconds / n;
    state.counters["ratio"] = peerSeconds > 0 ? engineSeconds / peerSeconds : -1.0;
}

BENCHMARK(BM_Pass1000BesideFpingAndNmap)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

// How long the engine's stop takes with 1000 probes in flight to silent
// hosts (half TCP, half ICMP) in a namespace of the benchmark's own; the
// wall time measured is that of stop alone.
void BM_EngineStop1000(benchmark::State& state) {
    static test::NetworkNamespace ns;
    if (!ns.ready()) {
        state.SkipWithError(ns.why().c_str());
        return;
    }
    SensorLinux silentSensor;
    const std::unique_ptr<ProbeRunner> engine = silentSensor.makeRunner();
    std::atomic<int> completed{0};
    for (auto _ : state) {
        ns.run([&] {
            engine->start();
            for (int i = 0; i < 1000; ++i) {
                ProbeRequest request{i % 2 == 0 ? Protocol::TCP : Protocol::ICMP,
                                     "10.215.2." + std::to_string(1 + i % 250), 80, 200, 5000};
                engine->submit(request, [&](ProbeResult) { ++completed; });
            }
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const auto before = std::chrono::steady_clock::now();
        engine->stop();
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - before).count());
    }
    state.counters["completed"] = completed.load();
}

BENCHMARK(BM_EngineStop1000)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);

// A pass of TCP probes over 1000 host names, 16 workers, as the scheduler
// makes one; the names are answered by a test name server in a namespace of
// the benchmark's own. Argument 0: a fresh cache for every pass (each name
// looked up); 1: one cache for all passes, as the sensor keeps it.
// "queriesPerName" counts the A questions the name server received per name
// over the whole run.
void BM_NamePass1000(benchmark::State& state) {
    const bool keepCache = state.range(0) == 1;
    test::NetworkNamespace ns;
    if (!ns.ready()) {
        state.SkipWithError(ns.why().c_str());
        return;
    }
    std::map<std::string, test::TestNameServer::Record> records;
    std::vector<std::string> names;
    for (int i = 0; i < 1000; ++i) {
        names.push_back("host" + std::to_string(i) + ".bench.test");
        records[names.back()] = {{"127.0.0.1"}, {}, 300};
    }
    const std::filesystem::path conf =
        std::filesystem::temp_directory_path() / ("vornelstead-bench-resolv-" + std::to_string(::getpid()));
    std::ofstream(conf) << "nameserver 127.0.0.1\n";
    std::optional<test::TestNameServer> nameServer;
    std::optional<test::TcpListener> server;
    ns.run([&] {
        nameServer.emplace(test::TestNameServer::Mode::Answer, records);
        server.emplace("127.0.0.1", 4);
    });
    auto shared = std::make_shared<ResolverCache>();
    std::int64_t failures = 0;
    for (auto _ : state) {
        Resolver::Options options;
        options.resolvConf = conf.string();
        options.cache = keepCache ? shared : std::make_shared<ResolverCache>();
        SensorLinux passSensor(options);
        std::atomic<std::size_t> next{0};
        std::atomic<std::int64_t> failed{0};
        ns.run([&] {
            std::vector<std::thread> workers;
            for (int t = 0; t < 16; ++t) {
                workers.emplace_back([&] {
                    for (std::size_t i = next++; i < names.size(); i = next++) {
                        if (passSensor.probeTcp(names[i], server->port(), 5000).status !=
                            ProbeStatus::Available) {
                            ++failed;
                        }
                    }
                });
            }
            for (std::thread& w : workers) {
                w.join();
            }
        });
        failures += failed;
    }
    int questions = 0;
    for (const std::string& name : names) {
        questions += nameServer->questions(name, test::TestNameServer::kTypeA);
    }
    state.SetLabel(keepCache ? "one cache" : "fresh cache per pass");
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(names.size()));
    state.counters["failures"] = static_cast<double>(failures);
    state.counters["queriesPerName"] = static_cast<double>(questions) / static_cast<double>(names.size());
    state.counters["passes"] = static_cast<double>(state.iterations());
    server.reset();
    nameServer.reset();
    std::filesystem::remove(conf);
}

BENCHMARK(BM_NamePass1000)->Arg(0)->Arg(1)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);

// The HTTPS benchmarks' trust root and server certificate, and a sensor made
// while SSL_CERT_FILE names that root alone.
struct HttpsSetting {
    HttpsSetting() {
        ca.writePem(dir.file("ca.pem"));
        std::filesystem::create_directory(dir.file("certs"));
        test::writePem(ca.issue("127.0.0.1"), dir.file("server.pem"), dir.file("server.key"));
        test::ScopedEnv certFile("SSL_CERT_FILE", dir.file("ca.pem").string());
        test::ScopedEnv certDir("SSL_CERT_DIR", dir.file("certs").string());
        sensor = std::make_unique<SensorLinux>();
    }
    test::TempDir dir;
    test::TestCertificateAuthority ca{"Bench CA"};
    std::unique_ptr<SensorLinux> sensor;
};

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Runs `total` HTTPS probes of 127.0.0.1:port through `engine`, at most
// `window` in flight; the failures.
std::int64_t httpsProbes(ProbeRunner& engine, std::uint16_t port, int total, int window) {
    std::mutex mutex;
    std::condition_variable changed;
    int started = 0;
    int done = 0;
    std::int64_t failed = 0;
    std::unique_lock lock(mutex);
    while (done < total) {
        while (started < total && started - done < window) {
            ++started;
            lock.unlock();
            engine.submit(ProbeRequest{Protocol::HTTPS, "127.0.0.1", port, 200, 10000}, [&](ProbeResult r) {
                std::lock_guard inner(mutex);
                failed += r.status == ProbeStatus::Available ? 0 : 1;
                ++done;
                changed.notify_all();
            });
            lock.lock();
        }
        changed.wait(lock);
    }
    return failed;
}

// CPU of this process per HTTPS probe, 1000 probes a pass, 50 in flight:
// argument 0 against a server without session tickets (every handshake
// full), 1 with its tickets (after a first pass, every handshake resumed).
void BM_EngineHttps1000(benchmark::State& state) {
    const bool resume = state.range(0) == 1;
    HttpsSetting setting;
    test::HandshakeCountingServer server(setting.dir.file("server.pem"), setting.dir.file("server.key"),
                                         test::HandshakeCountingServer::Options{.resumption = resume});
    const std::unique_ptr<ProbeRunner> engine = setting.sensor->makeRunner();
    engine->start();
    constexpr int kProbes = 1000;
    std::int64_t failures = httpsProbes(*engine, server.port(), 10, 10); // context, roots, first sessions
    const test::HandshakeCountingServer::Counts before = server.counts();
    double cpu = 0;
    for (auto _ : state) {
        const double start = cpuSeconds();
        failures += httpsProbes(*engine, server.port(), kProbes, 50);
        cpu += cpuSeconds() - start;
    }
    engine->stop();
    const test::HandshakeCountingServer::Counts after = server.counts();
    const double probes = static_cast<double>(state.iterations()) * kProbes;
    state.SetLabel(resume ? "resumed" : "full");
    state.SetItemsProcessed(state.iterations() * kProbes);
    state.counters["cpu_us_per_probe"] = cpu / probes * 1e6;
    state.counters["resumed_share"] = (after.resumed - before.resumed) / probes;
    state.counters["failures"] = static_cast<double>(failures);
}

BENCHMARK(BM_EngineHttps1000)->Arg(0)->Arg(1)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

// The heap each HTTPS probe holds once its handshake is done and it waits for
// the answer: 1000 probes in flight against a server that holds every
// connection (argument 0: full handshakes, 1: resumed ones, after a pass
// that kept the session).
void BM_HttpsHeapInFlight1000(benchmark::State& state) {
    const bool resume = state.range(0) == 1;
    HttpsSetting setting;
    test::HandshakeCountingServer server(setting.dir.file("server.pem"), setting.dir.file("server.key"),
                                         test::HandshakeCountingServer::Options{.resumption = resume});
    test::HandshakeCountingServer holding(
        setting.dir.file("server.pem"), setting.dir.file("server.key"),
        test::HandshakeCountingServer::Options{.resumption = resume, .hold = true});
    // Starts `count` probes that the server holds, and waits until their
    // handshakes are done, their requests written and the tickets read.
    auto hold = [&holding](ProbeRunner& engine, int count) {
        const test::HandshakeCountingServer::Counts before = holding.counts();
        for (int i = 0; i < count; ++i) {
            engine.submit(ProbeRequest{Protocol::HTTPS, "127.0.0.1", holding.port(), 200, 60000},
                          [](ProbeResult) {});
        }
        for (;;) {
            const test::HandshakeCountingServer::Counts now = holding.counts();
            if (now.full + now.resumed - before.full - before.resumed >= count) {
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    };
    constexpr int kProbes = 1000;
    double perProbe = 0;
    for (auto _ : state) {
        {
            // The context, its roots and (kept when the probes end) a session.
            const std::unique_ptr<ProbeRunner> engine = setting.sensor->makeRunner();
            engine->start();
            httpsProbes(*engine, server.port(), 10, 10);
            hold(*engine, 1);
            engine->stop();
        }
        const std::unique_ptr<ProbeRunner> engine = setting.sensor->makeRunner();
        engine->start();
        malloc_trim(0);
        const test::HandshakeCountingServer::Counts before = holding.counts();
        const std::size_t heapBefore = mallinfo2().uordblks;
        hold(*engine, kProbes);
        const std::size_t heapHeld = mallinfo2().uordblks;
        const test::HandshakeCountingServer::Counts after = holding.counts();
        perProbe = (static_cast<double>(heapHeld) - static_cast<double>(heapBefore)) / kProbes;
        state.counters["resumed_share"] = static_cast<double>(after.resumed - before.resumed) / kProbes;
        engine->stop();
    }
    state.SetLabel(resume ? "resumed" : "full");
    state.counters["heap_bytes_per_probe"] = perProbe;
}

BENCHMARK(BM_HttpsHeapInFlight1000)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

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
