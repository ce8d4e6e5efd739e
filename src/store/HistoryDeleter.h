#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class StoreConnection;

// Deletes the raw history rows older than a time, probe by probe through the
// window index, in short transactions so that the saves go on between them.
// The roll-ups and the latest table stay; the hour counts of the days before
// the cut go with the raw rows. HistoryPruner decides when.
class HistoryDeleter {
public:
    explicit HistoryDeleter(StoreConnection& connection);

    // Deletes the raw rows older than `before` in transactions of at most
    // `batchRows` rows each that hold the lock for a few milliseconds;
    // between batches the lock is free for the saves, and `keepGoing`, when
    // given, may end the work early. Returns the rows deleted, or -1 on a
    // failure (or a closed connection).
    std::int64_t pruneHistory(std::int64_t before, std::int32_t batchRows,
                              const std::function<bool()>& keepGoing);

private:
    // A host and one of its services, as the history keys its rows.
    struct Probe {
        std::string hostname;
        std::string serviceName;
    };
    // One prune transaction from probes[next] on; advances next past every
    // probe that has no old rows left.
    std::int64_t pruneBatch(const std::vector<Probe>& probes, std::size_t& next, std::int64_t before,
                            std::int32_t batchRows);

    StoreConnection& connection_;
};
