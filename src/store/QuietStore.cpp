/*
 * Keeps maintenance windows, mutes and acknowledgements in SQLite tables and rebuilds the
 * in-memory lists from them. The load, save, replace and remove methods take the connection's lock
 * first and then check the handle: on a closed store the loads return an empty list and the others
 * false. writeWindow does neither, so its callers, saveMaintenanceWindow and
 * replaceMaintenanceWindows, hold the lock and have an active transaction before calling it. Mutes
 * and acknowledgements are saved as whole lists, by clearing the table and inserting the rows
 * again in one transaction.
 */
#include "store/QuietStore.h"

#include "app/Logger.h"
#include "store/Statement.h"
#include "store/StoreConnection.h"
#include "store/Transaction.h"

#include <sqlite3.h>

#include <map>
#include <mutex>

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

constexpr const char* kLoadWindows = R"sql(
SELECT id, name, start, duration, repeat, weekdays, month_day, comment
  FROM maintenance_windows ORDER BY name;)sql";
// Rowids rise as rows are inserted, so this order gives back each window's hosts and groups in the
// order writeWindow wrote them.
constexpr const char* kLoadMembers = R"sql(
SELECT window_id, kind, name FROM maintenance_members ORDER BY rowid;)sql";
constexpr const char* kInsertWindow = R"sql(
INSERT INTO maintenance_windows (name, start, duration, repeat, weekdays, month_day, comment)
VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7);)sql";
// Parameters 1 to 7 match those of the insert, which lets writeWindow share its bindings; just the
// id, ?8, is extra.
constexpr const char* kUpdateWindow = R"sql(
UPDATE maintenance_windows
   SET name = ?1, start = ?2, duration = ?3, repeat = ?4, weekdays = ?5, month_day = ?6, comment = ?7
 WHERE id = ?8;)sql";
constexpr const char* kDeleteMembers = R"sql(DELETE FROM maintenance_members WHERE window_id = ?;)sql";
constexpr const char* kInsertMember = R"sql(
INSERT INTO maintenance_members (window_id, kind, name) VALUES (?, ?, ?);)sql";
constexpr const char* kDeleteWindow = R"sql(DELETE FROM maintenance_windows WHERE id = ?;)sql";
// Two statements in one string, so it has to run through exec: preparing it would compile the
// first one alone.
constexpr const char* kClearWindows =
    R"sql(DELETE FROM maintenance_members; DELETE FROM maintenance_windows;)sql";

constexpr const char* kLoadMutes = R"sql(SELECT scope, name, until FROM mutes ORDER BY scope, name;)sql";
constexpr const char* kClearMutes = R"sql(DELETE FROM mutes;)sql";
constexpr const char* kInsertMute =
    R"sql(INSERT OR REPLACE INTO mutes (scope, name, until) VALUES (?, ?, ?);)sql";

// loadAcknowledgements relies on the order by hostname to gather a host's services into one entry.
constexpr const char* kLoadAcknowledgements = R"sql(
SELECT hostname, svc_name, acknowledged_at FROM acknowledgements ORDER BY hostname, svc_name;)sql";
constexpr const char* kClearAcknowledgements = R"sql(DELETE FROM acknowledgements;)sql";
constexpr const char* kInsertAcknowledgement = R"sql(
INSERT OR REPLACE INTO acknowledgements (hostname, svc_name, acknowledged_at) VALUES (?, ?, ?);)sql";

// These numbers are stored in the kind column, so changing them would change the meaning of rows
// already saved.
constexpr int kHostMember = 0;
constexpr int kGroupMember = 1;

} // namespace

QuietStore::QuietStore(StoreConnection& connection) : connection_(connection) {}

