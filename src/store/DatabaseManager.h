#pragma once

#include "model/ScanResult.h"
#include "model/Service.h"
#include "model/Target.h"
#include "store/Catalogue.h"
#include "store/HistoryDeleter.h"
#include "store/HistoryReader.h"
#include "store/QuietStore.h"
#include "store/SaveQueue.h"
#include "store/SchemaMigrator.h"
#include "store/ServiceStats.h"
#include "store/StoreConnection.h"
#include "store/StoreError.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

// The history store: one SQLite connection holding the catalogue (targets,
// their services, the service catalogue) and the probe history (raw results,
// the newest result of every probe, per-day roll-ups). It hands each
// operation to the part that does it, all over one StoreConnection: the
// SchemaMigrator, the Catalogue, the SaveQueue, the HistoryReader and the
// HistoryDeleter.
//
// Every public operation holds one recursive mutex for its whole run, so it
// may be called from any thread. With no open database every operation does
// nothing and returns false, an empty list, the no-data ServiceStats or -1.0,
// without logging.
class DatabaseManager {
public:
    DatabaseManager();
    ~DatabaseManager(); // closes
    DatabaseManager(const DatabaseManager&) = delete;
    DatabaseManager& operator=(const DatabaseManager&) = delete;

    // --- Connection and schema ---

    // Opens or creates the file (closing an open connection first) and
    // switches on write-ahead logging and foreign keys.
    bool open(const std::string& path);
    // Opens an existing file for reading only, as it is (a file or folder the
    // user cannot write): nothing is created beside it and every write fails
    // with a read-only error.
    bool openReadOnly(const std::string& path);
    void close();
    bool isOpen() const;
    // Applies the schema, the column additions of older databases and the
    // backfill of the derived tables. False only when the database is not
    // open or the schema script failed.
    bool migrate();

    // SQLite's quick integrity check: "ok" for a sound file, else its first
    // finding; empty when it could not run (lastError tells why, such as a
    // file that is no database).
    std::string quickCheck();

    bool initializeSchema();
    // Runs one or more statements that return no rows.
    bool exec(const std::string& sql);
    // The connection's current error message; empty when closed.
    std::string lastError() const;
    // The connection's current extended result code; 0 when closed.
    int lastErrorCode() const;
    // Why the newest catalogue write that failed was refused (kept past the
    // rollback that followed it); code 0 while none has failed.
    StoreError lastWriteError() const;
    // Whether results cannot be saved now because of the file as a whole (a
    // full disk, a read-only file or folder, an I/O error): every result
    // would fail the same way until that changes.
    bool savesFailing() const;
    // Why results cannot be kept now (code 0 while they can): a connection opened for reading
    // only can never save (SQLITE_READONLY); otherwise the failure of the newest saves, as above.
    StoreError saveTrouble() const;
    // Whether the connection is open for reading only.
    bool isReadOnly() const;
    // Fills latest_scan_results and scan_daily from scan_results when they
    // are empty and the history is not. Always true.
    bool backfillAggregates();

    // --- Catalogue ---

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
    // name, protocol, port and expected status of `updated`; its built-in flag
    // stays. False when no such service is stored or when `updated`'s
    // protocol and port belong to another one.
    bool updateService(const Service& old, const Service& updated);
    bool clearServices();
    // Adds the built-in catalogue without touching services the user has on
    // the same protocol and port. True whenever the database is open.
    bool seedDefaultServices();

    // --- Results and statistics ---

