#pragma once

#include "model/ConfigurationFile.h"
#include "store/StoreError.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

class DatabaseManager;

// Reads a configuration file and writes its catalogue to the store on a
// thread of its own, so the window keeps answering during a large import.
// The store is rewritten in one transaction: a cancelled, failed or killed
// import leaves the previous catalogue whole. The registry and the scheduler
// are the caller's (on the GUI thread): it stops the scheduler before start()
// and, once finished() and written, adopts services() and configuration().
class CatalogueImport {
public:
    enum class Outcome { Running, Written, Cancelled, FileError, StoreError };

    CatalogueImport(std::string path, std::shared_ptr<DatabaseManager> database);
    // Cancels an import still running and waits for its thread.
    ~CatalogueImport();
    CatalogueImport(const CatalogueImport&) = delete;
    CatalogueImport& operator=(const CatalogueImport&) = delete;

    void start();
    // Asks the thread to stop; the store then keeps its previous catalogue.
    void cancel();
    // Waits up to `limit` for the end; true once finished.
    bool waitFor(std::chrono::milliseconds limit);
    bool finished() const { return outcome_.load() != Outcome::Running; }
    Outcome outcome() const { return outcome_.load(); }

    // The hosts to write (0 until the file has been read) and those written so far.
    std::size_t hostsTotal() const { return total_.load(); }
    std::size_t hostsWritten() const { return written_.load(); }

    // After the end: the file's complete English message (FileError), or
    // why the store refused the write (StoreError).
    const std::string& fileError() const { return fileError_; }
    const StoreError& storeError() const { return storeError_; }
    // What the file held, duplicates included, and the services and targets
    // as the registry keeps them (the first of each protocol and port, of
    // each hostname).
    const Configuration& configuration() const { return configuration_; }
    const std::vector<Service>& services() const { return services_; }
    const std::vector<Target>& targets() const { return targets_; }

private:
    void run();
    void finish(Outcome outcome);

    std::string path_;
    std::shared_ptr<DatabaseManager> database_;
    std::thread thread_;
    std::atomic<Outcome> outcome_{Outcome::Running};
    std::atomic<bool> cancel_{false};
    std::atomic<std::size_t> total_{0};
    std::atomic<std::size_t> written_{0};
    std::mutex mutex_;
    std::condition_variable done_;
    // Written by the thread before the outcome is set, read after.
    std::string fileError_;
    StoreError storeError_;
    Configuration configuration_;
    std::vector<Service> services_;
    std::vector<Target> targets_;
};

// The progress of a catalogue write: the hosts written so far, and a flag
// that stops the write (and rolls it back) when set.
struct CatalogueWriteProgress {
    std::atomic<std::size_t>* written = nullptr;
    const std::atomic<bool>* cancel = nullptr;
};

// Empties the store's catalogue and writes `services` and `targets`, all in
// one transaction: on any failure, on a cancel, and if the process dies
// half-way, the file keeps the previous catalogue whole. Two targets with one
// hostname: the later one stays in the store.
// The file's maintenance windows replace the stored ones in the same transaction (none: every
// stored window goes, as the hosts it named may have gone).
bool writeCatalogue(DatabaseManager& database, const std::vector<Service>& services,
                    const std::vector<Target>& targets, const CatalogueWriteProgress& progress = {},
                    std::vector<MaintenanceWindow> maintenance = {});

// The file's services as the registry keeps them: the first of each protocol
// and port.
std::vector<Service> distinctServices(const std::vector<Service>& services);
// The file's targets as the registry keeps them: the first of each hostname.
std::vector<Target> distinctTargets(const std::vector<Target>& targets);
