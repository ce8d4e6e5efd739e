/*
 * Runs probes for the two commands that print their result and exit. probeOnce locks and opens the
 * store, works out which probes one pass owes, lets the scheduler run until each of them has
 * answered, records the results unless told not to, and prints them as a table. checkService needs
 * no store: it turns the options into one request, probes it directly and either prints a table
 * row or hands the result to PluginReport. Usage and store errors leave through fail, and both
 * commands return the process's exit status.
 */
#include "program/monitor/ProbeCommands.h"

#include "app/AppConfig.h"
#include "app/LatencyText.h"
#include "model/Target.h"
#include "monitor/ResultBoard.h"
#include "probe/Sensor.h"
#include "probe/WebResponse.h"
#include "program/monitor/MonitorOptions.h"
#include "program/monitor/MonitorStore.h"
#include "program/monitor/PluginReport.h"
#include "program/monitor/ResultTable.h"
#include "program/monitor/ScanEventQueue.h"
#include "scan/ScanScheduler.h"
#include "scan/TargetRegistry.h"
#include "store/DatabaseManager.h"

#include <poll.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <utility>
#include <vector>

namespace {

using ProbeKey = std::pair<std::string, std::string>; // hostname, service name

int fail(const std::string& message) {
    std::fprintf(stderr, "vornelstead-monitor: %s\n", message.c_str());
    return kExitUsage;
}

// The probes one pass makes: every service of every enabled host; of two
// targets with one hostname the scheduler probes the first.
std::set<ProbeKey> probesOfOnePass(const std::vector<Target>& targets) {
    std::set<ProbeKey> probes;
    std::set<std::string> hosts;
    for (const Target& target : targets) {
        // The order of the tests matters: a disabled target or one without services is skipped
        // before its hostname is inserted, so it does not hide a later, enabled target of the same
        // name. The set also counts two services with one name on a host as one probe, as the
        // results map does.
        if (!target.enabled || target.services.empty() || !hosts.insert(target.hostname).second) {
            continue;
        }
        for (const Service& service : target.services) {
            probes.emplace(target.hostname, service.name);
        }
    }
    return probes;
}

// Runs the scheduler until every expected probe has given a result.
std::map<ProbeKey, ScanResult> runOnePass(const std::shared_ptr<AppConfig>& config, TargetRegistry& registry,
                                          const std::set<ProbeKey>& expected) {
    std::map<ProbeKey, ScanResult> results;
    // Declared before the scheduler, which is given a pointer to it, so that it is destroyed after
    // the scheduler.
    ScanEventQueue events;
    ScanScheduler scheduler(config, nullptr, registry, &events);
    scheduler.start();
    while (results.size() < expected.size()) {
        // No time limit: the thread sleeps until the scheduler reports an event. An interrupted
        // poll only costs one more round of the loop.
        pollfd wait{events.fd(), POLLIN, 0};
        ::poll(&wait, 1, -1);
        // The events themselves are not needed, but taking them resets the descriptor; otherwise
        // the next poll would return at once. It comes before takeResults so that an event
        // arriving meanwhile wakes the loop again.
        events.take();
        for (ScanResult& result : scheduler.takeResults()) {
            ProbeKey key(result.hostname, result.serviceName);
            // Only expected keys count towards the end of the loop, and emplace keeps the first
            // result of a key, so a service probed twice cannot stand in for one that has not
            // answered.
            if (expected.count(key) != 0) {
                results.emplace(std::move(key), std::move(result));
            }
        }
    }
    scheduler.stop();
    return results;
}

// Records the whole pass in one transaction: one commit for the pass instead
// of one per handful of results. False when not every result was recorded.
bool recordPass(DatabaseManager& database, const std::map<ProbeKey, ScanResult>& results) {
    std::vector<ScanResult> pass;
    pass.reserve(results.size());
    for (const auto& [key, result] : results) {
        pass.push_back(result);
    }
    return database.saveScanResults(pass) == pass.size();
}

// The port --check probes; throws std::invalid_argument with the usage error.
std::uint16_t portFor(Protocol protocol, const std::optional<int>& port) {
    // ICMP refuses a port and gets 0. HTTP and HTTPS have defaults: HTTPS without --port gives
    // 443, with --port 8443 it gives 8443. TCP and UDP have none and leave the switch for the
    // check below.
    switch (protocol) {
    case Protocol::ICMP:
        if (port) {
            throw std::invalid_argument("--port does not apply to ICMP");
        }
        return 0;
    case Protocol::HTTP:
        return static_cast<std::uint16_t>(port.value_or(80));
    case Protocol::HTTPS:
        return static_cast<std::uint16_t>(port.value_or(443));
    case Protocol::TCP:
    case Protocol::UDP:
        break;
    }
    if (!port) {
        throw std::invalid_argument("--port is needed for " + protocolToString(protocol));
    }
    // The cast keeps only the low 16 bits, so the options must already hold a port within range.
    return static_cast<std::uint16_t>(*port);
}

// A usage error of --check: as a monitoring plugin, an UNKNOWN line on standard output too.
int failCheck(const MonitorOptions& options, const std::string& message) {
    if (!options.table) {
        std::printf("VORNELSTEAD UNKNOWN - %s\n", message.c_str());
    }
    return fail(message);
}

} // namespace

