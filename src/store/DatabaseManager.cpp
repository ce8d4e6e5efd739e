/*
 * Gives callers one object for the database and passes nearly every call on to the part that does
 * the work: connection_ for opening, statements and errors, schema_ for checks and migration, and
 * catalogue_, saves_, history_, deleter_ and quiet_ for the stored data. Only isReadOnly() and
 * saveTrouble() work out an answer here. DatabaseCheck shows the order of a start: open(), an
 * optional quickCheck(), then migrate(), with lastErrorCode() and lastError() read after a
 * failure.
 */
#include "store/DatabaseManager.h"

#include <sqlite3.h>

#include <mutex>
#include <utility>

DatabaseManager::DatabaseManager() = default;

// The body runs before any member is destroyed, so the connection closes while the other parts
// still exist.
DatabaseManager::~DatabaseManager() {
    close();
}

bool DatabaseManager::open(const std::string& path) {
    return connection_.open(path);
}

// DatabaseCheck runs quickCheck() but not migrate() on a connection opened this way, so reads may
// meet an older schema.
bool DatabaseManager::openReadOnly(const std::string& path) {
    return connection_.openReadOnly(path);
}

// The destructor calls this again after an explicit close, so connection_.close() has to accept a
// connection that is already closed.
void DatabaseManager::close() {
    connection_.close();
}

bool DatabaseManager::isOpen() const {
    return connection_.isOpen();
}

bool DatabaseManager::migrate() {
    return schema_.migrate();
}

// DatabaseCheck takes "ok" as sound, an empty string as a check that gave no verdict, to be
// explained by lastErrorCode(), and other text as damage.
std::string DatabaseManager::quickCheck() {
    return schema_.quickCheck();
}

bool DatabaseManager::initializeSchema() {
    return schema_.initializeSchema();
}

// SQLite keeps a setting such as busy_timeout per connection, so one made through here has to be
// made again after a reopen.
bool DatabaseManager::exec(const std::string& sql) {
    return connection_.exec(sql);
}

std::string DatabaseManager::lastError() const {
    return connection_.lastError();
}

// DatabaseCheck compares only the low byte, so an extended code such as 4874
// (SQLITE_IOERR_SHMSIZE) counts as 10, SQLITE_IOERR.
int DatabaseManager::lastErrorCode() const {
    return connection_.lastErrorCode();
}

StoreError DatabaseManager::lastWriteError() const {
    return connection_.writeError();
}

void DatabaseManager::setDamageListener(DamageListener listener) {
    connection_.setDamageListener(std::move(listener));
}

StoreError DatabaseManager::damage() const {
    return connection_.damage();
}

// Asks saves_ alone; a read-only connection is considered in saveTrouble(), not here.
bool DatabaseManager::savesFailing() const {
    return saves_.failingAsAWhole();
}

bool DatabaseManager::isReadOnly() const {
    // Held across both steps so that a close under the same mutex cannot free the handle between
    // fetching and using it.
    std::lock_guard<std::recursive_mutex> lock(connection_.mutex());
    sqlite3* db = connection_.handle();
    // SQLite answers 1 for read-only, 0 for writable and -1 for an unknown database name, so only
    // 1 counts; a closed connection gives false.
    return db != nullptr && sqlite3_db_readonly(db, "main") == 1;
}

// Read-only comes first, since it explains failed saves whatever saves_ has recorded. A closed
// connection is not read-only and so falls through to failingCode().
StoreError DatabaseManager::saveTrouble() const {
    if (isReadOnly()) {
        return StoreError{SQLITE_READONLY, {}};
    }
    return StoreError{saves_.failingCode(), {}};
}

bool DatabaseManager::backfillAggregates() {
    return schema_.backfillAggregates();
}

// An empty list also comes back while the connection is closed, so it does not prove that no
// targets are stored.
std::vector<Target> DatabaseManager::loadTargets() {
    return catalogue_.loadTargets();
}

bool DatabaseManager::saveTarget(const Target& target) {
    return catalogue_.saveTarget(target);
}

bool DatabaseManager::updateTarget(const std::string& previousHostname, const Target& target) {
    return catalogue_.updateTarget(previousHostname, target);
}

