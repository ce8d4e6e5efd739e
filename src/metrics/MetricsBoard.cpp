#include "metrics/MetricsBoard.h"

#include <set>
#include <utility>

namespace {

std::string keyOf(const std::string& hostname, const std::string& serviceName) {
    return hostname + '\n' + serviceName;
}

void show(MetricsBoard::ServiceFigures& figures, const ScanResult& result) {
    figures.hasResult = true;
    figures.status = result.status;
    figures.latencyMs = result.latencyMs;
    figures.scannedAt = result.scannedAt;
}

} // namespace

void MetricsBoard::setCatalogue(const std::vector<Target>& targets) {
    std::lock_guard<std::mutex> lock(mutex_);
    Contents next;
    std::unordered_map<std::string, std::size_t> nextIndex;
    std::set<std::string> hostsSeen;
    std::map<std::string, HostFigures> oldHosts;
    for (HostFigures& host : contents_.hosts) {
        oldHosts.emplace(host.hostname, std::move(host));
    }
    for (const Target& target : targets) {
        if (!hostsSeen.insert(target.hostname).second) {
            continue;
        }
        HostFigures host;
        if (const auto old = oldHosts.find(target.hostname); old != oldHosts.end()) {
            host = old->second;
        }
        host.hostname = target.hostname;
        host.group = target.group;
        next.hosts.push_back(std::move(host));
        for (const Service& service : target.services) {
            std::string key = keyOf(target.hostname, service.name);
            if (nextIndex.count(key) != 0) {
                continue;
            }
            ServiceFigures figures;
            if (const auto old = index_.find(key); old != index_.end()) {
                figures = contents_.services[old->second];
            }
            figures.hostname = target.hostname;
            figures.group = target.group;
            figures.serviceName = service.name;
            figures.protocol = service.protocol;
            figures.port = service.port;
            nextIndex.emplace(std::move(key), next.services.size());
            next.services.push_back(std::move(figures));
        }
    }
    next.passesCompleted = contents_.passesCompleted;
    next.lastPassSeconds = contents_.lastPassSeconds;
    contents_ = std::move(next);
    index_ = std::move(nextIndex);
}

MetricsBoard::ServiceFigures* MetricsBoard::find(const std::string& hostname,
                                                 const std::string& serviceName) {
    const auto found = index_.find(keyOf(hostname, serviceName));
    return found == index_.end() ? nullptr : &contents_.services[found->second];
}

void MetricsBoard::seedLatest(const std::vector<ScanResult>& latest) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const ScanResult& result : latest) {
        ServiceFigures* figures = find(result.hostname, result.serviceName);
        if (figures != nullptr && (!figures->hasResult || result.scannedAt >= figures->scannedAt)) {
            show(*figures, result);
        }
    }
}

void MetricsBoard::record(const std::vector<ScanResult>& results) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const ScanResult& result : results) {
        ServiceFigures* figures = find(result.hostname, result.serviceName);
        if (figures == nullptr) {
            continue;
        }
        const auto outcome = static_cast<std::size_t>(result.status);
        if (outcome < figures->outcomes.size()) {
            ++figures->outcomes[outcome];
        }
        // Workers finish in any order; the newest pass's result stays shown.
        if (!figures->hasResult || result.scannedAt >= figures->scannedAt) {
            show(*figures, result);
        }
    }
}

void MetricsBoard::setUptime(const std::map<std::string, double>& day,
                             const std::map<std::string, double>& week) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (HostFigures& host : contents_.hosts) {
        const auto d = day.find(host.hostname);
        const auto w = week.find(host.hostname);
        host.uptimeDay = d == day.end() ? -1.0 : d->second;
        host.uptimeWeek = w == week.end() ? -1.0 : w->second;
    }
}

void MetricsBoard::passCompleted(double seconds) {
    std::lock_guard<std::mutex> lock(mutex_);
    ++contents_.passesCompleted;
    contents_.lastPassSeconds = seconds;
}

void MetricsBoard::setInFlightSource(std::function<std::size_t()> source) {
    std::lock_guard<std::mutex> lock(mutex_);
    inFlightSource_ = std::move(source);
}

void MetricsBoard::read(const std::function<void(const Contents&)>& reader) const {
    std::lock_guard<std::mutex> lock(mutex_);
    reader(contents_);
}

std::size_t MetricsBoard::inFlight() const {
    std::function<std::size_t()> source;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        source = inFlightSource_;
    }
    // Called outside the board's lock: the source takes the scheduler's.
    return source ? source() : 0;
}
