#pragma once

#include "app/ILoggerSink.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

// The latency and loss of one threshold of --check ("-w 200,20": 200 ms, 20 %); each may be
// missing.
struct CheckLimit {
    std::optional<double> latencyMs;
    std::optional<int> lossPercent;
};

// What one run of vornelstead-monitor was asked to do, from its command line.
struct MonitorOptions {
    enum class Command {
        Run,             // monitor until SIGTERM or SIGINT
        Once,            // one pass over every enabled host
        Check,           // probe one service, no database
        List,            // the catalogue and the latest results
        Import,          // replace the catalogue with a file's
        Export,          // write the catalogue to a file
        Add,             // add the hosts of host specs
        Discover,        // sweep a block or range for what answers
        TestActions,     // run the configured program and webhook once with a test event
        Maintenance,     // a maintenance window from now on for a host or a group
        ListMaintenance, // the maintenance windows
        EndMaintenance,  // end (delete) a maintenance window
    };

    Command command = Command::Run;
    std::string dataDir;       // the folder of vornelstead.db; empty: the user's data folder
    std::string configPath;    // the settings file; empty: the user's vornelstead.conf
    std::string file;          // of --import and --export
    bool json = false;         // --list or --discover as JSON
    bool logFile = true;       // also log to the log file (stderr always)
    std::string metricsListen; // empty: no metrics
    // --log-level; without it the settings' "/General/LogLevel" (INFO by default)
    std::optional<LogLevel> logLevel;
    std::string webConfig; // the metrics endpoint's TLS and users; empty: plain HTTP for anyone
    bool noRecord = false; // --once without recording the results
    // --check
    std::string host;
    std::string protocol;
    std::optional<int> port;
    CheckLimit warning;                        // -w
    CheckLimit critical;                       // -c
    std::optional<int> certificateWarningDays; // --certificate-days WARN[,CRIT]
    std::optional<int> certificateCriticalDays;
    std::string httpPath;                 // --path; empty: "/"
    std::string expectText;               // --expect-text
    std::optional<int> echoCount;         // --count; ICMP only
    std::optional<double> timeoutSeconds; // -t
    bool table = false;                   // --table: the result as a table
    bool tls = false;                     // --tls: TCP followed by a TLS handshake
    // --add
    std::vector<std::string> specs;
    std::string group;
    std::vector<std::string> serviceNames; // empty: the ICMP echo
    int period = 0;                        // 0: the global period
    // --maintenance HOST|@GROUP --for DURATION [--comment TEXT], --end-maintenance NAME
    std::string maintenanceTarget;
    std::string maintenanceFor;
    std::string comment;
    std::string maintenanceName;
};

// The exit codes of monitoring plugins, which scripts and cron jobs know.
inline constexpr int kExitOk = 0;
inline constexpr int kExitWarning = 1; // answered, but degraded: a threshold was crossed
inline constexpr int kExitFailed = 2;  // a probe did not find its service available
inline constexpr int kExitUsage = 3;   // a usage, file or database error

// Reads the command line. Prints the help or the version (exit 0) or the
// usage error (exit 3) itself; in those cases no options come back.
struct ParsedCommandLine {
    std::optional<MonitorOptions> options;
    int exitCode = kExitOk;
};
ParsedCommandLine parseMonitorOptions(int argc, char** argv);

// Reads a threshold of --check: "LAT_MS", "LAT_MS,LOSS%" or ",LOSS%" (latency in milliseconds,
// at least 0; loss a whole percentage 0..100, the sign optional). Throws std::invalid_argument
// with the reason.
CheckLimit parseCheckLimit(const std::string& text);
// Reads --certificate-days: "WARN" or "WARN,CRIT", whole days 0..36500. Throws
// std::invalid_argument.
std::pair<int, std::optional<int>> parseCertificateDays(const std::string& text);
