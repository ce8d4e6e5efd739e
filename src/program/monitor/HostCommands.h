#pragma once

#include <string>

struct MonitorOptions;

// --add SPEC...: adds the hosts of the specs to the catalogue of the
// monitor's database, in one transaction, with the group, services and
// period given. Hosts already listed are skipped and counted. Returns the
// exit status: 0 done, 3 a spec, service name or database error (with the
// message on standard error, and nothing added).
int addHosts(const MonitorOptions& options);

// --import of a CSV host list, an nmap report or a hosts file (`text`):
// adds its hosts that are not listed yet, and the new services they use, in
// one transaction. 0 done, 3 a file or database error (the line and the
// reason on standard error, nothing added).
int importHostList(const MonitorOptions& options, const std::string& text);
