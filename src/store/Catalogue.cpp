/*
 * Reads and writes the hosts, with their services and HTTP status overrides, and a separate list
 * of services, as rows of the SQLite store. Apart from loadOverrides() and saveOverrides(), which
 * run under their caller's lock, the methods take the connection's recursive mutex and give up
 * when there is no open handle. Locks and transactions nest: updateTarget() calls saveTarget(),
 * and seedDefaultServices() calls addService(), while holding their own. Columns and parameters
 * are matched by position, so a changed SQL text needs the same change where it is bound or read.
 */
#include "store/Catalogue.h"

#include "app/Logger.h"
#include "model/FieldLimits.h"
#include "probe/UdpPayloadStrategy.h"
#include "store/Statement.h"
#include "store/StatementReset.h"
#include "store/StoreConnection.h"
#include "store/Transaction.h"

#include <sqlite3.h>

#include <string>
#include <unordered_map>
#include <utility>

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

// loadTargets() reads these columns by index, 0 to 8, so a column put in the middle shifts the
// indexes there. Sorting by group first keeps the hosts of one group together.
constexpr const char* kLoadTargets = R"sql(
SELECT hostname, ip_address, description, enabled, scan_period, alarm_mode, group_name, alarm_on, no_actions
  FROM targets
 ORDER BY group_name, hostname;)sql";
// All hosts' services in one pass rather than one query per host.
constexpr const char* kLoadTargetServices = R"sql(
SELECT hostname, svc_name, protocol, port, http_expected_status,
       echo_count, warn_latency_ms, warn_loss_percent, cert_warn_days, tls, http_path, http_contains
  FROM target_services ORDER BY hostname, id;)sql";
constexpr const char* kLoadTargetOverrides = R"sql(
SELECT svc_name, expected_status FROM target_http_overrides WHERE hostname = ?;)sql";
// On a conflict REPLACE deletes the old row and inserts a new one instead of changing it in place.
// A column of the table left out of this list would therefore fall back to its default whenever an
// existing host is saved.
constexpr const char* kSaveTarget = R"sql(
INSERT OR REPLACE INTO targets
    (hostname, ip_address, description, enabled, scan_period, alarm_mode, group_name, alarm_on, no_actions)
VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?);)sql";
constexpr const char* kDeleteTargetServices = R"sql(DELETE FROM target_services WHERE hostname = ?;)sql";
constexpr const char* kInsertTargetService = R"sql(
INSERT INTO target_services
    (hostname, svc_name, protocol, port, http_expected_status,
     echo_count, warn_latency_ms, warn_loss_percent, cert_warn_days, tls, http_path, http_contains)
VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?);)sql";
constexpr const char* kDeleteTargetOverrides =
    R"sql(DELETE FROM target_http_overrides WHERE hostname = ?;)sql";
constexpr const char* kInsertTargetOverride = R"sql(
INSERT INTO target_http_overrides (hostname, svc_name, expected_status) VALUES (?, ?, ?);)sql";
constexpr const char* kDeleteTarget = R"sql(DELETE FROM targets WHERE hostname = ?;)sql";
constexpr const char* kClearTargetServices = R"sql(DELETE FROM target_services)sql";
constexpr const char* kClearTargets = R"sql(DELETE FROM targets)sql";
constexpr const char* kLoadServices = R"sql(
SELECT svc_name, protocol, port, http_expected_status,
       echo_count, warn_latency_ms, warn_loss_percent, cert_warn_days, tls, http_path, http_contains,
       is_default
  FROM services
 ORDER BY is_default DESC, protocol, port;)sql";
// IGNORE skips a row that breaks the unique (protocol, port) pair without an error. Adding TCP 22
// a second time leaves the stored service as it is, and addService() still reports success.
constexpr const char* kAddService = R"sql(
INSERT OR IGNORE INTO services
    (svc_name, protocol, port, http_expected_status,
     echo_count, warn_latency_ms, warn_loss_percent, cert_warn_days, tls, http_path, http_contains,
     is_default)
VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?);)sql";
constexpr const char* kRemoveService = R"sql(DELETE FROM services WHERE protocol = ? AND port = ?;)sql";
// Eleven new values come first, then the old protocol and port that find the row, as parameters 12
// and 13. is_default is not among them, so an edited service keeps the flag it was stored with.
constexpr const char* kUpdateService = R"sql(
UPDATE services SET svc_name = ?, protocol = ?, port = ?, http_expected_status = ?,
       echo_count = ?, warn_latency_ms = ?, warn_loss_percent = ?, cert_warn_days = ?, tls = ?,
       http_path = ?, http_contains = ?
 WHERE protocol = ? AND port = ?;)sql";
constexpr const char* kClearServices = R"sql(DELETE FROM services)sql";

std::vector<Service> builtInServices() {
    // HTTP and HTTP Probe share port 80, and HTTPS and HTTPS Probe share 443, but under different
    // protocols, so they do not collide on the unique (protocol, port) pair.
    std::vector<Service> services = {
        {"ICMP Ping", Protocol::ICMP, 0, true},
        {"FTP", Protocol::TCP, 21, true},
        {"SSH", Protocol::TCP, 22, true},
        {"SMTP", Protocol::TCP, 25, true},
        {"HTTP", Protocol::TCP, 80, true},
        {"POP3", Protocol::TCP, 110, true},
        {"HTTPS", Protocol::TCP, 443, true},
        {"HTTP Probe", Protocol::HTTP, 80, false},
        {"HTTPS Probe", Protocol::HTTPS, 443, false},
    };
    // Every UDP service whose request the probe knows how to build is a built-in.
    for (const auto& [port, name] : wellKnownUdpServices()) {
        services.emplace_back(name, Protocol::UDP, port, true);
    }
    return services;
}

// Binds the settings after the expected status, from column `first` on, in
// the order the statements above name them.
void bindSettings(Statement& stmt, int first, const Service& service) {
    // Seven parameters are taken: 6 to 12 with `first` = 6 in saveTarget(), and 5 to 11 with
    // `first` = 5 in addService(), which leaves 12 for is_default. A setting added here shifts
    // whatever the callers bind after it.
    stmt.bindInt(first, service.echoCount);
    stmt.bindInt(first + 1, service.warnLatencyMs);
    stmt.bindInt(first + 2, service.warnLossPercent);
    stmt.bindInt(first + 3, service.certificateWarnDays);
    stmt.bindInt(first + 4, service.tls ? 1 : 0);
    stmt.bindText(first + 5, service.httpPath);
    stmt.bindText(first + 6, service.httpContains);
}

// Reads what bindSettings() wrote; a row from before the echo count (0)
// gets the protocol's default.
void readSettings(const Statement& stmt, int first, Service& service) {
    // Result columns count from 0 and parameters from 1, so the echo count that saveTarget() binds
    // at 6 is read at 5 by loadTargetServices().
    const std::int32_t echoes = stmt.columnInt(first);
    // The caller has to set the protocol before this call, because the default echo count depends
    // on it.
    service.echoCount = echoes >= kMinEchoCount ? echoes : defaultEchoCount(service.protocol);
    service.warnLatencyMs = stmt.columnInt(first + 1);
    service.warnLossPercent = stmt.columnInt(first + 2);
    service.certificateWarnDays = stmt.columnInt(first + 3);
    service.tls = stmt.columnInt(first + 4) != 0;
    service.httpPath = stmt.columnText(first + 5);
    service.httpContains = stmt.columnText(first + 6);
}

// ICMP has no port, whatever a row says.
std::uint16_t portFor(Protocol protocol, std::int32_t storedPort) {
    // The forced 0 also makes two ICMP rows with different stored ports count as the same service
    // in loadTargetServices().
    return protocol == Protocol::ICMP ? 0 : static_cast<std::uint16_t>(storedPort);
}