int probeOnce(const MonitorOptions& options) {
    MonitorStore store(options.dataDir);
    TargetRegistry registry;
    std::string error;
    // Beside a running monitor a pass would write into its history and race
    // its own passes: refused before the database is opened.
    if (!store.lock(error) || !store.open(MonitorStore::Access::Existing, registry, error)) {
        return fail(error);
    }
    // Asked before probing, so that a whole pass is not spent on results that could not be kept.
    if (!options.noRecord && !store.writable()) {
        return fail("The results cannot be recorded in " + store.databasePath() + ": " +
                    store.readOnlyReason() + " (--no-record probes without recording)");
    }
    auto config =
        std::make_shared<AppConfig>(options.configPath.empty() ? defaultConfigPath() : options.configPath);
    config->load();
    const std::set<ProbeKey> expected = probesOfOnePass(registry.snapshotTargets());
    if (expected.empty()) {
        std::printf("No enabled host with services to probe in %s\n", store.databasePath().c_str());
        return kExitOk;
    }

    const std::map<ProbeKey, ScanResult> results = runOnePass(config, registry, expected);
    // Recorded before the table is printed: when the write fails, the command ends with the error
    // and shows no results.
    if (!options.noRecord && !recordPass(*store.database(), results)) {
        // The disk filled up, or the file became read-only, during the pass.
        return fail("The results were not recorded in " + store.databasePath() + ": " +
                    store.database()->lastWriteError().message);
    }
    ResultTable table({"HOST", "SERVICE", "PROTOCOL", "PORT", "STATUS", "LATENCY", "DETAILS"});
    std::size_t failed = 0;
    std::size_t degraded = 0;
    std::set<std::string> hosts;
    // The map is ordered by hostname, then service name, so the rows come out the same way
    // whatever order the answers arrived in.
    for (const auto& [key, r] : results) {
        hosts.insert(r.hostname);
        failed += r.status == ProbeStatus::Available ? 0 : 1;
        const bool warning = isDegraded(r);
        degraded += warning ? 1 : 0;
        std::string details = warning ? r.degradedReason : r.details;
        if (warning && !r.details.empty()) {
            details += "; " + r.details;
        }
        table.add({r.hostname, r.serviceName, protocolToString(r.protocol), std::to_string(r.port),
                   warning ? "Degraded" : probeStatusName(r.status), latencyText(r.latencyUs), details});
    }
    table.print(stdout);
    // Degraded results are not subtracted: 10 results with 2 failed and 3 degraded read "8
    // available (3 degraded), 2 failed".
    std::printf("%zu service(s) on %zu host(s): %zu available", results.size(), hosts.size(),
                results.size() - failed);
    if (degraded > 0) {
        std::printf(" (%zu degraded)", degraded);
    }
    std::printf(", %zu failed\n", failed);
    // As a plugin: a failure is critical, a degraded answer with none failing a warning.
    if (failed > 0) {
        return kExitFailed;
    }
    return degraded > 0 ? kExitWarning : kExitOk;
}

int checkService(const MonitorOptions& options) {
    std::string name = options.protocol;
    // protocolFromString gets upper case, so "https" works as well as "HTTPS". The lambda takes
    // unsigned char because std::toupper is undefined for negative values other than EOF.
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::toupper(c); });
    ProbeRequest request;
    request.host = options.host;
    // Seconds are rounded to whole milliseconds and never fall below 1: 2.5 becomes 2500, while
    // 0.0004 rounds to 0 and is raised to 1.
    request.timeoutMs =
        options.timeoutSeconds
            ? std::max(1, static_cast<std::int32_t>(std::lround(*options.timeoutSeconds * 1000)))
            : ScanScheduler::kProbeTimeoutMs;
    try {
        request.protocol = protocolFromString(name);
        request.port = portFor(request.protocol, options.port);
    } catch (const std::invalid_argument& e) {
        return failCheck(options, std::string(e.what()) + " (protocols: ICMP, TCP, UDP, HTTP, HTTPS)");
    }
    if (options.echoCount && request.protocol != Protocol::ICMP) {
        return failCheck(options, "--count applies to ICMP only");
    }
    const bool web = request.protocol == Protocol::HTTP || request.protocol == Protocol::HTTPS;
    if ((!options.httpPath.empty() || !options.expectText.empty()) && !web) {
        return failCheck(options, "--path and --expect-text apply to HTTP and HTTPS only");
    }
    if (!options.httpPath.empty() && !isRequestTarget(options.httpPath)) {
        return failCheck(options, "--path must start with / and hold no spaces or control characters");
    }
    if (!options.httpPath.empty()) {
        request.httpPath = options.httpPath;
    }
    request.httpContains = options.expectText;
    if (options.tls && request.protocol != Protocol::TCP) {
        return failCheck(options, "--tls applies to TCP only (HTTPS always uses TLS)");
    }
    // Without options a check probes as a new service of the catalogue would.
    request.echoCount = options.echoCount.value_or(defaultEchoCount(request.protocol));
    request.tls = options.tls;
    const std::unique_ptr<Sensor> sensor = createSensor();
    const ProbeResult result = sensor->probe(request);

    // A table run goes by availability alone; the warning and critical thresholds are used only in
    // the plugin form below.
    if (options.table) {
        ResultTable table({"HOST", "PROTOCOL", "PORT", "STATUS", "LATENCY", "DETAILS"});
        table.add({options.host, protocolToString(request.protocol), std::to_string(request.port),
                   probeStatusName(result.status), latencyText(result.latencyUs), result.details});
        table.print(stdout);
        return result.status == ProbeStatus::Available ? kExitOk : kExitFailed;
    }
    PluginCheck check;
    check.host = options.host;
    check.protocol = request.protocol;
    check.port = request.port;
    // The timeout the probe really had, default included, so that the report's wording matches it.
    check.timeoutMs = request.timeoutMs;
    check.warning = options.warning;
    check.critical = options.critical;
    check.certificateWarningDays = options.certificateWarningDays;
    check.certificateCriticalDays = options.certificateCriticalDays;
    const PluginReport report(check, result, std::time(nullptr));
    std::printf("%s\n", report.line().c_str());
    return static_cast<int>(report.state());
}
