#pragma once

#include "model/Target.h"
#include "scan/CatalogueImport.h"
#include "store/StoreError.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class DatabaseManager;

// Writes the targets of a bulk add to the store on a thread of its own, all
// in one transaction, so the window keeps answering while thousands of hosts
// are written and a cancelled or failed write adds none of them. The caller
// adopts targets() (and newServices()) into the registry once the outcome is
// Written.
class BulkAddJob {
public:
    enum class Outcome { Running, Written, Cancelled, StoreError };

    // `newServices` join the catalogue in the same transaction.
    BulkAddJob(std::vector<Target> targets, std::shared_ptr<DatabaseManager> database,
               std::vector<Service> newServices = {});
    // Cancels a write still running and waits for its thread.
    ~BulkAddJob();
    BulkAddJob(const BulkAddJob&) = delete;
    BulkAddJob& operator=(const BulkAddJob&) = delete;

    void start();
    void cancel() { cancel_ = true; }
    // Waits up to `limit` for the end; true once finished.
    bool waitFor(std::chrono::milliseconds limit);
    bool finished() const { return outcome_.load() != Outcome::Running; }
    Outcome outcome() const { return outcome_.load(); }

    std::size_t hostsTotal() const { return targets_.size(); }
    std::size_t hostsWritten() const { return written_.load(); }
    const std::vector<Target>& targets() const { return targets_; }
    const std::vector<Service>& newServices() const { return newServices_; }
    // Why the store refused the write (StoreError).
    const StoreError& storeError() const { return storeError_; }

private:
    void run();
    void finish(Outcome outcome);

    std::vector<Target> targets_;
    std::vector<Service> newServices_;
    std::shared_ptr<DatabaseManager> database_;
    std::thread thread_;
    std::atomic<Outcome> outcome_{Outcome::Running};
    std::atomic<bool> cancel_{false};
    std::atomic<std::size_t> written_{0};
    std::mutex mutex_;
    std::condition_variable done_;
    StoreError storeError_; // written by the thread before the outcome is set
};

// Adds `services` and `targets` to the store's catalogue in one transaction:
// all of them or, on a failure or a cancel, none. The targets' hostnames
// must be new to the store (a stored one would be replaced), and so must the
// services' protocols and ports.
bool appendTargets(DatabaseManager& database, const std::vector<Target>& targets,
                   const CatalogueWriteProgress& progress = {}, const std::vector<Service>& services = {});