// Gives every target its services in id order, leaving out a second service
// on a protocol and port the target already has.
void loadTargetServices(sqlite3* db, std::vector<Target>& targets) {
    std::unordered_map<std::string, Target*> byHostname;
    byHostname.reserve(targets.size());
    for (auto& target : targets) {
        // The map points into the vector, so `targets` must not grow or be reordered while it is
        // in use; loadTargets() calls this once its list is complete.
        byHostname.emplace(target.hostname, &target);
    }
    Statement stmt(db, kLoadTargetServices);
    if (!stmt.ok()) {
        logMessage(LogLevel::ERROR, "Load target services prepare statement failed: %s", sqlite3_errmsg(db));
        return;
    }
    while (stmt.stepRow()) {
        const auto found = byHostname.find(stmt.columnText(0));
        if (found == byHostname.end()) {
            continue;
        }
        Target& target = *found->second;
        Service s;
        s.name = stmt.columnText(1);
        s.protocol = protocolFromString(stmt.columnText(2));
        s.port = portFor(s.protocol, stmt.columnInt(3));
        s.httpExpectedStatus = stmt.columnInt(4);
        readSettings(stmt, 5, s);
        bool duplicate = false;
        // Names are not compared: of two rows for TCP 22 named "SSH" and "Shell", the one with the
        // lower id stays. TCP 80 and HTTP 80 differ in protocol, so both are kept.
        for (const auto& held : target.services) {
            duplicate = duplicate || (held.protocol == s.protocol && held.port == s.port);
        }
        if (!duplicate) {
            target.services.push_back(std::move(s));
        }
    }
}

} // namespace

Catalogue::Catalogue(StoreConnection& connection) : connection_(connection) {}

std::vector<Target> Catalogue::loadTargets() {
    Lock lock(connection_.mutex());
    std::vector<Target> targets;
    if (connection_.handle() == nullptr) {
        return targets;
    }
    {
        Statement stmt(connection_.handle(), kLoadTargets);
        if (!stmt.ok()) {
            logMessage(LogLevel::ERROR, "Load targets prepare statement failed: %s",
                       sqlite3_errmsg(connection_.handle()));
            return targets;
        }
        while (stmt.stepRow()) {
            Target t;
            t.hostname = stmt.columnText(0);
            t.ipAddress = stmt.columnText(1);
            t.description = stmt.columnText(2);
            t.enabled = stmt.columnInt(3) != 0;
            t.scanPeriod = stmt.columnInt(4);
            t.alarmModeOverride = stmt.columnInt(5);
            t.group = stmt.columnText(6);
            t.alarmOnOverride = stmt.columnInt(7);
            t.noActions = stmt.columnInt(8) != 0;
            targets.push_back(std::move(t));
        }
    }
    loadTargetServices(connection_.handle(), targets);
    for (auto& target : targets) {
        loadOverrides(target);
    }
    return targets;
}

