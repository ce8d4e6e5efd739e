/*
 * Turns the command line into a MonitorOptions, or into an exit status when the process has
 * nothing to run. The CLI11 parser writes plain values straight into the options; values that
 * choose a command or need further reading land in Flags first and are carried over once parsing
 * has succeeded. Rules between options are mostly declared to the parser, while those it is not
 * told of are checked after parsing. A refused command line ends as a message on standard error,
 * with an extra line on standard output for a --check run, whose caller reads its status there.
 */
#include "program/monitor/MonitorOptions.h"

#include "app/Logger.h"
#include "metrics/ListenAddress.h"
#include "model/FieldLimits.h"
#include "model/TextCheck.h"

#include <CLI/CLI.hpp>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <stdexcept>
#include <string_view>
#include <tuple>

namespace {

constexpr const char* kDescription =
    "Vornelstead's monitoring without a display: probes the hosts of the catalogue at their periods, keeps "
    "the history in the same database as the desktop program and serves the results to Prometheus. "
    "Exit status: 0 all available or done, 1 (--once, --check) a service answered but crossed a "
    "threshold, 2 a service failed, 3 a usage, file or database error.";

// Values held between parsing and applyCommand. An empty string or list means the option was not
// given; that works because an empty value is refused during parsing, by kNotEmpty or, for --add,
// by the parser of the specs.
struct Flags {
    bool once = false;
    bool list = false;
    std::string check;
    std::string importFile;
    std::string exportFile;
    std::vector<std::string> addSpecs;
    std::string discoverSpec;
    bool noMetrics = false;
    bool noLogFile = false;
    bool testActions = false;
    std::string logLevel;
    std::string warning;
    std::string critical;
    std::string certificateDays;
    std::string maintenance;
    bool listMaintenance = false;
    std::string endMaintenance;
};

// An option given with an empty value ("--check "$HOST"" with no HOST) is a
// mistake, never a request for the default: that would run the long-running
// monitor, or import into the user's own database.
const CLI::Validator kNotEmpty(
    [](const std::string& value) {
        return value.empty() ? std::string("an empty value is not allowed") : std::string();
    },
    "", "NOT_EMPTY");

// A whole number from `least` to `most`, checked on the text so that a value
// beyond 32 bits is named as it was typed rather than as a failed conversion.
CLI::Validator wholeNumberIn(const char* what, std::int64_t least, std::int64_t most) {
    return CLI::Validator(
        [what, least, most](const std::string& value) {
            std::int64_t number = 0;
            const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
            const std::string range = std::to_string(least) + " to " + std::to_string(most);
            // A value too large for 64 bits and one that parses but lies outside the limits get
            // the same message. With limits 1 and 100, "250" and a number of thirty digits are
            // both "outside 1 to 100", while "12x" falls to the next test as not a whole number.
            if (error == std::errc::result_out_of_range ||
                (error == std::errc() && end == value.data() + value.size() &&
                 (number < least || number > most))) {
                return std::string(what) + " " + value + " is outside " + range;
            }
            if (error != std::errc() || end != value.data() + value.size()) {
                return "\"" + value + "\" is not a whole number from " + range;
            }
            return std::string();
        },
        "", std::string(what) + "_RANGE");
}

// A number of seconds from `least` to `most`; "nan" is none (a plain range
// check lets it through, since it compares false both ways).
CLI::Validator secondsIn(const char* what, double least, double most) {
    return CLI::Validator(
        [what, least, most](const std::string& value) {
            char* end = nullptr;
            const double seconds = std::strtod(value.c_str(), &end);
            // strtod stops at the first character it cannot use, so the end pointer must reach the
            // end of the text: "5s" is refused. The empty text is tested apart, because there the
            // end pointer does match and the result would be 0. isfinite() also refuses "inf" and
            // numbers too large for a double.
            if (value.empty() || end != value.c_str() + value.size() || !std::isfinite(seconds) ||
                seconds < least || seconds > most) {
                return std::string(what) + " " + value + " is not a number of seconds from " +
                       CLI::detail::to_string(least) + " to " + CLI::detail::to_string(most);
            }
            return std::string();
        },
        "", std::string(what) + "_SECONDS");
}

// A text field of the hosts: within its length and without control characters.
CLI::Validator textField(const char* field, std::size_t limit) {
    return CLI::Validator(
        [field, limit](const std::string& value) {
            const std::optional<std::string> problem = textProblem(field, value, limit);
            return problem ? problem->substr(0, problem->size() - 1)
                           : std::string(); // CLI11 adds no full stop
        },
        "", std::string(field) + "_TEXT");
}

// Declares the options and the rules between them. The parser keeps references to `options` and
// `flags`, so both must live until parse() has returned.
void addOptions(CLI::App& app, MonitorOptions& options, Flags& flags) {
    app.set_version_flag("--version", std::string("vornelstead-monitor ") + VORNELSTEAD_VERSION);
    app.add_option("--data-dir", options.dataDir,
                   "Folder of the database vornelstead.db (default: $XDG_DATA_HOME/vornelstead)");
    app.add_option("--config", options.configPath,
                   "Settings file (default: $XDG_CONFIG_HOME/vornelstead.conf)");
    // capture_default_str() copies the present value into the help text, so metricsListen must
    // hold its default before this function runs.
    app.add_option("--metrics-listen", options.metricsListen,
                   "Serve Prometheus metrics on ADDRESS:PORT (IPv6 in brackets)")
        ->capture_default_str();
    auto* noMetrics = app.add_flag("--no-metrics", flags.noMetrics, "Serve no metrics");
    app.add_flag("--no-log-file", flags.noLogFile, "Log to standard error only, not to the log file");
    // The check uses the same lookup as applyCommand, so a level that passes here is found again
    // there.
    app.add_option("--log-level", flags.logLevel,
                   "Least level logged: DEBUG (every probe result), INFO (the default: a result only when "
                   "its service changes state), WARN or ERROR")
        ->type_name("LEVEL")
        ->check([](const std::string& text) {
            return logLevelNamed(text) ? std::string() : "not a level: DEBUG, INFO, WARN or ERROR";
        });

    auto* once = app.add_flag("--once", flags.once,
                              "Probe every enabled host once, print the results and exit (0 all available, "
                              "2 any failed)");
    auto* check = app.add_option("--check", flags.check, "Probe one service of HOST without the database")
                      ->check(textField("host", kMaxHostnameBytes));
    auto* protocol =
        app.add_option("--protocol", options.protocol, "Protocol of --check: ICMP, TCP, UDP, HTTP or HTTPS");
    auto* port = app.add_option("--port", options.port, "Port of --check (HTTP 80 and HTTPS 443 by default)")
                     ->check(wholeNumberIn("port", kMinPort, kMaxPort));
    // Collected in a list so that one loop further down ties them to --check; an option that
    // belongs to --check alone goes in here.
    std::vector<CLI::Option*> checkOptions = {
        app.add_option("-w,--warning", flags.warning,
                       "With --check: WARNING above LAT_MS milliseconds or at LOSS percent of echoes lost "
                       "(default: loss 20 %)")
            ->type_name("LAT_MS[,LOSS%]"),
        app.add_option("-c,--critical", flags.critical,
                       "With --check: CRITICAL above LAT_MS milliseconds or at LOSS percent lost")
            ->type_name("LAT_MS[,LOSS%]"),
        app.add_option("--count", options.echoCount,
                       "With --check on ICMP: the echoes sent, 100 ms apart (default 3)")
            ->check(CLI::Range(1, 20)),
        app.add_option("--path", options.httpPath,
                       "With --check on HTTP or HTTPS: the request target, query included (default /)"),
        app.add_option("--expect-text", options.expectText,
                       "With --check on HTTP or HTTPS: WARNING when the first 64 KB of the body lack TEXT")
            ->type_name("TEXT"),
        app.add_flag("--tls", options.tls,
                     "With --check on TCP: a verified TLS handshake follows the connect (IMAPS, LDAPS, "
                     "SMTPS), and the certificate's days are judged"),
        app.add_option("--certificate-days", flags.certificateDays,
                       "With --check: WARNING when the certificate expires within WARN days (default 14, "
                       "0: never), CRITICAL within CRIT")
            ->type_name("WARN[,CRIT]"),
        app.add_option("-t,--timeout", options.timeoutSeconds,
                       "With --check: the probe's time limit in seconds (default 5)")
            ->check(secondsIn("time limit", 0.001, 3600.0)),
        app.add_flag("--table", options.table, "With --check: print the result as a table (exit 0 or 2)"),
    };
    auto* list = app.add_flag("--list", flags.list, "Print the hosts, services and latest results");
    // Valid with more than one command, which a needs() rule cannot express, since it would demand
    // them together. parseMonitorOptions checks it once the command is known.
    app.add_flag("--json", options.json, "With --list or --discover: print JSON");
    auto* discover =
        app.add_option("--discover", flags.discoverSpec,
                       "Probe every address of a block or range (192.0.2.0/24, 192.0.2.10-50) and "
                       "print what answered (0 something answered, 2 nothing did)");
    auto* importOption =
        app.add_option("--import", flags.importFile,
                       "Replace the catalogue with a configuration file's (- reads standard input)");
    auto* exportOption = app.add_option("--export", flags.exportFile,
                                        "Write the catalogue to a file (- writes standard output)");

    auto* add =
        app.add_option("--add", flags.addSpecs,
                       "Add hosts: names, addresses, blocks (192.0.2.0/24) or ranges (192.0.2.10-50)");
    auto* group = app.add_option("--group", options.group, "With --add: the group of the new hosts")
                      ->check(textField("group", kMaxTextBytes));
    auto* service =
        app.add_option("--service", options.serviceNames,
                       "With --add: a catalogue service of the new hosts (default: the ICMP echo)")
            ->check(textField("service name", kMaxTextBytes));
    auto* period =
        app.add_option("--period", options.period, "With --add: the hosts' own scan period in seconds")
            ->check(wholeNumberIn("period", kMinHostPeriod, kMaxHostPeriod));
    group->needs(add);
    service->needs(add);
    period->needs(add);

    auto* testActions =
        app.add_flag("--test-actions", flags.testActions,
                     "Run the program and send the webhook of the settings once with a test event "
                     "(0 every action succeeded, 2 one failed, 3 none is set)");

    auto* maintenance =
        app.add_option("--maintenance", flags.maintenance,
                       "Start a maintenance window now for HOST or @GROUP: no alarms, and its "
                       "results left out of the uptime (needs --for)");
    auto* maintenanceFor =
        app.add_option("--for", options.maintenanceFor,
                       "With --maintenance: its length (90 minutes, or 90m, 2h, 1h30m, 1d)");
    auto* comment = app.add_option("--comment", options.comment, "With --maintenance: why")
                        ->check(textField("comment", kMaxTextBytes));
    // The need runs both ways: a window without a length and a length without a window are both
    // refused.
    maintenance->needs(maintenanceFor);
    maintenanceFor->needs(maintenance);
    comment->needs(maintenance);
    auto* listMaintenance = app.add_flag("--list-maintenance", flags.listMaintenance,
                                         "Print the maintenance windows (--json for scripts)");
    auto* endMaintenance = app.add_option("--end-maintenance", flags.endMaintenance,
                                          "End the maintenance window NAME now (it is deleted)");

    auto* webConfig = app.add_option("--web-config", options.webConfig,
                                     "Web configuration file of the metrics endpoint (YAML, as Prometheus's "
                                     "exporters read it): TLS certificate and key, bcrypt-hashed users");
    auto* noRecord = app.add_flag("--no-record", options.noRecord,
                                  "With --once: probe without recording the results in the history");

    // Options that take a value have a minimum type size above 0, while flags have 0 and are
    // passed over. The loop sees what is registered so far, so an option added after it would
    // accept an empty value.
    for (CLI::Option* option : app.get_options()) {
        // --add names an empty host spec by its position itself.
        if (option->get_type_size_min() > 0 && option != add) {
            option->check(kNotEmpty);
        }
    }
    const std::vector<CLI::Option*> commands = {
        once,        check,    list,        importOption,    exportOption,  add,
        testActions, discover, maintenance, listMaintenance, endMaintenance};
    // Excludes each command from every other, so at most one can be given. A new command has to
    // join the list above, or it could be combined with another and lose silently in
    // applyCommand's chain.
    for (CLI::Option* a : commands) {
        for (CLI::Option* b : commands) {
            if (a != b) {
                a->excludes(b);
            }
        }
    }
    for (CLI::Option* option : checkOptions) {
        option->needs(check);
    }
    protocol->needs(check);
    port->needs(check);
    // With the rule two lines up, --check and --protocol must come together; --port stays
    // optional.
    check->needs(protocol);

    // Giving an address or a web configuration together with --no-metrics is a contradiction and
    // is refused instead of one of them winning.
    noMetrics->excludes("--metrics-listen");
    noMetrics->excludes(webConfig);
    noRecord->needs(once);
}

// Carries the parsed flags over into the options. Since the parser lets at most one command
// through, the order of the branches decides nothing; with no command given, options.command keeps
// the value it started with.
void applyCommand(MonitorOptions& options, const Flags& flags) {
    if (flags.once) {
        options.command = MonitorOptions::Command::Once;
    } else if (!flags.check.empty()) {
        options.command = MonitorOptions::Command::Check;
        options.host = flags.check;
    } else if (flags.list) {
        options.command = MonitorOptions::Command::List;
    } else if (!flags.importFile.empty()) {
        options.command = MonitorOptions::Command::Import;
        options.file = flags.importFile;
    } else if (!flags.addSpecs.empty()) {
        options.command = MonitorOptions::Command::Add;
        options.specs = flags.addSpecs;
    } else if (!flags.discoverSpec.empty()) {
        options.command = MonitorOptions::Command::Discover;
        options.specs = {flags.discoverSpec};
    } else if (!flags.exportFile.empty()) {
        options.command = MonitorOptions::Command::Export;
        options.file = flags.exportFile;
    } else if (flags.testActions) {
        options.command = MonitorOptions::Command::TestActions;
    } else if (!flags.maintenance.empty()) {
        options.command = MonitorOptions::Command::Maintenance;
        options.maintenanceTarget = flags.maintenance;
    } else if (flags.listMaintenance) {
        options.command = MonitorOptions::Command::ListMaintenance;
    } else if (!flags.endMaintenance.empty()) {
        options.command = MonitorOptions::Command::EndMaintenance;
        options.maintenanceName = flags.endMaintenance;
    }
    options.logFile = !flags.noLogFile;
    // Left unset when the option is absent, so the reader of the options can tell "not given" from
    // a chosen level.
    if (!flags.logLevel.empty()) {
        options.logLevel = logLevelNamed(flags.logLevel);
    }
    // An empty address stands for no metrics; parseMonitorOptions also skips the address check on
    // it.
    if (flags.noMetrics) {
        options.metricsListen.clear();
    }
    // The thresholds are read here and their std::invalid_argument is turned into a CLI11 error,
    // so that a bad one takes the ParseError path of parseMonitorOptions. That path prints the
    // UNKNOWN line for a --check run; the handler for std::invalid_argument does not.
    try {
        if (!flags.warning.empty()) {
            options.warning = parseCheckLimit(flags.warning);
        }
        if (!flags.critical.empty()) {
            options.critical = parseCheckLimit(flags.critical);
        }
        if (!flags.certificateDays.empty()) {
            // Assigns both limits at once, so a text without a second number also clears
            // certificateCriticalDays.
            std::tie(options.certificateWarningDays, options.certificateCriticalDays) =
                parseCertificateDays(flags.certificateDays);
        }
    } catch (const std::invalid_argument& e) {
        throw CLI::ValidationError(e.what());
    }
}

// A whole number of the text, all of it; throws std::invalid_argument.
int wholeNumber(std::string_view text, int least, int most, const char* what) {
    int value = 0;
    const char* end = text.data() + text.size();
    const auto [last, error] = std::from_chars(text.data(), end, value);
    // from_chars stops at the first unusable character without an error, hence the comparison with
    // the end: "20" passes, "20x" and "2.5" do not. A leading "+" or space is refused as well.
    if (text.empty() || error != std::errc() || last != end || value < least || value > most) {
        throw std::invalid_argument(std::string(what) + " must be a whole number from " +
                                    std::to_string(least) + " to " + std::to_string(most) + ", not \"" +
                                    std::string(text) + "\"");
    }
    return value;
}

// The argument of the option whose parse failed; used to tell a plugin run from the others.
bool asksForPlugin(int argc, char** argv) {
    // Reads the raw arguments because it is called after parsing has failed, when the options may
    // be half filled. Both "--check HOST" and "--check=HOST" count.
    bool check = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        check = check || argument == "--check" || argument.starts_with("--check=");
        // --table decides at once wherever it stands, before or after --check, since such a run
        // prints a table and not a status line.
        if (argument == "--table") {
            return false;
        }
    }
    return check;
}

} // namespace

