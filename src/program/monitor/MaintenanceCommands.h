#pragma once

struct MonitorOptions;

// The maintenance windows from the command line, written to the store (a running monitor takes
// them up on SIGHUP). Each prints what it did, or what is wrong and changes nothing (exit 3).
// --maintenance HOST|@GROUP --for DURATION [--comment TEXT]: a window from now on.
int startMaintenance(const MonitorOptions& options);
// --list-maintenance [--json]: every window, whether it is under way and when it comes next.
int listMaintenance(const MonitorOptions& options);
// --end-maintenance NAME: the window ends now (it is deleted).
int endMaintenance(const MonitorOptions& options);
