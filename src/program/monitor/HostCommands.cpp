/*
 * Adds hosts to the monitor's catalogue from specs or an imported file, and sweeps addresses for
 * hosts that answer. Both adding functions open the store in Create mode, which fills a registry,
 * build a BulkAddPlan against the targets in it and write the plan through one appendTargets call,
 * so a refusal before that call adds no host. The sweep adds nothing: it takes its probes from the
 * catalogue, waits until the discovery has finished and prints what it found. Errors are told on
 * standard error and returned as the usage status.
 */
#include "program/monitor/HostCommands.h"

#include "app/LatencyText.h"
#include "model/HostListFile.h"
#include "model/HostPatternParser.h"
#include "model/ImportError.h"
#include "model/ServiceNames.h"
#include "probe/Resolver.h"
#include "program/monitor/MonitorOptions.h"
#include "program/monitor/MonitorStore.h"
#include "program/monitor/ResultTable.h"
#include "scan/BulkAddJob.h"
#include "scan/BulkAddPlan.h"
#include "scan/NetworkDiscovery.h"
#include "scan/TargetRegistry.h"
#include "store/DatabaseManager.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <optional>
#include <string>

namespace {

int fail(const std::string& message) {
    std::fprintf(stderr, "vornelstead-monitor: %s\n", message.c_str());
    return kExitUsage;
}

} // namespace

int addHosts(const MonitorOptions& options) {
    // The specs first: a mistyped one changes nothing and makes no database.
    HostPatternParser::Expansion expansion;
    try {
        expansion = HostPatternParser::parseSpecs(options.specs);
    } catch (const HostPatternParser::Failure& e) {
        return fail(e.what());
    }
    MonitorStore store(options.dataDir);
    TargetRegistry registry;
    std::string error;
    // The registry is filled by this call, so the service lookups and the comparison with listed
    // hosts below have to come after it.
    if (!store.open(MonitorStore::Access::Create, registry, error)) {
        return fail(error);
    }
    BulkAddPlan::Choice choice;
    choice.group = options.group;
    choice.scanPeriod = options.period;
    // One unknown name refuses the whole command, since nothing is written until every name has
    // been resolved.
    for (const std::string& name : options.serviceNames) {
        const std::optional<Service> service = serviceNamed(registry.services(), name);
        if (!service) {
            return fail("The catalogue has no service named \"" + name + "\"; nothing was added.");
        }
        choice.services.push_back(*service);
    }
    // Without --service the new hosts get the ICMP echo of the opened catalogue, so they are not
    // added with an empty list of services.
    if (choice.services.empty()) {
        choice.services.push_back(echoService(registry.services()));
    }
    const BulkAddPlan plan(expansion.hosts, registry.targets(), choice);
    if (!appendTargets(*store.database(), plan.targets())) {
        return fail("The hosts could not be written to " + store.databasePath() + "; nothing was added.");
    }
    // The two skip counts have different sources: hosts already listed are counted by the plan
    // against the registry, repeated ones by the parser within the specs.
    std::printf("Added %zu host(s); %zu already listed, %zu given twice.\n", plan.targets().size(),
                plan.alreadyListed(), expansion.repeated);
    std::printf("A running monitor on this database takes them up on SIGHUP (systemctl reload).\n");
    return kExitOk;
}

int importHostList(const MonitorOptions& options, const std::string& text) {
    MonitorStore store(options.dataDir);
    TargetRegistry registry;
    std::string error;
    // The file is read against the catalogue its services come from, so the
    // store is opened first; a refused file writes nothing to it.
    if (!store.open(MonitorStore::Access::Create, registry, error)) {
        return fail(error);
    }
    HostListFile::Content content;
    try {
        content = HostListFile::read(text, registry.services());
    } catch (const ImportError& e) {
        // The format is detected again from the text because read() threw before `content` was
        // assigned; after a successful read, content.format tells it.
        return fail("The " + std::string(HostListFile::formatName(HostListFile::detect(text))) +
                    " was not imported: " + e.what() + " Nothing was changed.");
    }
    const BulkAddPlan plan(std::move(content.targets), registry.targets());
    // The new services travel in the same call as the hosts that use them, so a failed write
    // leaves neither behind.
    if (!appendTargets(*store.database(), plan.targets(), {}, content.newServices)) {
        return fail("The hosts could not be written to " + store.databasePath() + "; nothing was added.");
    }
    std::printf("Imported %zu host(s) and %zu new service(s) from the %s; %zu already listed.\n",
                plan.targets().size(), content.newServices.size(), HostListFile::formatName(content.format),
                plan.alreadyListed());
    std::printf("A running monitor on this database takes them up on SIGHUP (systemctl reload).\n");
    return kExitOk;
}

