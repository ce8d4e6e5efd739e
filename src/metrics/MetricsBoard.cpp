/*
 * Keeps the newest probe results, counters and host states and turns them into Prometheus text.
 * setCatalogue() decides which hosts and services exist; seeding and recording drop results for
 * others, so it has to run first. services_ holds the entries in output order and index_ maps a
 * host and service name to a position there, so the two are replaced together. mutex_ guards the
 * shared state, and calls that change what the text shows drop rendered_, which exposition()
 * builds again at the next scrape. The live in-flight figure stays out of that cached text.
 */
#include "metrics/MetricsBoard.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <set>
#include <utility>

namespace {

// Label values of the outcome counter, by ProbeStatus.
constexpr std::array<const char*, 4> kOutcomes = {"available", "timeout", "refused", "error"};

// A label value as the text format wants it: backslash, double quote and
// line feed escaped.
void appendEscaped(std::string& out, const std::string& value) {
    for (const char c : value) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '"':
            out += "\\\"";
            break;
        case '\n':
            out += "\\n";
            break;
        default:
            out += c;
        }
    }
}

void appendLabel(std::string& out, const char* name, const std::string& value) {
    // An empty string marks the first label, so the caller must pass one that holds nothing but
    // labels.
    if (!out.empty()) {
        out += ',';
    }
    out += name;
    out += "=\"";
    appendEscaped(out, value);
    out += '"';
}

// Built when the catalogue is set and stored with the entry, so escaping is not repeated for each
// metric and render.
std::string serviceLabels(const Target& target, const Service& service) {
    std::string labels;
    appendLabel(labels, "host", target.hostname);
    appendLabel(labels, "group", target.group);
    appendLabel(labels, "service", service.name);
    appendLabel(labels, "protocol", protocolToString(service.protocol));
    appendLabel(labels, "port", std::to_string(service.port));
    return labels;
}

std::string hostLabels(const Target& target) {
    std::string labels;
    appendLabel(labels, "host", target.hostname);
    appendLabel(labels, "group", target.group);
    return labels;
}

// The shortest text that reads back as the same double, in the form
// Prometheus parses (Go's ParseFloat): "0.003", "1797380000", "NaN".
void appendValue(std::string& out, double value) {
    // to_chars would write "nan" and "inf", so the format's own spellings are set by hand.
    if (std::isnan(value)) {
        out += "NaN";
        return;
    }
    if (std::isinf(value)) {
        out += value > 0 ? "+Inf" : "-Inf";
        return;
    }
    char buffer[32];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, error == std::errc() ? end : buffer);
}

// Integers keep their plain digits here, whereas the double overload may pick an exponent: a count
// of 1000000 stays "1000000" and does not become "1e+06". The largest value has 20 digits, so 24
// bytes suffice.
void appendValue(std::string& out, std::uint64_t value) {
    char buffer[24];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, error == std::errc() ? end : buffer);
}

void appendHeader(std::string& out, const char* name, const char* type, const char* help) {
    out += "# HELP ";
    out += name;
    out += ' ';
    out += help;
    out += "\n# TYPE ";
    out += name;
    out += ' ';
    out += type;
    out += '\n';
}

// One sample: name{labels[,extra]} value
template <typename Value>
void appendSample(std::string& out, const char* name, const std::string& labels, const char* extra,
                  Value value) {
    out += name;
    // Braces appear only when there is something to put in them. `extra` is a finished pair such
    // as window="24h" and is not escaped here.
    if (!labels.empty() || extra != nullptr) {
        out += '{';
        out += labels;
        if (extra != nullptr) {
            if (!labels.empty()) {
                out += ',';
            }
            out += extra;
        }
        out += '}';
    }
    out += ' ';
    appendValue(out, value);
    out += '\n';
}

