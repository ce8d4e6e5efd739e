#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class MetricsBoard;
class MetricsExposer;
class ResultBoard;
struct ScanResult;
class Target;

// The desktop program's figures for Prometheus, while the user has asked for
// them: a board that follows the window's own (its catalogue and newest
// results, then every batch the window takes), an exposer on the chosen
// address, and the hosts' uptime taken from the window's own figures once a
// minute on a thread of its own. Called on the GUI thread only; stopped it
// costs nothing.
class MetricsService {
public:
    using InFlightSource = std::function<std::size_t()>;
    // Every host's uptime in percent over the window (seconds) as of now; runs
    // on the service's thread.
    using UptimeSource = std::function<std::map<std::string, double>(std::int64_t window, std::int64_t now)>;

    MetricsService(UptimeSource uptime, InFlightSource inFlight);
    ~MetricsService();
    MetricsService(const MetricsService&) = delete;
    MetricsService& operator=(const MetricsService&) = delete;

    // Serves on `listen` ("ADDRESS:PORT"), or stops when it is empty; the
    // window's catalogue and board seed the figures. Serving on the address
    // already served changes nothing. Throws std::invalid_argument (a bad
    // address) or std::runtime_error (one that cannot be bound) with a
    // complete English message; nothing is served then.
    void serveOn(const std::string& listen, const std::vector<Target>& targets, const ResultBoard& shown);
    bool serving() const { return exposer_ != nullptr; }
    // The port served on, 0 when none.
    std::uint16_t port() const;

    // The window's list changed: follow its catalogue and newest results.
    void follow(const std::vector<Target>& targets, const ResultBoard& shown);
    // A batch the window took.
    void record(const std::vector<ScanResult>& results);
    void passStarted();
    void passCompleted();

private:
    void stop();
    void startUptimeReader();
    void readUptime();

    UptimeSource uptime_;
    InFlightSource inFlight_;
    std::string listen_;
    std::shared_ptr<MetricsBoard> board_;
    std::unique_ptr<MetricsExposer> exposer_;
    std::optional<std::chrono::steady_clock::time_point> passStarted_;

    std::mutex uptimeMutex_;
    std::condition_variable uptimeWake_;
    bool uptimeStop_ = false;
    std::thread uptimeReader_;
};
