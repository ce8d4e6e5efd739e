#pragma once

#include "metrics/ListenAddress.h"

#include <cstdint>
#include <memory>
#include <string>

class MetricsBoard;
namespace prometheus {
class Exposer;
}

// Serves the board as Prometheus's text format on http://ADDRESS:PORT/metrics,
// through prometheus-cpp's exposer (its own web server on threads of its
// own), from construction to destruction.
//
// The exposer's own route builds a metric object per series and formats it
// through a stream at every scrape, which for thousands of services takes
// far longer than Prometheus should wait. The board keeps the exposition as
// text instead, and the exposer's request hook (its web server's
// begin_request callback) answers /metrics with that text.
class MetricsExposer {
public:
    // Binds at once. Throws std::runtime_error with a complete English
    // message when the address cannot be bound (taken, or not this host's).
    MetricsExposer(const ListenAddress& listen, std::shared_ptr<const MetricsBoard> board);
    ~MetricsExposer();
    MetricsExposer(const MetricsExposer&) = delete;
    MetricsExposer& operator=(const MetricsExposer&) = delete;

    // The port bound (the system's choice when 0 was asked for).
    std::uint16_t port() const { return port_; }
    // "http://ADDRESS:PORT/metrics"
    std::string url() const;

private:
    ListenAddress listen_;
    std::uint16_t port_ = 0;
    std::unique_ptr<prometheus::Exposer> exposer_;
};
