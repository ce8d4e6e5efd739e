/*
 * Builds the board's figures as prometheus-cpp metric families rather than as text. Collect() asks
 * for the in-flight count, then reads the board's contents in one callback, where addServices,
 * addHosts and addScheduler each append their finished families to the same vector. A figure that
 * is not known yet leaves out its metric, not its family. Nothing is kept between calls, so each
 * scrape builds the families anew.
 */
#include "metrics/MetricsCollectable.h"

#include "metrics/MetricsBoard.h"

#include <array>
#include <limits>
#include <string>
#include <utility>

namespace {

using prometheus::ClientMetric;
using prometheus::MetricFamily;
using prometheus::MetricType;
using Labels = std::vector<ClientMetric::Label>;

// Label values of the outcome counter, by ProbeStatus.
constexpr std::array<const char*, 4> kOutcomes = {"available", "timeout", "refused", "error"};

// reserve is the expected number of metrics, which spares the vector from growing as they are
// added; it is not a limit.
MetricFamily family(const char* name, const char* help, MetricType type, std::size_t reserve) {
    MetricFamily f;
    f.name = name;
    f.help = help;
    f.type = type;
    f.metric.reserve(reserve);
    return f;
}

// Must go with a Gauge family, as addCounter must with a Counter one: a ClientMetric has a
// separate field for each type, and the family's type tells which one is read. Labels come by
// value, so a caller can copy a set it still needs or move one it is done with.
void addGauge(MetricFamily& f, Labels labels, double value) {
    ClientMetric& metric = f.metric.emplace_back();
    metric.label = std::move(labels);
    metric.gauge.value = value;
}

void addCounter(MetricFamily& f, Labels labels, double value) {
    ClientMetric& metric = f.metric.emplace_back();
    metric.label = std::move(labels);
    metric.counter.value = value;
}

// Values stay unescaped, because a label here is data and not yet text.
Labels serviceLabels(const MetricsBoard::ServiceFigures& s) {
    return {{"host", s.hostname},
            {"group", s.group},
            {"service", s.serviceName},
            {"protocol", protocolToString(s.protocol)},
            {"port", std::to_string(s.port)}};
}

// One walk over the services fills four families side by side, which works because each gathers
// its metrics in its own vector. With 3 services the gauges get up to 3 metrics each and the
// counter gets 12.
void addServices(const MetricsBoard::Contents& contents, std::vector<MetricFamily>& out) {
    const std::size_t n = contents.services.size();
    MetricFamily success = family("vornelstead_probe_success",
                                  "Whether the last probe of the service found it available (1) or not (0).",
                                  MetricType::Gauge, n);
    MetricFamily duration =
        family("vornelstead_probe_duration_seconds",
               "Response time of the last probe of the service in seconds; NaN when it measured none.",
               MetricType::Gauge, n);
    MetricFamily timestamp =
        family("vornelstead_probe_timestamp_seconds",
               "Unix time of the scan pass of the last probe of the service.", MetricType::Gauge, n);
    MetricFamily probes =
        family("vornelstead_probes_total", "Probes of the service since the monitor started, by outcome.",
               MetricType::Counter, n * kOutcomes.size());
    for (const MetricsBoard::ServiceFigures& s : contents.services) {
        Labels labels = serviceLabels(s);
        // Without a result the three gauges are skipped, since a 0 would read as a failed probe;
        // the counters below are added all the same.
        if (s.hasResult) {
            addGauge(success, labels, s.status == ProbeStatus::Available ? 1.0 : 0.0);
            // Milliseconds become seconds, so 40 gives 0.04. A negative latency stands for none
            // measured and becomes NaN, while 0 stays 0.
            addGauge(duration, labels,
                     s.latencyMs >= 0 ? static_cast<double>(s.latencyMs) / 1000.0
                                      : std::numeric_limits<double>::quiet_NaN());
            addGauge(timestamp, labels, static_cast<double>(s.scannedAt));
        }
        for (std::size_t i = 0; i < kOutcomes.size(); ++i) {
            // Each outcome needs its own copy, or the outcome labels would pile up in the shared
            // set. The index pairs a name in kOutcomes with its count, so both must keep the same
            // order.
            Labels withOutcome = labels;
            withOutcome.push_back({"outcome", kOutcomes[i]});
            addCounter(probes, std::move(withOutcome), static_cast<double>(s.outcomes[i]));
        }
    }
    // Moved out only after the loop, when the families are complete; the locals must not be used
    // afterwards.
    out.push_back(std::move(success));
    out.push_back(std::move(duration));
    out.push_back(std::move(timestamp));
    out.push_back(std::move(probes));
}

void addHosts(const MetricsBoard::Contents& contents, std::vector<MetricFamily>& out) {
    MetricFamily uptime =
        family("vornelstead_host_uptime_ratio",
               "Share of available probes among all probes of the host's services over the window (0 to 1).",
               MetricType::Gauge, 2 * contents.hosts.size());
    for (const MetricsBoard::HostFigures& h : contents.hosts) {
        // A host without probes in a window has no ratio there.
        if (h.uptimeDay >= 0) {
            // Percent becomes a ratio, so 75 gives 0.75. An uptime of 0 passes the check and is
            // reported; only the negative marker is left out.
            addGauge(uptime, {{"host", h.hostname}, {"group", h.group}, {"window", "24h"}},
                     h.uptimeDay / 100.0);
        }
        if (h.uptimeWeek >= 0) {
            addGauge(uptime, {{"host", h.hostname}, {"group", h.group}, {"window", "7d"}},
                     h.uptimeWeek / 100.0);
        }
    }
    out.push_back(std::move(uptime));
}

// inFlight comes as a separate argument because Collect() gets it from the board before reading
// the contents.
void addScheduler(const MetricsBoard::Contents& contents, std::size_t inFlight,
                  std::vector<MetricFamily>& out) {
    MetricFamily flight = family("vornelstead_scan_probes_in_flight",
                                 "Probes queued or running in the scan scheduler now.", MetricType::Gauge, 1);
    addGauge(flight, {}, static_cast<double>(inFlight));
    out.push_back(std::move(flight));

    MetricFamily passes = family("vornelstead_scan_passes_completed_total",
                                 "Scan cycles completed since the monitor started.", MetricType::Counter, 1);
    addCounter(passes, {}, static_cast<double>(contents.passesCompleted));
    out.push_back(std::move(passes));

    MetricFamily pass = family("vornelstead_scan_pass_duration_seconds",
                               "Duration of the last completed scan cycle in seconds.", MetricType::Gauge, 1);
    // A negative duration means no pass has completed; the family then goes out without a metric.
    if (contents.lastPassSeconds >= 0) {
        addGauge(pass, {}, contents.lastPassSeconds);
    }
    out.push_back(std::move(pass));

    MetricFamily build = family("vornelstead_build_info", "The monitor's version; the value is always 1.",
                                MetricType::Gauge, 1);
    // The version is carried by the label, as a metric's value can only be a number.
    addGauge(build, {{"version", VORNELSTEAD_VERSION}}, 1.0);
    out.push_back(std::move(build));
}

} // namespace

// Shares ownership, so the board lives at least as long as this object. The pointer must not be
// null: Collect() uses it without a check.
MetricsCollectable::MetricsCollectable(std::shared_ptr<const MetricsBoard> board)
    : board_(std::move(board)) {}

std::vector<MetricFamily> MetricsCollectable::Collect() const {
    std::vector<MetricFamily> families;
    // Asked for before read(), so that the call to the in-flight source stays out of the callback.
    // inFlight() takes the board's lock itself.
    const std::size_t inFlight = board_->inFlight();
    // The lambda fills families and reads inFlight by reference, so both must outlive its run. The
    // order of the three calls sets the order of the families.
    board_->read([&](const MetricsBoard::Contents& contents) {
        addServices(contents, families);
        addHosts(contents, families);
        addScheduler(contents, inFlight, families);
    });
    return families;
}