bool Catalogue::saveTarget(const Target& target) {
    Lock lock(connection_.mutex());
    if (connection_.handle() == nullptr) {
        return false;
    }
    // An import saves every host in one transaction: its five statements are taken from the
    // connection's cache instead of being prepared for each host, which cost more than running
    // them. After a failure they are dropped from the cache, so the next save prepares them
    // afresh and a statement the schema no longer allows is reported as a prepare failure.
    // Declared first, so it goes last: after the transaction and every use of a statement.
    struct ForgetOnFailure {
        StoreConnection& connection;
        bool saved = false;
        // Runs on the early returns below as well, which is why the failure paths do no cleanup of
        // the cache themselves. The list includes the two statements of saveOverrides(), which
        // belong to the same save.
        ~ForgetOnFailure() {
            if (!saved) {
                for (const char* sql : {kSaveTarget, kDeleteTargetServices, kInsertTargetService,
                                        kDeleteTargetOverrides, kInsertTargetOverride}) {
                    connection.forgetStatement(sql);
                }
            }
        }
    } forget{connection_};
    // All or nothing: a failure part-way leaves the previous rows exactly.
    Transaction transaction(connection_);
    // Within updateTarget() this transaction is opened inside another one, so Transaction has to
    // support nesting, and what is committed here can still be undone by the outer one.
    if (!transaction.active()) {
        logMessage(LogLevel::ERROR, "Save target could not begin transaction: %s",
                   sqlite3_errmsg(connection_.handle()));
        return false;
    }
    {
        // The host row goes first. Replacing an existing one deletes it, and the delete cascades
        // to the attached rows, so services or overrides written earlier would go with it.
        StatementReset stmt(connection_.cachedStatement(kSaveTarget, "Save target"));
        if (!stmt) {
            return false;
        }
        stmt->bindText(1, target.hostname);
        stmt->bindText(2, target.ipAddress);
        stmt->bindText(3, target.description);
        stmt->bindInt(4, target.enabled ? 1 : 0);
        stmt->bindInt(5, target.scanPeriod);
        stmt->bindInt(6, target.alarmModeOverride);
        stmt->bindText(7, target.group);
        stmt->bindInt(8, target.alarmOnOverride);
        stmt->bindInt(9, target.noActions ? 1 : 0);
        if (!stmt->stepDone()) {
            logMessage(LogLevel::ERROR, "Save target step execution failed: %s",
                       sqlite3_errmsg(connection_.handle()));
            return false;
        }
    }
    {
        // The stored services are replaced as a whole rather than compared. With SSH and HTTP
        // stored and SSH alone in `target`, both rows are deleted and SSH is inserted again.
        StatementReset stmt(connection_.cachedStatement(kDeleteTargetServices));
        if (stmt) {
            stmt->bindText(1, target.hostname);
            stmt->stepDone();
        }
    }
    for (const auto& service : target.services) {
        // Each pass takes the cached statement anew and lets its guard go at the end, before the
        // next service binds to it.
        StatementReset stmt(connection_.cachedStatement(kInsertTargetService));
        if (!stmt) {
            return false;
        }
        stmt->bindText(1, target.hostname);
        stmt->bindText(2, service.name);
        stmt->bindText(3, protocolToString(service.protocol));
        stmt->bindInt(4, static_cast<std::int32_t>(service.port));
        stmt->bindInt(5, service.httpExpectedStatus);
        bindSettings(*stmt, 6, service);
        if (!stmt->stepDone()) {
            logMessage(LogLevel::ERROR, "Save target services insert failed: %s",
                       sqlite3_errmsg(connection_.handle()));
            return false;
        }
    }
    if (!saveOverrides(target)) {
        return false;
    }
    if (!transaction.commit()) {
        logMessage(LogLevel::ERROR, "Save target commit failed: %s", sqlite3_errmsg(connection_.handle()));
        return false;
    }
    forget.saved = true;
    return true;
}

// Relies on the caller for the lock and an open handle. Entries are added to what the map already
// holds, so loadTargets() passes a freshly built target.
void Catalogue::loadOverrides(Target& target) {
    Statement stmt(connection_.handle(), kLoadTargetOverrides);
    if (!stmt.ok()) {
        logMessage(LogLevel::ERROR, "Load target overrides prepare statement failed: %s",
                   sqlite3_errmsg(connection_.handle()));
        return;
    }
    stmt.bindText(1, target.hostname);
    while (stmt.stepRow()) {
        target.httpProbeOverrides[stmt.columnText(0)] = stmt.columnInt(1);
    }
}

