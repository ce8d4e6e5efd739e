/*
 * Starts the monitor program as a child process, collects its output in files and reaps it. The
 * constructor forks, and the child sets its environment, redirects its output and becomes the
 * program. From then on pid_ carries the state: positive while the child has not been reaped, -1
 * afterwards or when the fork failed. Whichever of the waiting methods reaps the child resets it,
 * so later calls neither signal nor wait for a process number that may belong to another process.
 */
#include "program/monitor/MonitorProcess.h"

#include "support/TempDir.h"

#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>

namespace test {

namespace {

// Numbers the output files, so that several monitors sharing one folder, at once or in turn, keep
// theirs apart: monitor-0.out, monitor-1.out.
std::atomic<int> runCounter{0};

} // namespace

MonitorProcess::MonitorProcess(const std::vector<std::string>& arguments,
                               const std::map<std::string, std::string>& environment,
                               const std::filesystem::path& outputDir,
                               const std::vector<std::string>& wrapper) {
    const int run = runCounter.fetch_add(1);
    outPath_ = outputDir / ("monitor-" + std::to_string(run) + ".out");
    errPath_ = outputDir / ("monitor-" + std::to_string(run) + ".err");
    // The wrapper's words come first and the monitor follows as their argument. execv does not
    // search PATH, so the first word has to be a path.
    std::vector<std::string> argv = wrapper;
    argv.emplace_back(VORNELSTEAD_MONITOR_PROGRAM);
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    pid_ = ::fork();
    if (pid_ == 0) {
        // Set after the fork, so only the child sees them; they replace inherited variables of the
        // same name and leave the others.
        for (const auto& [name, value] : environment) {
            ::setenv(name.c_str(), value.c_str(), 1);
        }
        const int out = ::open(outPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = ::open(errPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(out, STDOUT_FILENO);
        ::dup2(err, STDERR_FILENO);
        // execv wants writable pointers and a null at the end. They point into argv's strings,
        // which must not change from here on.
        std::vector<char*> raw;
        for (std::string& a : argv) {
            raw.push_back(a.data());
        }
        raw.push_back(nullptr);
        ::execv(raw[0], raw.data());
        ::_exit(127);
    }
}

MonitorProcess::~MonitorProcess() {
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
}

std::optional<int> MonitorProcess::waitForExit(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (pid_ > 0) {
        int status = 0;
        // WNOHANG returns at once, 0 while the child runs, which is what makes the time limit
        // possible.
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            return WIFEXITED(status) ? std::optional<int>(WEXITSTATUS(status)) : std::nullopt;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return std::nullopt;
}

bool MonitorProcess::running() {
    if (pid_ <= 0) {
        return false;
    }
    int status = 0;
    // Asking also reaps: if the child has ended, its exit status is dropped here and a later
    // waitForExit returns nothing.
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return false;
    }
    return true;
}

void MonitorProcess::signal(int number) {
    if (pid_ > 0) {
        ::kill(pid_, number);
    }
}

std::string MonitorProcess::out() const {
    return readFile(outPath_);
}

std::string MonitorProcess::err() const {
    return readFile(errPath_);
}

MonitorRun runMonitor(const std::vector<std::string>& arguments,
                      const std::map<std::string, std::string>& environment,
                      const std::filesystem::path& outputDir, std::chrono::milliseconds limit) {
    MonitorProcess process(arguments, environment, outputDir);
    MonitorRun run;
    // On a timeout the output so far is still read, and the process is killed when this function
    // returns.
    run.exitCode = process.waitForExit(limit);
    run.out = process.out();
    run.err = process.err();
    return run;
}

} // namespace test