// Reads LAT_MS[,LOSS%], where either half may be left out but not both. "200,10%" sets 200 ms and
// 10 percent, "200" the latency alone and ",10" the loss alone. "200," is refused, because a comma
// promises a loss. Throws std::invalid_argument.
CheckLimit parseCheckLimit(const std::string& text) {
    CheckLimit limit;
    const std::size_t comma = text.find(',');
    const std::string latency = text.substr(0, comma);
    if (!latency.empty()) {
        // stod accepts a number followed by other text, so `used` must cover the whole part:
        // "100ms" uses 3 of 5 characters and is refused. When stod throws, `used` is reset to 0,
        // which cannot equal the length of a text that is not empty, so both failures meet in the
        // one test below.
        std::size_t used = 0;
        double value = -1;
        try {
            value = std::stod(latency, &used);
        } catch (const std::exception&) {
            used = 0;
        }
        if (used != latency.size() || !std::isfinite(value) || value < 0) {
            throw std::invalid_argument("the latency must be milliseconds, 0 or more, not \"" + latency +
                                        "\"");
        }
        limit.latencyMs = value;
    }
    if (comma != std::string::npos) {
        std::string_view loss = std::string_view(text).substr(comma + 1);
        // The percent sign is optional and one is taken off: "10" and "10%" are equal, "10%%"
        // fails as a number.
        if (loss.ends_with('%')) {
            loss.remove_suffix(1);
        }
        limit.lossPercent = wholeNumber(loss, 0, 100, "the loss");
    }
    // Reached with neither half set when the text is empty; a lone comma has already failed on its
    // missing loss.
    if (!limit.latencyMs && !limit.lossPercent) {
        throw std::invalid_argument("a threshold needs a latency, a loss or both");
    }
    return limit;
}

