#pragma once

struct MonitorOptions;

// The commands that probe and exit, with the exit status of monitoring
// plugins: 0 when every service probed was available, 2 when any was not, 3
// on a usage or database error.
//
// --once: one pass of the scheduler over every enabled host of the database,
// recorded in its history as any pass is; prints each result.
int probeOnce(const MonitorOptions& options);
// --check HOST --protocol P [--port N]: one probe, no database.
int checkService(const MonitorOptions& options);
