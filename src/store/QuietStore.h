#pragma once

#include "model/Acknowledgement.h"
#include "model/MaintenanceWindow.h"
#include "model/Mute.h"

#include <cstdint>
#include <vector>

class StoreConnection;

// What keeps hosts quiet, in the store so that it lasts across restarts: the maintenance windows
// (with the hosts and groups each covers), the mutes and the acknowledged outages. Each operation
// holds the connection's lock and writes in a transaction of its own (a savepoint inside a
// caller's); on a closed connection it does nothing and returns false or an empty list.
class QuietStore {
public:
    explicit QuietStore(StoreConnection& connection);

    // By name.
    std::vector<MaintenanceWindow> loadMaintenanceWindows();
    // Inserts a window with id 0 (and gives it its new id) or rewrites the one with its id. False
    // when its name is taken by another window or the store refused.
    bool saveMaintenanceWindow(MaintenanceWindow& window);
    bool removeMaintenanceWindow(std::int64_t id);
    // Replaces every window by `windows` (an import), giving each its new id.
    bool replaceMaintenanceWindows(std::vector<MaintenanceWindow>& windows);

    std::vector<Mute> loadMutes();
    // Replaces every mute.
    bool saveMutes(const std::vector<Mute>& mutes);

    std::vector<Acknowledgement> loadAcknowledgements();
    // Replaces every acknowledgement.
    bool saveAcknowledgements(const std::vector<Acknowledgement>& acknowledgements);

private:
    bool writeWindow(MaintenanceWindow& window);

    StoreConnection& connection_;
};
