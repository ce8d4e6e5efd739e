#pragma once

#include <prometheus/collectable.h>
#include <prometheus/metric_family.h>

#include <memory>
#include <vector>

class MetricsBoard;

// Turns the board into metric families at every scrape, after the
// conventions of Prometheus's probing exporters: per service
// vornelstead_probe_success (1 when the last probe found it available),
// vornelstead_probe_duration_seconds, vornelstead_probe_timestamp_seconds and
// vornelstead_probes_total by outcome, labelled host, group, service,
// protocol and port; per host vornelstead_host_uptime_ratio over a window of
// 24h and 7d; and the scheduler's and the build's own figures.
class MetricsCollectable : public prometheus::Collectable {
public:
    explicit MetricsCollectable(std::shared_ptr<const MetricsBoard> board);
    std::vector<prometheus::MetricFamily> Collect() const override;

private:
    std::shared_ptr<const MetricsBoard> board_;
};
