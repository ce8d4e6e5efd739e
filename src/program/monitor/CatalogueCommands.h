#pragma once

struct MonitorOptions;

// The commands that read or replace the catalogue of the monitor's database
// and exit: --list (a table, or JSON with --json), --import FILE and
// --export FILE. Each returns the process's exit status: 0 done, 3 a file or
// database error (with the message on standard error).
int listCatalogue(const MonitorOptions& options);
int importCatalogue(const MonitorOptions& options);
int exportCatalogue(const MonitorOptions& options);
