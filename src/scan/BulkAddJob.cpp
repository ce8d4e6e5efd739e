/*
 * Writes a list of targets, with any new services, from a background thread. start launches run,
 * which calls appendTargets and ends in finish; the caller follows along through the atomics or
 * sleeps in waitFor. Without a database nothing is written and the job still ends as Written.
 */
#include "scan/BulkAddJob.h"

#include "app/Logger.h"
#include "store/DatabaseManager.h"
#include "store/Transaction.h"

#include <utility>

BulkAddJob::BulkAddJob(std::vector<Target> targets, std::shared_ptr<DatabaseManager> database,
                       std::vector<Service> newServices)
    : targets_(std::move(targets)), newServices_(std::move(newServices)), database_(std::move(database)) {}

BulkAddJob::~BulkAddJob() {
    cancel();
    if (thread_.joinable()) {
        thread_.join();
    }
}

void BulkAddJob::start() {
    // To be called once: assigning over a thread that is still joinable ends the program.
    thread_ = std::thread(&BulkAddJob::run, this);
}

bool BulkAddJob::waitFor(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    return done_.wait_for(lock, limit, [this] { return finished(); });
}

void BulkAddJob::finish(Outcome outcome) {
    {
        // Setting the outcome under the mutex keeps it from slipping in between waitFor's check
        // and its sleep, which would lose the wake-up.
        std::lock_guard lock(mutex_);
        outcome_ = outcome;
    }
    done_.notify_all();
}

void BulkAddJob::run() {
    if (database_) {
        const CatalogueWriteProgress progress{&written_, &cancel_};
        if (!appendTargets(*database_, targets_, progress, newServices_)) {
            // appendTargets returns false for a cancel and a failure alike; the flag tells them
            // apart.
            if (cancel_) {
                logMessage(LogLevel::INFO, "Adding hosts cancelled; none of them was added");
                finish(Outcome::Cancelled);
                return;
            }
            storeError_ = database_->lastWriteError();
            finish(Outcome::StoreError);
            return;
        }
    }
    written_ = targets_.size();
    logMessage(LogLevel::INFO, "Added %zu host(s)", targets_.size());
    finish(Outcome::Written);
}

bool appendTargets(DatabaseManager& database, const std::vector<Target>& targets,
                   const CatalogueWriteProgress& progress, const std::vector<Service>& services) {
    Transaction transaction(database);
    if (!transaction.active()) {
        return false;
    }
    for (const Service& service : services) {
        if (!database.addService(service)) {
            return false;
        }
    }
    std::size_t written = 0;
    for (const Target& target : targets) {
        // Checked before each host, so a cancel that comes after the last check no longer stops
        // the commit.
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
    return transaction.commit();
}
