/*
 * Prints, replaces or writes out the catalogue of hosts and services kept in the monitor's
 * database. Each command opens its own MonitorStore, which fills a local TargetRegistry, and works
 * from that registry and the store's database. Listing joins the registry's hosts with the latest
 * stored results by host and service name. Importing parses its input before it opens the store,
 * while exporting opens the store first. Errors end in one message on standard error and a status
 * that the command returns.
 */
#include "program/monitor/CatalogueCommands.h"

#include "app/LatencyText.h"
#include "model/ConfigurationFile.h"
#include "model/CsvHostList.h"
#include "model/HostListFile.h"
#include "monitor/MaintenanceCalendar.h"
#include "program/monitor/HostCommands.h"
#include "program/monitor/MonitorOptions.h"
#include "program/monitor/MonitorStore.h"
#include "program/monitor/ResultTable.h"
#include "scan/TargetRegistry.h"
#include "store/DatabaseManager.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <ctime>
#include <exception>
#include <map>
#include <string>
#include <utility>

namespace {

using LatestResults = std::map<std::pair<std::string, std::string>, ScanResult>;

// Returns the status as well as printing, so a command can end with a single return. The message
// goes to standard error and never mixes with a list or an export on standard output.
int fail(const std::string& message) {
    std::fprintf(stderr, "vornelstead-monitor: %s\n", message.c_str());
    return kExitUsage;
}

// Reads in blocks until fread delivers nothing. Each append uses the count just read, so a short
// last block adds no stale bytes and a zero byte does not cut the text.
std::string readAll(std::FILE* in) {
    std::string text;
    char buffer[65536];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0) {
        text.append(buffer, n);
    }
    return text;
}

// Indexes the results by host name and service name, for the lookups of both list formats. If two
// results share a key, emplace keeps the first and ignores the later one.
LatestResults latestByProbe(DatabaseManager& database) {
    LatestResults latest;
    for (ScanResult& result : database.loadLatestScanResults()) {
        // The pair copies both names before the next line moves the result that holds them.
        auto key = std::make_pair(result.hostname, result.serviceName);
        latest.emplace(std::move(key), std::move(result));
    }
    return latest;
}

void printTable(const std::vector<Target>& targets, const LatestResults& latest) {
    ResultTable table(
        {"HOST", "GROUP", "ENABLED", "SERVICE", "PROTOCOL", "PORT", "STATUS", "LATENCY", "CHECKED"});
    for (const Target& target : targets) {
        const std::string enabled = target.enabled ? "yes" : "no";
        // The loop below adds nothing for a host without services, so this row is what keeps such
        // a host in the table.
        if (target.services.empty()) {
            table.add({target.hostname, target.group, enabled, "-"});
        }
        for (const Service& service : target.services) {
            // The match is by name alone; a service with no stored result shows dashes for status,
            // latency and time.
            const auto found = latest.find({target.hostname, service.name});
            const bool seen = found != latest.end();
            table.add({target.hostname, target.group, enabled, service.name,
                       protocolToString(service.protocol), std::to_string(service.port),
                       seen ? probeStatusName(found->second.status) : "-",
                       seen ? latencyText(found->second.latencyUs) : "-",
                       seen ? timeText(found->second.scannedAt) : "-"});
        }
    }
    table.print(stdout);
}

void printJson(const std::vector<Target>& targets, const LatestResults& latest,
               const std::vector<MaintenanceWindow>& windows) {
    nlohmann::json hosts = nlohmann::json::array();
    for (const Target& target : targets) {
        nlohmann::json services = nlohmann::json::array();
        for (const Service& service : target.services) {
            // Every key is present from the start, so a reader finds null, not a missing field,
            // for a service that has no result yet.
            nlohmann::json entry = {{"name", service.name}, {"protocol", protocolToString(service.protocol)},
                                    {"port", service.port}, {"status", nullptr},
                                    {"latencyMs", nullptr}, {"latencyUs", nullptr},
                                    {"scannedAt", nullptr}, {"details", nullptr}};
            if (const auto found = latest.find({target.hostname, service.name}); found != latest.end()) {
                const ScanResult& r = found->second;
                entry["status"] = probeStatusName(r.status);
                // A negative latency counts as not measured: -1 leaves both latency fields null
                // although the status is set, while 0 is written as a real value.
                if (r.latencyUs >= 0) {
                    entry["latencyMs"] = latencyMilliseconds(r.latencyUs);
                    entry["latencyUs"] = r.latencyUs;
                }
                entry["scannedAt"] = r.scannedAt;
                entry["details"] = r.details;
            }
            services.push_back(std::move(entry));
        }
        hosts.push_back({{"hostname", target.hostname},
                         {"group", target.group},
                         {"description", target.description},
                         {"enabled", target.enabled},
                         {"services", std::move(services)}});
    }
    // Invalid UTF-8 in a stored name is replaced rather than failing the list.
    nlohmann::json maintenance = nlohmann::json::array();
    // Taken once, so every window is judged active or not at the same moment.
    const std::int64_t now = std::time(nullptr);
    for (const MaintenanceWindow& window : windows) {
        nlohmann::json entry = maintenanceWindowToJson(window);
        entry["active"] = MaintenanceCalendar::activeAt(window, now).has_value();
        maintenance.push_back(std::move(entry));
    }
    std::printf("%s\n", nlohmann::json{{"hosts", std::move(hosts)}, {"maintenance", std::move(maintenance)}}
                            .dump(2, ' ', false, nlohmann::json::error_handler_t::replace)
                            .c_str());
}

} // namespace

