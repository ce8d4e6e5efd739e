// What a Prometheus scrape of a large monitor costs: 5,000 hosts with 5
// services each, every service with a result and counts, every host with
// both uptime windows. BM_Render renders the exposition after a change, as
// the first scrape after new results does; BM_Scrape fetches /metrics from a
// real exposer on loopback, as Prometheus does, with a fresh result before
// every fetch. Both report the exposition's size in bytes.
// BM_LibrarySerializer is the floor of prometheus-cpp's own route for the
// same series: its text serializer alone, on metric families built once.
#include "metrics/ListenAddress.h"
#include "metrics/MetricsBoard.h"
#include "metrics/MetricsExposer.h"
#include "support/HttpClient.h"

#include <benchmark/benchmark.h>

#include <prometheus/text_serializer.h>

#include <map>
#include <memory>
#include <stdexcept>
#include <string>

namespace {

constexpr int kHosts = 5000;
constexpr int kServicesPerHost = 5;

std::shared_ptr<MetricsBoard> largeBoard() {
    const std::vector<Service> services = {
        Service("Ping", Protocol::ICMP, 0), Service("SSH", Protocol::TCP, 22),
        Service("HTTP", Protocol::HTTP, 80), Service("HTTPS", Protocol::HTTPS, 443),
        Service("DNS", Protocol::UDP, 53)};
    std::vector<Target> targets;
    std::vector<ScanResult> results;
    std::map<std::string, double> uptime;
    for (int h = 0; h < kHosts; ++h) {
        Target target;
        target.hostname = "host-" + std::to_string(h) + ".branch.example.org";
        target.group = "Site " + std::to_string(h % 40);
        target.services = services;
        for (const Service& service : services) {
            ScanResult result;
            result.hostname = target.hostname;
            result.serviceName = service.name;
            result.status = h % 10 == 0 ? ProbeStatus::Timeout : ProbeStatus::Available;
            result.latencyUs = result.status == ProbeStatus::Available ? 3 + h % 50 : -1;
            result.scannedAt = 1797380000;
            results.push_back(result);
        }
        uptime[target.hostname] = 99.5;
        targets.push_back(std::move(target));
    }
    auto board = std::make_shared<MetricsBoard>();
    board->setCatalogue(targets);
    board->record(results);
    board->setUptime(uptime, uptime);
    board->passCompleted(4.2);
    return board;
}

// One more result, so that the next scrape renders the body again.
void change(MetricsBoard& board, std::int64_t at) {
    ScanResult result;
    result.hostname = "host-7.branch.example.org";
    result.serviceName = "SSH";
    result.status = ProbeStatus::Available;
    result.latencyUs = 4;
    result.scannedAt = at;
    board.record({result});
}

void BM_Render(benchmark::State& state) {
    const auto board = largeBoard();
    std::size_t bytes = 0;
    std::int64_t at = 1797380060;
    for (auto _ : state) {
        change(*board, ++at);
        const MetricsBoard::Exposition exposition = board->exposition();
        bytes = exposition.size();
        benchmark::DoNotOptimize(exposition.body->data());
    }
    state.counters["bytes"] = static_cast<double>(bytes);
    state.counters["services"] = kHosts * kServicesPerHost;
}
BENCHMARK(BM_Render)->Unit(benchmark::kMillisecond);

// The same series as prometheus-cpp's metric families, built once outside the
// timing: what its text serializer alone takes for them.
void BM_LibrarySerializer(benchmark::State& state) {
    using prometheus::ClientMetric;
    using prometheus::MetricFamily;
    const std::vector<std::string> services = {"Ping", "SSH", "HTTP", "HTTPS", "DNS"};
    const std::vector<std::string> protocols = {"ICMP", "TCP", "HTTP", "HTTPS", "UDP"};
    const std::vector<std::string> ports = {"0", "22", "80", "443", "53"};
    const std::vector<std::string> outcomes = {"available", "timeout", "refused", "error"};
    std::vector<MetricFamily> families(4);
    const char* names[] = {"vornelstead_probe_success", "vornelstead_probe_duration_seconds",
                           "vornelstead_probe_timestamp_seconds", "vornelstead_probes_total"};
    for (std::size_t f = 0; f < families.size(); ++f) {
        families[f].name = names[f];
        families[f].help = "help";
        families[f].type = f == 3 ? prometheus::MetricType::Counter : prometheus::MetricType::Gauge;
    }
    for (int h = 0; h < kHosts; ++h) {
        for (std::size_t s = 0; s < services.size(); ++s) {
            const std::vector<ClientMetric::Label> labels = {
                {"host", "host-" + std::to_string(h) + ".branch.example.org"},
                {"group", "Site " + std::to_string(h % 40)},
                {"service", services[s]},
                {"protocol", protocols[s]},
                {"port", ports[s]}};
            for (std::size_t f = 0; f < 3; ++f) {
                ClientMetric& metric = families[f].metric.emplace_back();
                metric.label = labels;
                metric.gauge.value = 0.012;
            }
            for (const std::string& outcome : outcomes) {
                ClientMetric& metric = families[3].metric.emplace_back();
                metric.label = labels;
                metric.label.push_back({"outcome", outcome});
                metric.counter.value = 3;
            }
        }
    }
    std::size_t bytes = 0;
    for (auto _ : state) {
        const std::string text = prometheus::TextSerializer().Serialize(families);
        bytes = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_LibrarySerializer)->Unit(benchmark::kMillisecond);

void BM_Scrape(benchmark::State& state) {
    const auto board = largeBoard();
    const MetricsExposer exposer(parseListenAddress("127.0.0.1:0"), board);
    std::size_t bytes = 0;
    std::int64_t at = 1797380060;
    for (auto _ : state) {
        change(*board, ++at);
        const std::string response = test::httpRequest(exposer.port(), "GET", "/metrics");
        if (response.rfind("HTTP/1.1 200", 0) != 0) {
            state.SkipWithError("the scrape failed");
            return;
        }
        bytes = response.size();
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_Scrape)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
