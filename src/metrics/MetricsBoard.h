#pragma once

#include "model/ScanResult.h"
#include "model/Target.h"
#include "monitor/OutageKey.h"
#include "monitor/ResultBoard.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

// The figures a monitor serves to Prometheus, kept as Prometheus's text
// format: for every service of every host its newest result (on the
// monitoring layer's ResultBoard) and how many probes ended in each outcome
// since the start, the hosts' uptime over a day and a week, and the
// scheduler's own figures. Label sets are escaped once, when the catalogue
// changes, so a scrape of thousands of services is a run of appends rather
// than a metric object per series.
//
// The monitor's thread writes it; the exposer's threads read it, so every
// access takes the board's lock.
class MetricsBoard {
public:
    // A scrape's text: the body as of the last change (shared, rebuilt only
    // after a change) followed by the figures read at every scrape.
    struct Exposition {
        std::shared_ptr<const std::string> body;
        std::string live;

        std::size_t size() const { return body->size() + live.size(); }
        std::string text() const { return *body + live; }
    };

    // Makes the board follow the catalogue: one entry per service of every
    // target (enabled or not), in catalogue order. Entries of services that
    // stay keep their counts; a second target with a hostname already seen
    // is left out, as the store keeps one. Results of hosts that left are
    // forgotten.
    void setCatalogue(const std::vector<Target>& targets);
    // Newest results read from the store (at start, after a reload): shown
    // unless the board has a newer one, not counted.
    void seedLatest(const std::vector<ScanResult>& latest);
    // The same from a board of the monitoring layer (the window's).
    void seedLatest(const ResultBoard& shown);
    // Fresh results: each is shown (unless an older one arrives after a newer
    // one) and counted. Results of services not on the board are dropped.
    void record(const std::vector<ScanResult>& results);
    // The hosts' uptimes in percent over the last day and the last week; a
    // host missing from a map has no probe in that window.
    void setUptime(const std::map<std::string, double>& day, const std::map<std::string, double>& week);
    // Which hosts a maintenance window covers and which are acknowledged now, and which services
    // flap: each a 0 or 1 gauge per host or service.
    void setQuiet(const std::set<std::string>& maintenance, const std::set<std::string>& acknowledged,
                  const std::set<OutageKey>& flapping);
    void passCompleted(double seconds);
    // Asked at every scrape for the probes queued or running now.
    void setInFlightSource(std::function<std::size_t()> source);

    Exposition exposition() const;

private:
    struct ServiceEntry {
        OutageKey key;      // hostname, service name
        std::string labels; // host="…",group="…",service="…",protocol="…",port="…"
        std::array<std::uint64_t, 4> outcomes{}; // probes since start, by ProbeStatus
        // The newest measured response time (microseconds, -1 none) and its
        // pass: a failure keeps it, so the duration series never turns NaN.
        std::int64_t lastGoodUs = -1;
        std::int64_t lastGoodAt = 0;
        bool flapping = false;
        // The earliest expiry (Unix seconds) of the certificate chain the newest probe that saw
        // one was shown, 0 before; a failed handshake keeps it.
        std::int64_t certificateNotAfter = 0;
        std::int64_t certificateAt = 0;
        bool web = false; // HTTP or HTTPS: a status code is served
    };
    struct HostEntry {
        std::string hostname;
        std::string labels;      // host="…",group="…"
        double uptimeDay = -1.0; // percent, -1 when no probe in the window
        double uptimeWeek = -1.0;
        bool maintenance = false;
        bool acknowledged = false;
    };

    bool showIfNewer(const ScanResult& result);
    std::string render() const;
    std::size_t inFlight() const;

    mutable std::mutex mutex_;
    std::vector<ServiceEntry> services_; // catalogue order
    std::unordered_map<OutageKey, std::size_t, OutageKeyHash> index_;
    std::vector<HostEntry> hosts_;
    ResultBoard latest_;
    std::uint64_t passesCompleted_ = 0;
    double lastPassSeconds_ = -1.0; // -1 until a pass completed
    std::function<std::size_t()> inFlightSource_;
    // The body as of the last change; null after a change until the next scrape.
    mutable std::shared_ptr<const std::string> rendered_;
};
