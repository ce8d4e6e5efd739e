#include "scan/NetworkDiscovery.h"

#include "model/HostPatternParser.h"
#include "probe/Deadline.h"
#include "probe/ProbeEngine.h"
#include "probe/Resolver.h"
#include "probe/TlsClientContext.h"
#include "probe/UdpPayloadStrategy.h"
#include "scan/ScanScheduler.h"

#include <algorithm>
#include <set>
#include <utility>

namespace {

constexpr int kNameThreads = 4;

} // namespace

NetworkDiscovery::NetworkDiscovery(std::vector<std::string> addresses, std::vector<Service> probes,
                                   std::shared_ptr<Resolver> resolver, Options options)
    : addresses_(std::move(addresses)), probes_(std::move(probes)), resolver_(std::move(resolver)),
      options_(options), total_(addresses_.size() * probes_.size()) {
    ProbeContext context;
    context.resolver = resolver_;
    context.tls = std::make_shared<TlsClientContext>();
    engine_ = std::make_unique<ProbeEngine>(context);
    if (options_.window == 0) {
        // A TCP probe holds one descriptor; some stay for everything else.
        constexpr std::uint64_t kMaxWindow = 16384;
        const std::uint64_t files = ScanScheduler::raiseOpenFileLimit();
        options_.window = static_cast<std::size_t>(
            std::clamp<std::uint64_t>(files > 512 ? (files - 256) / 2 : 1, 1, kMaxWindow));
    }
}

NetworkDiscovery::NetworkDiscovery(std::vector<std::string> addresses, std::vector<Service> probes,
                                   std::shared_ptr<Resolver> resolver)
    : NetworkDiscovery(std::move(addresses), std::move(probes), std::move(resolver), Options{}) {}

NetworkDiscovery::~NetworkDiscovery() {
    cancel();
    if (feeder_.joinable()) {
        feeder_.join();
    }
    for (std::thread& namer : namers_) {
        namer.join();
    }
}

void NetworkDiscovery::start() {
    engine_->start();
    feeder_ = std::thread(&NetworkDiscovery::feed, this);
    for (int i = 0; i < kNameThreads; ++i) {
        namers_.emplace_back(&NetworkDiscovery::resolveNames, this);
    }
}

void NetworkDiscovery::cancel() {
    if (cancelled_.exchange(true)) {
        return;
    }
    // No completion runs once stop() has returned, so nothing touches the
    // counters behind our back from here on.
    engine_->stop();
    {
        std::lock_guard lock(mutex_);
        toName_.clear();
    }
    changed_.notify_all();
    checkFinished();
}

bool NetworkDiscovery::waitFor(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [this] { return finished_.load(); });
}

std::vector<DiscoveredHost> NetworkDiscovery::found() const {
    std::lock_guard lock(mutex_);
    std::vector<DiscoveredHost> hosts;
    hosts.reserve(found_.size());
    for (const auto& [index, host] : found_) {
        hosts.push_back(host);
    }
    return hosts;
}

void NetworkDiscovery::feed() {
    for (std::size_t index = 0; index < addresses_.size(); ++index) {
        for (std::size_t probe = 0; probe < probes_.size(); ++probe) {
            {
                std::unique_lock lock(mutex_);
                changed_.wait(lock, [this] { return cancelled_ || inFlight_ < options_.window; });
                if (cancelled_) {
                    return;
                }
                ++inFlight_;
            }
            const Service& service = probes_[probe];
            ProbeRequest request;
            request.protocol = service.protocol;
            request.host = addresses_[index];
            request.port = service.port;
            request.timeoutMs = options_.timeoutMs;
            engine_->submit(std::move(request), [this, index, probe](ProbeResult result) {
                if (result.status == ProbeStatus::Available) {
                    answered(index, probe, result.latencyUs);
                }
                probeEnded();
            });
        }
    }
    {
        std::lock_guard lock(mutex_);
        fed_ = true;
    }
    checkFinished();
}

void NetworkDiscovery::answered(std::size_t index, std::size_t probe, std::int64_t latencyUs) {
    std::lock_guard lock(mutex_);
    auto [it, first] = found_.try_emplace(index);
    if (first) {
        it->second.address = addresses_[index];
        toName_.push_back(index);
    }
    it->second.services.push_back({probes_[probe], latencyUs});
    // Probes end in any order; keep the services in the order of the probes.
    std::stable_sort(it->second.services.begin(), it->second.services.end(),
                     [&](const DiscoveredHost::Answer& a, const DiscoveredHost::Answer& b) {
                         const auto pos = [&](const Service& s) {
                             return std::find(probes_.begin(), probes_.end(), s) - probes_.begin();
                         };
                         return pos(a.service) < pos(b.service);
                     });
    changed_.notify_all();
}

void NetworkDiscovery::probeEnded() {
    {
        std::lock_guard lock(mutex_);
        --inFlight_;
        ++done_;
    }
    changed_.notify_all();
    checkFinished();
}

void NetworkDiscovery::resolveNames() {
    while (true) {
        std::size_t index = 0;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return cancelled_ || finished_ || !toName_.empty(); });
            if (toName_.empty()) {
                return; // cancelled or finished
            }
            index = toName_.front();
            toName_.pop_front();
            ++naming_;
        }
        std::string name = resolver_->reverseName(addresses_[index], Deadline(options_.nameTimeoutMs));
        if (!name.empty() && name.back() == '.') {
            name.pop_back();
        }
        // The name server answering for the block is not ours to trust: a PTR
        // name that is no host name (an escape sequence, 300 bytes) names no host.
        if (!HostPatternParser::isHostName(name)) {
            name.clear();
        }
        {
            std::lock_guard lock(mutex_);
            --naming_;
            found_[index].name = std::move(name);
        }
        changed_.notify_all();
        checkFinished();
    }
}

void NetworkDiscovery::checkFinished() {
    {
        std::lock_guard lock(mutex_);
        const bool probed = fed_ && inFlight_ == 0;
        if (!(cancelled_ || (probed && toName_.empty() && naming_ == 0))) {
            return;
        }
        finished_ = true;
    }
    changed_.notify_all();
}

std::vector<Service> NetworkDiscovery::probesFrom(const std::vector<Service>& catalogue) {
    std::vector<Service> probes;
    const auto icmp = std::find_if(catalogue.begin(), catalogue.end(),
                                   [](const Service& s) { return s.protocol == Protocol::ICMP; });
    probes.push_back(icmp != catalogue.end() ? *icmp : Service("ICMP Ping", Protocol::ICMP, 0, true));
    std::set<std::uint16_t> tcp;
    for (const Service& service : catalogue) {
        if (service.protocol == Protocol::TCP && tcp.insert(service.port).second) {
            probes.push_back(service);
        }
    }
    std::set<std::uint16_t> udp;
    for (const Service& service : catalogue) {
        const bool wellKnown = std::any_of(wellKnownUdpServices().begin(), wellKnownUdpServices().end(),
                                           [&](const auto& known) { return known.first == service.port; });
        if (service.protocol == Protocol::UDP && wellKnown && udp.insert(service.port).second) {
            probes.push_back(service);
        }
    }
    return probes;
}
