#include "program/ProgramOptions.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <string>

namespace {

constexpr const char* kDescription =
    "Vornelstead: a desktop availability monitor for network hosts. Keeps a list of hosts with the "
    "services to check on each, probes them at their periods, keeps the history and raises an alarm "
    "when a service stops answering. Everything is set in its windows; vornelstead-monitor runs the "
    "same monitoring without a display.";

} // namespace

std::optional<int> ProgramOptions::parse(int argc, char** argv) {
    CLI::App app(kDescription, "vornelstead");
    app.set_version_flag("--version", std::string("vornelstead ") + VORNELSTEAD_VERSION);
    // GTK reads this one itself, when the toolkit starts.
    std::string display;
    app.add_option("--display", display, "The X display to open (default: $DISPLAY)")->type_name("DISPLAY");
    app.footer("The files it keeps and its exit status: vornelstead(1).");
    try {
        app.parse(argc, argv);
    } catch (const CLI::Success& e) {
        app.exit(e); // the help or the version, on standard output
        return 0;
    } catch (const CLI::ParseError& e) {
        app.exit(e); // names the option it did not understand, on standard error
        return kExitUsage;
    }
    return std::nullopt;
}
