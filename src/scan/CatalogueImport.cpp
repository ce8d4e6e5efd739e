/*
 * Replaces the stored catalogue with the contents of a configuration file on a background thread.
 * run loads the file, drops duplicates, publishes the total and calls writeCatalogue, which clears
 * and refills the catalogue within one transaction. The outcome is set last, after the lists or
 * the error that go with it, so those are to be read once the job has finished.
 */
#include "scan/CatalogueImport.h"

#include "app/Logger.h"
#include "store/DatabaseManager.h"
#include "store/Transaction.h"

#include <algorithm>
#include <exception>
#include <set>
#include <string>
#include <utility>

CatalogueImport::CatalogueImport(std::string path, std::shared_ptr<DatabaseManager> database)
    : path_(std::move(path)), database_(std::move(database)) {}

CatalogueImport::~CatalogueImport() {
    cancel();
    if (thread_.joinable()) {
        thread_.join();
    }
}

void CatalogueImport::start() {
    thread_ = std::thread(&CatalogueImport::run, this);
}

void CatalogueImport::cancel() {
    cancel_ = true;
}

bool CatalogueImport::waitFor(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    return done_.wait_for(lock, limit, [this] { return finished(); });
}

void CatalogueImport::finish(Outcome outcome) {
    {
        // Held so that waitFor cannot test the old outcome and then sleep through the
        // notification.
        std::lock_guard lock(mutex_);
        outcome_ = outcome;
    }
    done_.notify_all();
}

void CatalogueImport::run() {
    try {
        // An exception leaving a thread's function would end the program, so a file that cannot be
        // loaded becomes an outcome instead.
        configuration_ = loadConfiguration(path_);
    } catch (const std::exception& e) {
        fileError_ = e.what();
        finish(Outcome::FileError);
        return;
    }
    services_ = distinctServices(configuration_.services);
    targets_ = distinctTargets(configuration_.targets);
    // Counted after the duplicates are gone, so that the progress can reach the total.
    total_ = targets_.size();
    if (database_) {
        const CatalogueWriteProgress progress{&written_, &cancel_};
        if (!writeCatalogue(*database_, services_, targets_, progress, configuration_.maintenance)) {
            if (cancel_) {
                logMessage(LogLevel::INFO, "Configuration import cancelled; the previous catalogue is kept");
                finish(Outcome::Cancelled);
                return;
            }
            storeError_ = database_->lastWriteError();
            finish(Outcome::StoreError);
            return;
        }
    }
    // Matters when there is no database, since nothing has counted the hosts then.
    written_ = total_.load();
    finish(Outcome::Written);
}

std::vector<Service> distinctServices(const std::vector<Service>& services) {
    std::vector<Service> kept;
    for (const Service& service : services) {
        const bool present = std::any_of(kept.begin(), kept.end(), [&](const Service& s) {
            // A service is known by protocol and port, not by name: TCP 53 and UDP 53 both stay,
            // while a second TCP 53 is dropped even under another name.
            return s.protocol == service.protocol && s.port == service.port;
        });
        if (!present) {
            kept.push_back(service);
        }
    }
    return kept;
}

std::vector<Target> distinctTargets(const std::vector<Target>& targets) {
    std::vector<Target> kept;
    std::set<std::string> hostnames;
    for (const Target& target : targets) {
        if (hostnames.insert(target.hostname).second) {
            kept.push_back(target);
        }
    }
    return kept;
}

bool writeCatalogue(DatabaseManager& database, const std::vector<Service>& services,
                    const std::vector<Target>& targets, const CatalogueWriteProgress& progress,
                    std::vector<MaintenanceWindow> maintenance) {
    Transaction transaction(database);
    // The tests stop at the first failure, so nothing is cleared unless a transaction is active.
    if (!transaction.active() || !database.clearTargets() || !database.clearServices()) {
        return false;
    }
    for (const Service& service : services) {
        if (!database.addService(service)) {
            return false;
        }
    }
    std::size_t written = 0;
    for (const Target& target : targets) {
        if (progress.cancel != nullptr && progress.cancel->load()) {
            return false;
        }
        if (!database.saveTarget(target)) {
            return false;
        }
        if (progress.written != nullptr) {
            progress.written->store(++written);
        }
    }
    // The windows belong to the same transaction; if replacing them fails, the commit is not
    // reached.
    return database.replaceMaintenanceWindows(maintenance) && transaction.commit();
}
