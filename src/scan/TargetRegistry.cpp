/*
 * Keeps the service and target lists in step with the store. Each edit takes the mutex, checks the
 * lists for duplicates or bad indexes where that matters, asks the store, and touches the list
 * last, so a refusal needs no undoing. load and adopt replace both lists at once and set the store
 * handle that later edits write through. storeConfiguration shares only the duplicate rules and
 * works straight on a database.
 */
#include "scan/TargetRegistry.h"

#include "scan/CatalogueImport.h"
#include "store/DatabaseManager.h"
#include "store/StoreError.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

void TargetRegistry::load(std::shared_ptr<DatabaseManager> database) {
    std::lock_guard<std::mutex> lock(mutex_);
    database_ = std::move(database);
    // Both lists are read into locals first, so an exception from the second read cannot leave new
    // services beside old targets. The handle has already been replaced by then.
    std::vector<Service> services;
    std::vector<Target> targets;
    if (database_) {
        services = database_->loadServices();
        targets = database_->loadTargets();
    }
    services_ = std::move(services);
    targets_ = std::move(targets);
}

void TargetRegistry::adopt(std::shared_ptr<DatabaseManager> database, std::vector<Service> services,
                           std::vector<Target> targets) {
    std::lock_guard<std::mutex> lock(mutex_);
    database_ = std::move(database);
    services_ = std::move(services);
    targets_ = std::move(targets);
}

std::vector<Target> TargetRegistry::snapshotTargets() {
    std::lock_guard<std::mutex> lock(mutex_);
    return targets_;
}

bool TargetRegistry::addTarget(const Target& target) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (hasHostname(target.hostname)) {
        return false;
    }
    if (database_ && !database_->saveTarget(target)) {
        return false;
    }
    targets_.push_back(target);
    return true;
}

// Takes no lock itself: addTarget calls it with the mutex held, and locking a std::mutex twice on
// one thread is undefined.
bool TargetRegistry::hasHostname(const std::string& hostname) const {
    return std::any_of(targets_.begin(), targets_.end(),
                       [&](const Target& t) { return t.hostname == hostname; });
}

// The hostname is the key for both the store and the list, so this cannot rename a host. A
// hostname missing from the list still gives true when the store accepts the update.
bool TargetRegistry::updateTarget(const Target& target) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (database_ && !database_->updateTarget(target.hostname, target)) {
        return false;
    }
    const auto it = std::find_if(targets_.begin(), targets_.end(),
                                 [&](const Target& t) { return t.hostname == target.hostname; });
    if (it != targets_.end()) {
        *it = target;
    }
    return true;
}

bool TargetRegistry::removeTargetAt(std::size_t index) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (index >= targets_.size()) {
        return true;
    }
    if (database_ && !database_->removeTarget(targets_[index].hostname)) {
        return false;
    }
    targets_.erase(targets_.begin() + static_cast<std::ptrdiff_t>(index));
    return true;
}

bool TargetRegistry::addService(const Service& service) {
    std::lock_guard<std::mutex> lock(mutex_);
    const bool present = std::any_of(services_.begin(), services_.end(), [&](const Service& s) {
        // The name plays no part: a second service on the same protocol and port counts as present
        // even under another name, and the stored one stays unchanged.
        return s.protocol == service.protocol && s.port == service.port;
    });
    if (present) {
        return true;
    }
    if (database_ && !database_->addService(service)) {
        return false;
    }
    services_.push_back(service);
    return true;
}

bool TargetRegistry::updateServiceAt(std::size_t index, const Service& service) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (index >= services_.size()) {
        return false;
    }
    // A reference into the list, not a copy: the store needs the old values to find its row, so
    // the element must stay untouched until the store has answered.
    const Service& old = services_[index];
    Service updated = service;
    updated.isDefault = old.isDefault;
    if (old.isDefault) {
        updated.protocol = old.protocol;
        updated.port = old.port;
    }
    // Checked after the built-in's protocol and port are restored, so a built-in is compared by
    // what it will really hold. Skipping its own index lets a service keep its port while only its
    // name changes.
    for (std::size_t i = 0; i < services_.size(); ++i) {
        if (i != index && services_[i].protocol == updated.protocol && services_[i].port == updated.port) {
            return false;
        }
    }
    if (database_ && !database_->updateService(old, updated)) {
        return false;
    }
    services_[index] = std::move(updated);
    return true;
}

bool TargetRegistry::removeServiceAt(std::size_t index) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (index >= services_.size() || services_[index].isDefault) {
        return true;
    }
    if (database_ && !database_->removeService(services_[index])) {
        return false;
    }
    services_.erase(services_.begin() + static_cast<std::ptrdiff_t>(index));
    return true;
}

// Duplicates are dropped before the write, so the database receives lists that already follow the
// registry's rule of one entry per identity.
bool storeConfiguration(DatabaseManager& database, const Configuration& configuration) {
    return writeCatalogue(database, distinctServices(configuration.services),
                          distinctTargets(configuration.targets), {}, configuration.maintenance);
}
