#include "metrics/MetricsService.h"

#include "metrics/ListenAddress.h"
#include "metrics/MetricsBoard.h"
#include "metrics/MetricsExposer.h"
#include "monitor/ResultBoard.h"

#include <ctime>
#include <utility>

namespace {

// The figures move slowly; the window's uptime column reads them once a minute too.
constexpr auto kUptimeRefresh = std::chrono::seconds(60);
constexpr std::int64_t kDaySeconds = 86400;
constexpr std::int64_t kWeekSeconds = 7 * kDaySeconds;

} // namespace

MetricsService::MetricsService(UptimeSource uptime, InFlightSource inFlight)
    : uptime_(std::move(uptime)), inFlight_(std::move(inFlight)) {}

MetricsService::~MetricsService() {
    stop();
}

void MetricsService::serveOn(const std::string& listen, const std::vector<Target>& targets,
                             const ResultBoard& shown) {
    if (listen == listen_ && serving()) {
        return;
    }
    // Parsed before the old exposer goes, so that a typing error keeps nothing half done.
    const ListenAddress address = parseListenAddress(listen.empty() ? "127.0.0.1:0" : listen);
    stop();
    if (listen.empty()) {
        return;
    }
    // A fresh board: its counts start with serving, as a monitor's start with its start.
    auto board = std::make_shared<MetricsBoard>();
    board->setInFlightSource(inFlight_);
    board->setCatalogue(targets);
    board->seedLatest(shown);
    exposer_ = std::make_unique<MetricsExposer>(address, board); // throws when it cannot bind
    board_ = std::move(board);
    listen_ = listen;
    startUptimeReader();
}

std::uint16_t MetricsService::port() const {
    return exposer_ ? exposer_->port() : 0;
}

void MetricsService::follow(const std::vector<Target>& targets, const ResultBoard& shown) {
    if (board_) {
        board_->setCatalogue(targets);
        board_->seedLatest(shown);
    }
}

void MetricsService::record(const std::vector<ScanResult>& results) {
    if (board_) {
        board_->record(results);
    }
}

void MetricsService::passStarted() {
    passStarted_ = std::chrono::steady_clock::now();
}

void MetricsService::passCompleted() {
    if (board_ && passStarted_) {
        board_->passCompleted(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - *passStarted_).count());
    }
    passStarted_.reset();
}

void MetricsService::stop() {
    if (uptimeReader_.joinable()) {
        {
            std::lock_guard<std::mutex> lock(uptimeMutex_);
            uptimeStop_ = true;
        }
        uptimeWake_.notify_all();
        uptimeReader_.join();
    }
    exposer_.reset();
    board_.reset();
    listen_.clear();
}

void MetricsService::startUptimeReader() {
    uptimeStop_ = false;
    uptimeReader_ = std::thread([this] { readUptime(); });
}

void MetricsService::readUptime() {
    // The board lives as long as the reader: stop() joins before it lets the board go.
    MetricsBoard& board = *board_;
    std::unique_lock<std::mutex> lock(uptimeMutex_);
    while (!uptimeStop_) {
        lock.unlock();
        const auto now = static_cast<std::int64_t>(std::time(nullptr));
        board.setUptime(uptime_(kDaySeconds, now), uptime_(kWeekSeconds, now));
        lock.lock();
        uptimeWake_.wait_for(lock, kUptimeRefresh, [this] { return uptimeStop_; });
    }
}