int listCatalogue(const MonitorOptions& options) {
    MonitorStore store(options.dataDir);
    TargetRegistry registry;
    std::string error;
    if (!store.open(MonitorStore::Access::Existing, registry, error)) {
        return fail(error);
    }
    const std::vector<Target> targets = registry.snapshotTargets();
    const LatestResults latest = latestByProbe(*store.database());
    if (options.json) {
        printJson(targets, latest, store.database()->loadMaintenanceWindows());
    } else {
        printTable(targets, latest);
    }
    return kExitOk;
}

int importCatalogue(const MonitorOptions& options) {
    // Read first: a file that fails changes nothing and makes no database.
    Configuration configuration;
    try {
        // A CSV host list, an nmap report or a hosts file adds its hosts instead.
        const std::string text = options.file == "-" ? readAll(stdin) : HostListFile::readFile(options.file);
        // The text already read is handed on, because standard input cannot be read a second time.
        // An exception thrown by the host list import also ends in the handler below.
        if (HostListFile::detect(text) != HostListFile::Format::Configuration) {
            return importHostList(options, text);
        }
        configuration = options.file == "-" ? parseConfiguration(text) : loadConfiguration(options.file);
    } catch (const std::exception& e) {
        return fail(e.what());
    }
    MonitorStore store(options.dataDir);
    TargetRegistry registry;
    std::string error;
    if (!store.open(MonitorStore::Access::Create, registry, error)) {
        return fail(error);
    }
    // The store reports failure by its return value here, not by an exception, so this check
    // stands outside the try block.
    if (!storeConfiguration(*store.database(), configuration)) {
        return fail("The configuration could not be written to " + store.databasePath() +
                    "; the previous hosts and services are kept.");
    }
    std::printf("Configuration loaded: %zu host(s), %zu service(s), %zu maintenance window(s).\n",
                configuration.targets.size(), configuration.services.size(),
                configuration.maintenance.size());
    std::printf("A running monitor on this database takes it up on SIGHUP (systemctl reload).\n");
    return kExitOk;
}

int exportCatalogue(const MonitorOptions& options) {
    MonitorStore store(options.dataDir);
    TargetRegistry registry;
    std::string error;
    if (!store.open(MonitorStore::Access::Existing, registry, error)) {
        return fail(error);
    }
    try {
        // The ending is compared exactly and needs a name before it: "hosts.csv" has 9 characters
        // and its last 4 match, while "hosts.CSV" and a bare ".csv" are saved as a configuration.
        const bool csv = options.file.size() > 4 && options.file.substr(options.file.size() - 4) == ".csv";
        // Returns before the summary line, so standard output carries the configuration alone and
        // can be piped into another import.
        if (options.file == "-") {
            std::printf("%s\n", serializeConfiguration(registry.services(), registry.targets(),
                                                       store.database()->loadMaintenanceWindows())
                                    .c_str());
            return kExitOk;
        }
        if (csv) {
            // The CSV form is given the hosts only; maintenance windows are passed on just in the
            // configuration form.
            CsvHostList::save(options.file, registry.targets());
        } else {
            saveConfiguration(options.file, registry.services(), registry.targets(),
                              store.database()->loadMaintenanceWindows());
        }
    } catch (const std::exception& e) {
        return fail(e.what());
    }
    std::printf("Configuration saved: %zu host(s), %zu service(s) to %s\n", registry.targets().size(),
                registry.services().size(), options.file.c_str());
    return kExitOk;
}