// Every entry is kept as it came, a negative one ("no override") included,
// so that an export gives back exactly what was imported. The statements come
// from the connection's cache (saveTarget drops them after a failure).
bool Catalogue::saveOverrides(const Target& target) {
    {
        // Opens no transaction, as the one in saveTarget() covers these rows. The old overrides
        // are deleted first, so an entry taken out of the map does not survive in the store, and
        // an empty map simply clears them.
        StatementReset stmt(connection_.cachedStatement(kDeleteTargetOverrides, "Save target overrides"));
        if (!stmt) {
            return false;
        }
        stmt->bindText(1, target.hostname);
        if (!stmt->stepDone()) {
            logMessage(LogLevel::ERROR, "Save target overrides delete failed: %s",
                       sqlite3_errmsg(connection_.handle()));
            return false;
        }
    }
    for (const auto& [serviceName, status] : target.httpProbeOverrides) {
        StatementReset stmt(connection_.cachedStatement(kInsertTargetOverride));
        if (!stmt) {
            return false;
        }
        stmt->bindText(1, target.hostname);
        stmt->bindText(2, serviceName);
        stmt->bindInt(3, status);
        if (!stmt->stepDone()) {
            logMessage(LogLevel::ERROR, "Save target overrides insert failed: %s",
                       sqlite3_errmsg(connection_.handle()));
            return false;
        }
    }
    return true;
}

bool Catalogue::updateTarget(const std::string& previousHostname, const Target& target) {
    Lock lock(connection_.mutex());
    if (connection_.handle() == nullptr) {
        return false;
    }
    // The rename and the save stand or fall together: a failed save keeps the
    // target under its previous hostname.
    Transaction transaction(connection_);
    if (!transaction.active()) {
        logMessage(LogLevel::ERROR, "Update target could not begin transaction: %s",
                   sqlite3_errmsg(connection_.handle()));
        return false;
    }
    // The rows are found by hostname, so a rename is a delete followed by a fresh save. From
    // "web1" to "web2", the row of web1 goes, its attached rows with it, and saveTarget() then
    // writes web2 with the services and overrides in `target`. An unchanged name needs no delete,
    // since saveTarget() replaces the row itself.
    if (previousHostname != target.hostname) {
        Statement stmt(connection_.handle(), kDeleteTarget);
        if (stmt.ok()) {
            stmt.bindText(1, previousHostname);
            stmt.stepDone();
        } else {
            logMessage(LogLevel::ERROR, "Remove target prepare statement failed: %s",
                       sqlite3_errmsg(connection_.handle()));
        }
    }
    // This locks the same mutex again on the same thread, which works because it is recursive.
    // Returning on failure leaves the outer transaction uncommitted.
    if (!saveTarget(target)) {
        return false;
    }
    if (!transaction.commit()) {
        logMessage(LogLevel::ERROR, "Update target commit failed: %s", sqlite3_errmsg(connection_.handle()));
        return false;
    }
    return true;
}

bool Catalogue::removeTarget(const std::string& hostname) {
    Lock lock(connection_.mutex());
    if (connection_.handle() == nullptr) {
        return false;
    }
    // The delete cascades to the attached rows; one transaction keeps them together.
    Transaction transaction(connection_);
    Statement stmt(connection_.handle(), kDeleteTarget);
    if (!stmt.ok()) {
        logMessage(LogLevel::ERROR, "Remove target prepare statement failed: %s",
                   sqlite3_errmsg(connection_.handle()));
        return false;
    }
    stmt.bindText(1, hostname);
    // Evaluated left to right: without an active transaction the delete does not run, and after a
    // failed delete nothing is committed. A hostname with no row deletes nothing and still gives
    // true.
    return transaction.active() && stmt.stepDone() && transaction.commit();
}

bool Catalogue::clearTargets() {
    Lock lock(connection_.mutex());
    if (connection_.handle() == nullptr) {
        return false;
    }
    Transaction transaction(connection_);
    // The commit is reached only when both deletes succeeded. The list kept in the services table
    // is untouched; clearServices() empties that one.
    return transaction.active() && connection_.exec(kClearTargetServices) &&
           connection_.exec(kClearTargets) && transaction.commit();
}

