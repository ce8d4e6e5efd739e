#pragma once

#include "model/ScanResult.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

struct sqlite3;

class StoreConnection;

// Records probe results in the history, the latest table and the day's
// roll-up, committing the saves of several threads together (group commit).
//
// A saving thread queues its result; whichever thread finds no other one at
// the store (the leader) takes the oldest queued results to it and commits
// them in one transaction with a savepoint each, so a failing one leaves the
// others whole. Every call returns only after its own result is committed or
// has failed. Inside a caller's transaction only the caller's result joins it.
class SaveQueue {
public:
    // Told of every result a save committed, in commit order, with its
    // sequence number on this connection; see DatabaseManager.
    using SaveListener = std::function<void(const ScanResult& result, std::uint64_t sequence)>;

    explicit SaveQueue(StoreConnection& connection);

    // True once the result is committed; false on a closed connection.
    bool saveScanResult(const ScanResult& result);
    // Saves all of `results` in one transaction, a savepoint each; how many
    // were committed.
    std::size_t saveScanResults(const std::vector<ScanResult>& results);
    // One listener at a time; an empty function removes it, and once that
    // call returns the old one runs no more.
    void setSaveListener(SaveListener listener);
    // Whether the newest save failed for a reason of the whole file (a full
    // disk, a read-only file, an I/O error), so that every further one will.
    bool failingAsAWhole() const { return failingCode_.load() != 0; }
    // SQLite's primary result code of that failure; 0 while saves succeed.
    int failingCode() const { return failingCode_.load(); }
    // The number of results committed on this connection so far.
    std::uint64_t savedSequence() const;

private:
    // A result waiting to be saved, on the stack of the thread that saves it.
    struct PendingSave {
        const ScanResult* result;
        bool done = false;
        bool saved = false;
    };
    // The oldest queued saves, at most a batch's worth and always `own`,
    // taken off the queue (queueMutex_ held).
    std::vector<PendingSave*> takeSaveBatch(PendingSave* own);
    // Saves the batch in one transaction (the connection's lock held), marks
    // each done.
    void saveBatch(const std::vector<PendingSave*>& batch);
    // Runs the three writes of one result; the failed step's label, or null.
    const char* writeResult(const ScanResult& result);
    // Logs a failed save at ERROR. A failure of the file as a whole (a full
    // disk, a read-only file, an I/O error) fails every result of every
    // pass: it is logged once until a save succeeds again.
    void reportFailure(const char* step, sqlite3* db);
    void reportSuccess();

    StoreConnection& connection_;
    // Saves queued for the next holder of the lock, oldest first; guarded by
    // saveQueueMutex_, which is never held while waiting for the connection's.
    std::mutex saveQueueMutex_;
    // Of a failure of the whole file; written under the connection's lock.
    std::atomic<int> failingCode_{0};
    std::vector<PendingSave*> saveQueue_;
    // One saving thread at a time takes the queue to the store (the leader);
    // the others wait here for their results, not on the connection's lock,
    // so none waits for the lock once its result is in the file.
    bool saveLeader_ = false;
    std::condition_variable savesDone_;
    // Results committed on this connection, and who is told of each (both
    // under the connection's lock).
    std::uint64_t savedSequence_ = 0;
    SaveListener saveListener_;
};
