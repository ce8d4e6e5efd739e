#pragma once

#include <optional>

// The desktop program's command line, read before the toolkit starts so that
// `--help` and `--version` answer without a display. Everything else is set
// in the program's windows.
class ProgramOptions {
public:
    // The exit status of a usage error, as command-line programs report it.
    static constexpr int kExitUsage = 2;

    // Reads the command line. Prints the help or the version (status 0) or
    // names what it did not understand (status 2) and gives that status;
    // nothing when the program is to start.
    static std::optional<int> parse(int argc, char** argv);
};