    // Records one probe in the history, the latest table and the day's
    // roll-up, all or nothing. True once committed. Saves of several threads
    // that wait for the store meanwhile are committed together by whichever
    // of them takes it first, in one transaction with a savepoint each, so a
    // failing one leaves the others whole; every call returns only after its
    // own result is committed or has failed. Inside a caller's transaction
    // only the caller's result joins it.
    bool saveScanResult(const ScanResult& result);
    // Records every result of `results` in one transaction, a savepoint each
    // (one pass of --once: one commit instead of one per group); how many
    // were committed.
    std::size_t saveScanResults(const std::vector<ScanResult>& results);
    // The newest result of every probe ever recorded, by hostname then
    // service name.
    std::vector<ScanResult> loadLatestScanResults();
    // That probe's newest results, newest first, with every column.
    std::vector<ScanResult> loadRecentScanResults(const std::string& hostname, const std::string& serviceName,
                                                  std::int32_t limit);
    // That probe's results scanned at `since` or later, oldest first, with
    // every column: what the history still holds in detail (the raw rows are
    // kept for eight days).
    std::vector<ScanResult> loadScanResultsSince(const std::string& hostname, const std::string& serviceName,
                                                 std::int64_t since);
    // since <= 0: all time (from the daily roll-ups); otherwise the probes
    // with scanned-at >= since.
    ServiceStats loadServiceStats(const std::string& hostname, const std::string& serviceName,
                                  std::int64_t since);
    // Percentage of available probes among all of the host's probes, or -1.0
    // when there is none. since <= 0: all time.
    double loadHostUptime(const std::string& hostname, std::int64_t since);
    // The uptime of every host with probes in the window, in one query: the
    // same figure loadHostUptime gives for each of them. Hosts without probes
    // in the window are absent. since <= 0: all time.
    std::map<std::string, double> loadAllHostUptime(std::int64_t since);

    // Told of every result a save committed, in commit order, with the
    // number of results committed on this connection so far (the result's
    // sequence number). Runs on the saving thread under the store's lock: it
    // must be quick and must not call the store. A result saved inside a
    // caller's own transaction is not told (its commit is the caller's). One
    // listener at a time; an empty function removes it, and once that call
    // returns the old one runs no more.
    using SaveListener = SaveQueue::SaveListener;
    void setSaveListener(SaveListener listener);
    // Told once per opened file when an operation of the store finds the file
    // damaged (SQLite's "database disk image is malformed" or "file is not a
    // database"), on the thread that met it and under the store's lock: it
    // must only hand the finding on. damage() keeps it (code 0: none found).
    using DamageListener = StoreConnection::DamageListener;
    void setDamageListener(DamageListener listener);
    StoreError damage() const;
    // What the uptime figures are kept from, read once. With since <= 0:
    // each host's all-time totals (hour -1). Otherwise each probe's counts of
    // every hour (seconds since the epoch / 3600) of since's UTC day and the
    // days after it that has results, from the hour counts of the roll-ups
    // (from the raw rows where those fall short); a host's hour may come in
    // several calls, one per service. A file with a write-ahead log is read on
    // a connection of its own, closed afterwards, so the pages read do not
    // stay in the store's cache and the saves go on meanwhile. Returns the
    // sequence number of the newest result the read holds (see
    // SaveListener), or nothing on a failure.
    using UptimeVisitor = HistoryReader::UptimeVisitor;
    std::optional<std::uint64_t> readUptimeCounts(std::int64_t since, const UptimeVisitor& visit);

    // --- Bounded history ---

    // Deletes the raw history rows older than `before` (the roll-ups and the
    // latest table stay), in transactions of at most `batchRows` rows each
    // that hold the lock for a few milliseconds; between batches the lock is
    // free for the saves, and `keepGoing`, when given, may end the work
    // early. Returns the rows deleted, or -1 on a failure.
    std::int64_t pruneHistory(std::int64_t before, std::int32_t batchRows = 5000,
                              const std::function<bool()>& keepGoing = {});

    // --- What keeps hosts quiet (each as QuietStore describes it) ---

    std::vector<MaintenanceWindow> loadMaintenanceWindows();
    bool saveMaintenanceWindow(MaintenanceWindow& window);
    bool removeMaintenanceWindow(std::int64_t id);
    bool replaceMaintenanceWindows(std::vector<MaintenanceWindow>& windows);
    std::vector<Mute> loadMutes();
    bool saveMutes(const std::vector<Mute>& mutes);
    std::vector<Acknowledgement> loadAcknowledgements();
    bool saveAcknowledgements(const std::vector<Acknowledgement>& acknowledgements);

    // --- The connection ---

    // The connection every part works on: for a Transaction that spans
    // several operations.
    StoreConnection& connection() { return connection_; }

private:
    StoreConnection connection_;
    SchemaMigrator schema_{connection_};
    Catalogue catalogue_{connection_};
    SaveQueue saves_{connection_};
    HistoryReader history_{connection_, saves_};
    HistoryDeleter deleter_{connection_};
    QuietStore quiet_{connection_};
};
