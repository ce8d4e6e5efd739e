#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

namespace test {

// The built vornelstead-monitor started as a separate process with the given
// arguments and environment additions; its standard output and error go to
// files in `outputDir`. A `wrapper` (such as "ip netns exec NAME") runs it, replacing itself
// with the monitor, so the process is the monitor's either way.
class MonitorProcess {
public:
    MonitorProcess(const std::vector<std::string>& arguments,
                   const std::map<std::string, std::string>& environment,
                   const std::filesystem::path& outputDir, const std::vector<std::string>& wrapper = {});
    // Ends the process (SIGKILL) if it still runs.
    ~MonitorProcess();
    MonitorProcess(const MonitorProcess&) = delete;
    MonitorProcess& operator=(const MonitorProcess&) = delete;

    pid_t pid() const { return pid_; }
    // Waits up to `limit` for the end; the exit status, or nothing while it
    // runs or when a signal ended it.
    std::optional<int> waitForExit(std::chrono::milliseconds limit);
    bool running();
    void signal(int number);
    std::string out() const;
    std::string err() const;

private:
    pid_t pid_ = -1;
    std::filesystem::path outPath_;
    std::filesystem::path errPath_;
};

// A finished run of the monitor.
struct MonitorRun {
    std::optional<int> exitCode; // nothing when it did not end in time
    std::string out;
    std::string err;
};
MonitorRun runMonitor(const std::vector<std::string>& arguments,
                      const std::map<std::string, std::string>& environment,
                      const std::filesystem::path& outputDir,
                      std::chrono::milliseconds limit = std::chrono::seconds(60));

// Polls `condition` every 50 ms until it holds or `limit` passes.
template <typename Condition> bool waitUntil(Condition condition, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

} // namespace test