bool DatabaseManager::removeTarget(const std::string& hostname) {
    return catalogue_.removeTarget(hostname);
}

bool DatabaseManager::clearTargets() {
    return catalogue_.clearTargets();
}

std::vector<Service> DatabaseManager::loadServices() {
    return catalogue_.loadServices();
}

bool DatabaseManager::addService(const Service& service) {
    return catalogue_.addService(service);
}

bool DatabaseManager::removeService(const Service& service) {
    return catalogue_.removeService(service);
}

bool DatabaseManager::updateService(const Service& old, const Service& updated) {
    return catalogue_.updateService(old, updated);
}

bool DatabaseManager::clearServices() {
    return catalogue_.clearServices();
}

bool DatabaseManager::seedDefaultServices() {
    return catalogue_.seedDefaultServices();
}

bool DatabaseManager::saveScanResult(const ScanResult& result) {
    return saves_.saveScanResult(result);
}

std::size_t DatabaseManager::saveScanResults(const std::vector<ScanResult>& results) {
    return saves_.saveScanResults(results);
}

void DatabaseManager::setSaveListener(SaveListener listener) {
    saves_.setSaveListener(std::move(listener));
}

std::vector<ScanResult> DatabaseManager::loadLatestScanResults() {
    return history_.loadLatestScanResults();
}

std::vector<ScanResult> DatabaseManager::loadRecentScanResults(const std::string& hostname,
                                                               const std::string& serviceName,
                                                               std::int32_t limit) {
    return history_.loadRecentScanResults(hostname, serviceName, limit);
}

std::vector<ScanResult> DatabaseManager::loadScanResultsSince(const std::string& hostname,
                                                              const std::string& serviceName,
                                                              std::int64_t since) {
    return history_.loadScanResultsSince(hostname, serviceName, since);
}

ServiceStats DatabaseManager::loadServiceStats(const std::string& hostname, const std::string& serviceName,
                                               std::int64_t since) {
    return history_.loadServiceStats(hostname, serviceName, since);
}

double DatabaseManager::loadHostUptime(const std::string& hostname, std::int64_t since) {
    return history_.loadHostUptime(hostname, since);
}

std::map<std::string, double> DatabaseManager::loadAllHostUptime(std::int64_t since) {
    return history_.loadAllHostUptime(since);
}

// The result may hold no value, which differs from a held 0, so test it before reading.
std::optional<std::uint64_t> DatabaseManager::readUptimeCounts(std::int64_t since,
                                                               const UptimeVisitor& visit) {
    return history_.readUptimeCounts(since, visit);
}

std::int64_t DatabaseManager::pruneHistory(std::int64_t before, std::int32_t batchRows,
                                           const std::function<bool()>& keepGoing) {
    return deleter_.pruneHistory(before, batchRows, keepGoing);
}

std::vector<MaintenanceWindow> DatabaseManager::loadMaintenanceWindows() {
    return quiet_.loadMaintenanceWindows();
}

// The window is passed as a non-const reference, so quiet_ can change the caller's object.
bool DatabaseManager::saveMaintenanceWindow(MaintenanceWindow& window) {
    return quiet_.saveMaintenanceWindow(window);
}

bool DatabaseManager::removeMaintenanceWindow(std::int64_t id) {
    return quiet_.removeMaintenanceWindow(id);
}

bool DatabaseManager::replaceMaintenanceWindows(std::vector<MaintenanceWindow>& windows) {
    return quiet_.replaceMaintenanceWindows(windows);
}

std::vector<Mute> DatabaseManager::loadMutes() {
    return quiet_.loadMutes();
}

bool DatabaseManager::saveMutes(const std::vector<Mute>& mutes) {
    return quiet_.saveMutes(mutes);
}

std::vector<Acknowledgement> DatabaseManager::loadAcknowledgements() {
    return quiet_.loadAcknowledgements();
}

bool DatabaseManager::saveAcknowledgements(const std::vector<Acknowledgement>& acknowledgements) {
    return quiet_.saveAcknowledgements(acknowledgements);
}