constexpr const char* kSuccess = "vornelstead_probe_success";
constexpr const char* kDuration = "vornelstead_probe_duration_seconds";
constexpr const char* kTimestamp = "vornelstead_probe_timestamp_seconds";
constexpr const char* kProbes = "vornelstead_probes_total";
constexpr const char* kUptime = "vornelstead_host_uptime_ratio";
constexpr const char* kPasses = "vornelstead_scan_passes_completed_total";
constexpr const char* kPassDuration = "vornelstead_scan_pass_duration_seconds";
constexpr const char* kBuild = "vornelstead_build_info";
constexpr const char* kInFlight = "vornelstead_scan_probes_in_flight";
constexpr const char* kMaintenance = "vornelstead_maintenance";
constexpr const char* kAcknowledged = "vornelstead_acknowledged";
constexpr const char* kFlapping = "vornelstead_flapping";
constexpr const char* kLoss = "vornelstead_probe_packet_loss_ratio";
constexpr const char* kDegraded = "vornelstead_probe_degraded";
constexpr const char* kCertificateExpiry = "vornelstead_tls_earliest_cert_expiry_timestamp_seconds";
constexpr const char* kHttpStatus = "vornelstead_probe_http_status_code";

} // namespace

// Builds the new lists beside the old ones and moves them in at the end, so history can be looked
// up through the old index_ while the new one grows.
void MetricsBoard::setCatalogue(const std::vector<Target>& targets) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<ServiceEntry> services;
    std::unordered_map<OutageKey, std::size_t, OutageKeyHash> index;
    std::vector<HostEntry> hosts;
    std::unordered_map<std::string, const HostEntry*> oldHosts;
    // These pointers reach into hosts_, which must therefore not change before the last lookup
    // below.
    for (const HostEntry& host : hosts_) {
        oldHosts.emplace(host.hostname, &host);
    }
    std::set<std::string> hostsSeen;
    for (const Target& target : targets) {
        // Of targets with the same host name the first counts; a later one is passed over together
        // with its services, because hosts are looked up by name alone.
        if (!hostsSeen.insert(target.hostname).second) {
            continue;
        }
        HostEntry& host = hosts.emplace_back();
        // The copy carries uptime and the maintenance and acknowledged flags over; name and labels
        // are then written afresh, as the group may have changed.
        if (const auto old = oldHosts.find(target.hostname); old != oldHosts.end()) {
            host = *old->second;
        }
        host.hostname = target.hostname;
        host.labels = hostLabels(target);
        for (const Service& service : target.services) {
            OutageKey key(target.hostname, service.name);
            if (index.count(key) != 0) {
                continue;
            }
            ServiceEntry entry;
            // Prometheus reads a falling counter as a restart, so the outcome counts go along into
            // the new entry, as do the last measured values with their times.
            if (const auto old = index_.find(key); old != index_.end()) {
                const ServiceEntry& before = services_[old->second];
                entry.outcomes = before.outcomes;
                entry.lastGoodUs = before.lastGoodUs;
                entry.lastGoodAt = before.lastGoodAt;
                entry.certificateNotAfter = before.certificateNotAfter;
                entry.certificateAt = before.certificateAt;
            }
            entry.web = service.protocol == Protocol::HTTP || service.protocol == Protocol::HTTPS;
            entry.labels = serviceLabels(target, service);
            entry.key = key;
            // size() is the position the entry takes on the next line, so the index is filled
            // before the push. The key is moved from here, after the entry has its copy.
            index.emplace(std::move(key), services.size());
            services.push_back(std::move(entry));
        }
    }
    // Needs the old hosts_, so it comes before the lists are replaced. latest_ lives apart from
    // them and would otherwise keep the results of hosts that are gone.
    for (const HostEntry& old : hosts_) {
        if (hostsSeen.count(old.hostname) == 0) {
            latest_.forgetHost(old.hostname);
        }
    }
    services_ = std::move(services);
    index_ = std::move(index);
    hosts_ = std::move(hosts);
    rendered_.reset();
}

