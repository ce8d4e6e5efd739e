#pragma once

#include "model/Service.h"
#include "model/Target.h"

#include <string>
#include <vector>

class StoreConnection;

// The catalogue in the store: the targets with their services and HTTP
// overrides, and the service catalogue. Each operation holds the connection's
// lock and runs its writes in a transaction of its own (a savepoint inside a
// caller's); on a closed connection it does nothing and returns false or an
// empty list.
class Catalogue {
public:
    explicit Catalogue(StoreConnection& connection);

    // Ordered by group, then hostname (byte order). Throws
    // std::invalid_argument for a stored protocol text it does not know.
    std::vector<Target> loadTargets();
    // Inserts or replaces the target row and rewrites its service rows.
    bool saveTarget(const Target& target);
    // Saves an edited target whose hostname may have changed; the history
    // stays under the previous hostname.
    bool updateTarget(const std::string& previousHostname, const Target& target);
    bool removeTarget(const std::string& hostname);
    bool clearTargets();

    // Default services first, then by protocol text and port. Throws
    // std::invalid_argument for a stored protocol text it does not know.
    std::vector<Service> loadServices();
    // Inserts unless the (protocol, port) exists; true in both cases.
    bool addService(const Service& service);
    // Deletes the catalogue service with the same protocol and port.
    bool removeService(const Service& service);
    // Rewrites the catalogue service on `old`'s protocol and port with the
    // fields of `updated`; its built-in flag stays. False when no such
    // service is stored or when `updated`'s protocol and port belong to
    // another one.
    bool updateService(const Service& old, const Service& updated);
    bool clearServices();
    // Adds the built-in catalogue without touching services the user has on
    // the same protocol and port. True whenever the database is open.
    bool seedDefaultServices();

private:
    // The target's HTTP overrides, read into it / written for it (inside the
    // caller's transaction).
    void loadOverrides(Target& target);
    bool saveOverrides(const Target& target);

    StoreConnection& connection_;
};