namespace {

// The catalogue of the monitor's database, or the built-in one when there is
// no database yet (a sweep makes none).
std::vector<Service> sweepCatalogue(const MonitorOptions& options) {
    MonitorStore store(options.dataDir);
    TargetRegistry registry;
    std::string error;
    // When the database does not open, the message in `error` is dropped and the built-in
    // catalogue answers instead.
    if (store.open(MonitorStore::Access::Existing, registry, error)) {
        return registry.services();
    }
    // Built in memory, so it leaves no file. The steps depend on each other: the services are
    // seeded into tables that migrate() sets up, and a failing step ends in the empty list below.
    DatabaseManager memory;
    if (memory.open(":memory:") && memory.migrate() && memory.seedDefaultServices()) {
        return memory.loadServices();
    }
    return {};
}

// Prints one row for each answering service, so a host with three answers takes three rows but
// counts once in the last line.
void printDiscoveryTable(const std::vector<DiscoveredHost>& hosts) {
    ResultTable table({"ADDRESS", "NAME", "SERVICE", "PROTOCOL", "PORT", "LATENCY"});
    for (const DiscoveredHost& host : hosts) {
        for (const DiscoveredHost::Answer& answer : host.services) {
            table.add({host.address, host.name.empty() ? "-" : host.name, answer.service.name,
                       protocolToString(answer.service.protocol), std::to_string(answer.service.port),
                       latencyText(answer.latencyUs)});
        }
    }
    table.print(stdout);
    std::printf("%zu host(s) answered.\n", hosts.size());
}

void printDiscoveryJson(const std::vector<DiscoveredHost>& hosts) {
    nlohmann::json list = nlohmann::json::array();
    for (const DiscoveredHost& host : hosts) {
        nlohmann::json services = nlohmann::json::array();
        for (const DiscoveredHost::Answer& answer : host.services) {
            services.push_back({{"name", answer.service.name},
                                {"protocol", protocolToString(answer.service.protocol)},
                                {"port", answer.service.port},
                                {"latencyUs", answer.latencyUs}});
        }
        list.push_back({{"address", host.address}, {"name", host.name}, {"services", std::move(services)}});
    }
    // The `replace` handler puts a substitute character where a string is not valid UTF-8; with
    // the library's default handler, dump() would throw on such a name.
    std::printf("%s\n", list.dump(2, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
}

} // namespace

int discoverHosts(const MonitorOptions& options) {
    HostPatternParser::Expansion expansion;
    try {
        expansion = HostPatternParser::parseSpecs(options.specs);
    } catch (const HostPatternParser::Failure& e) {
        return fail(e.what());
    }
    const std::vector<Service> probes = NetworkDiscovery::probesFrom(sweepCatalogue(options));
    NetworkDiscovery sweep(std::move(expansion.hosts), probes, std::make_shared<Resolver>());
    sweep.start();
    // A wait of one second that ends without the sweep being done just starts the next; the
    // results are read after the loop, when they are complete.
    while (!sweep.waitFor(std::chrono::seconds(1))) {
    }
    const std::vector<DiscoveredHost> hosts = sweep.found();
    if (options.json) {
        printDiscoveryJson(hosts);
    } else {
        printDiscoveryTable(hosts);
    }
    // An empty result gives kExitFailed, so a script can tell a sweep without answers from bad
    // input.
    return hosts.empty() ? kExitFailed : kExitOk;
}