// Reads in two passes under one lock, the windows first and then their members, so that no other
// user of the lock can change the tables in between.
std::vector<MaintenanceWindow> QuietStore::loadMaintenanceWindows() {
    Lock lock(connection_.mutex());
    std::vector<MaintenanceWindow> windows;
    if (connection_.handle() == nullptr) {
        return windows;
    }
    // Maps a window's id to its index in the list. An index stays valid when push_back moves the
    // elements; a pointer would not.
    std::map<std::int64_t, std::size_t> byId;
    {
        Statement query(connection_.handle(), kLoadWindows);
        while (query.ok() && query.stepRow()) {
            MaintenanceWindow window;
            window.id = query.columnInt64(0);
            window.name = query.columnText(1);
            window.start = query.columnText(2);
            window.durationSeconds = query.columnInt64(3);
            // A stored number outside 0 to 3 matches no repeat kind and reads as Once.
            const int repeat = query.columnInt(4);
            window.repeat =
                repeat >= 0 && repeat <= 3 ? static_cast<MaintenanceRepeat>(repeat) : MaintenanceRepeat::Once;
            // Keeps the low seven bits, one per weekday: a stored 255 reads as 127.
            window.weekdays = static_cast<std::uint8_t>(query.columnInt(5) & 0x7f);
            window.monthDay = query.columnInt(6);
            window.comment = query.columnText(7);
            // Taken before the push, the size is the index the window is about to get: 0 for the
            // first.
            byId[window.id] = windows.size();
            windows.push_back(std::move(window));
        }
    }
    Statement members(connection_.handle(), kLoadMembers);
    while (members.ok() && members.stepRow()) {
        const auto it = byId.find(members.columnInt64(0));
        // A member row whose window was not loaded is skipped.
        if (it == byId.end()) {
            continue;
        }
        // Any kind other than kGroupMember counts as a host.
        MaintenanceWindow& window = windows[it->second];
        (members.columnInt(1) == kGroupMember ? window.groups : window.hosts)
            .push_back(members.columnText(2));
    }
    return windows;
}

// Inserts a window with id 0 and updates any other, then replaces its members as a whole. It may
// set window.id before a later step fails, so a caller that needs the old id must restore it.
bool QuietStore::writeWindow(MaintenanceWindow& window) {
    sqlite3* db = connection_.handle();
    {
        Statement write(db, window.id == 0 ? kInsertWindow : kUpdateWindow);
        if (!write.ok()) {
            return false;
        }
        write.bindText(1, window.name);
        write.bindText(2, window.start);
        write.bindInt64(3, window.durationSeconds);
        write.bindInt(4, static_cast<std::int32_t>(window.repeat));
        write.bindInt(5, window.weekdays);
        write.bindInt(6, window.monthDay);
        write.bindText(7, window.comment);
        if (window.id != 0) {
            write.bindInt64(8, window.id);
        }
        // SQLite counts the rows an update matches even if their values stay the same, so 0
        // changes means that no window has this id.
        if (!write.stepDone() || (window.id != 0 && sqlite3_changes(db) == 0)) {
            return false;
        }
    }
    if (window.id == 0) {
        // Must be read before the member inserts below, which would replace the last rowid with
        // their own.
        window.id = sqlite3_last_insert_rowid(db);
    }
    Statement clear(db, kDeleteMembers);
    if (!clear.ok()) {
        return false;
    }
    clear.bindInt64(1, window.id);
    if (!clear.stepDone()) {
        return false;
    }
    Statement member(db, kInsertMember);
    if (!member.ok()) {
        return false;
    }
    for (const auto& [names, kind] :
         {std::pair{&window.hosts, kHostMember}, std::pair{&window.groups, kGroupMember}}) {
        for (const std::string& name : *names) {
            member.bindInt64(1, window.id);
            member.bindInt(2, kind);
            member.bindText(3, name);
            if (!member.stepDone()) {
                return false;
            }
            // SQLite refuses new bindings on a stepped statement until it is reset.
            member.reset();
        }
    }
    return true;
}

bool QuietStore::saveMaintenanceWindow(MaintenanceWindow& window) {
    Lock lock(connection_.mutex());
    if (connection_.handle() == nullptr) {
        return false;
    }
    // A failure after the insert would leave the window with the id of a row that was not
    // committed, and the next save would try to update it. For example, 0 becomes 12, the commit
    // fails, and the id goes back to 0.
    const std::int64_t previousId = window.id;
    Transaction transaction(connection_);
    if (!transaction.active() || !writeWindow(window) || !transaction.commit()) {
        window.id = previousId;
        logMessage(LogLevel::WARN, "Saving the maintenance window \"%s\" failed: %s", window.name.c_str(),
                   connection_.lastError().c_str());
        return false;
    }
    return true;
}

bool QuietStore::removeMaintenanceWindow(std::int64_t id) {
    Lock lock(connection_.mutex());
    if (connection_.handle() == nullptr) {
        return false;
    }
    Transaction transaction(connection_);
    Statement clear(connection_.handle(), kDeleteMembers);
    Statement remove(connection_.handle(), kDeleteWindow);
    if (!transaction.active() || !clear.ok() || !remove.ok()) {
        return false;
    }
    clear.bindInt64(1, id);
    remove.bindInt64(1, id);
    // The change count is read right after the window's own delete, so it doesn't reflect the
    // members' delete. An unknown id gives 0, and the method returns false without committing.
    return clear.stepDone() && remove.stepDone() && sqlite3_changes(connection_.handle()) > 0 &&
           transaction.commit();
}