// Expects the caller to hold mutex_. Latency and certificate have times of their own, apart from
// the shown result, so a probe that measured nothing leaves them alone: after 3000 µs at time 100
// and a failure without latency at 160, the success series says 0 while the duration stays 0.003.
bool MetricsBoard::showIfNewer(const ScanResult& result) {
    const auto found = index_.find(OutageKey(result.hostname, result.serviceName));
    if (found == index_.end()) {
        return false;
    }
    ServiceEntry& entry = services_[found->second];
    if (result.latencyUs >= 0 && result.scannedAt >= entry.lastGoodAt) {
        entry.lastGoodUs = result.latencyUs;
        entry.lastGoodAt = result.scannedAt;
    }
    if (result.certificateNotAfter > 0 && result.scannedAt >= entry.certificateAt) {
        entry.certificateNotAfter = result.certificateNotAfter;
        entry.certificateAt = result.scannedAt;
    }
    // Workers finish in any order; the newest pass's result stays shown.
    const ScanResult* shown = latest_.find(result.hostname, result.serviceName);
    // With 160 shown, a late result of 100 is not stored; one with an equal time replaces what is
    // there.
    if (shown == nullptr || result.scannedAt >= shown->scannedAt) {
        latest_.store(result);
    }
    return true;
}

void MetricsBoard::seedLatest(const std::vector<ScanResult>& latest) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Seeding shows earlier results but leaves the outcome counters alone, as those count from the
    // monitor's start.
    for (const ScanResult& result : latest) {
        showIfNewer(result);
    }
    rendered_.reset();
}

void MetricsBoard::seedLatest(const ResultBoard& shown) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& [key, result] : shown.results()) {
        showIfNewer(result);
    }
    rendered_.reset();
}

void MetricsBoard::record(const std::vector<ScanResult>& results) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const ScanResult& result : results) {
        // Skipping names outside the catalogue also keeps at() below from throwing.
        if (!showIfNewer(result)) {
            continue;
        }
        // The status serves as the index, so the order of ProbeStatus must match kOutcomes and the
        // label texts in render(). A late result is counted even when a newer one stays shown.
        const auto outcome = static_cast<std::size_t>(result.status);
        ServiceEntry& entry = services_[index_.at(OutageKey(result.hostname, result.serviceName))];
        if (outcome < entry.outcomes.size()) {
            ++entry.outcomes[outcome];
        }
    }
    rendered_.reset();
}

void MetricsBoard::setUptime(const std::map<std::string, double>& day,
                             const std::map<std::string, double>& week) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (HostEntry& host : hosts_) {
        const auto d = day.find(host.hostname);
        const auto w = week.find(host.hostname);
        // -1 marks a window without a figure, which render() leaves out, so a host missing from a
        // map loses its old ratio instead of keeping a stale one.
        host.uptimeDay = d == day.end() ? -1.0 : d->second;
        host.uptimeWeek = w == week.end() ? -1.0 : w->second;
    }
    rendered_.reset();
}

void MetricsBoard::passCompleted(double seconds) {
    std::lock_guard<std::mutex> lock(mutex_);
    ++passesCompleted_;
    lastPassSeconds_ = seconds;
    rendered_.reset();
}

void MetricsBoard::setInFlightSource(std::function<std::size_t()> source) {
    std::lock_guard<std::mutex> lock(mutex_);
    // rendered_ can stay, because the in-flight figure is not part of it.
    inFlightSource_ = std::move(source);
}

std::size_t MetricsBoard::inFlight() const {
    std::function<std::size_t()> source;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The copy stays callable after the lock is released, even if setInFlightSource() swaps
        // the source meanwhile.
        source = inFlightSource_;
    }
    // Called outside the board's lock: the source takes the scheduler's.
    return source ? source() : 0;
}

MetricsBoard::Exposition MetricsBoard::exposition() const {
    Exposition result;
    // Has to come before the lock below: inFlight() takes the same mutex, which one thread must
    // not lock twice.
    const std::size_t flight = inFlight();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Scrapes between two changes share one body; results arrive all
        // through a pass, so most scrapes render once.
        if (!rendered_) {
            rendered_ = std::make_shared<const std::string>(render());
        }
        result.body = rendered_;
    }
    appendHeader(result.live, kInFlight, "gauge", "Probes queued or running in the scan scheduler now.");
    appendSample(result.live, kInFlight, {}, nullptr, static_cast<double>(flight));
    return result;
}

