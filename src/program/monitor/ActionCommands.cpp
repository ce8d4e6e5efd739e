/*
 * Loads the settings named on the command line, or the default ones, fires their actions once as a
 * test and turns the reports into an exit status.
 */
#include "program/monitor/ActionCommands.h"

#include "actions/OutageActions.h"
#include "app/AppConfig.h"
#include "program/monitor/MonitorOptions.h"

#include <cstdio>
#include <ctime>

int testActions(const MonitorOptions& options) {
    AppConfig config(options.configPath.empty() ? defaultConfigPath() : options.configPath);
    config.load();
    OutageActions actions;
    actions.configure(config.actions());
    if (!actions.active()) {
        std::fprintf(stderr, "vornelstead-monitor: no action is set in %s\n", config.path().c_str());
        return kExitUsage;
    }
    bool allWell = true;
    for (const ActionReport& report : actions.test(std::time(nullptr))) {
        std::printf("%s\n", report.line.c_str());
        // One failure keeps this false, yet the loop still prints the remaining reports.
        allWell = allWell && report.succeeded;
    }
    return allWell ? kExitOk : kExitFailed;
}
