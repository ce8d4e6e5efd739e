#include "metrics/MetricsExposer.h"

#include "metrics/MetricsCollectable.h"

#include <prometheus/exposer.h>

#include <exception>
#include <stdexcept>
#include <utility>

namespace {

// Scrapes are rare (one every few seconds per Prometheus); two threads let a
// slow scraper not hold up another.
constexpr std::size_t kServerThreads = 2;

} // namespace

MetricsExposer::MetricsExposer(const ListenAddress& listen, std::shared_ptr<const MetricsBoard> board)
    : listen_(listen), collectable_(std::make_shared<MetricsCollectable>(std::move(board))) {
    try {
        exposer_ = std::make_unique<prometheus::Exposer>(listen_.text(), kServerThreads);
    } catch (const std::exception&) {
        // The web server says only that it has no context; the usual causes
        // are these two.
        throw std::runtime_error("Cannot serve metrics on " + listen_.text() +
                                 ": the port is taken or the address is not one of this host's");
    }
    exposer_->RegisterCollectable(collectable_);
    const std::vector<int> ports = exposer_->GetListeningPorts();
    port_ = ports.empty() ? listen_.port : static_cast<std::uint16_t>(ports.front());
}

MetricsExposer::~MetricsExposer() = default;

std::string MetricsExposer::url() const {
    ListenAddress bound = listen_;
    bound.port = port_;
    return "http://" + bound.text() + "/metrics";
}