// Reads the state without locking, so exposition() calls it with mutex_ held. A service without a
// first result is missing from the series taken from `shown`, instead of reading 0.
std::string MetricsBoard::render() const {
    std::string out;
    // About 140 bytes per series; one reservation keeps the appends from copying.
    out.reserve(services_.size() * 7 * 150 + hosts_.size() * 2 * 100 + 1024);
    // The newest result of each service, or null before its first.
    std::vector<const ScanResult*> shown;
    // Runs parallel to services_: shown[i] belongs to services_[i], so one lookup per service
    // serves several metrics below.
    shown.reserve(services_.size());
    for (const ServiceEntry& s : services_) {
        shown.push_back(latest_.find(s.key.first, s.key.second));
    }

    appendHeader(out, kSuccess, "gauge",
                 "Whether the last probe of the service found it available (1) or not (0).");
    for (std::size_t i = 0; i < services_.size(); ++i) {
        if (shown[i] != nullptr) {
            appendSample(out, kSuccess, services_[i].labels, nullptr,
                         shown[i]->status == ProbeStatus::Available ? 1.0 : 0.0);
        }
    }
    appendHeader(out, kDuration, "gauge",
                 "Response time of the last probe of the service that measured one, in seconds.");
    for (const ServiceEntry& s : services_) {
        if (s.lastGoodUs >= 0) {
            appendSample(out, kDuration, s.labels, nullptr, static_cast<double>(s.lastGoodUs) / 1e6);
        }
    }
    appendHeader(out, kTimestamp, "gauge", "Unix time of the scan pass of the last probe of the service.");
    for (std::size_t i = 0; i < services_.size(); ++i) {
        if (shown[i] != nullptr) {
            appendSample(out, kTimestamp, services_[i].labels, nullptr,
                         static_cast<double>(shown[i]->scannedAt));
        }
    }
    appendHeader(out, kLoss, "gauge",
                 "Share of the echoes of the last ICMP check of the service that got no reply (0 to 1).");
    for (std::size_t i = 0; i < services_.size(); ++i) {
        if (shown[i] != nullptr && shown[i]->lossPercent >= 0) {
            appendSample(out, kLoss, services_[i].labels, nullptr, shown[i]->lossPercent / 100.0);
        }
    }
    appendHeader(out, kDegraded, "gauge",
                 "Whether the last probe of the service answered but crossed a threshold (1) or not (0).");
    for (std::size_t i = 0; i < services_.size(); ++i) {
        if (shown[i] != nullptr) {
            // Only an available service counts as degraded: a failed probe reads 0 here, whatever
            // its degradation says.
            appendSample(out, kDegraded, services_[i].labels, nullptr,
                         shown[i]->status == ProbeStatus::Available &&
                                 shown[i]->degradation != Degradation::None
                             ? 1.0
                             : 0.0);
        }
    }
    appendHeader(out, kCertificateExpiry, "gauge",
                 "Unix time of the earliest expiry in the certificate chain the service's server presented.");
    for (const ServiceEntry& s : services_) {
        if (s.certificateNotAfter > 0) {
            appendSample(out, kCertificateExpiry, s.labels, nullptr,
                         static_cast<std::uint64_t>(s.certificateNotAfter));
        }
    }
    appendHeader(out, kHttpStatus, "gauge",
                 "Status code of the last answer to the web service's request; 0 when none came.");
    for (std::size_t i = 0; i < services_.size(); ++i) {
        if (shown[i] != nullptr && services_[i].web) {
            // max() comes before the cast, because a negative status turned into an unsigned
            // number would read as a huge code.
            appendSample(out, kHttpStatus, services_[i].labels, nullptr,
                         static_cast<std::uint64_t>(std::max(shown[i]->httpStatus, 0)));
        }
    }
    appendHeader(out, kProbes, "counter", "Probes of the service since the monitor started, by outcome.");
    static const std::array<std::string, 4> outcomeLabels = {"outcome=\"available\"", "outcome=\"timeout\"",
                                                             "outcome=\"refused\"", "outcome=\"error\""};
    for (const ServiceEntry& s : services_) {
        // All four outcomes are written even at 0, so a series exists before its first event and
        // the step from 0 to 1 can be seen.
        for (std::size_t o = 0; o < kOutcomes.size(); ++o) {
            appendSample(out, kProbes, s.labels, outcomeLabels[o].c_str(), s.outcomes[o]);
        }
    }

    appendHeader(
        out, kUptime, "gauge",
        "Share of available probes among all probes of the host's services over the window (0 to 1).");
    for (const HostEntry& h : hosts_) {
        // A host without probes in a window has no ratio there.
        if (h.uptimeDay >= 0) {
            // The board holds percent and the metric a share: 99.5 becomes 0.995.
            appendSample(out, kUptime, h.labels, "window=\"24h\"", h.uptimeDay / 100.0);
        }
        if (h.uptimeWeek >= 0) {
            appendSample(out, kUptime, h.labels, "window=\"7d\"", h.uptimeWeek / 100.0);
        }
    }

    appendHeader(out, kMaintenance, "gauge",
                 "Whether a maintenance window covers the host now (1) or not (0).");
    for (const HostEntry& h : hosts_) {
        appendSample(out, kMaintenance, h.labels, nullptr, h.maintenance ? 1.0 : 0.0);
    }
    appendHeader(out, kAcknowledged, "gauge", "Whether the host's outage is acknowledged (1) or not (0).");
    for (const HostEntry& h : hosts_) {
        appendSample(out, kAcknowledged, h.labels, nullptr, h.acknowledged ? 1.0 : 0.0);
    }
    appendHeader(out, kFlapping, "gauge",
                 "Whether the service keeps changing between answering and failing (1) or not (0).");
    for (const ServiceEntry& s : services_) {
        appendSample(out, kFlapping, s.labels, nullptr, s.flapping ? 1.0 : 0.0);
    }

    appendHeader(out, kPasses, "counter", "Scan cycles completed since the monitor started.");
    appendSample(out, kPasses, {}, nullptr, passesCompleted_);
    appendHeader(out, kPassDuration, "gauge", "Duration of the last completed scan cycle in seconds.");
    // A negative duration is left out, while the pass counter above is written even at 0.
    if (lastPassSeconds_ >= 0) {
        appendSample(out, kPassDuration, {}, nullptr, lastPassSeconds_);
    }
    appendHeader(out, kBuild, "gauge", "The monitor's version; the value is always 1.");
    // The version is joined in as a string literal and skips appendEscaped(), so it must hold no
    // bare quote, backslash or line feed.
    appendSample(out, kBuild, "version=\"" VORNELSTEAD_VERSION "\"", nullptr, 1.0);
    return out;
}

// The sets are taken as complete: a host or service absent from them loses its flag.
void MetricsBoard::setQuiet(const std::set<std::string>& maintenance,
                            const std::set<std::string>& acknowledged, const std::set<OutageKey>& flapping) {
    std::lock_guard<std::mutex> lock(mutex_);
    bool changed = false;
    for (HostEntry& host : hosts_) {
        const bool inMaintenance = maintenance.count(host.hostname) != 0;
        const bool isAcknowledged = acknowledged.count(host.hostname) != 0;
        // Compared before the flags are overwritten, so a call that changes nothing keeps the
        // cached text and the next scrape need not render for it.
        changed = changed || host.maintenance != inMaintenance || host.acknowledged != isAcknowledged;
        host.maintenance = inMaintenance;
        host.acknowledged = isAcknowledged;
    }
    for (ServiceEntry& service : services_) {
        const bool flaps = flapping.count(service.key) != 0;
        changed = changed || service.flapping != flaps;
        service.flapping = flaps;
    }
    if (changed) {
        rendered_.reset();
    }
}
