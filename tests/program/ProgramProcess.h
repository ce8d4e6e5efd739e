#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

typedef struct _XDisplay Display;

namespace test {

// The built program started as a separate process, with the environment of
// a user whose home and XDG folders lie in a temporary folder.
class ProgramProcess {
public:
    ProgramProcess(const std::string& program, const std::map<std::string, std::string>& environment);
    // Ends the process (SIGKILL) if it still runs.
    ~ProgramProcess();
    ProgramProcess(const ProgramProcess&) = delete;
    ProgramProcess& operator=(const ProgramProcess&) = delete;

    pid_t pid() const { return pid_; }
    // Waits up to `limit` for the process to end; its exit status, or nothing
    // when it still runs (or ended by a signal).
    std::optional<int> waitForExit(std::chrono::milliseconds limit);
    void kill(int signal);
    // Asks the process to end with SIGTERM and waits for it.
    void stop();

private:
    pid_t pid_ = -1;
};

// The top-level windows of the X display, read with Xlib.
class Desktop {
public:
    Desktop();
    ~Desktop();
    Desktop(const Desktop&) = delete;
    Desktop& operator=(const Desktop&) = delete;

    bool ok() const { return display_ != nullptr; }
    // The mapped top-level windows titled `title` that belong to `pid` (any
    // process when pid is 0).
    std::vector<unsigned long> windows(const std::string& title, pid_t pid = 0);
    // Waits up to `limit` for such a window; 0 when none appeared.
    unsigned long waitForWindow(const std::string& title, pid_t pid, std::chrono::milliseconds limit);
    // Asks the window to close, as the window manager's close button does.
    void requestClose(unsigned long window);

private:
    Display* display_ = nullptr;
};

} // namespace test
