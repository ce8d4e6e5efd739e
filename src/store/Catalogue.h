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

    // Each as DatabaseManager describes it.
    std::vector<Target> loadTargets();
    bool saveTarget(const Target& target);
    bool updateTarget(const std::string& previousHostname, const Target& target);
    bool removeTarget(const std::string& hostname);
    bool clearTargets();

    std::vector<Service> loadServices();
    bool addService(const Service& service);
    bool removeService(const Service& service);
    bool updateService(const Service& old, const Service& updated);
    bool clearServices();
    bool seedDefaultServices();

private:
    // The target's HTTP overrides, read into it / written for it (inside the
    // caller's transaction).
    void loadOverrides(Target& target);
    bool saveOverrides(const Target& target);

    StoreConnection& connection_;
};
