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
// --discover SPEC: probes every address of the spec with the ICMP echo and
// the catalogue's TCP ports and well-known UDP services, and prints each
// address that answered with its PTR name and answering services (--json:
// an array of {"address", "name", "services": [{"name", "protocol",
// "port", "latencyUs"}]}). 0 something answered, 2 nothing did, 3 bad input.
int discoverHosts(const MonitorOptions& options);

int importHostList(const MonitorOptions& options, const std::string& text);
