#pragma once

#include "model/ConfigurationFile.h"
#include "model/Service.h"
#include "model/Target.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class DatabaseManager;

// The in-memory catalogue: the service catalogue and the monitored hosts. Its
// owner (the monitoring program) passes it to whatever reads or changes it. Every change is written through
// to the store at once, under the registry's mutex (the store's own lock is taken inside it, never the other
// way round). Only the main thread changes it, so the main thread may also read the lists without the lock;
// other threads use snapshotTargets.
class TargetRegistry {
public:
    TargetRegistry() = default;
    TargetRegistry(const TargetRegistry&) = delete;
    TargetRegistry& operator=(const TargetRegistry&) = delete;

    // Keeps the handle and replaces both lists with the store's. A null
    // handle empties them. A stored protocol the store cannot read raises its
    // std::invalid_argument and leaves the lists as they were.
    void load(std::shared_ptr<DatabaseManager> database);
    // Keeps the handle and takes both lists as they are, without writing them
    // to the store: the caller has written them already.
    void adopt(std::shared_ptr<DatabaseManager> database, std::vector<Service> services,
               std::vector<Target> targets);
    // A copy of the targets in registry order, taken under the lock.
    std::vector<Target> snapshotTargets();

    // Each change below is written to the store first and made in the list
    // only when the store took it: a change the store refused returns false
    // and leaves the list as it was (the store's lastWriteError tells why).
    // Without a store only the list changes.

    // Appends the target and saves it, unless a target with its hostname is already there (the
    // hostname is a host's identity in the store and the list): then nothing changes and the
    // answer is false, as it is when the store refuses the target.
    bool addTarget(const Target& target);
    // Whether a target has this hostname.
    bool hasHostname(const std::string& hostname) const;
    // Asks the store to update the target's hostname, whether or not an entry
    // has it, then overwrites the first target with the same hostname.
    bool updateTarget(const Target& target);
    // Removes the target at `index` from the store and the list; an index
    // outside the list changes nothing and is no failure.
    bool removeTargetAt(std::size_t index);
    // Appends the service unless one with the same protocol and port exists
    // (which is no failure).
    bool addService(const Service& service);
    // Replaces the service at `index` with `service` in place, in the list and
    // the store. Every service keeps its built-in flag, and a built-in one its
    // protocol and port too (the start-up seeding finds built-ins by them). False, changing nothing, for an
    // index outside the list, for a protocol and port that another service holds, or when the store refuses.
    bool updateServiceAt(std::size_t index, const Service& service);
    // Removes a service that is not built in; a default service or an index
    // outside the list changes nothing and is no failure.
    bool removeServiceAt(std::size_t index);

    // Unlocked reads, for the main thread only.
    const std::vector<Service>& services() const { return services_; }
    const std::vector<Target>& targets() const { return targets_; }
    const std::shared_ptr<DatabaseManager>& database() const { return database_; }

private:
    std::mutex mutex_;
    std::vector<Service> services_;
    std::vector<Target> targets_;
    std::shared_ptr<DatabaseManager> database_;
};

// Writes the configuration's catalogue to the store in place of the stored
// one, in one transaction, with the registry's semantics (a service on a
// protocol and port already written is skipped), without a registry or a
// scheduler: for a program that only edits the file. False, with the old
// catalogue kept whole, when the store cannot be written.
bool storeConfiguration(DatabaseManager& database, const Configuration& configuration);
