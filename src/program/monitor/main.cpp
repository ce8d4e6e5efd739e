// vornelstead-monitor: the monitoring without a display. Reads the command
// line, sets up the logging and runs the one command asked for.
#include "app/AppConfig.h"
#include "app/ConsoleLogger.h"
#include "app/FileLogger.h"
#include "app/Logger.h"
#include "program/monitor/ActionCommands.h"
#include "program/monitor/CatalogueCommands.h"
#include "program/monitor/HeadlessMonitor.h"
#include "program/monitor/HostCommands.h"
#include "program/monitor/MaintenanceCommands.h"
#include "program/monitor/MonitorOptions.h"
#include "program/monitor/ProbeCommands.h"

#include <wx/debug.h>
#include <wx/init.h>

#include <cstdio>
#include <malloc.h>
#include <memory>

namespace {

// The monitor logs to standard error (journald keeps it under systemd) and
// to the log file; the commands that print results log to the file alone, so
// their output stays what scripts read. The least level logged is the
// command line's, else the settings'.
void setUpLogging(const MonitorOptions& options) {
    if (options.logLevel) {
        Logger::instance().setMinimumLevel(*options.logLevel);
    } else {
        AppConfig config(options.configPath.empty() ? defaultConfigPath() : options.configPath);
        config.load();
        Logger::instance().setMinimumLevel(config.logLevel());
    }
    if (options.command == MonitorOptions::Command::Run) {
        addSink(std::make_shared<ConsoleLogger>(false, stderr));
    }
    if (options.logFile && options.command != MonitorOptions::Command::Check) {
        addSink(std::make_shared<FileLogger>(logFilePath()));
    }
}

int runCommand(const MonitorOptions& options) {
    switch (options.command) {
    case MonitorOptions::Command::Run:
        return HeadlessMonitor(options).run();
    case MonitorOptions::Command::Once:
        return probeOnce(options);
    case MonitorOptions::Command::Check:
        return checkService(options);
    case MonitorOptions::Command::List:
        return listCatalogue(options);
    case MonitorOptions::Command::Import:
        return importCatalogue(options);
    case MonitorOptions::Command::Export:
        return exportCatalogue(options);
    case MonitorOptions::Command::Add:
        return addHosts(options);
    case MonitorOptions::Command::Discover:
        return discoverHosts(options);
    case MonitorOptions::Command::TestActions:
        return testActions(options);
    case MonitorOptions::Command::Maintenance:
        return startMaintenance(options);
    case MonitorOptions::Command::ListMaintenance:
        return listMaintenance(options);
    case MonitorOptions::Command::EndMaintenance:
        return endMaintenance(options);
    }
    return kExitUsage;
}

} // namespace

int main(int argc, char** argv) {
    const ParsedCommandLine parsed = parseMonitorOptions(argc, argv);
    if (!parsed.options) {
        return parsed.exitCode;
    }
    const MonitorOptions& options = *parsed.options;
    if (options.command == MonitorOptions::Command::Run) {
        // Before any thread starts, so that every thread inherits the mask.
        HeadlessMonitor::blockSignals();
    }
    // As in the desktop program: two arenas are plenty for workers that
    // mostly wait on sockets, and each further arena keeps its freed pages.
    mallopt(M_ARENA_MAX, 2);
    // As in the desktop program: the toolkit's asserts only in debug builds,
    // never a call stack on a user's terminal.
    wxDISABLE_ASSERTS_IN_RELEASE_BUILD();
    // wxBase (the settings file, the instance lock, the scheduler's events).
    wxInitializer toolkit;
    if (!toolkit.IsOk()) {
        std::fprintf(stderr, "vornelstead-monitor: cannot initialise wxWidgets\n");
        return kExitUsage;
    }
    setUpLogging(options);
    return runCommand(options);
}
