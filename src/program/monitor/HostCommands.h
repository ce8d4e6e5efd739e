#pragma once

struct MonitorOptions;

// --add SPEC...: adds the hosts of the specs to the catalogue of the
// monitor's database, in one transaction, with the group, services and
// period given. Hosts already listed are skipped and counted. Returns the
// exit status: 0 done, 3 a spec, service name or database error (with the
// message on standard error, and nothing added).
int addHosts(const MonitorOptions& options);
