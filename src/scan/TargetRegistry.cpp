#include "scan/TargetRegistry.h"

#include "scan/ScanScheduler.h"
#include "store/DatabaseManager.h"

#include <algorithm>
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

std::vector<Target> TargetRegistry::snapshotTargets() {
    std::lock_guard<std::mutex> lock(mutex_);
    return targets_;
}

void TargetRegistry::addTarget(const Target& target) {
    std::lock_guard<std::mutex> lock(mutex_);
    targets_.push_back(target);
    if (database_) {
        database_->saveTarget(target);
    }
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

Configuration replaceConfiguration(const std::string& path, ScanScheduler& scheduler,
                                   const std::shared_ptr<DatabaseManager>& database,
                                   const std::function<void()>& beforeRestart) {
    // Read first: a file that fails changes nothing.
    Configuration configuration = loadConfiguration(path);

    // No worker may record results for targets that are being replaced.
    scheduler.stop();
    if (database) {
        database->clearTargets();
        database->clearServices();
    }
    TargetRegistry& registry = TargetRegistry::instance();
    registry.load(database);
    for (const Service& service : configuration.services) {
        registry.addService(service);
    }
    for (const Target& target : configuration.targets) {
        registry.addTarget(target);
    }
    if (beforeRestart) {
        beforeRestart();
    }
    scheduler.start();
    return configuration;
}