// Reads WARN[,CRIT]: "30,7" gives 30 and 7, "30" gives 30 and no critical limit, and "30," throws
// because the part after the comma is empty.
std::pair<int, std::optional<int>> parseCertificateDays(const std::string& text) {
    constexpr int kMostDays = 36500;
    const std::size_t comma = text.find(',');
    const int warning = wholeNumber(std::string_view(text).substr(0, comma), 0, kMostDays, "the days");
    if (comma == std::string::npos) {
        return {warning, std::nullopt};
    }
    return {warning, wholeNumber(std::string_view(text).substr(comma + 1), 0, kMostDays, "the days")};
}

ParsedCommandLine parseMonitorOptions(int argc, char** argv) {
    CLI::App app(kDescription, "vornelstead-monitor");
    MonitorOptions options;
    // Set before addOptions, which copies it into the help text as the default.
    options.metricsListen = kDefaultMetricsListen;
    Flags flags;
    addOptions(app, options, flags);
    try {
        // Also throws for --help and --version, as CLI11 reports those as parse errors with exit
        // code 0; applyCommand therefore runs only on a command line that was accepted.
        app.parse(argc, argv);
        applyCommand(options, flags);
        if (options.json && options.command != MonitorOptions::Command::List &&
            options.command != MonitorOptions::Command::Discover &&
            options.command != MonitorOptions::Command::ListMaintenance) {
            throw CLI::ValidationError("--json", "needs --list, --list-maintenance or --discover");
        }
        // Called for its exception alone; the result is dropped. The one-shot commands skip it, so
        // the address has no bearing on them.
        if (options.command == MonitorOptions::Command::Run && !options.metricsListen.empty()) {
            parseListenAddress(options.metricsListen); // refused here, before anything is opened
        }
    } catch (const CLI::ParseError& e) {
        const int code = app.exit(e); // prints the help, the version or the error
        // Code 0 means help or the version was asked for, which needs no status line. For a failed
        // --check run the message goes to standard output too, besides the one exit() has printed.
        if (code != 0 && asksForPlugin(argc, argv)) {
            // A monitoring server shows the first line of standard output.
            std::printf("VORNELSTEAD UNKNOWN - %s\n", e.what());
        }
        // No options means the caller has nothing to run and should end with this status. CLI11's
        // own error codes are folded into kExitUsage, so they cannot be mistaken for a probe
        // result.
        return {std::nullopt, code == 0 ? kExitOk : kExitUsage};
    } catch (const std::invalid_argument& e) {
        std::fprintf(stderr, "vornelstead-monitor: %s\n", e.what());
        return {std::nullopt, kExitUsage};
    }
    return {options, kExitOk};
}
