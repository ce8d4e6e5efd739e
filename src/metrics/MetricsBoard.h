#pragma once

#include "model/ProbeResult.h"
#include "model/Service.h"
#include "model/Target.h"
#include "scan/ScanResult.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

// The figures a monitor serves to Prometheus: for every service of every
// host its newest result and how many probes ended in each outcome since the
// start, the hosts' uptime over a day and a week, and the scheduler's own
// figures. The monitor's thread writes it; the exposer's threads read it, so
// every access takes the board's lock.
class MetricsBoard {
public:
    struct ServiceFigures {
        std::string hostname;
        std::string group;
        std::string serviceName;
        Protocol protocol = Protocol::ICMP;
        std::uint16_t port = 0;
        bool hasResult = false; // false until the first result (or one read from the store)
        ProbeStatus status = ProbeStatus::Error;
        std::int64_t latencyMs = -1;
        std::int64_t scannedAt = 0;
        std::array<std::uint64_t, 4> outcomes{}; // probes since start, by ProbeStatus
    };
    struct HostFigures {
        std::string hostname;
        std::string group;
        double uptimeDay = -1.0; // percent, -1 when no probe in the window
        double uptimeWeek = -1.0;
    };
    struct Contents {
        std::vector<ServiceFigures> services; // catalogue order
        std::vector<HostFigures> hosts;
        std::uint64_t passesCompleted = 0;
        double lastPassSeconds = -1.0; // -1 until a pass completed
    };

    // Makes the board follow the catalogue: one entry per service of every
    // target (enabled or not), in catalogue order. Entries of services that
    // stay keep their figures; a second target with a hostname already seen
    // is left out, as the store keeps one.
    void setCatalogue(const std::vector<Target>& targets);
    // Newest results read from the store (at start, after a reload): shown
    // unless the board has a newer one, not counted.
    void seedLatest(const std::vector<ScanResult>& latest);
    // Fresh results: each is shown (unless an older one arrives after a newer
    // one) and counted. Results of services not on the board are dropped.
    void record(const std::vector<ScanResult>& results);
    // The store's host uptimes over the last day and the last week.
    void setUptime(const std::map<std::string, double>& day, const std::map<std::string, double>& week);
    void passCompleted(double seconds);
    // Asked at every read for the probes queued or running now.
    void setInFlightSource(std::function<std::size_t()> source);

    // Calls `reader` with the contents under the board's lock.
    void read(const std::function<void(const Contents&)>& reader) const;
    std::size_t inFlight() const;

private:
    ServiceFigures* find(const std::string& hostname, const std::string& serviceName);

    mutable std::mutex mutex_;
    Contents contents_;
    // hostname '\n' service name → index into contents_.services
    std::unordered_map<std::string, std::size_t> index_;
    std::function<std::size_t()> inFlightSource_;
};
