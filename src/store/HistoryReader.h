#pragma once

#include "model/ScanResult.h"
#include "store/ServiceStats.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class SaveQueue;
class StoreConnection;

// The reads of the probe history: the newest results, one probe's recent
// results, the statistics of a window from the raw rows and the daily
// roll-ups, and the uptime of the hosts. Each read holds the connection's
// lock (but for the uptime counts of a write-ahead-log file, read on a
// connection of their own) and gives the empty answer on a closed one; see
// DatabaseManager for each.
class HistoryReader {
public:
    using UptimeVisitor = std::function<void(std::string_view hostname, std::int64_t hour, std::int64_t total,
                                             std::int64_t available)>;

    // The saves tell which results a read of the uptime counts holds.
    HistoryReader(StoreConnection& connection, const SaveQueue& saves);

    std::vector<ScanResult> loadLatestScanResults();
    std::vector<ScanResult> loadRecentScanResults(const std::string& hostname, const std::string& serviceName,
                                                  std::int32_t limit);
    std::vector<ScanResult> loadScanResultsSince(const std::string& hostname, const std::string& serviceName,
                                                 std::int64_t since);
    // With the loss, jitter and degraded answers of the window's detailed results (the raw rows
    // of the last eight days).
    ServiceStats loadServiceStats(const std::string& hostname, const std::string& serviceName,
                                  std::int64_t since);
    double loadHostUptime(const std::string& hostname, std::int64_t since);
    std::map<std::string, double> loadAllHostUptime(std::int64_t since);
    std::optional<std::uint64_t> readUptimeCounts(std::int64_t since, const UptimeVisitor& visit);

private:
    // Adds the loss, jitter and degraded count of the window from `since` (0: all kept) to `stats`.
    void loadQuality(ServiceStats& stats, const std::string& hostname, const std::string& serviceName,
                     std::int64_t since);
    // One probe's results from a query over (hostname, service, bound):
    // the limit of the recent ones or the start of a window.
    std::vector<ScanResult> loadProbeResults(const char* sql, const char* label, const std::string& hostname,
                                             const std::string& serviceName, std::int64_t bound);

    StoreConnection& connection_;
    const SaveQueue& saves_;
};