bool QuietStore::replaceMaintenanceWindows(std::vector<MaintenanceWindow>& windows) {
    Lock lock(connection_.mutex());
    if (connection_.handle() == nullptr) {
        return false;
    }
    Transaction transaction(connection_);
    if (!transaction.active() || !connection_.exec(kClearWindows)) {
        return false;
    }
    for (MaintenanceWindow& window : windows) {
        // The old rows are gone, so an update would match nothing. Id 0 makes writeWindow insert
        // the window and give it a new id, which the caller then finds in its list.
        window.id = 0;
        if (!writeWindow(window)) {
            return false;
        }
    }
    return transaction.commit();
}

std::vector<Mute> QuietStore::loadMutes() {
    Lock lock(connection_.mutex());
    std::vector<Mute> mutes;
    if (connection_.handle() == nullptr) {
        return mutes;
    }
    Statement query(connection_.handle(), kLoadMutes);
    while (query.ok() && query.stepRow()) {
        const int scope = query.columnInt(0);
        // A row with a scope outside 0 to 2 is left out, as the cast would give no known scope.
        // Mutes are returned whatever their end time.
        if (scope < 0 || scope > 2) {
            continue;
        }
        mutes.push_back(Mute{static_cast<MuteScope>(scope), query.columnText(1), query.columnInt64(2)});
    }
    return mutes;
}

// The given list becomes the whole content of the table; an empty one clears it.
bool QuietStore::saveMutes(const std::vector<Mute>& mutes) {
    Lock lock(connection_.mutex());
    if (connection_.handle() == nullptr) {
        return false;
    }
    Transaction transaction(connection_);
    if (!transaction.active() || !connection_.exec(kClearMutes)) {
        return false;
    }
    Statement insert(connection_.handle(), kInsertMute);
    if (!insert.ok()) {
        return false;
    }
    for (const Mute& mute : mutes) {
        insert.bindInt(1, static_cast<std::int32_t>(mute.scope));
        insert.bindText(2, mute.name);
        insert.bindInt64(3, mute.until);
        if (!insert.stepDone()) {
            return false;
        }
        insert.reset();
    }
    return transaction.commit();
}

std::vector<Acknowledgement> QuietStore::loadAcknowledgements() {
    Lock lock(connection_.mutex());
    std::vector<Acknowledgement> acknowledgements;
    if (connection_.handle() == nullptr) {
        return acknowledgements;
    }
    Statement query(connection_.handle(), kLoadAcknowledgements);
    while (query.ok() && query.stepRow()) {
        std::string hostname = query.columnText(0);
        // A new entry starts when the hostname changes, and its time comes from that host's first
        // row. Rows (a, dns, 100), (a, http, 100), (b, ssh, 50) give two entries: a with two
        // services at 100, and b with one at 50.
        if (acknowledgements.empty() || acknowledgements.back().hostname != hostname) {
            acknowledgements.push_back(Acknowledgement{std::move(hostname), {}, query.columnInt64(2)});
        }
        acknowledgements.back().services.push_back(query.columnText(1));
    }
    return acknowledgements;
}

bool QuietStore::saveAcknowledgements(const std::vector<Acknowledgement>& acknowledgements) {
    Lock lock(connection_.mutex());
    if (connection_.handle() == nullptr) {
        return false;
    }
    Transaction transaction(connection_);
    if (!transaction.active() || !connection_.exec(kClearAcknowledgements)) {
        return false;
    }
    Statement insert(connection_.handle(), kInsertAcknowledgement);
    if (!insert.ok()) {
        return false;
    }
    for (const Acknowledgement& acknowledgement : acknowledgements) {
        // One row is written per service, each repeating the host's time. An acknowledgement
        // without services writes no row and so is absent from the next load.
        for (const std::string& service : acknowledgement.services) {
            insert.bindText(1, acknowledgement.hostname);
            insert.bindText(2, service);
            insert.bindInt64(3, acknowledgement.at);
            if (!insert.stepDone()) {
                return false;
            }
            insert.reset();
        }
    }
    return transaction.commit();
}