std::vector<Service> Catalogue::loadServices() {
    Lock lock(connection_.mutex());
    std::vector<Service> services;
    if (connection_.handle() == nullptr) {
        return services;
    }
    Statement stmt(connection_.handle(), kLoadServices);
    if (!stmt.ok()) {
        return services;
    }
    while (stmt.stepRow()) {
        Service s;
        s.name = stmt.columnText(0);
        s.protocol = protocolFromString(stmt.columnText(1));
        s.port = portFor(s.protocol, stmt.columnInt(2));
        s.httpExpectedStatus = stmt.columnInt(3);
        // These rows have no hostname in front, so the settings fill columns 4 to 10 and
        // is_default follows at 11.
        readSettings(stmt, 4, s);
        s.isDefault = stmt.columnInt(11) != 0;
        services.push_back(std::move(s));
    }
    return services;
}

bool Catalogue::addService(const Service& service) {
    Lock lock(connection_.mutex());
    if (connection_.handle() == nullptr) {
        return false;
    }
    // A transaction of its own, so a refusal keeps its reason (lastWriteError).
    Transaction transaction(connection_);
    Statement stmt(connection_.handle(), kAddService);
    if (!transaction.active() || !stmt.ok()) {
        return false;
    }
    stmt.bindText(1, service.name);
    stmt.bindText(2, protocolToString(service.protocol));
    stmt.bindInt(3, static_cast<std::int32_t>(service.port));
    stmt.bindInt(4, service.httpExpectedStatus);
    bindSettings(stmt, 5, service);
    stmt.bindInt(12, service.isDefault ? 1 : 0);
    return stmt.stepDone() && transaction.commit();
}

bool Catalogue::removeService(const Service& service) {
    Lock lock(connection_.mutex());
    if (connection_.handle() == nullptr) {
        return false;
    }
    Transaction transaction(connection_);
    Statement stmt(connection_.handle(), kRemoveService);
    if (!transaction.active() || !stmt.ok()) {
        return false;
    }
    // Protocol and port alone identify the service; its name and settings are not looked at. As in
    // removeTarget(), finding no row still counts as success.
    stmt.bindText(1, protocolToString(service.protocol));
    stmt.bindInt(2, static_cast<std::int32_t>(service.port));
    return stmt.stepDone() && transaction.commit();
}

bool Catalogue::updateService(const Service& old, const Service& updated) {
    Lock lock(connection_.mutex());
    if (connection_.handle() == nullptr) {
        return false;
    }
    Statement stmt(connection_.handle(), kUpdateService);
    if (!stmt.ok()) {
        return false;
    }
    stmt.bindText(1, updated.name);
    stmt.bindText(2, protocolToString(updated.protocol));
    stmt.bindInt(3, static_cast<std::int32_t>(updated.port));
    stmt.bindInt(4, updated.httpExpectedStatus);
    bindSettings(stmt, 5, updated);
    // The key comes from `old`: moving TCP 8080 to TCP 8443 binds 8443 at 3 and 8080 at 13, so the
    // row is still found by its stored port.
    stmt.bindText(12, protocolToString(old.protocol));
    stmt.bindInt(13, static_cast<std::int32_t>(old.port));
    // The unique (protocol, port) constraint refuses a move onto another
    // service; no matching row changes nothing.
    return stmt.stepDone() && sqlite3_changes(connection_.handle()) == 1;
}

bool Catalogue::clearServices() {
    Lock lock(connection_.mutex());
    if (connection_.handle() == nullptr) {
        return false;
    }
    // A single DELETE is atomic by itself, so no transaction is opened. Built-in services go too;
    // seedDefaultServices() can add them again.
    return connection_.exec(kClearServices);
}

bool Catalogue::seedDefaultServices() {
    Lock lock(connection_.mutex());
    if (connection_.handle() == nullptr) {
        return false;
    }
    // One transaction for all of them instead of one commit each.
    Transaction transaction(connection_);
    for (const auto& service : builtInServices()) {
        // A service already stored under the same protocol and port is left as it is, so seeding
        // again adds what is missing and keeps the settings of those present.
        addService(service);
    }
    transaction.commit();
    logMessage(LogLevel::INFO, "Default services seeded");
    return true;
}
