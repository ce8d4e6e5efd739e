#include "scan/TargetRegistry.h"

#include "scan/ScanScheduler.h"
#include "store/DatabaseManager.h"
#include "store/Transaction.h"

#include <algorithm>
#include <set>
#include <stdexcept>
#include <utility>

TargetRegistry& TargetRegistry::instance() {
    // Built on first use; a function-local static is safe to race.
    static TargetRegistry registry;
    return registry;
}

void TargetRegistry::load(std::shared_ptr<DatabaseManager> database) {
    std::lock_guard<std::mutex> lock(mutex_);
    database_ = std::move(database);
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
    targets_.push_back(target);
    if (database_) {
        database_->saveTarget(target);
    }
    return true;
}

bool TargetRegistry::hasHostname(const std::string& hostname) const {
    return std::any_of(targets_.begin(), targets_.end(),
                       [&](const Target& t) { return t.hostname == hostname; });
}

void TargetRegistry::updateTarget(const Target& target) {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = std::find_if(targets_.begin(), targets_.end(),
                                 [&](const Target& t) { return t.hostname == target.hostname; });
    if (it != targets_.end()) {
        *it = target;
    }
    if (database_) {
        database_->updateTarget(target.hostname, target);
    }
}

void TargetRegistry::removeTargetAt(std::size_t index) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (index >= targets_.size()) {
        return;
    }
    if (database_) {
        database_->removeTarget(targets_[index].hostname);
    }
    targets_.erase(targets_.begin() + static_cast<std::ptrdiff_t>(index));
}

void TargetRegistry::addService(const Service& service) {
    std::lock_guard<std::mutex> lock(mutex_);
    const bool present = std::any_of(services_.begin(), services_.end(), [&](const Service& s) {
        return s.protocol == service.protocol && s.port == service.port;
    });
    if (present) {
        return;
    }
    services_.push_back(service);
    if (database_) {
        database_->addService(service);
    }
}

bool TargetRegistry::updateServiceAt(std::size_t index, const Service& service) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (index >= services_.size()) {
        return false;
    }
    const Service& old = services_[index];
    Service updated = service;
    updated.isDefault = old.isDefault;
    if (old.isDefault) {
        updated.protocol = old.protocol;
        updated.port = old.port;
    }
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

void TargetRegistry::removeServiceAt(std::size_t index) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (index >= services_.size() || services_[index].isDefault) {
        return;
    }
    if (database_) {
        database_->removeService(services_[index]);
    }
    services_.erase(services_.begin() + static_cast<std::ptrdiff_t>(index));
}

namespace {

// The file's services as the registry keeps them: the first of each protocol
// and port.
std::vector<Service> distinctServices(const std::vector<Service>& services) {
    std::vector<Service> kept;
    for (const Service& service : services) {
        const bool present = std::any_of(kept.begin(), kept.end(), [&](const Service& s) {
            return s.protocol == service.protocol && s.port == service.port;
        });
        if (!present) {
            kept.push_back(service);
        }
    }
    return kept;
}

// The file's targets as the registry keeps them: the first of each hostname.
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

// Empties the store's catalogue and writes the new one, all in one
// transaction: on any failure, and if the process dies half-way, the file
// keeps the previous catalogue whole.
bool writeCatalogue(DatabaseManager& database, const std::vector<Service>& services,
                    const std::vector<Target>& targets) {
    Transaction transaction(database);
    if (!transaction.active() || !database.clearTargets() || !database.clearServices()) {
        return false;
    }
    for (const Service& service : services) {
        if (!database.addService(service)) {
            return false;
        }
    }
    for (const Target& target : targets) {
        if (!database.saveTarget(target)) {
            return false;
        }
    }
    return transaction.commit();
}

} // namespace

Configuration replaceConfiguration(const std::string& path, ScanScheduler& scheduler,
                                   const std::shared_ptr<DatabaseManager>& database,
                                   const std::function<void()>& beforeRestart) {
    // Read first: a file that fails changes nothing.
    Configuration configuration = loadConfiguration(path);
    std::vector<Service> services = distinctServices(configuration.services);
    std::vector<Target> targets = distinctTargets(configuration.targets);

    // No worker may record results for targets that are being replaced.
    scheduler.stop();
    // The store first, without the registry's lock: the registry's lock is
    // never taken while the store's is held.
    if (database && !writeCatalogue(*database, services, targets)) {
        scheduler.start();
        throw std::runtime_error("The configuration could not be written to the database; the previous "
                                 "hosts and services are kept.");
    }
    TargetRegistry::instance().adopt(database, std::move(services), std::move(targets));
    if (beforeRestart) {
        beforeRestart();
    }
    scheduler.start();
    return configuration;
}
