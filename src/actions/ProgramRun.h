#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <utility>
#include <vector>

// One run of the user's program: started with the user's rights, standard input from /dev/null,
// its output captured, ended when it overruns its limit. Blocks its caller until the program has
// ended (the actions' own threads call it, never the window's).
class ProgramRun {
public:
    struct Outcome {
        bool started = false;  // false: it could not be started (`error` says why)
        bool timedOut = false; // it was ended after its limit
        int exitStatus = -1;   // its exit status; -1 when it did not exit normally
        int signal = 0;        // the signal that ended it, if one did
        std::string output;    // the first bytes of its standard output and error
        std::string error;
    };

    static constexpr std::size_t kOutputLimit = 4096;

    // `argv` starts with the program's absolute path; `extra` is added to the environment this
    // process has (replacing variables of the same names). `stopping`, asked every few
    // milliseconds, ends the program early when it answers true (this process is ending).
    static Outcome run(const std::vector<std::string>& argv,
                       const std::vector<std::pair<std::string, std::string>>& extra,
                       std::chrono::milliseconds limit, const std::function<bool()>& stopping = {});

    // A line for the log: "exited with status 0", "was ended after 10 s", ...
    static std::string describe(const Outcome& outcome, std::chrono::milliseconds limit);
};
