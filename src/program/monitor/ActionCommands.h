#pragma once

struct MonitorOptions;

// --test-actions: runs the settings' program and webhook once with a test event and prints what
// came of each. 0 when every action succeeded, 2 when one failed, 3 when none is set.
int testActions(const MonitorOptions& options);
